"""darvi against ircd-hybrid, the EFnet and OFTC family, a third server
family beside ngircd and InspIRCd. Its Debian package conflicts with
theirs, so scripts/test unpacks it into the build and the suite runs it as
a process of its own. The common flows, then what this family brings: a
nick length of 9 that it enforces by cutting, a channel key that must
survive the server's restart, and the commands users reach for."""
import os
import re
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
from server_flows import MonitorFlows, ServerFlows  # noqa: E402


class HybridFlows(MonitorFlows, ServerFlows, unittest.TestCase):
    server_class = harness.Hybrid
    # ircd-hybrid looks for idle clients on a timer of its own, so its pings
    # come later than its ping time says.
    ping_slack = 40

    def serial_line(self, directory):
        self.traffic_log = os.path.join(directory, "line.log")
        port = harness.tcp_relay(self.server.port, self.traffic_log, fork=True)
        return {"device": "tcp:127.0.0.1:%d" % port}

    def test_a_keyed_channel_is_rejoined_with_its_key_after_a_restart(self):
        d = self.start_darvi()
        self.register()
        self.join("#k")
        d.line("/mode * +lk 5 sesame")
        d.wait_status(24, "@#k (", timeout=10)
        harness.wait_until(lambda: "sesame" in d.status(), 10)
        self.assertIn("5 sesame", d.status())
        self.server.stop()
        d.wait_for("*** Link lost:", timeout=15)
        self.server.start()
        # The welcome may scroll the rejoin's note away: the line on the
        # wire and the status line say it.
        self.assertTrue(harness.wait_until(lambda: "JOIN #k sesame" in self.traffic(), 90),
                        self.traffic()[-2000:])
        d.wait_status(24, "@#k", timeout=20)

    def test_a_nick_at_nicklen_ends_after_three_tries(self):
        nick = "abcdefghi"
        holders = [self.peer(n) for n in (nick, "abcdefgh_", "abcdefg_1", "abcdefg_2")]
        self.assertEqual(len(holders), 4)
        directory = harness.make_tempdir()
        keys = self.serial_line(directory)
        cfg = harness.config_text(keys.pop("device"), nick=nick)
        d = harness.Darvi(cfg, directory=directory)
        self.addCleanup(d.stop)
        # A tcp: device registers by itself once the link is up.
        d.start(wait_banner=False)
        d.wait_for("*** Nicks in use: abcdefghi, abcdefgh_, abcdefg_1, abcdefg_2;", timeout=20)
        # No nick was asked for twice once the server's length was known.
        sent = re.findall(r"NICK ([A-Za-z0-9_]+)", self.traffic())
        self.assertEqual(sent[-3:], ["abcdefgh_", "abcdefg_1", "abcdefg_2"], sent)
        # The user's own choice takes the registration through.
        d.line("/nick joe")
        d.wait_for("* Your host is 127.0.0.1", timeout=15)
        d.wait_status(2, "joe")

    def test_notice_quote_and_ignore(self):
        d = self.start_darvi()
        self.register()
        bob = self.peer()
        d.line("/notice bob hello there")
        bob.expect(r"^:joe!\S+ NOTICE bob :hello there$")
        d.wait_for("-> -bob- hello there")
        d.line("/quote PRIVMSG bob :by quote")
        bob.expect(r"^:joe!\S+ PRIVMSG bob :by quote$")
        d.line("/raw PRIVMSG bob :by raw")
        bob.expect(r"^:joe!\S+ PRIVMSG bob :by raw$")

        self.join("#t")
        self.peer_join(bob)
        d.line("/ignore bob")
        d.wait_for("*** Ignoring bob!*@*")
        bob.send("PRIVMSG joe :you do not see this")
        bob.send("PRIVMSG #t :nor this")
        bob.send("PRIVMSG joe :\x01VERSION\x01")
        # Lines from one connection arrive in order: once bob's new nick
        # speaks, the ignored lines have been and gone.
        bob.send("NICK bobby")
        bob.send("PRIVMSG #t :but this")
        d.wait_for("(bobby) but this")
        text = d.screen_text()
        self.assertNotIn("do not see", text)
        self.assertNotIn("nor this", text)
        self.assertNotIn("CTCP VERSION", text)
        self.assertNotIn("VERSION Darvi", self.traffic())


if __name__ == "__main__":
    harness.main()
