"""Typed commands as a user meets them: the SET listing and the ignore mask,
a start-up script's alias, the ping round trip and the channel listing."""
import os
import re
import subprocess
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
            lines = f.read().decode("latin-1").split("\n")
        start = lines.index("*** Start of SET variables")
        end = lines.index("*** End of /SET")
        shown = lines[start + 1:end]
        self.assertEqual(len(shown), 35, shown)
        self.assertEqual(shown[0], "* ACTION_COL is LIGHTGRAY")
        self.assertIn("* DOWNLOAD_DIR is NULL", shown)
        self.assertIn("* KEEPALIVE is 120", shown)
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
        d.wait_status(14, "TTY")
        self.line.send("raw line in tty mode\r\n")
        d.settle(0.5)
        self.assertNotIn("raw line in tty mode", d.screen_text())
        d.keys("M-t")
        d.line("/set IGNORE_MSGS -PUBLIC")
        d.wait_for("* IGNORE_MSGS is NONE")
        self.line.send(":bob!u@h PRIVMSG #c :shown again\r\n")
        d.wait_for("(bob) shown again")

    def test_timestamp_puts_the_local_time_before_each_message(self):
        d = self.start_darvi()
        self.register()
        self.join("#c")

        def clock():
            # The local clock as the program sees it, in its environment.
            return subprocess.run(["date", "+%H:%M"], env=d._env(), stdout=subprocess.PIPE,
                                  check=True).stdout.decode().strip()
        before = clock()
        d.line("/set TIMESTAMP ON")
        d.wait_for(re.compile(r"\d\d:\d\d \* TIMESTAMP is ON"))
        words = " ".join("word%02d" % i for i in range(20))
        self.line.send(":bob!u@h PRIVMSG #c :%s\r\n" % words)
        d.wait_for("word19")
        after = clock()
        rows = d.window()
        first = next(i for i, r in enumerate(rows) if "(bob) word00" in r)
        stamp = rows[first][:6]
        self.assertRegex(stamp, r"^\d\d:\d\d $")
        self.assertIn(stamp.strip(), (before, after))
        self.assertEqual(rows[first][6:].split()[0], "(bob)")
        # The continuation stands under the text, past the time.
        self.assertTrue(rows[first + 1].startswith("      +word"), rows[first:first + 2])
        d.line("/set TIMESTAMP OFF")
        d.wait_for("* TIMESTAMP is OFF")
        self.line.send(":bob!u@h PRIVMSG #c :plain again\r\n")
        d.wait_for(re.compile(r"^\(bob\) plain again", re.M))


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


class ConversationTest(harness.PtyCase):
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


if __name__ == "__main__":
    harness.main()
