"""The flows every real IRC server must carry with darvi: registration,
channels, talk both ways, CTCP, keepalive, bans, notify and the log file;
and, where the server has MONITOR, the notify list through it.

A test module picks the server and how darvi's serial line reaches it by
subclassing ServerFlows (or MonitorFlows) together with unittest.TestCase."""
import os
import re

import harness

SCRIPT = "start.scr"


class ServerHelpers:
    server_class = None        # harness.Ngircd or harness.Inspircd
    ping = 5                   # the server's keepalive interval, seconds
    ping_slack = 10            # how late a server's pings may come, seconds

    # -- set-up
    def setUp(self):
        self.server = self.server_class(ping=self.ping).start()
        self.addCleanup(self.server.stop)
        self.peers = []

    def serial_line(self, directory):
        """Starts what carries darvi's serial line to the server; returns the
        configuration keys for it. Sets self.traffic_log, the file in which
        socat records the bytes darvi exchanges with the server."""
        raise NotImplementedError

    def start_darvi(self, script=None, joins="#end\n", size=(harness.ROWS, harness.COLS)):
        directory = harness.make_tempdir()
        files = {}
        keys = self.serial_line(directory)
        if script:
            files[SCRIPT] = script
            keys["script"] = SCRIPT
        cfg = harness.config_text(keys.pop("device"), **keys)
        self.darvi = harness.Darvi(cfg, joins=joins, files=files, directory=directory, size=size)
        self.addCleanup(self.darvi.stop)
        self.darvi.start()
        return self.darvi

    def peer(self, nick="bob"):
        p = harness.IrcPeer(self.server.port, nick)
        self.peers.append(p)
        self.addCleanup(p.close)
        return p

    def register(self):
        d = self.darvi
        d.keys("M-r")
        d.wait_status(14, "IRC")
        d.wait_for("* Your host is 127.0.0.1", timeout=15)

    def join(self, channel="#t", op=True):
        d = self.darvi
        d.line("/join %s" % channel)
        d.wait_for("* You have joined %s" % channel, timeout=10)
        d.wait_status(24 if op else 25, ("@" if op else "") + channel, timeout=10)

    def peer_join(self, peer, channel="#t"):
        peer.send("JOIN %s" % channel)
        peer.expect(r" 366 %s %s " % (peer.nick, re.escape(channel)))

    def ban_list(self, peer, channel="#t"):
        peer.send("MODE %s +b" % channel)
        masks = []
        while True:
            m = peer.expect(r" (367|368) %s %s(?: (\S+))?" % (peer.nick, re.escape(channel)))
            if m.group(1) == "368":
                return masks
            masks.append(m.group(2).lstrip(":"))

    def traffic(self):
        try:
            with open(self.traffic_log, errors="replace") as f:
                return f.read()
        except OSError:
            return ""

    def pongs(self):
        return self.traffic().count("PONG")


