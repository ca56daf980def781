"""Terminal mode end to end: darvi in tmux with terminal on, a real bash on
a pseudo-terminal at the other end of its line, full-screen programs run
there (vi, less, top); and a played far end for the exact bytes of keys and
of telnet's window size."""
import os
import pty
import re
import select
import signal
import struct
import termios
import threading
import tty
import fcntl

import harness
from harness import PtyCase, PtyLine, Darvi, config_text, register_cleanup, wait_until

WINDOW_ROWS = harness.WINDOW_ROWS
STATUS_ROW = harness.STATUS_ROW
HINT = "Terminal mode: Alt-K line mode"


class ShellHost:
    """bash on a pseudo-terminal of its own, its bytes relayed to and from
    darvi's line as a serial line between two machines carries them. The
    shell's terminal is told the message window's size, as a user does with
    stty on a serial host."""

    def __init__(self, directory, rows=WINDOW_ROWS, cols=harness.COLS):
        self.line = PtyLine()
        # A serial line echoes nothing: were the pty left in line mode until
        # darvi opens it, the shell's prompt would come back to it as typing.
        tty.setraw(self.line.slave)
        pid, fd = pty.fork()
        if pid == 0:
            os.chdir(directory)
            env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": directory,
                   "TERM": "xterm", "LANG": "C.UTF-8", "LC_ALL": "C.UTF-8",
                   "PS1": "host$ ", "EDITOR": "vi"}
            os.execve("/bin/bash", ["bash", "--norc", "--noprofile", "-i"], env)
        self.pid, self.fd = pid, fd
        fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", rows, cols, 0, 0))
        self.stopped = False
        register_cleanup(self.close)
        self.thread = threading.Thread(target=self._relay, daemon=True)
        self.thread.start()

    def _relay(self):
        ends = {self.fd: self.line.master, self.line.master: self.fd}
        while not self.stopped:
            try:
                ready, _, _ = select.select(list(ends), [], [], 0.1)
            except (OSError, ValueError):
                return
            for src in ready:
                try:
                    data = os.read(src, 4096)
                except (BlockingIOError, InterruptedError):
                    continue
                except OSError:
                    return
                if not data:
                    return
                view = memoryview(data)
                while view and not self.stopped:
                    try:
                        view = view[os.write(ends[src], view):]
                    except BlockingIOError:
                        select.select([], [ends[src]], [], 0.1)
                    except OSError:
                        return

    def close(self):
        if self.stopped:
            return
        self.stopped = True
        self.thread.join(2)
        harness.kill_pid(self.pid)
        try:
            os.waitpid(self.pid, 0)
        except ChildProcessError:
            pass
        try:
            os.close(self.fd)
        except OSError:
            pass
        self.line.close()


class ShellCase(PtyCase):
    def setUp(self):
        self.dir = harness.make_tempdir("darvi-vt-")
        self.host = ShellHost(self.dir)
        self.addCleanup(self.host.close)
        self.darvi = Darvi(config_text(self.host.line.path, terminal="on"))
        self.addCleanup(self.darvi.stop)
        self.darvi.start(wait_banner=False)
        d = self.darvi
        d.wait_status(14, "VT")
        d.wait_for(HINT, row=harness.INPUT_ROW)
        d.keys("Enter")
        d.wait_for("host$")

    def shell(self, command, expect):
        self.darvi.line(command)
        return self.darvi.wait_for(expect, timeout=15)

    def assert_status_drawn(self):
        self.darvi.wait_status(14, "VT")

    def assert_usable(self):
        """The shell answers and its answer is on the screen, the status
        line and the hint as they were."""
        self.darvi.keys("C-l")
        self.shell("echo usable-$((6*7))", "usable-42")
        self.assert_status_drawn()
        self.darvi.wait_for(HINT, row=harness.INPUT_ROW)


