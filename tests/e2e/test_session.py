"""A session that carries on, with the built darvi against a real ngircd: the
log keeps every line shown through a kill -9, a full disk is said and the
client goes on, a server killed and started again finds darvi back in its
channels by itself (over tcp: and over a pseudo-terminal bridge), /quit
leaves the link closed, and a server that never answers is called after
growing waits that cost no processor time. PASS against a server that wants
a password."""
import os
import re
import signal
import socket
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402

HZ = os.sysconf("SC_CLK_TCK")


class PasswordNgircd(harness.Ngircd):
    """An ngircd that takes clients with this password only."""

    def __init__(self, password, **kw):
        super().__init__(**kw)
        self.password = password

    def start(self):
        # The [Global] section gets the password line before the server reads it.
        real_spawn = harness.spawn

        def spawn(args, log, **kw):
            conf = args[args.index("--config") + 1]
            with open(conf) as f:
                text = f.read()
            with open(conf, "w") as f:
                f.write(text.replace("[Global]\n", "[Global]\n\tPassword = %s\n" % self.password, 1))
            return real_spawn(args, log, **kw)
        harness.spawn = spawn
        try:
            return super().start()
        finally:
            harness.spawn = real_spawn


class SessionCase(unittest.TestCase):
    def server(self, port=None, cls=harness.Ngircd, **kw):
        s = cls(**kw)
        if port:
            s.port = port
        s.start()
        self.addCleanup(s.stop)
        return s

    def darvi(self, device, files=None, directory=None, **keys):
        d = harness.Darvi(harness.config_text(device, **keys), files=files, directory=directory)
        self.addCleanup(d.stop)
        # With autoregister the server's welcome may scroll the banner away.
        d.start(wait_banner=False)
        return d

    def peer(self, port, nick="bob"):
        p = harness.IrcPeer(port, nick)
        self.addCleanup(p.close)
        return p

    def registered(self, d, timeout=20):
        d.wait_for("* Your host is 127.0.0.1", timeout=timeout)

    def joined(self, d, channel="#t"):
        d.line("/join %s" % channel)
        d.wait_for("* You have joined %s" % channel, timeout=10)

    def read_log(self, d, name):
        with open(d.path(name), "rb") as f:
            return f.read()


class LogTest(SessionCase):
    LINES = 40

    def test_kill_9_loses_no_line_shown(self):
        srv = self.server()
        d = self.darvi("tcp:127.0.0.1:%d" % srv.port, files={"start.scr": "set LOG_FILE kill.log\n"},
                       script="start.scr")
        self.registered(d)
        self.joined(d)
        bob = self.peer(srv.port)
        bob.send("JOIN #t")
        bob.expect(r" 366 bob #t ")
        for i in range(self.LINES):
            bob.send("PRIVMSG #t :line %02d \x02bold\x02 \x0304red\x03 text" % i)
        d.wait_for("line %02d" % (self.LINES - 1), timeout=15)
        shown = [r for r in d.window() if "line " in r]
        os.kill(d.pid, signal.SIGKILL)
        harness.wait_until(d.dead, 10)
        log = self.read_log(d, "kill.log")
        self.assertNotIn(b"\r", log)
        self.assertTrue(log.endswith(b"\n"), log[-60:])
        lines = log.decode("latin-1").split("\n")[:-1]
        logged = [x for x in lines if "line " in x]
        self.assertEqual(len(logged), self.LINES, log)
        # Each is in the log as the text alone, without its formatting codes.
        self.assertGreater(len(shown), 0)
        self.assertEqual(logged, ["(bob) line %02d bold red text" % i for i in range(self.LINES)])

    def test_a_full_disk_is_said_once_and_the_client_goes_on(self):
        srv = self.server()
        d = self.darvi("tcp:127.0.0.1:%d" % srv.port, files={"start.scr": "set LOG_FILE /dev/full\n"},
                       script="start.scr", autoregister="off")
        d.wait_for("*** Log file write failed: No space left on device; log closed")
        self.assertEqual(d.screen_text().count("Log file write failed"), 1, d.dump())
        # The session goes on, without a log.
        d.keys("M-r")
        self.registered(d)
        self.joined(d)
        self.assertNotIn("Log file write failed", "\n".join(d.window()[-8:]))
        d.line("/set LOG_FILE no/such/dir/x.log")
        d.wait_for("* LOG_FILE is NULL")
        self.assertIn("*** SET: Unable to open %s: No such file or directory"
                      % os.path.realpath(d.path("no/such/dir/x.log")),
                      " ".join(r.lstrip("+") for r in d.window()))


