"""Start-up faults as the user meets them: the message stays on the terminal
after the program has ended, and the exit status is 1."""
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402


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
                d.wait_for(message, timeout=1)
                d.stop()

    def test_serial_line_faults(self):
        line = harness.PtyLine()
        cases = [
            # configuration keys, exit code shown
            ({"device": "/nonexistent/darvi-line"}, 32),
            ({"device": "tcp:127.0.0.1:%d" % harness.free_port()}, 32),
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
                d.wait_for(message, timeout=2)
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
        d.wait_for("Sorry, cant open file join.irc", timeout=2)


if __name__ == "__main__":
    harness.main()
