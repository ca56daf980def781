"""darvi against a real ngircd, reached as through a modem already connected:
a socat bridge from a pseudo-terminal to the server's port."""
import os
import re
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
from server_flows import ServerFlows  # noqa: E402


class NgircdTest(ServerFlows, unittest.TestCase):
    server_class = harness.Ngircd

    def serial_line(self, directory):
        self.traffic_log = os.path.join(directory, "line.log")
        link, _ = harness.socat_bridge(directory, self.server.port, self.traffic_log)
        return {"device": link}

    # ngircd takes only the last parameter as text of several words: free
    # text sent as typed is refused or cut to its first word.
    def test_free_text_arrives_whole(self):
        d = self.start_darvi()
        self.register()
        self.join("#t")
        bob = self.peer()
        self.peer_join(bob)
        amy = self.peer("amy")
        self.peer_join(amy)
        d.line("/notice bob hello there friend")
        bob.expect(r"^:joe!\S+ NOTICE bob :hello there friend$")
        d.line("/kick #t amy you are out")
        bob.expect(r"^:joe!\S+ KICK #t amy :you are out$")
        amy.send("JOIN #t")
        bob.expect(r"^:amy!\S+ JOIN :?#t$")
        d.line("/set STOP_NICKC ON")
        amy.send("NICK amelia")
        bob.expect(r"^:joe!\S+ KICK #t amelia :bye bye\.\.$")
        d.line("/away gone to lunch")
        d.wait_for("** You are now marked as away")
        bob.send("WHOIS joe")
        bob.expect(r" 301 bob joe :gone to lunch$")
        d.line("/part #t back in a minute")
        bob.expect(r"^:joe!\S+ PART #t :back in a minute$")
        d.line("/join #t")
        bob.expect(r"^:joe!\S+ JOIN :?#t$")
        d.line("/quit see you all")
        bob.expect(r"^:joe!\S+ QUIT :\"?see you all\"?$")  # ngircd quotes it

    def test_rejoin_after_a_restart_says_what_the_server_refused(self):
        """A keyed channel and one the restarted server makes invite-only:
        the server's reason for going is shown, the rejoin is said, the
        keyed one joined again, the other's refusal said with the
        server's reason."""
        directory = harness.make_tempdir()
        cfg = harness.config_text("tcp:127.0.0.1:%d" % self.server.port)
        d = harness.Darvi(cfg, directory=directory)
        self.addCleanup(d.stop)
        d.start(wait_banner=False)
        d.wait_for("* Your host is 127.0.0.1", timeout=15)
        self.darvi = d
        d.line("/set LOG_FILE rejoin.log")
        d.wait_for("*** SET: Log file opened")
        self.join("#k")
        d.line("/mode * +k sesame")
        harness.wait_until(lambda: "sesame" in d.status(), 10)
        self.join("#r")
        self.server.stop()
        d.wait_for("*** Link lost:", timeout=15)
        self.server.extra_conf = "[Channel]\n\tName = #r\n\tModes = +i\n"
        self.server.start()
        d.wait_for("*** Could not rejoin #r: Cannot join channel (+i)", timeout=90)
        d.wait_status(24, "@#k", timeout=20)
        # Said before the MOTD, which may scroll it off the screen: the log
        # holds it.
        def log_text():
            for name in os.listdir(d.dir):
                if name.lower() == "rejoin.log":
                    with open(os.path.join(d.dir, name), errors="replace") as f:
                        return f.read()
            return ""
        rejoining = re.compile(r"^\*\*\* Rejoining (#k #r|#r #k)$", re.M)
        self.assertTrue(harness.wait_until(lambda: rejoining.search(log_text()), 10), log_text())
        # The server's reason for the end came with its ERROR.
        self.assertIn("*** ERROR! Closing link! (Server going down)", log_text())
        bob = self.peer()
        bob.send("JOIN #k sesame")
        bob.expect(r" 353 bob \S #k :.*joe")

    def test_forty_pasted_lines_reach_the_server_paced(self):
        """ngircd's flood limit is always on: forty lines at once would end
        the link with "Excess Flood". Paced, they all arrive in order."""
        d = self.start_darvi()
        self.register()
        self.join("#t")
        bob = self.peer()
        self.peer_join(bob)
        d.paste("".join("pasted line %d\n" % i for i in range(1, 41)))
        d.wait_for("* Paste 40 lines? Enter sends, Esc drops")
        d.keys("Enter")
        # Five at once, and the rest counted down on the status line.
        def queued():
            m = re.search(r"Q:(\d+)", d.status())
            return int(m.group(1)) if m else 0
        self.assertTrue(harness.wait_until(lambda: 30 <= queued() <= 35, 10), d.dump())
        first = queued()
        self.assertTrue(harness.wait_until(lambda: 0 < queued() < first, 10), d.dump())
        for i in range(1, 41):
            bob.expect(r"^:joe!\S+ PRIVMSG #t :pasted line %d$" % i, timeout=30)
        self.assertTrue(harness.wait_until(lambda: "Q:" not in d.status(), 10), d.dump())
        self.assertNotIn("Excess Flood", d.screen_text(), d.dump())
        self.assertNotIn("Link lost", d.screen_text(), d.dump())

    def test_a_long_line_reaches_the_channel_whole(self):
        d = self.start_darvi()
        self.register()
        self.join("#t")
        bob = self.peer()
        self.peer_join(bob)
        words, text = 0, ""
        while len(text) < 1200:
            text += "word%d " % words
            words += 1
        text = text[:1199] + "!"
        d.paste(text)
        d.keys("Enter")
        parts = [bob.expect(r"^:joe!\S+ PRIVMSG #t :(.*)$", timeout=15).group(1) for _ in range(3)]
        self.assertEqual(" ".join(parts), text)
        for p in parts:
            self.assertFalse(p.endswith(" ") or p.startswith(" "), parts)

    def test_topic_with_a_channel_only_shows_it(self):
        d = self.start_darvi()
        self.register()
        self.join("#t")
        bob = self.peer()
        self.peer_join(bob)
        d.line("/topic #t darvi on the line")
        bob.expect(r"^:joe!\S+ TOPIC #t :darvi on the line$")
        d.line("/topic #t")
        d.wait_for("*** Topic is darvi on the line")
        bob.send("TOPIC #t")
        bob.expect(r" 332 bob #t :darvi on the line$")
        d.line("/topic #t :")
        bob.expect(r"^:joe!\S+ TOPIC #t :$")

    def test_an_eleventh_channel_is_not_followed(self):
        d = self.start_darvi()
        self.register()
        for c in "abcdefghij":
            self.join("#" + c)
        d.line("/join #k")
        d.wait_for("*** Channel table full: #k is not followed; /part a channel first")
        d.line("/listc")
        d.wait_for("*** End of /listc")
        self.assertNotIn("* You have joined #j", d.screen_text().split("Channel table full")[1])
        d.wait_status(24, "@#j")
        self.assertNotIn("(+)", d.status())   # ngircd's 324 for no modes is "+"
        text = d.screen_text()
        for c in "abcdefghij":
            self.assertIn(" #%s " % c, text)
        self.assertNotIn(". #k", text)
        # Nothing went out for #k, nor a second mode query for #j.
        with open(self.traffic_log, errors="replace") as f:
            sent = f.read()
        self.assertNotIn("MODE #k", sent)
        self.assertEqual(sent.count(r"MODE #j \r"), 1, sent[-2000:])

    def test_a_long_own_nick_is_known_whole(self):
        long_nick = "darvi_user_with_a_long_nick_31x"
        self.assertEqual(len(long_nick), 31)
        d = self.start_darvi()
        self.register()
        d.line("/nick " + long_nick)
        d.wait_for("** You are now known as " + long_nick)
        bob = self.peer()
        bob.send("PRIVMSG %s :psst" % long_nick)
        d.wait_for("*bob* psst")
        bob.send("PRIVMSG %s :\x01PING 5\x01" % long_nick)
        bob.expect(r"^:%s!\S+ NOTICE bob :\x01PING 5\x01$" % long_nick)
        # The names reply marks the whole nick operator.
        self.join("#t")

    def test_auto_op_only_where_operator(self):
        d = self.start_darvi(joins="amy!*@* #end\n")
        self.register()
        bob = self.peer()
        self.peer_join(bob, "#b")
        d.line("/join #b")
        d.wait_for("* You have joined #b", timeout=10)
        self.join("#t")
        self.peer_join(bob, "#t")
        amy = self.peer("amy")
        self.peer_join(amy, "#b")
        self.peer_join(amy, "#t")
        bob.expect(r"^:joe!\S+ MODE #t \+o amy$")
        # Lines are handled in order: the join to #b came first.
        with open(self.traffic_log, errors="replace") as f:
            sent = f.read()
        self.assertNotIn("MODE #b +o", sent)
        self.assertNotIn("not channel operator", d.screen_text())


if __name__ == "__main__":
    harness.main()