class FullScreenPrograms(ShellCase):
    def test_vi_writes_the_file_and_draws_where_it_put_its_text(self):
        d = self.darvi
        path = os.path.join(self.dir, "note.txt")
        with open(path, "w") as f:
            f.write("first line of the note\n")
        self.shell("vi note.txt", "first line of the note")
        # vi's screen: the file's line on row 1, its empty rows as "~", its
        # message line at the bottom of the emulated screen.
        screen = d.wait_for(re.compile(r"^~", re.M))
        self.assertTrue(d.row(1).startswith("first line of the note"), d.dump())
        self.assertTrue(d.row(2).startswith("~"), d.dump())
        self.assertIn("note.txt", d.row(WINDOW_ROWS), d.dump())
        d.type("ihello")
        d.keys("Escape")
        d.wait_for("hellofirst line of the note", row=1)
        d.type(":wq")
        d.keys("Enter")
        self.assertTrue(wait_until(lambda: open(path).read() == "hellofirst line of the note\n", 10),
                        open(path).read())
        # vi has given the shell its terminal back (and the screen as it was).
        d.wait_for(re.compile(r"host\$ vi note\.txt\n+host\$"))
        self.assert_status_drawn()
        self.assert_usable()

    def test_less_pages_with_space_and_quits_with_q(self):
        d = self.darvi
        with open(os.path.join(self.dir, "lines.txt"), "w") as f:
            f.write("".join("line %03d\n" % i for i in range(1, 201)))
        self.shell("less lines.txt", "line 001")
        d.wait_for("line %03d" % (WINDOW_ROWS - 1))
        self.assertTrue(d.row(1).startswith("line 001"), d.dump())
        d.type(" ")
        # A page on: the first row is the row after the last one shown.
        d.wait_for("line %03d" % WINDOW_ROWS, row=1)
        self.assert_status_drawn()
        d.type("q")
        d.wait_for(re.compile(r"host\$ less lines\.txt\n+host\$"))
        self.assert_usable()

    def test_top_batch_and_interactive_leave_the_screen_usable(self):
        d = self.darvi
        self.shell("top -b -n1 | head -15", "PID")
        self.assert_usable()
        self.shell("top -d 1", "load average")
        self.assert_status_drawn()
        d.type("q")
        # top leaves its last frame; the shell's prompt follows it (top
        # cleared every row the shell had written before).
        d.wait_for(re.compile(r"^host\$ *$", re.M))
        self.assert_usable()


