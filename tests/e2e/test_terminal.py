"""darvi following the terminal it runs in: repainting what was written over
it from outside, and a stop and continue as a shell's job control makes them."""
import os
import signal
import sys
import termios

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
from harness import STATUS_ROW, INPUT_ROW  # noqa: E402


def pane_tty(d):
    return d.tmux("display", "-p", "-t", d.target, "#{pane_tty}").strip()


def write_over(d, text):
    """Writes to the pane's terminal behind darvi's back, as `wall` would."""
    fd = os.open(pane_tty(d), os.O_WRONLY | os.O_NOCTTY)
    try:
        os.write(fd, text.encode())
    finally:
        os.close(fd)


class RepaintTest(harness.PtyCase):
    def ready(self):
        d = self.start_darvi()
        d.wait_for(" * Last compiled: ")
        self.line.send("a line from the host\r\n")
        d.wait_for("a line from the host")
        d.type("typed so far")
        d.wait_for("typed so far", row=INPUT_ROW)
        return d

    def test_ctrl_l_paints_over_text_written_from_outside(self):
        d = self.ready()
        status = d.status()
        write_over(d, "\x1b[3;1HBROADCAST FROM OUTSIDE\x1b[%d;1HOVER THE STATUS" % STATUS_ROW)
        d.wait_for("BROADCAST FROM OUTSIDE")
        d.keys("C-l")
        d.wait_for("BROADCAST FROM OUTSIDE", gone=True)
        d.wait_for("a line from the host")
        self.assertEqual(d.status(), status)
        self.assertEqual(d.row(INPUT_ROW).rstrip(), "typed so far")
        self.assertEqual(d.cursor(), (len("typed so far") + 1, INPUT_ROW))

    def test_stop_gives_the_terminal_back_and_continue_repaints(self):
        d = self.ready()
        tty = os.open(pane_tty(d), os.O_RDWR | os.O_NOCTTY)
        self.addCleanup(os.close, tty)
        raw_lflag = termios.tcgetattr(tty)[3]
        self.assertFalse(raw_lflag & termios.ICANON, "the screen runs with line editing off")

        os.kill(d.pid, signal.SIGTSTP)

        def stopped():
            with open("/proc/%d/stat" % d.pid) as f:
                return f.read().rsplit(")", 1)[1].split()[0] == "T"
        self.assertTrue(harness.wait_until(stopped, 8), "darvi did not stop")
        lflag = termios.tcgetattr(tty)[3]
        self.assertTrue(lflag & termios.ICANON and lflag & termios.ECHO,
                        "the terminal is back in line mode while darvi is stopped")
        # The shell would have the terminal meanwhile.
        write_over(d, "\x1b[2J\x1b[5;1H$ SHELL WAS HERE")
        d.wait_for("SHELL WAS HERE")

        os.kill(d.pid, signal.SIGCONT)
        d.wait_for("SHELL WAS HERE", gone=True)
        d.wait_for("a line from the host")
        d.wait_status(14, "TTY")
        self.assertFalse(termios.tcgetattr(tty)[3] & termios.ICANON)
        self.assertEqual(d.row(INPUT_ROW).rstrip(), "typed so far")
        d.keys("Enter")
        self.line.read_until(b"typed so far\r")


if __name__ == "__main__":
    harness.main()
