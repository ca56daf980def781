"""Text as people write it, against a real ngircd: characters of any
language typed and received, text of older clients in Windows-1252, wide
characters on the screen, IRC colours and nick completion."""
import os
import re
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
from server_flows import ServerFlows  # noqa: E402


def wire(text):
    """A text as the peer's latin-1 socket carries its UTF-8 bytes."""
    return text.encode("utf-8").decode("latin-1")


class TextTest(unittest.TestCase):
    server_class = harness.Ngircd
    ping = 30
    setUp = ServerFlows.setUp
    start_darvi = ServerFlows.start_darvi
    peer = ServerFlows.peer
    register = ServerFlows.register
    join = ServerFlows.join
    peer_join = ServerFlows.peer_join

    def serial_line(self, directory):
        self.traffic_log = os.path.join(directory, "line.log")
        link, _ = harness.socat_bridge(directory, self.server.port, self.traffic_log)
        return {"device": link}

    def in_channel(self, *nicks):
        d = self.start_darvi()
        self.register()
        self.join("#t")
        peers = []
        for nick in nicks:
            p = self.peer(nick)
            self.peer_join(p)
            d.wait_for(re.compile(r"\* %s \(\S+\) has joined #t" % nick))
            peers.append(p)
        return d, peers

    def test_wide_characters_take_two_cells_and_wrap_at_the_edge(self):
        d, (bob,) = self.in_channel("bob")
        # A word too long for a line breaks at the blank before it; the
        # continuation lines then take 38 wide characters, 76 of their 77
        # columns, so the 39th starts the next row.
        for text in ("日本" * 20 + " ok", "😀" * 40):
            bob.send(wire("PRIVMSG #t :" + text))
            rest = text.replace(" ok", "")[38:] + (" ok" if " ok" in text else "")
            d.wait_for("+" + rest + "\n")
            rows = d.window()
            at = rows.index("+" + rest)
            self.assertEqual(rows[at - 2:at + 1], ["(bob)", "+" + text[:38], "+" + rest])


    def test_colour_codes_show_in_their_colours_and_the_log_holds_plain_text(self):
        d, (bob,) = self.in_channel("bob")
        d.line("/set LOG_FILE chat.log")
        d.wait_for("*** SET: Log file opened")
        bob.send("PRIVMSG #t :\x0304red\x03 and \x0302,08blue\x0f \x02bold\x02!")
        d.wait_for("(bob) red and blue bold!")
        rows = [r.rstrip() for r in d.screen()]
        y = rows.index("(bob) red and blue bold!") + 1
        cells = d.cells()
        def fg(col):
            return harness.style_at(cells, y, col)[0]
        def bg(col):
            return harness.style_at(cells, y, col)[1]
        # IRC red is the PC's light red, IRC blue its blue, on IRC yellow
        # shown as the dim brown a PC background has; bold is bright.
        self.assertIn(fg(7), (91, ("c", 9)))
        self.assertIn(fg(15), (34, ("c", 4)))
        self.assertIn(bg(15), (43, ("c", 3)))
        plain = fg(11)
        self.assertNotIn(plain, (fg(7), fg(15)))
        self.assertEqual(harness.style_at(cells, y, 12), harness.style_at(cells, y, 1))
        self.assertIn(fg(20), (97, ("c", 15)))
        d.line("/logclose")
        d.wait_for("*** Closing log file")
        names = [n for n in os.listdir(d.dir) if n.lower() == "chat.log"]
        with open(os.path.join(d.dir, names[0]), "rb") as f:
            data = f.read()
        self.assertIn(b"(bob) red and blue bold!", data)
        self.assertNotIn(b"\x03", data)
        self.assertNotIn(b"\x02", data)


    def test_text_that_is_not_utf8_is_read_as_windows_1252(self):
        d, (bob,) = self.in_channel("bob")
        d.line("/set LOG_FILE chat.log")
        d.wait_for("*** SET: Log file opened")
        # An older client's bytes: Latin-1 letters, curly quotes, the euro.
        bob.send("PRIVMSG #t :caf\xe9 \x93quoted\x94 5\x80")
        d.wait_for("(bob) café “quoted” 5€")
        # A UTF-8 line after it stays as it is.
        bob.send(wire("PRIVMSG #t :déjà vu"))
        d.wait_for("(bob) déjà vu")
        d.line("/logclose")
        d.wait_for("*** Closing log file")
        names = [n for n in os.listdir(d.dir) if n.lower() == "chat.log"]
        with open(os.path.join(d.dir, names[0]), "rb") as f:
            data = f.read()
        self.assertIn("(bob) café “quoted” 5€\n".encode(), data)
        self.assertIn("(bob) déjà vu\n".encode(), data)

    def test_typed_text_of_any_language_reaches_the_other_participant(self):
        d, (bob,) = self.in_channel("bob")
        d.line("héllo wörld € 日本語")
        bob.expect("^:joe!\\S+ PRIVMSG #t :" + re.escape(wire("héllo wörld € 日本語")) + "$")
        d.wait_for("> héllo wörld € 日本語")
        # Left twice and Backspace take out exactly the character before
        # the two passed over.
        d.type("日本語")
        d.wait_for("日本語", row=d.rows)
        d.keys("Left", "Left", "BSpace")
        d.wait_for("本語", row=d.rows)
        self.assertEqual(d.row(d.rows).rstrip(), "本語")
        self.assertEqual(d.cursor(), (1, d.rows))
        d.keys("Enter")
        bob.expect("^:joe!\\S+ PRIVMSG #t :" + re.escape(wire("本語")) + "$")


    def test_tab_completes_a_nick_and_cycles(self):
        d, (bob, bobby) = self.in_channel("bob", "bobby")
        bobby.send("PRIVMSG #t :first")
        d.wait_for("(bobby) first")
        bob.send("PRIVMSG #t :later")
        d.wait_for("(bob) later")
        d.type("bo")
        d.wait_for("bo", row=d.rows)
        d.keys("Tab")
        d.wait_for("bob: ", row=d.rows)
        self.assertEqual(d.row(d.rows).rstrip(), "bob:")
        d.keys("Tab")
        d.wait_for("bobby: ", row=d.rows)
        d.type("hi")
        d.keys("Enter")
        bob.expect(r"^:joe!\S+ PRIVMSG #t :bobby: hi$")
        # /names alone shows the list kept since the join.
        d.line("/names")
        d.wait_for(re.compile(r"\*\*\* = #t bob bobby @joe$", re.M))


if __name__ == "__main__":
    harness.main()