class HostBytes(PtyCase):
    """The far end played by the test: the exact bytes that go out."""

    def test_cursor_keys_go_as_xterm_sends_them_in_both_modes(self):
        d = self.start_darvi(wait_banner=False, terminal="on")
        d.wait_status(14, "VT")
        line = self.line
        cases = [("Up", b"\x1b[A"), ("Down", b"\x1b[B"), ("Right", b"\x1b[C"), ("Left", b"\x1b[D"),
                 ("Home", b"\x1b[H"), ("End", b"\x1b[F"), ("PPage", b"\x1b[5~"), ("NPage", b"\x1b[6~"),
                 ("IC", b"\x1b[2~"), ("DC", b"\x1b[3~"), ("F1", b"\x1bOP"), ("F5", b"\x1b[15~"),
                 ("F12", b"\x1b[24~"), ("C-Up", b"\x1b[1;5A"), ("BSpace", b"\x7f"), ("Tab", b"\t"),
                 ("C-c", b"\x03"), ("M-b", b"\x1bb"), ("Enter", b"\r")]
        for key, sent in cases:
            with self.subTest(key=key):
                d.keys(key)
                line.expect_exact(sent, quiet=0)
        # The host asks for application cursor keys (vi, less do).
        line.send(b"\x1b[?1h")
        d.keys("C-l")  # something sent after the mode took effect
        line.expect_exact(b"\x0c", quiet=0)
        for key, sent in [("Up", b"\x1bOA"), ("Left", b"\x1bOD")]:
            with self.subTest(key=key, mode="application"):
                d.keys(key)
                line.expect_exact(sent, quiet=0)

    def test_the_emulator_answers_position_and_attributes_and_nothing_else(self):
        d = self.start_darvi(wait_banner=False, terminal="on")
        d.wait_status(14, "VT")
        line = self.line
        line.send(b"\x1b[2J\x1b[5;10HX\x1b[6n")
        line.read_until(b"\x1b[5;11R")
        line.send(b"\x1b[c")
        line.read_until(re.compile(rb"\x1b\[\?[0-9;]*c"))
        # A setting report and a title report would carry host-chosen text.
        line.send(b"\x1b]2;evil\x07\x1bP$qm\x1b\\\x1b[21t\x1b[?1$p\x1b[6n")
        got = line.read_until(b"R")
        self.assertEqual(got, b"\x1b[5;11R")
        # The title stands on the status line, cut to fit.
        d.wait_for("evil", row=STATUS_ROW)

    def test_scrolled_off_rows_reach_the_scroll_back_and_the_alternate_screen_keeps_none(self):
        d = self.start_darvi(wait_banner=False, terminal="on")
        d.wait_status(14, "VT")
        line = self.line
        line.send(b"".join(b"row %02d\r\n" % i for i in range(1, 41)))
        d.wait_for("row 40")
        line.send(b"\x1b[?1049h\x1b[H" + b"".join(b"alt %02d\r\n" % i for i in range(1, 41)))
        d.wait_for("alt 40")
        line.send(b"\x1b[?1049l")
        d.wait_for("row 40")
        d.keys("S-PPage")
        d.wait_for("row 18")
        self.assertNotIn("alt", d.screen_text())
        d.keys("S-NPage")
        d.wait_for("row 40")

    def test_a_telnet_host_is_told_the_screen_size_and_again_after_a_resize(self):
        iac, do, will, sb, se = b"\xff", b"\xfd", b"\xfb", b"\xfa", b"\xf0"
        naws, ttype = b"\x1f", b"\x18"
        d = self.start_darvi(wait_banner=False, terminal="on", telnet="on")
        d.wait_status(14, "VT")
        line = self.line
        line.send(iac + do + naws + iac + do + ttype)
        line.read_until(iac + will + naws)
        # 80 x 22: the message window (the WILL TTYPE may come between).
        self.assertTrue(line.read_until(iac + se).endswith(iac + sb + naws + b"\x00\x50\x00\x16" + iac + se))
        line.send(iac + sb + ttype + b"\x01" + iac + se)
        line.read_until(iac + sb + ttype + b"\x00XTERM" + iac + se)
        # The host draws in the corner it was told of.
        line.send(b"\x1b[22;80HZ")
        d.wait_for("Z", row=22)
        self.assertEqual(d.row(22).rstrip(), " " * 79 + "Z")
        d.tmux("resize-window", "-t", "darvi", "-x", "100", "-y", "30")
        d.rows, d.cols = 30, 100
        self.assertEqual(line.read_until(iac + se), iac + sb + naws + b"\x00\x64\x00\x1b" + iac + se)
        line.send(b"\x1b[27;100HW")
        d.wait_for("W", row=27)
        self.assertEqual(d.row(27).rstrip(), " " * 99 + "W")
        d.wait_status(14, "VT")  # on row 29 now

    def test_alt_t_and_back_keeps_the_screen(self):
        d = self.start_darvi(wait_banner=False, terminal="on")
        d.wait_status(14, "VT")
        self.line.send(b"\x1b[2J\x1b[3;5Hkept here")
        d.wait_for("kept here", row=3)
        d.keys("M-t")
        d.wait_status(14, "IRC")
        d.wait_for("kept here", gone=True)
        d.keys("M-t")
        d.wait_status(14, "VT")
        d.wait_for("kept here", row=3)
        self.assertEqual(d.row(3).index("kept here"), 4)
        d.keys("M-k")
        d.wait_status(14, "TTY")
        d.wait_for(HINT, row=harness.INPUT_ROW, gone=True)


if __name__ == "__main__":
    harness.main()
