"""darvi following the terminal it runs in: repainting what was written over
it from outside, and a stop and continue as a shell's job control makes them."""
import os
import signal
import sys
import termios
import threading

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



class ResizeTest(harness.PtyCase):
    """The pane resized as a user drags a window, with lines arriving all along."""

    def resize(self, d, cols, rows):
        d.tmux("resize-window", "-t", "darvi", "-x", str(cols), "-y", str(rows))
        d.rows, d.cols = rows, cols

    def wait_layout(self, d):
        """Waits until darvi has laid the screen out for the pane's size: the
        status line on the second row from the bottom, the window's rows
        wrapped to the width. (Until then tmux shows the old screen cut or
        padded to the new size.)"""
        rows, cols = d.rows, d.cols

        def laid_out():
            screen = d.screen()
            status = screen[rows - 2]
            window = [r.rstrip() for r in screen[:rows - 3]]
            return (status.startswith("=joe=") and status[13:16] == "TTY" and set(status[23:]) == {"="}
                    and all(len(r) <= cols - 2 for r in window)
                    and (cols >= 80 or any(r.startswith("+") for r in window)))
        if not harness.wait_until(laid_out, 10):
            raise AssertionError("the screen is not laid out for %d x %d:\n%s" % (cols, rows, d.dump()))

    def test_every_size_is_laid_out_again_with_traffic_flowing(self):
        d = self.start_darvi()
        d.wait_for(" * Last compiled: ")
        stop = threading.Event()
        sent = []

        def traffic():
            n = 0
            while not stop.is_set():
                text = "traffic %d: %s" % (n, " ".join("word%d" % i for i in range(12)))
                self.line.send(text + "\r\n")
                sent.append(text)
                n += 1
                stop.wait(0.05)
        t = threading.Thread(target=traffic, daemon=True)
        t.start()
        self.addCleanup(t.join, 5)
        self.addCleanup(stop.set)
        d.wait_for("traffic 3:")
        for cols, rows in ((60, 20), (100, 30), (80, 25)):
            with self.subTest(size="%dx%d" % (cols, rows)):
                self.resize(d, cols, rows)
                self.wait_layout(d)
                # A capture can fall between a scroll and the text that fills
                # the freed row: wait for a row the traffic wrote.
                self.assertTrue(harness.wait_until(lambda: d.window()[-1].startswith(("traffic", "+")), 10),
                                d.dump())
                self.assertEqual(d.row(rows - 2).strip(), "")
                d.type("typed at %d" % cols)
                d.wait_for("typed at %d" % cols, row=rows)
                d.keys("Enter")
                self.line.read_until(b"typed at %d\r" % cols)
        stop.set()
        t.join(5)
        # Nothing was lost: the last line sent is the last one shown.
        d.wait_for(sent[-1][:40])

    def test_a_terminal_too_small_says_so_and_the_screen_comes_back(self):
        d = self.start_darvi()
        d.wait_for(" * Last compiled: ")
        self.line.send("before the squeeze\r\n")
        d.wait_for("before the squeeze")
        self.resize(d, 30, 8)
        # Said whole in the width it has.
        d.wait_for("Too small: 40 x 10 at least", row=1)
        # Still running: lines are taken and keys too.
        self.line.send("while squeezed\r\n")
        d.type("blind")
        d.keys("Enter")
        self.line.read_until(b"blind\r")
        self.resize(d, 80, 25)
        self.wait_layout(d)
        d.wait_for("while squeezed")
        self.assertNotIn("oo small", d.screen_text())
        self.assertIn("while squeezed", d.window())


if __name__ == "__main__":
    harness.main()
