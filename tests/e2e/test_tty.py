"""darvi in a real terminal on a pseudo-terminal line: the banner, TTY mode,
the mode and registration keys, leaving, hostile bytes and idling."""
import fcntl
import os
import re
import struct
import subprocess
import sys
import unittest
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
            (8, ""),
            (9, " *   Name: joe!j@<server>"),
            (10, " *   Info: Joe Tester"),
            (11, " *  Comms: 115200N81 on " + self.line.path),
            (12, " *  RXbuf: 4096 bytes"),
            (14, " * Capture: 809 lines"),
        ]
        for row, text in exact:
            self.assertEqual(rows[row - 1], text, "row %d\n%s" % (row, d.dump()))
        # The program's own resident memory: more than a megabyte, far less
        # than a gigabyte.
        memory = re.match(r"^ \* Memory: (\d+) KB resident$", rows[12])
        self.assertTrue(memory, d.dump())
        self.assertTrue(1024 < int(memory.group(1)) < 1024 * 1024, rows[12])
        self.assertRegex(rows[15], r"^ \* Last compiled: [A-Z][a-z]{2} [ \d]\d \d{4} "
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
        d = self.start_darvi(tty_echo="on")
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

    def test_a_line_as_wide_as_the_terminal_takes_one_row(self):
        d = self.start_darvi()
        d.wait_for(" * Last compiled: ")
        self.line.send(b"X" * 80 + b"\r\n" + b"Y" * 78 + b"\r\n" + b"Z" * 81 + b"\r\nnext\r\n")
        d.wait_for("next")
        rows = d.window()
        i = rows.index("X" * 80)
        self.assertEqual(rows[i + 1:i + 5], ["Y" * 78, "Z" * 80, "+Z", "next"], d.dump())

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

    def test_control_keys_reach_the_host_at_once_after_the_typed_text(self):
        d = self.start_darvi()
        d.wait_for(" * Last compiled: ")
        for key, byte in (("C-c", b"\x03"), ("C-d", b"\x04"), ("C-z", b"\x1a"), ("C-\\", b"\x1c"),
                          ("Escape", b"\x1b")):
            with self.subTest(key=key):
                d.type("ab")
                d.wait_for("ab", row=INPUT_ROW)
                d.keys(key)
                # The text typed before the key goes first, without a CR,
                # and the input line is empty after it.
                self.line.expect_exact(b"ab" + byte)
                d.wait_for("ab", row=INPUT_ROW, gone=True)
                d.keys(key)
                self.line.expect_exact(byte)

    def test_telnet_negotiation_is_answered_and_not_shown(self):
        d = self.start_darvi(telnet="on")
        d.wait_for(" * Last compiled: ")
        # A WiFi modem in telnet mode: it asks for the terminal type and
        # offers to echo and to suppress go-ahead.
        self.line.send(b"\xff\xfd\x18\xff\xfb\x01\xff\xfb\x03CONNECT 9600\r\n")
        self.line.expect_exact(b"\xff\xfb\x18\xff\xfd\x01\xff\xfd\x03")
        d.wait_for("CONNECT 9600")
        rows = d.window()
        self.assertIn("CONNECT 9600", rows, d.dump())
        for row in rows[rows.index("CONNECT 9600") - 1:]:
            self.assertNotIn("\u221a", row, d.dump())   # 0xFB as a glyph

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


TCGETS2 = 0x802C542A   # struct termios2: four flags, c_line, 19 c_cc, then c_ispeed, c_ospeed


def line_speeds(fd):
    raw = fcntl.ioctl(fd, TCGETS2, bytes(44))
    return struct.unpack_from("<II", raw, 36)


class LineSettingsTest(unittest.TestCase):
    def test_speeds_above_115200_and_software_flow_control_reach_the_line(self):
        for modem, speed, xon in (("230400N81", 230400, "1"), ("921600N81", 921600, "0")):
            with self.subTest(modem=modem):
                line = harness.PtyLine()
                self.addCleanup(line.close)
                d = harness.Darvi(harness.config_text(line.path, modem=modem, xon_xoff_flowctrl=xon))
                self.addCleanup(d.stop)
                d.start()
                d.wait_for(" *  Comms: %s " % modem)
                self.assertEqual(line_speeds(line.slave), (speed, speed))
                # Set with the termios constant: other tools read it back.
                self.assertEqual(stty_speed(line.path), str(speed))
                iflag = line.termios()[0]
                soft = harness.termios.IXON | harness.termios.IXOFF
                self.assertEqual(iflag & soft, soft if xon == "1" else 0)
                d.keys("M-x")
                d.wait_exit()


    def test_a_speed_no_divisor_gives_is_set_exactly(self):
        line = harness.PtyLine()
        self.addCleanup(line.close)
        d = harness.Darvi(harness.config_text(line.path, modem="12345N81"))
        self.addCleanup(d.stop)
        d.start()
        # 115200 / 9 would be 12800: the line runs at the speed asked for,
        # and the banner says the speed it runs at.
        d.wait_for(" *  Comms: 12345N81 ")
        self.assertEqual(line_speeds(line.slave), (12345, 12345))
        d.keys("M-x")
        d.wait_exit()


def stty_speed(path):
    return subprocess.run(["stty", "-F", path, "speed"], stdout=subprocess.PIPE, text=True,
                          check=True).stdout.strip()


class LockFileTest(unittest.TestCase):
    """UUCP lock files as minicom and the other serial programs keep them."""

    def setUp(self):
        if not os.access("/run/lock", os.W_OK):
            self.skipTest("no writable /run/lock")
        self.line = harness.PtyLine()
        self.addCleanup(self.line.close)
        self.lock = "/run/lock/LCK.." + os.path.basename(self.line.path)
        self.addCleanup(lambda: os.path.exists(self.lock) and os.unlink(self.lock))

    def write_lock(self, pid):
        with open(self.lock, "w") as f:
            f.write("%10d\n" % pid)

    def darvi(self, **kw):
        d = harness.Darvi(harness.config_text(self.line.path), **kw)
        self.addCleanup(d.stop)
        d.start(wait_banner=False)
        return d

    def test_a_lock_held_by_a_live_process_refuses_the_open(self):
        self.write_lock(os.getpid())
        d = self.darvi()
        self.assertEqual(d.wait_exit(), 1)
        d.wait_for("Async_open failed, exit code = 32")
        d.wait_for("%s: in use by process %d" % (self.line.path, os.getpid()))
        with open(self.lock) as f:
            self.assertEqual(f.read(), "%10d\n" % os.getpid(), "another's lock is left alone")

    def test_a_stale_lock_is_taken_over_and_the_own_lock_goes_at_alt_x(self):
        gone = subprocess.Popen(["true"])
        gone.wait()
        self.write_lock(gone.pid)
        d = self.darvi()
        d.wait_for(" * Last compiled: ")
        with open(self.lock) as f:
            self.assertEqual(f.read(), "%10d\n" % d.pid)
        d.keys("M-x")
        d.wait_exit()
        self.assertFalse(os.path.exists(self.lock), "the lock stayed after Alt-X")

    def test_the_own_lock_goes_after_a_fatal_start_up_error(self):
        d = self.darvi(joins=None)
        self.assertEqual(d.wait_exit(), 1)
        d.wait_for("Sorry, cant open file join.irc")
        self.assertFalse(os.path.exists(self.lock), "the lock stayed after the failed start")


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
