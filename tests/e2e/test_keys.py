"""The keyboard and the screen as a user meets them: editing the input line,
the history, the long-line view, and the scroll-back keys."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
from harness import INPUT_ROW, WINDOW_ROWS  # noqa: E402


class EditingTest(harness.PtyCase):
    def setUp(self):
        self.start_darvi()
        self.register()
        self.join("#c")

    def input_row(self):
        return self.darvi.row(INPUT_ROW).rstrip()

    def test_editing_keys(self):
        d = self.darvi
        # keys pressed, then what the input line holds, then the cursor column
        steps = [
            (("type", "xhelo world"), "xhelo world", 12),
            (("Home",), "xhelo world", 1),
            (("DC",), "helo world", 1),
            (("Right", "Right", "Right"), "helo world", 4),
            (("type", "l"), "hello world", 5),
            (("End",), "hello world", 12),
            (("type", "!!"), "hello world!!", 14),
            (("BSpace",), "hello world!", 13),
            (("Left", "BSpace"), "hello worl!", 11),
            (("Home", "BSpace"), "hello worl!", 1),
            (("End", "DC"), "hello worl!", 12),
        ]
        for keys, text, col in steps:
            with self.subTest(keys=keys):
                if keys[0] == "type":
                    d.type(keys[1])
                else:
                    d.keys(*keys)
                harness.wait_until(lambda: self.input_row() == text and
                                   d.cursor() == (col, INPUT_ROW), 3)
                self.assertEqual(self.input_row(), text)
                self.assertEqual(d.cursor(), (col, INPUT_ROW))
        d.keys("Enter")
        self.line.expect_exact(b"PRIVMSG #c :hello worl!\r\n")
        d.wait_for("> hello worl!")
        self.assertEqual(self.input_row(), "")

    def test_history_recalls_entered_lines(self):
        d = self.darvi
        for text in ("first line", "second line"):
            d.line(text)
            self.line.read_until(("PRIVMSG #c :%s\r\n" % text).encode())
        # key, what the input line then holds
        steps = [
            ("Up", "second line"),
            ("Up", "first line"),
            ("Up", "first line"),      # nothing older
            ("Down", "second line"),
            ("Down", ""),
            ("Up", "second line"),
        ]
        for key, text in steps:
            with self.subTest(key=key, text=text):
                d.keys(key)
                harness.wait_until(lambda: self.input_row() == text, 10)
                self.assertEqual(self.input_row(), text)
        d.keys("Enter")
        self.line.expect_exact(b"PRIVMSG #c :second line\r\n")

    def test_enter_on_an_empty_line_does_nothing(self):
        d = self.darvi
        d.keys("Enter")
        d.keys("Up")
        d.settle(0.2)
        self.assertEqual(self.input_row(), "", "an empty line is not kept in the history")
        self.assert_nothing_sent()

    def test_ctrl_c_says_once_how_to_leave(self):
        d = self.darvi
        hint = "* Alt-X leaves Darvi (/quit first to say goodbye)"
        d.keys("C-c")
        d.wait_for(hint)
        d.keys("C-c")
        # A key typed after it has been taken: so has the second Ctrl-C.
        d.type("x")
        d.wait_for("x", row=INPUT_ROW)
        d.keys("BSpace")
        harness.wait_until(lambda: self.input_row() == "", 8)
        self.assertEqual(d.screen_text().count(hint), 1, d.dump())
        self.assert_nothing_sent()

    def test_tab_after_text_keeps_the_channel(self):
        d = self.darvi
        self.join("#d")
        d.type("hello ")
        d.keys("Tab")
        d.keys("Enter")
        self.line.read_until(b"PRIVMSG #d :hello \r\n")

    def test_a_long_line_scrolls_sideways(self):
        d = self.darvi
        text = "".join("%d" % (i % 10) for i in range(100))
        d.type(text)
        harness.wait_until(lambda: d.cursor() == (41, INPUT_ROW), 10)
        self.assertEqual(self.input_row(), text[60:])
        self.assertEqual(d.cursor(), (41, INPUT_ROW))
        d.keys("Home")
        harness.wait_until(lambda: d.cursor() == (1, INPUT_ROW), 10)
        self.assertEqual(self.input_row(), text[:79])
        d.keys("Enter")
        self.line.expect_exact(b"PRIVMSG #c :" + text.encode() + b"\r\n")

    def test_a_full_line_takes_no_more(self):
        """2047 bytes, and then the bell; the line goes in pieces that fit
        the wire, each a message of its own."""
        d = self.darvi
        d.type("a" * 2052)
        d.keys("Enter")
        got = b""
        while got.count(b"a") < 2047:
            got += self.line.read_until(b"\r\n", timeout=10)
        self.assertEqual(got.count(b"a"), 2047)
        for line in got.split(b"\r\n")[:-1]:
            self.assertRegex(line, rb"^PRIVMSG #c :a+$")
            self.assertLessEqual(len(line) + 2, 512)
        self.assertEqual(self.line.read_for(0.5), b"")


class ScrollBackTest(harness.PtyCase):
    def fill(self, count, fmt="line %02d"):
        d = self.darvi
        self.line.send("".join((fmt + "\r\n") % i for i in range(1, count + 1)))
        d.wait_for((fmt % count), row=WINDOW_ROWS)

    def test_page_up_new_lines_and_page_down(self):
        d = self.start_darvi()
        self.fill(60)
        rows = d.window()
        self.assertEqual((rows[0], rows[-1]), ("line 39", "line 60"))
        d.keys("PPage")
        d.wait_status(18, "[  21]")
        rows = d.window()
        self.assertEqual((rows[0], rows[-1]), ("line 18", "line 39"), d.dump())
        # While the user reads back, new lines stay out of sight and the view
        # keeps its distance from the newest line.
        self.line.send("".join("new %d\r\n" % i for i in range(1, 6)))
        d.wait_for("line 44", row=WINDOW_ROWS)
        self.assertNotIn("new ", d.screen_text())
        self.assertEqual(d.status()[17:23], "[  21]")
        rows = d.window()
        self.assertEqual(rows, ["line %02d" % i for i in range(23, 45)])
        d.keys("NPage")
        d.wait_status(18, "[----]")
        d.wait_for("new 5", row=WINDOW_ROWS)
        self.assertEqual(d.window()[-6:], ["line 60"] + ["new %d" % i for i in range(1, 6)])

    def test_line_by_line(self):
        d = self.start_darvi()
        self.fill(40)
        # key, scroll field afterwards, bottom row of the window
        steps = [
            ("S-Up", "[   1]", "line 39"),
            ("S-Up", "[   2]", "line 38"),
            ("S-Down", "[   1]", "line 39"),
            ("S-Down", "[----]", "line 40"),
            ("S-Down", "[----]", "line 40"),
        ]
        for key, field, bottom in steps:
            with self.subTest(key=key, field=field):
                d.keys(key)
                d.wait_status(18, field)
                d.wait_for(bottom, row=WINDOW_ROWS)

    def test_page_up_stops_at_the_oldest_line(self):
        d = self.start_darvi()
        d.wait_for(" * Last compiled: ")
        self.fill(30)
        d.keys("PPage")
        d.wait_status(18, "[")
        d.keys("PPage")
        d.wait_for(harness.WELCOME, row=1)
        self.assertRegex(d.status()[17:23], r"^\[ *\d+\]$")
        d.keys("NPage", "NPage", "NPage")
        d.wait_status(18, "[----]")
        d.wait_for("line 30", row=WINDOW_ROWS)

    def test_scroll_keys_wait_until_the_window_has_filled(self):
        d = self.start_darvi()
        d.wait_for(" * Last compiled: ")
        d.keys("PPage")
        d.keys("S-Up")
        d.settle(0.3)
        self.assertEqual(d.status()[17:23], "[----]")
        self.assertEqual(d.row(1).rstrip(), harness.WELCOME)


class OtherSizeTest(harness.PtyCase):
    """The same screen on a terminal of 100 x 30: every row and jump follows the size."""

    def test_layout_long_line_and_page_up(self):
        d = self.start_darvi(size=(30, 100))
        self.register()
        self.line.send(":joe!j@pc.x.y JOIN :#c\r\n")
        self.line.read_until(b"MODE #c \r\n")
        d.wait_status(25, "#c")
        status = d.status()
        self.assertEqual((status[1:4], status[13:16], status[17:23]), ("joe", "IRC", "[----]"))
        self.assertEqual(status[99], "=")

        # The view jumps by width - 20 = 80 characters.
        text = "".join("%d" % (i % 10) for i in range(130))
        d.type(text)
        harness.wait_until(lambda: d.cursor() == (51, 30), 10)
        self.assertEqual(d.row(30).rstrip(), text[80:])
        d.keys("Enter")
        self.line.expect_exact(b"PRIVMSG #c :" + text.encode() + b"\r\n")

        # 27 rows of messages; a page is 26 lines (shown raw in TTY mode).
        d.keys("M-t")
        d.wait_status(14, "TTY")
        self.line.send("".join("line %02d\r\n" % i for i in range(1, 61)))
        d.wait_for("line 60", row=27)
        d.keys("PPage")
        d.wait_status(18, "[  26]")
        rows = d.window()
        self.assertEqual((len(rows), rows[0], rows[-1]), (27, "line 08", "line 34"), d.dump())


if __name__ == "__main__":
    harness.main()
