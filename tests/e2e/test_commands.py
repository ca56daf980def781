"""Typed commands as a user meets them: the SET listing and the ignore mask,
a start-up script's alias, and the operator and conversation commands with
the lines they put on the wire."""
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402


class SetTest(harness.PtyCase):
    def test_set_lists_every_variable_between_its_frame(self):
        d = self.start_darvi()
        self.register()
        # The log holds exactly what is shown, so the listing is read there.
        d.line("/set LOG_FILE set.log")
        d.wait_for("*** SET: Log file opened")
        d.line("/set")
        d.wait_for("*** End of /SET")
        d.line("/logclose")
        d.wait_for("*** Closing log file")
        with open(d.path("set.log"), "rb") as f:
            lines = f.read().decode("latin-1").split("\r")
        start = lines.index("*** Start of SET variables")
        end = lines.index("*** End of /SET")
        shown = lines[start + 1:end]
        self.assertEqual(len(shown), 29, shown)
        self.assertEqual(shown[0], "* ACTION_COL is LIGHTGRAY")
        self.assertIn('* LOG_FILE is "%s"' % os.path.realpath(d.path("set.log")), shown)
        self.assertEqual(shown[-1], "* WHOIS_COL is YELLOW")

    def test_ignore_msgs_hides_the_kinds_it_names(self):
        d = self.start_darvi()
        self.register()
        self.join("#c")
        d.line("/set IGNORE_MSGS PUBLIC")
        d.wait_for("* IGNORE_MSGS is PUBLIC")
        self.line.send(":bob!u@h PRIVMSG #c :hidden words\r\n"
                       ":bob!u@h PRIVMSG joe :private words\r\n")
        d.wait_for("*bob* private words")
        self.assertNotIn("hidden words", d.screen_text())
        # Texts of every kind share the bit, so they are hidden too.
        d.keys("M-t")
        self.line.send("raw line in tty mode\r\n")
        d.settle(0.5)
        self.assertNotIn("raw line in tty mode", d.screen_text())
        d.keys("M-t")
        d.line("/set IGNORE_MSGS -PUBLIC")
        d.wait_for("* IGNORE_MSGS is NONE")
        self.line.send(":bob!u@h PRIVMSG #c :shown again\r\n")
        d.wait_for("(bob) shown again")


class ScriptTest(harness.PtyCase):
    def test_a_start_up_alias_runs_when_typed(self):
        script = "# start-up\nalias hi msg $C hello from $N\nset ME_COL YELLOW\n"
        d = self.start_darvi(files={"start.scr": script}, script="start.scr")
        d.wait_for("* Alias added. HI is msg $C hello from $N")
        d.wait_for("* ME_COL is YELLOW")
        self.register()
        self.join("#c")
        d.line("/hi")
        self.line.expect_exact(b"PRIVMSG #c :hello from joe\r\n")
        d.wait_for("-> *#c* hello from joe")


# Typed in #c with joe operator there: the bytes on the wire and what shows.
TYPED = [
    ("op", "/op bob", b"MODE #c +o bob\r\n", None),
    ("deop", "/deop bob", b"MODE #c -o bob\r\n", None),
    ("bank", "/bank bob", b"USERHOST bob\r\n", "* Kick/Banning bob"),
    ("kick", "/kick * bob go away", b"KICK #c bob go away\r", None),
    ("mode", "/mode * +m", b"MODE #c +m\r", None),
    ("invite", "/invite amy", b"INVITE amy #c\r", None),
    ("topic_ask", "/topic", b"TOPIC #c\r\n", None),
    ("list", "/list -min 5", b"list \r", None),
    ("list_bad_option", "/list -foo", b"", "** Unknown option 'FOO'"),
    ("describe", "/describe bob waves", b"PRIVMSG bob :\x01ACTION WAVES\x01\r\n",
     "* Action -> bob: joe WAVES"),
    ("away", "/away at lunch", b"AWAY :at lunch\r\n", "** You are now marked as away"),
    ("back", "/away", b"AWAY :\r\n", None),
    ("whois", "/WHOIS bob", b"whois bob\r", None),
    ("ping_no_target", "/ping", b"", "** No PING target specified"),
    ("ambiguous", "/w", b"", "** Ambiguous command 'W' . 3 possible commands!."),
]


class TypedTest(harness.PtyCase):
    def check(self, typed, sent, shown):
        d = self.start_darvi()
        self.register()
        self.join("#c")
        self.line.send(":irc.x.y 353 joe = #c :@joe bob\r\n")
        d.wait_status(24, "@#c")
        d.line(typed)
        self.line.expect_exact(sent, quiet=0.5)
        if shown:
            d.wait_for(shown)

    def test_ping_carries_the_clock(self):
        d = self.start_darvi()
        self.register()
        d.line("/ping bob")
        got = self.line.read_until(re.compile(rb"PRIVMSG bob :\x01PING (\d+)\x01\r\n"))
        stamp = int(re.search(rb"PING (\d+)", got).group(1))
        self.line.send(":bob!u@h NOTICE joe :\x01PING %d\x01\r\n" % stamp)
        d.wait_for(re.compile(r"\*\* CTCP PING reply from bob [01] seconds"))

    def test_listc_shows_the_channels_joined(self):
        d = self.start_darvi()
        self.register()
        self.join("#a")
        self.join("#b")
        d.line("/listc")
        d.wait_for("*** End of /listc")
        rows = d.window()
        i = rows.index("*** Channels joined")
        self.assertEqual(rows[i + 1:i + 4], ["*** 0. #b +nt", "*** 1. #a +nt", "*** End of /listc"])


for _name, _typed, _sent, _shown in TYPED:
    def _case(self, typed=_typed, sent=_sent, shown=_shown):
        self.check(typed, sent, shown)
    setattr(TypedTest, "test_" + _name, _case)


if __name__ == "__main__":
    harness.main()
