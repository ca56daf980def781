"""darvi in a real terminal on a pseudo-terminal line: the banner, TTY mode,
the mode and registration keys, leaving, hostile bytes and idling."""
import os
import re
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
from harness import REGISTRATION, STATUS_ROW, WELCOME, INPUT_ROW  # noqa: E402


class BannerTest(harness.PtyCase):
    def test_banner_reads_as_the_user_expects(self):
        d = self.start_darvi()
        d.wait_for(" * Last compiled: ")
        rows = [r.rstrip() for r in d.screen()]
        exact = [
            (1, WELCOME),
            (2, ""),
            (3, " Alt-R will register you, once connected."),
            (4, " Alt-T toggles TTY/IRC mode."),
            (5, " Alt-X to exit. (best to /quit first!!)"),
            (6, ""),
            (7, " /help lists the commands, the keys and the settings."),
            (9, ""),
            (10, " *   Name: joe!j@<server>"),
            (11, " *   Info: Joe Tester"),
            (12, " *  Comms: 115200N81 on " + self.line.path),
            (13, " *  RXbuf: 4096 bytes"),
            (15, " * Capture: 809 lines"),
        ]
        for row, text in exact:
            self.assertEqual(rows[row - 1], text, "row %d\n%s" % (row, d.dump()))
        self.assertRegex(rows[13], r"^ \* Memory: \d+ \(Near: \d+\) bytes free$")
        self.assertRegex(rows[16], r"^ \* Last compiled: [A-Z][a-z]{2} [ \d]\d \d{4} "
                                   r"\d\d:\d\d:\d\d$")

    def test_status_line_and_cursor_after_start(self):
        d = self.start_darvi()
        d.wait_for(" * Last compiled: ")
        s = d.status()
        self.assertEqual(s[0], "=", s)
        self.assertEqual(s[1:4], "joe", s)
        self.assertEqual(s[13:16], "TTY", s)
        self.assertEqual(s[17:23], "[----]", s)
        self.assertEqual(s[23:].strip("="), "", "no channel part before a join: %r" % s)
        self.assertEqual(d.row(STATUS_ROW - 1).strip(), "", "the row above the status stays blank")
        self.assertEqual(d.row(INPUT_ROW).strip(), "")
        self.assertEqual(d.cursor(), (1, INPUT_ROW))

    def test_banner_colours(self):
        d = self.start_darvi()
        d.wait_for(" * Last compiled: ")
        cells = d.cells()
        text = harness.style_at(cells, 1, 1)
        own = harness.style_at(cells, 10, 2)
        self.assertIsNotNone(text)
        self.assertNotEqual(text, own, "the own settings are shown in another colour")
        # The status line is drawn on its own background, unlike the window.
        self.assertNotEqual(harness.style_at(cells, STATUS_ROW, 1)[1], text[1])


class TtyModeTest(harness.PtyCase):
    def test_a_prompt_shows_before_its_line_feed_and_takes_the_answer(self):
        d = self.start_darvi()
        d.wait_for(" * Last compiled: ")
        self.line.send(b"Welcome to the host\r\nlogin: ")
        d.wait_for("login:")
        rows = d.window()
        i = rows.index("Welcome to the host")
        self.assertEqual(rows[i + 1], "login:")
        # The answer goes out and shows after the prompt (local echo); the
        # host's line end completes the line on the same row.
        d.line("joe")
        self.line.expect_exact(b"joe\r")
        d.wait_for("login: joe")
        self.line.send(b"\r\nPassword: ")
        d.wait_for("Password:")
        rows = d.window()
        self.assertEqual(rows[i + 1:i + 3], ["login: joe", "Password:"], d.dump())
        self.assertEqual(rows.count("login: joe"), 1, d.dump())

    def test_host_colours_show_and_their_sequences_do_not(self):
        d = self.start_darvi()
        d.wait_for(" * Last compiled: ")
        # Once in one write; once cut inside the sequence, the second write
        # sent only when the first part is on the screen (shown as a prompt).
        self.line.send(b"one \x1b[1;31mred\x1b[0m plain\r\n")
        self.line.send(b"two \x1b[1;3")
        d.wait_for(re.compile(r"^two\s*$", re.M))
        self.line.send(b"1mred\x1b[0m plain\r\n")
        d.wait_for("two red plain")
        rows = d.window()
        cells = d.cells()
        for text in ("one red plain", "two red plain"):
            with self.subTest(text=text):
                row = rows.index(text) + 1
                plain = harness.style_at(cells, row, 1)
                red = harness.style_at(cells, row, 5)
                self.assertNotEqual(red, plain, "the red word has a colour of its own")
                self.assertEqual(harness.style_at(cells, row, 9), plain)
                self.assertEqual(harness.style_at(cells, row, 10), plain)
        for row in rows:
            self.assertNotIn("\u2190", row, "a glyph of ESC: %s" % d.dump())

    def test_a_line_split_over_writes_is_joined(self):
        d = self.start_darvi()
        d.wait_for(" * Last compiled: ")
        self.line.send(b"first half ")
        time.sleep(0.3)
        self.line.send(b"second half\r\nnext line\r\n")
        d.wait_for("next line")
        rows = d.window()
        self.assertIn("first half second half", rows)
        self.assertEqual(rows[rows.index("first half second half") + 1], "next line")

    def test_enter_sends_the_typed_bytes_and_one_cr(self):
        d = self.start_darvi()
        d.wait_for(" * Last compiled: ")
        cases = [
            ("ATDT5551234", b"ATDT5551234\r"),
            ("", b"\r"),
            ("login joe /x", b"login joe /x\r"),
        ]
        for typed, sent in cases:
            with self.subTest(typed=typed):
                if typed:
                    d.type(typed)
                    d.wait_for(typed, row=INPUT_ROW)
                d.keys("Enter")
                self.line.expect_exact(sent)
                if typed:
                    d.wait_for(typed, row=INPUT_ROW, gone=True)
                self.assertEqual(d.row(INPUT_ROW).strip(), "")

    def test_backspace_edits_before_sending(self):
        d = self.start_darvi()
        d.wait_for(" * Last compiled: ")
        d.type("dial 12x")
        d.wait_for("dial 12x", row=INPUT_ROW)
        d.keys("BSpace")
        d.type("3")
        d.wait_for("dial 123", row=INPUT_ROW)
        d.keys("Enter")
        self.line.expect_exact(b"dial 123\r")