class RestartTest(SessionCase):
    """The server goes away and comes back on the same port: darvi registers
    and joins again without a key pressed; the other participant sees it."""

    def back_in_channels(self, d, port):
        """The server again on port, with bob in #t; darvi comes back."""
        new = self.server(port)
        bob = self.peer(new.port)
        bob.send("JOIN #t")
        # The table's order: the current channel (#u, joined last) first.
        d.wait_for("*** Rejoining #u #t", timeout=90)
        # bob sees the join, or finds joe there already when darvi was quicker.
        bob.expect(r"^:joe!\S+ JOIN :?#t$|^:\S+ 353 bob \S+ #t :.*\bjoe\b", timeout=20)
        self.assertTrue(harness.wait_until(lambda: "#u" in d.status(), 10), d.dump())

    def lose(self, d, srv):
        srv.stop()
        d.wait_for("*** Link lost:", timeout=15)
        # The table is empty: no channel on the status line.
        harness.wait_until(lambda: "#u" not in d.status(), 10)
        self.assertNotIn("#u", d.status())

    def test_over_tcp(self):
        srv = self.server()
        d = self.darvi("tcp:127.0.0.1:%d" % srv.port)
        self.registered(d)
        self.joined(d, "#t")
        self.joined(d, "#u")
        self.lose(d, srv)
        self.back_in_channels(d, srv.port)

    def test_over_a_pty_bridge(self):
        srv = self.server()
        directory = harness.make_tempdir()
        link, socat = harness.socat_bridge(directory, srv.port)
        d = self.darvi(link, directory=directory, autoregister="on")
        self.registered(d)
        self.joined(d, "#t")
        self.joined(d, "#u")
        # The bridge ends with the server's connection, taking the
        # pseudo-terminal with it; a new one comes at the same path.
        self.lose(d, srv)
        harness.stop_process(socat)
        harness.wait_until(lambda: not os.path.lexists(link), 10)
        harness.socat_bridge(directory, srv.port)
        self.back_in_channels(d, srv.port)


class QuitTest(SessionCase):
    def test_nothing_reconnects_after_quit_until_alt_r(self):
        srv = self.server()
        # A relay that writes down every call darvi makes.
        relay_log = os.path.join(harness.make_tempdir(), "relay.log")
        relay = harness.free_port()
        proc = harness.spawn(["socat", "-v", "TCP-LISTEN:%d,bind=127.0.0.1,reuseaddr,fork" % relay,
                              "TCP:127.0.0.1:%d" % srv.port], relay_log)
        self.addCleanup(harness.stop_process, proc)
        self.assertTrue(harness.wait_until(
            lambda: ("0100007F:%04X 00000000:0000 0A" % relay) in open("/proc/net/tcp").read(), 5))
        d = self.darvi("tcp:127.0.0.1:%d" % relay)
        self.registered(d)
        d.line("/quit so long")
        d.wait_for("*** Disconnected. Alt-R to connect again; Alt-X leaves Darvi", timeout=15)
        self.assertNotIn("*** Link lost", d.screen_text())

        # Over a span in which a lost link would have been called three
        # times (after 2, 4 and 8 s), nobody calls.
        def calls():
            with open(relay_log, errors="replace") as f:
                return f.read().count("USER j PC VER")
        self.assertEqual(calls(), 1)
        called = harness.wait_until(lambda: calls() > 1, 16)
        self.assertFalse(called, "darvi called again after /quit")
        self.assertNotIn("*** Link back", d.screen_text())

        d.keys("M-r")
        self.assertTrue(harness.wait_until(lambda: calls() == 2, 15), "no call after Alt-R")
        welcomes = lambda: open(relay_log, errors="replace").read().count(" 001 joe ")
        self.assertTrue(harness.wait_until(lambda: welcomes() == 2, 15), d.dump())


