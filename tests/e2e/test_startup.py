"""Start-up faults as the user meets them: the message stays on the terminal
after the program has ended, and the exit status is 1."""
import os
import signal
import socket
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
import unittest  # noqa: E402


class StartupFaultTest(harness.PtyCase):
    def run_fault(self, cfg, joins="#end\n"):
        d = harness.Darvi(cfg, joins)
        self.addCleanup(d.stop)
        d.start(wait_banner=False)
        return d

    def test_configuration_faults_wait_for_a_key(self):
        line = harness.PtyLine()
        cases = [
            # dropped or changed keys, the message before "Failed to read"
            ({"nick": None}, "*** Error: no nick was read"),
            ({"id": None}, "*** Error: no id was read"),
            ({"info": None}, "*** Error: no info was read"),
            ({"comirq": "0"}, "** Error in 'comirq'! Should be a hex value."),
            ({"capture": "1"}, "*** Error in 'capture'. Must be >2"),
        ]
        for keys, message in cases:
            with self.subTest(message=message):
                d = self.run_fault(harness.config_text(line.path, **keys))
                d.wait_for("Failed to read DARVI.CFG. Hit any key.")
                text = d.screen_text()
                self.assertIn(message, text)
                self.assertLess(text.index(message), text.index("Failed to read DARVI.CFG"))
                time.sleep(0.5)
                self.assertFalse(d.dead(), "the program must wait for a key")
                d.keys("x")
                self.assertEqual(d.wait_exit(), 1)
                d.wait_for(message)
                d.stop()

    def test_serial_line_faults(self):
        line = harness.PtyLine()
        cases = [
            # configuration keys, exit code shown
            ({"device": "/nonexistent/darvi-line"}, 32),
            ({"modem": "0N81"}, 2),
            ({"modem": "N81"}, 2),
            ({"modem": "2400X81"}, 4),
            ({"modem": "2400N91"}, 8),
            ({"modem": "2400N83"}, 16),
        ]
        for keys, code in cases:
            with self.subTest(keys=keys):
                keys = dict({"device": line.path}, **keys)
                d = self.run_fault(harness.config_text(keys.pop("device"), **keys))
                self.assertEqual(d.wait_exit(), 1)
                message = "Async_open failed, exit code = %d" % code
                d.wait_for(message)
                rows = [r.rstrip() for r in d.screen()]
                i = [k for k, r in enumerate(rows) if message in r][0]
                if code == 32:
                    self.assertNotEqual(rows[i + 1].strip(), "",
                                        "the reason follows on the next line:\n" + d.dump())
                d.stop()

    def test_missing_auto_op_list(self):
        line = harness.PtyLine()
        d = self.run_fault(harness.config_text(line.path), joins=None)
        self.assertEqual(d.wait_exit(), 1)
        d.wait_for("Sorry, cant open file join.irc")
        # The screen was set up by then; none of it stays behind.
        self.assertFalse([r for r in d.screen() if "=====" in r], d.dump())

    def test_files_that_are_not_regular_files_are_refused(self):
        line = harness.PtyLine()
        cases = [("DARVI.CFG", os.mkfifo), ("DARVI.CFG", os.mkdir),
                 ("join.irc", os.mkfifo), ("join.irc", os.mkdir)]
        for name, make in cases:
            with self.subTest(name=name, kind=make.__name__):
                cfg = harness.config_text(line.path)
                d = harness.Darvi(None if name == "DARVI.CFG" else cfg,
                                  None if name == "join.irc" else "#end\n")
                self.addCleanup(d.stop)
                make(d.path(name))
                d.start(wait_banner=False)
                self.assertEqual(d.wait_exit(), 1)
                d.wait_for("*** %s is not a regular file" % name)
                d.stop()

    def test_configuration_text_cannot_reach_the_terminal(self):
        line = harness.PtyLine()
        evil = "k\x1b]2;PWNED\x07\x1b[2J\x1b[Hcleared" + "x" * 30
        d = self.run_fault(harness.config_text(line.path) + evil + " value\n")
        self.assertEqual(d.wait_exit(), 1)
        d.wait_for("*** Command overflow in DARVI.CFG")
        text = d.screen_text()
        self.assertIn("k?]2;PWNED??[2J?[Hcleared", text)
        self.assertNotEqual(d.pane_title(), "PWNED")


def syn_dropping_port(test):
    """A port on 127.0.0.1 whose listener takes no more connections: its
    queue (of one) is full, so a new connect's SYNs go unanswered, as with
    a host that drops them."""
    listener = socket.socket()
    test.addCleanup(listener.close)
    listener.bind(("127.0.0.1", 0))
    listener.listen(0)
    port = listener.getsockname()[1]
    for _ in range(3):
        c = socket.socket()
        test.addCleanup(c.close)
        c.setblocking(False)
        try:
            c.connect(("127.0.0.1", port))
        except BlockingIOError:
            pass
    probe = socket.socket()
    test.addCleanup(probe.close)
    probe.settimeout(1)
    with test.assertRaises(OSError, msg="the port should leave a connect unanswered"):
        probe.connect(("127.0.0.1", port))
    return port


class StartupSignalTest(unittest.TestCase):
    def test_a_signal_ends_a_connect_that_gets_no_answer(self):
        port = syn_dropping_port(self)
        # A shell around darvi reports the terminal's modes once it has ended.
        script = '"$0"; s=$?; stty -a >stty.txt; exit $s'
        for sig in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
            with self.subTest(signal=sig.name):
                d = harness.Darvi(harness.config_text("tcp:127.0.0.1:%d" % port),
                                  command=["sh", "-c", script, harness.darvi_bin()])
                self.addCleanup(d.stop)
                d.start(wait_banner=False)
                d.wait_for("* Connecting to 127.0.0.1:%d ..." % port)
                pid = harness.wait_until(lambda: harness._child_of(d.pid), 10)
                self.assertTrue(pid, "darvi is not running")
                start = time.monotonic()
                os.kill(pid, sig)
                self.assertEqual(d.wait_exit(), 1)
                took = time.monotonic() - start
                # The connect alone would wait 10 s.
                self.assertLess(took, 5, "darvi took %.1f s to end" % took)
                self.assertTrue(harness.wait_until(lambda: os.path.exists(d.path("stty.txt")), 10))
                modes = open(d.path("stty.txt")).read().split()
                self.assertIn("icanon", modes)
                self.assertIn("echo", modes)
                d.stop()

    def test_ctrl_c_at_the_keyboard_ends_the_connect(self):
        port = syn_dropping_port(self)
        d = harness.Darvi(harness.config_text("tcp:127.0.0.1:%d" % port))
        self.addCleanup(d.stop)
        d.start(wait_banner=False)
        d.wait_for("* Connecting to 127.0.0.1:%d ..." % port)
        start = time.monotonic()
        d.keys("C-c")
        self.assertTrue(harness.wait_until(d.dead, 8), "darvi did not end:\n" + d.dump())
        self.assertLess(time.monotonic() - start, 5)


if __name__ == "__main__":
    harness.main()
