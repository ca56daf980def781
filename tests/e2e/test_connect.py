"""From power-on to IRC with one key: the dial key against a Hayes modem
that the test plays on a pseudo-terminal (BUSY twice, then CONNECT), and a
connect script that logs in to a host the test plays and registers with a
real ngircd behind it, without a key pressed after Alt-D."""
import os
import socket
import sys
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402


class HayesModem(threading.Thread):
    """Answers AT commands on the line's far end: ATDT gets the next of the
    answers, every other command OK."""

    def __init__(self, line, answers):
        super().__init__(daemon=True)
        self.line, self.answers = line, list(answers)
        self.dialled = []
        self.done = threading.Event()

    def run(self):
        while not self.done.is_set():
            try:
                cmd = self.line.read_until(b"\r", timeout=0.5)
            except AssertionError:
                continue  # no command yet
            except (OSError, ValueError):
                return   # the line is closed
            cmd = cmd.strip().decode("latin-1")
            if cmd.upper().startswith("ATDT"):
                self.dialled.append(cmd)
                self.line.send("\r\n%s\r\n" % (self.answers.pop(0) if self.answers else "NO CARRIER"))
            elif cmd:
                self.line.send("\r\nOK\r\n")

    def stop(self):
        """Ends the thread before its line closes: a line's descriptors are
        numbers the next test's line gets again, and a modem still reading
        would take that line's bytes."""
        self.done.set()
        self.join(5)


class DialTest(harness.PtyCase):
    def test_dial_calls_again_after_busy_and_connects_on_the_third_try(self):
        d = self.start_darvi(dial="ATDT5551234", redial_delay="1")
        d.wait_for(" * Last compiled: ")
        modem = HayesModem(self.line, ["BUSY", "BUSY", "CONNECT 9600"])
        modem.start()
        self.addCleanup(modem.stop)
        d.keys("M-d")
        d.wait_for("* connect: done", timeout=20)
        self.assertEqual(modem.dialled, ["ATDT5551234"] * 3)
        rows = d.window()
        self.assertEqual(rows.count("BUSY"), 2, d.dump())
        self.assertEqual(rows.count("*** Dial: BUSY"), 2, d.dump())
        self.assertIn("*** Redialling in 1 s (try 2 of 4)", rows, d.dump())
        self.assertIn("*** Redialling in 1 s (try 3 of 4)", rows, d.dump())
        self.assertIn("CONNECT 9600", rows, d.dump())

    def test_a_busy_line_is_called_again_after_redial_delay(self):
        d = self.start_darvi(dial="ATDT5551234", redial_delay="2")
        d.wait_for(" * Last compiled: ")
        d.keys("M-d")
        self.line.expect_exact(b"ATDT5551234\r")
        self.line.send(b"\r\nBUSY\r\n")
        d.wait_for("*** Redialling in 2 s (try 2 of 4)")
        said = time.monotonic()
        self.line.read_until(b"ATDT5551234\r", timeout=10)
        self.assertGreaterEqual(time.monotonic() - said, 1.5, "called again before redial_delay")

    def test_no_dialtone_is_said_at_once_and_ends_the_dial(self):
        d = self.start_darvi(dial="ATDT5551234")
        d.wait_for(" * Last compiled: ")
        d.keys("M-d")
        self.line.expect_exact(b"ATDT5551234\r")
        self.line.send(b"\r\nNO DIALTONE\r\n")
        d.wait_for("*** Dial: NO DIALTONE")
        # Over: Alt-D dials again at once.
        d.keys("M-d")
        self.line.expect_exact(b"ATDT5551234\r")

    def test_esc_during_a_dial_abandons_the_call_with_a_cr(self):
        d = self.start_darvi(dial="ATDT5551234")
        d.wait_for(" * Last compiled: ")
        d.keys("M-d")
        self.line.expect_exact(b"ATDT5551234\r")
        d.keys("Escape")
        # A lone Esc is the Esc key once its second's wait for a letter is over.
        d.wait_for("*** Dial stopped", timeout=15)
        self.line.expect_exact(b"\r")


class LoginTest(harness.PtyCase):
    """The host asks for a login and a password, then runs a program that
    connects the line to the IRC server (the test relays the bytes)."""

    SCRIPT = ("# the host, then IRC\n"
              "expect login:\n"
              "send joe\n"
              "expect Password:\n"
              "send s3cret\n"
              "expect \"$ \"\n"
              "send irc\n"
              "expect \"connected\"\n"
              "register\n")

    def setUp(self):
        self.server = harness.Ngircd().start()
        self.addCleanup(self.server.stop)

    def relay(self):
        """The line joined to the server, both ways, until the test ends."""
        sock = socket.create_connection(("127.0.0.1", self.server.port), 5)
        master = self.line.master
        stop = threading.Event()

        def to_server():
            if self.line.pending:
                sock.sendall(self.line.pending)
            while not stop.is_set():
                if self.line._fill(0.2):
                    data, self.line.pending = self.line.pending, b""
                    try:
                        sock.sendall(data)
                    except OSError:
                        return

        def to_line():
            while not stop.is_set():
                try:
                    data = sock.recv(4096)
                except OSError:
                    return
                if not data:
                    return
                self.line.send(data)

        self.line.pending = b""
        threads = [threading.Thread(target=f, daemon=True) for f in (to_server, to_line)]

        def end():
            # Both ends before the line closes: its descriptor is a number
            # that a line opened later gets again.
            stop.set()
            try:
                sock.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass
            for t in threads:
                t.join(5)
            sock.close()
        self.addCleanup(end)
        for t in threads:
            t.start()
        return master

    def test_the_script_logs_in_and_registers_without_a_key(self):
        d = self.start_darvi(connect="login.cs", files={"login.cs": self.SCRIPT})
        d.wait_for(" * Last compiled: ")
        d.keys("M-d")
        d.wait_for("* connect: waiting for 'login:'")
        self.line.send(b"\r\nhost login: ")
        self.assertEqual(self.line.read_until(b"\r"), b"joe\r")
        self.line.send(b"joe\r\nPassword: ")
        self.assertEqual(self.line.read_until(b"\r"), b"s3cret\r")
        self.line.send(b"\r\n$ ")
        self.assertEqual(self.line.read_until(b"\r"), b"irc\r")
        self.line.send(b"irc\r\nconnected\r\n")
        self.relay()
        d.wait_for("* Your host is 127.0.0.1", timeout=20)
        d.wait_status(14, "IRC")
        self.assertIn("* connect: done", d.window())
        bob = harness.IrcPeer(self.server.port, "bob")
        self.addCleanup(bob.close)
        bob.send("WHOIS joe")
        bob.expect(r" 311 bob joe ")


if __name__ == "__main__":
    harness.main()