class ModeKeysTest(harness.PtyCase):
    def test_alt_r_sends_the_registration_and_enters_irc_mode(self):
        d = self.start_darvi()
        d.wait_status(14, "TTY")
        d.keys("M-r")
        self.line.expect_exact(REGISTRATION)
        d.wait_status(14, "IRC")

    def test_alt_t_flips_the_mode_and_sends_nothing(self):
        d = self.start_darvi()
        for mode in ("TTY", "IRC", "TTY", "IRC"):
            d.wait_status(14, mode)
            self.assertEqual(d.status()[17:23], "[----]")
            d.keys("M-t")
        d.wait_status(14, "TTY")
        self.assert_nothing_sent(tty=True)

    def test_alt_x_ends_and_puts_the_line_settings_back(self):
        line = harness.PtyLine()
        self.addCleanup(line.close)
        before = line.termios()
        d = harness.Darvi(harness.config_text(line.path))
        self.addCleanup(d.stop)
        d.start()
        # While it runs the line is raw: no echo, no line editing, no CR mapping.
        lflag = line.termios()[3]
        self.assertFalse(lflag & (harness.termios.ECHO | harness.termios.ICANON),
                         "darvi did not put the line into raw mode")
        d.keys("M-x")
        d.wait_exit()
        self.assertEqual(line.termios(), before)
        self.assertEqual(line.read_for(0.3), b"", "leaving sends nothing (no QUIT)")


class HostileBytesTest(harness.PtyCase):
    CASES = [
        # bytes received, the row that must show: the sequences go whole
        (b"\x1b[2J\x1b[31mX\x1b]0;title\x07\r\n", "X"),
        (b"\x1b[H\x1b[J\x1b[?1049h\x1b[25;1Hgone\r\n", "gone"),
        (b"\x9b2J\x1bc\x0e\x0fshift\r\n", "\u00a22Jshift"),
    ]

    def test_received_escape_sequences_leave_the_screen_intact(self):
        d = self.start_darvi()
        d.wait_for(" * Last compiled: ")
        for data, shown in self.CASES:
            with self.subTest(data=data):
                self.line.send(data)
                d.wait_for(re.compile("^%s\\s*$" % re.escape(shown), re.M))
                rows = d.screen()
                self.assertEqual(rows[0].rstrip(), WELCOME, d.dump())
                s = rows[STATUS_ROW - 1]
                self.assertEqual((s[1:4], s[13:16], s[17:23]), ("joe", "TTY", "[----]"), d.dump())
        self.assertNotEqual(d.pane_title(), "title", "a received title reached the terminal")
        self.assertEqual(d.cursor(), (1, INPUT_ROW))


class IdleTest(harness.PtyCase):
    def test_an_idle_client_uses_no_processor_time(self):
        d = self.start_darvi()
        d.wait_for(" * Last compiled: ")
        d.settle(0.5)
        before = d.cpu_ticks()
        time.sleep(5)
        used = d.cpu_ticks() - before
        hz = os.sysconf("SC_CLK_TCK")
        self.assertLessEqual(used, 3, "darvi used %d ticks (1/%d s) in 5 s idle" % (used, hz))


if __name__ == "__main__":
    harness.main()