class ServerFlows(ServerHelpers):
    # -- the flows
    def test_registration_with_the_real_welcome(self):
        d = self.start_darvi()
        self.register()
        text = d.screen_text()
        self.assertIn("Welcome to the", text)
        d.wait_status(2, "joe")

    def test_join_makes_the_first_joiner_operator(self):
        self.start_darvi()
        self.register()
        self.join("#t")

    def test_channel_talk_both_ways(self):
        d = self.start_darvi()
        self.register()
        self.join("#t")
        bob = self.peer()
        self.peer_join(bob)
        d.wait_for(re.compile(r"\* bob \(~?bob@127\.0\.0\.1\) has joined #t"))
        d.line("hello bob")
        bob.expect(r"^:joe!~?j@127\.0\.0\.1 PRIVMSG #t :hello bob$")
        d.wait_for("> hello bob")
        bob.send("PRIVMSG #t :hi joe, nice line")
        d.wait_for("(bob) hi joe, nice line")

    def test_private_messages_both_ways(self):
        d = self.start_darvi()
        self.register()
        bob = self.peer()
        d.line("/msg bob psst")
        bob.expect(r"^:joe!\S+ PRIVMSG bob :psst$")
        d.wait_for("-> *bob* psst")
        bob.send("PRIVMSG joe :psst back")
        d.wait_for("*bob* psst back")

    def test_ctcp_version_and_actions(self):
        d = self.start_darvi()
        self.register()
        self.join("#t")
        bob = self.peer()
        self.peer_join(bob)
        bob.send("PRIVMSG joe :\x01VERSION\x01")
        bob.expect(r"^:joe!\S+ NOTICE bob :\x01VERSION Darvi 0\.77 Dos/modem/telnet IRC client\. "
                   r"\(Last compiled: [A-Z][a-z]{2} [ \d]\d \d{4} \d\d:\d\d:\d\d\)\x01$")
        d.wait_for("*** CTCP VERSION received from bob")
        bob.send("PRIVMSG #t :\x01ACTION waves at joe\x01")
        d.wait_for("* Action: bob waves at joe")
        d.line("/me waves back")
        bob.expect(r"^:joe!\S+ PRIVMSG #t :\x01ACTION waves back\x01$")
        d.wait_for("* Action: joe waves back")

    def test_keepalive_pings_are_answered(self):
        d = self.start_darvi()
        self.register()
        self.join("#t")
        bob = self.peer()
        self.peer_join(bob)
        # Three of the server's ping intervals pass with no other traffic,
        # and one more after them: the link is still up.
        if not harness.wait_until(lambda: self.pongs() >= 4, 6 * self.ping + self.ping_slack, 0.5):
            self.fail("darvi answered %d keepalive pings; screen:\n%s" % (self.pongs(), d.dump()))
        self.assertNotIn("ERROR", d.screen_text())
        d.line("still here")
        bob.expect(r"^:joe!\S+ PRIVMSG #t :still here$")
        self.assertFalse([line for line in bob.lines if re.match(r"^:joe!\S+ QUIT", line)])

    def masks_set_by_joe(self, peer, direction, count, channel="#t"):
        """The ban masks of joe's MODE lines as the peer sees them; a server
        may pass one line with several masks on as several lines."""
        masks = []
        while len(masks) < count:
            m = peer.expect(r"^:joe!\S+ MODE %s %s(b+) (.+)$" % (re.escape(channel),
                                                               re.escape(direction)), timeout=10)
            # The last parameter may come as a trailing one, after a colon.
            params = [p[1:] if p.startswith(":") else p for p in m.group(2).split()]
            masks += params[:len(m.group(1))]
        return masks

    def test_ban_and_unban_against_the_servers_list(self):
        d = self.start_darvi()
        self.register()
        self.join("#t")
        bob = self.peer()
        self.peer_join(bob)
        d.line("/ban bob")
        d.wait_for("* Banning bob")
        first, second = self.masks_set_by_joe(bob, "+", 2)
        # The user name and the host, each possibly blurred with "?".
        self.assertRegex(first, r"^\*![~bo?]{3,4}@[0-9.?]{9}$")
        self.assertRegex(second, r"^\*![~bo?]{3,4}@\*$")
        self.assertEqual(first.split("@")[0], second.split("@")[0])
        self.assertEqual(sorted(self.ban_list(bob)), sorted([first, second]))
        d.wait_for(re.compile(r"\* Mode change on #t by joe \+bb?"))
        d.line("/unban bob")
        d.wait_for("* Unbanning bob")
        d.wait_for("* Finished /unban", timeout=10)
        self.assertEqual(sorted(self.masks_set_by_joe(bob, "-", 2)), sorted([first, second]))
        self.assertEqual(self.ban_list(bob), [])

    def test_a_ban_on_darvi_is_removed_while_it_is_operator(self):
        bob = self.peer()
        self.peer_join(bob)
        d = self.start_darvi()
        self.register()
        self.join("#t", op=False)
        bob.send("MODE #t +o joe")
        # A server may send the nick as the trailing parameter; it is read
        # like any other parameter.
        d.wait_for(re.compile(r"\* Mode change on #t by bob \+o"))
        d.wait_status(24, "@#t")
        bob.send("MODE #t +b *!*@127.0.0.1")
        bob.expect(r"^:joe!\S+ MODE #t -b :?\*!\*@127\.0\.0\.1$", timeout=10)
        d.wait_for(re.compile(r"\* Removed ban \*!\*@127\.0\.0\.1 from bob!~?bob@127\.0\.0\.1"))
        self.assertEqual(self.ban_list(bob), [])

    def test_notify_reports_signon_and_signoff(self):
        bob = self.peer()
        # Rows enough that a quick server's welcome to a device that
        # registers by itself cannot scroll the script's note away.
        d = self.start_darvi(script="notify bob\n", size=(60, harness.COLS))
        d.wait_for("*** Adding bob to notify list")
        self.register()
        # Polled once registered; a loaded server may take its time to answer.
        d.wait_for("*** Signon: bob", timeout=20)
        bob.send("QUIT :bye")
        bob.close()
        # The next poll goes out when the clock's minute changes.
        d.wait_for("*** Signoff: bob", timeout=75)
        if not isinstance(self, MonitorFlows):
            # A server without MONITOR is asked with ISON alone.
            self.assertIn("ISON bob", self.traffic())
            self.assertNotIn("MONITOR", self.traffic())

    def test_log_file_holds_the_lines_shown(self):
        d = self.start_darvi()
        self.register()
        self.join("#t")
        bob = self.peer()
        self.peer_join(bob)
        d.line("/set LOG_FILE chat.log")
        d.wait_for("*** SET: Log file opened")
        bob.send("PRIVMSG #t :something worth keeping")
        d.wait_for("(bob) something worth keeping")
        d.line("a line of my own")
        d.wait_for("> a line of my own")
        d.line("/logclose")
        d.wait_for("*** Closing log file")
        d.settle()
        names = [n for n in os.listdir(d.dir) if n.lower() == "chat.log"]
        self.assertEqual(len(names), 1, os.listdir(d.dir))
        with open(os.path.join(d.dir, names[0]), "rb") as f:
            data = f.read()
        self.assertNotIn(b"\r", data, "each logged line ends in one LF, no CR")
        self.assertTrue(data.endswith(b"\n"), data[-40:])
        logged = [x.decode("latin-1").rstrip() for x in data.split(b"\n")[:-1]]
        rows = d.window()
        start = [i for i, r in enumerate(rows) if r.startswith("*** SET: Log file opened")][-1]
        end = [i for i, r in enumerate(rows) if r.startswith("*** Closing log file")][-1]
        self.assertEqual(logged, rows[start:end + 1], d.dump())


class MonitorFlows(ServerHelpers):
    def test_notify_follows_the_servers_monitor(self):
        bob = self.peer()
        d = self.start_darvi(script="notify bob\n", size=(60, harness.COLS))
        d.wait_for("*** Adding bob to notify list")
        self.register()
        d.wait_for("*** Signon: bob", timeout=20)
        self.assertTrue(harness.wait_until(lambda: "MONITOR + bob" in self.traffic(), 15),
                        self.traffic()[-2000:])
        bob.send("QUIT :bye")
        bob.close()
        # The server says it itself (731), with no poll to wait for.
        d.wait_for("*** Signoff: bob", timeout=20)
        self.assertRegex(self.traffic(), r" 731 joe :?bob")
        # A nick added goes to the server at once, and its coming is told.
        d.line("/notify amy")
        self.assertTrue(harness.wait_until(lambda: "MONITOR + amy" in self.traffic(), 15),
                        self.traffic()[-2000:])
        self.peer("amy")
        d.wait_for("*** Signon: amy", timeout=20)
        self.assertRegex(self.traffic(), r" 730 joe :?amy\b")
