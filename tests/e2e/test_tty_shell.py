"""TTY mode with a real shell on the far end of the line: bash on a
pseudo-terminal of its own, its bytes carried to and from darvi's line.
Nothing the host prints makes darvi type; keys reach the host in the order
they were pressed; a paste arrives as pasted."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402


class ShellCase(harness.unittest.TestCase):
    def start(self, **cfg_keys):
        self.home = harness.make_tempdir("darvi-shell-")
        self.shell = harness.ShellLine(self.home)
        self.addCleanup(self.shell.close)
        self.darvi = harness.Darvi(harness.config_text(self.shell.path, **cfg_keys))
        self.addCleanup(self.darvi.stop)
        self.darvi.start()
        self.darvi.wait_for(" * Last compiled: ")
        # The shell's prompt: it is there and reads what darvi sends.
        self.darvi.line("echo ready$((6*7))")
        self.darvi.wait_for("ready42")
        return self.darvi

    def fence(self, word):
        """A command whose output shows once everything sent before it has
        been read by the shell."""
        self.darvi.line("echo %s$((6*7))" % word)
        self.darvi.wait_for("%s42" % word)

    def wait_file(self, name, text, timeout=10):
        got = harness.wait_until(lambda: self.shell.file_text(name) == text, timeout)
        self.assertTrue(got, "%s holds %r, expected %r" % (name, self.shell.file_text(name), text))

    def wait_child(self, name):
        """bash has started the program name (it reads the line now)."""
        def running():
            kids = _children(self.shell.proc.pid)
            return any(_comm(k) == name for k in kids)
        self.assertTrue(harness.wait_until(running, 10), "%s did not start" % name)


def _children(pid):
    try:
        with open("/proc/%d/task/%d/children" % (pid, pid)) as f:
            return [int(k) for k in f.read().split()]
    except OSError:
        return []


def _comm(pid):
    try:
        with open("/proc/%d/comm" % pid) as f:
            return f.read().strip()
    except OSError:
        return ""


class NothingReceivedIsAnsweredTest(ShellCase):
    MAIL = ("From: mallory\n"
            "PING :$(touch pinged)\n"
            ":bob!u@h PRIVMSG joe :\x01VERSION\x01\n"
            ":bob!u@h PRIVMSG joe :\x01PING $(touch ctcp)\x01\n"
            "ERROR :Closing link\n"
            ":joe!j@h NICK :mallory\n")

    def test_a_file_of_irc_lines_printed_by_cat_gets_no_answer(self):
        d = self.start()
        with open(os.path.join(self.home, "mail.txt"), "w") as f:
            f.write(self.MAIL)
        before = len(self.shell.sent_bytes())
        d.line("cat mail.txt")
        d.wait_for("NICK :mallory")
        self.fence("after")
        # Exactly what was typed went to the host, nothing of darvi's own.
        self.assertEqual(self.shell.sent_bytes()[before:], b"cat mail.txt\recho after$((6*7))\r")
        for name in ("pinged", "ctcp"):
            self.assertIsNone(self.shell.file_text(name), "the shell ran a command darvi typed")
        screen = d.screen_text()
        self.assertNotIn("*** ERROR! Closing link!", screen)
        self.assertNotIn("CTCP", screen)
        self.assertEqual(d.status()[1:4], "joe", "the nick did not change")


class KeyOrderTest(ShellCase):
    def test_vi_takes_the_text_typed_before_esc(self):
        d = self.start()
        d.line("vi t.txt")
        self.wait_child("vi")
        d.wait_for("t.txt")
        d.type("ihello")
        d.keys("Escape")
        # The next key only once Esc is out: typed at once after it, the
        # terminal's ESC and ":" would read as Alt-:.
        self.assertTrue(harness.wait_until(lambda: self.shell.sent_bytes().endswith(b"ihello\x1b"), 10),
                        self.shell.sent_bytes())
        d.line(":wq")
        self.wait_file("t.txt", b"hello\n")

    def test_ctrl_d_sends_the_typed_text_first(self):
        d = self.start()
        d.line("cat > part.txt")
        self.wait_child("cat")
        d.type("no line end")
        d.keys("C-d")
        # cat takes the text at the first Ctrl-D, and ends at the second.
        d.keys("C-d")
        self.wait_file("part.txt", b"no line end")


class PasteTest(ShellCase):
    def test_a_long_line_with_a_tab_reaches_the_host_byte_for_byte(self):
        d = self.start()
        d.line("cat > paste.txt")
        self.wait_child("cat")
        text = "A" * 200 + "\t" + "B" * 199
        self.assertEqual(len(text), 400)
        before = len(self.shell.sent_bytes())
        d.paste(text + "\n" + "second\tline\n")
        d.keys("C-d")
        self.wait_file("paste.txt", (text + "\nsecond\tline\n").encode())
        # cat has the lines before the relay has carried the Ctrl-D.
        want = (text + "\rsecond\tline\r\x04").encode()
        harness.wait_until(lambda: len(self.shell.sent_bytes()) - before >= len(want), 10)
        self.assertEqual(self.shell.sent_bytes()[before:], want)


if __name__ == "__main__":
    harness.main()