class NeverAcceptsTest(SessionCase):
    """A listener whose queue is full drops every call unanswered: each
    attempt is a socket in SYN-SENT from a port of its own."""

    def attempts(self, port):
        """Local ports of darvi's unanswered calls to port, now."""
        found = set()
        with open("/proc/net/tcp") as f:
            for row in f.read().splitlines()[1:]:
                parts = row.split()
                local, remote, state = parts[1], parts[2], parts[3]
                if remote == "0100007F:%04X" % port and state == "02":
                    found.add(local)
        return found

    def test_called_after_growing_waits_without_processor_time(self):
        port = harness.free_port()
        far = socket.socket()
        far.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        far.bind(("127.0.0.1", port))
        far.listen(4)
        self.addCleanup(far.close)
        d = self.darvi("tcp:127.0.0.1:%d" % port, autoregister="off")
        conn, _ = far.accept()
        # Now nobody answers: a listener that accepts nothing, its queue full.
        conn.close()
        far.close()
        deaf = socket.socket()
        deaf.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        deaf.bind(("127.0.0.1", port))
        deaf.listen(0)
        self.addCleanup(deaf.close)
        filler = socket.create_connection(("127.0.0.1", port), 2)
        self.addCleanup(filler.close)
        d.wait_for("*** Link lost:", timeout=15)

        seen = {}
        cpu = {}

        def four_calls():
            now = time.monotonic()
            for p in self.attempts(port):
                if p not in seen:
                    seen[p] = now
                    cpu[p] = d.cpu_ticks()
            return len(seen) >= 4
        self.assertTrue(harness.wait_until(four_calls, 60, 0.02), "calls seen: %d" % len(seen))
        times = sorted(seen.values())
        gaps = [b - a for a, b in zip(times, times[1:])]
        # 4 s, 8 s, 16 s between them (the first came 2 s after the loss).
        for gap, want in zip(gaps, (4, 8, 16)):
            self.assertGreater(gap, want * 0.75, gaps)
            self.assertLess(gap, want * 1.25 + 1, gaps)
        first, last = min(seen, key=seen.get), max(seen, key=seen.get)
        used = (cpu[last] - cpu[first]) / HZ
        self.assertLess(used, 0.2, "%.2f s of processor time in %.0f s of calls" % (used, times[-1] - times[0]))
        self.assertEqual(d.screen_text().count("*** Link lost:"), 1, d.dump())
        self.assertNotIn("*** Link back", d.screen_text())


class PasswordTest(SessionCase):
    def test_a_server_with_a_password_takes_the_registration(self):
        srv = self.server(cls=PasswordNgircd, password="letmein")
        d = self.darvi("tcp:127.0.0.1:%d" % srv.port, password="letmein")
        d.wait_for("* DARVI.CFG can be read by other users; it holds a password")
        self.registered(d)
        self.assertNotIn("letmein", d.screen_text())

    def test_a_wrong_password_is_refused(self):
        srv = self.server(cls=PasswordNgircd, password="letmein")
        d = self.darvi("tcp:127.0.0.1:%d" % srv.port, password="wrong", autoregister="on")
        d.wait_for("*** Link lost:", timeout=20)
        self.assertNotIn("* Your host is", d.screen_text())


if __name__ == "__main__":
    harness.main()
