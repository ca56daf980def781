"""Files over the line: darvi on a pseudo-terminal whose far end is a real
bash (harness.ShellLine), with lrzsz's sz and rz on the host side."""
import hashlib
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402

MB = 1024 * 1024


def digest(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


def random_file(path, size):
    with open(path, "wb") as f:
        f.write(os.urandom(size))
    return digest(path)


class TransferTest(unittest.TestCase):
    def start(self, **keys):
        self.dir = harness.make_tempdir()
        self.home = os.path.join(self.dir, "host")
        me = os.path.join(self.dir, "pc")
        os.makedirs(self.home)
        os.makedirs(me)
        self.host = harness.ShellLine(self.home)
        self.addCleanup(self.host.close)
        self.darvi = harness.Darvi(harness.config_text(self.host.path, **keys), directory=me)
        self.addCleanup(self.darvi.stop)
        self.darvi.start()
        self.darvi.wait_for(" * Last compiled: ")
        self.shell_answers()
        return self.darvi

    def hosted(self, name):
        return os.path.join(self.home, name)

    def shell_answers(self, n=[0]):
        """The host's shell runs a command and its answer shows: the sum is
        the shell's, not the echo of what was typed."""
        n[0] += 1
        self.darvi.line("echo ok-$((%d*7))" % n[0])
        self.darvi.wait_for("ok-%d" % (n[0] * 7), timeout=15)

    def test_a_host_sz_is_received_into_download_dir_intact(self):
        d = self.start(download_dir="~/incoming")
        want = random_file(self.hosted("big.bin"), MB)
        d.line("sz big.bin")
        d.wait_for("*** Received big.bin (%d bytes)" % MB, timeout=120)
        got = os.path.join(d.dir, "incoming", "big.bin")
        self.assertEqual(digest(got), want)
        # Nothing of the receiving program's is left behind.
        self.assertEqual(os.listdir(os.path.join(d.dir, "incoming")), ["big.bin"])
        d.wait_status(25, "=====")
        self.shell_answers()

    def test_alt_s_sends_a_file_that_rz_on_the_host_receives(self):
        d = self.start()
        want = random_file(d.path("upload.bin"), MB // 2)
        d.keys("M-s")
        d.wait_for("Send file (ZMODEM):", row=harness.INPUT_ROW)
        d.type("upl")
        d.keys("Tab")
        d.wait_for("Send file (ZMODEM): upload.bin", row=harness.INPUT_ROW)
        d.keys("Enter")
        # sz's own "rz" starts the host's receiver.
        d.wait_for("*** Sent upload.bin (%d bytes)" % (MB // 2), timeout=120)
        harness.wait_until(lambda: os.path.exists(self.hosted("upload.bin")) and
                           digest(self.hosted("upload.bin")) == want, 10)
        self.assertEqual(digest(self.hosted("upload.bin")), want)
        self.shell_answers()

    def test_esc_cancels_and_both_ends_stay_usable(self):
        d = self.start()
        # The host's sz sends what a pipe gives it, and the test holds the
        # pipe open: the transfer is under way until it is cancelled.
        fifo = self.hosted("slow")
        os.mkfifo(fifo)
        d.line("sz - <slow")
        with open(fifo, "wb") as w:
            w.write(os.urandom(256 * 1024))
            w.flush()
            d.wait_for("ZMODEM receive", row=harness.STATUS_ROW, timeout=30)
            d.keys("Escape")
            d.wait_for("*** Transfer failed: cancelled", timeout=30)
        d.wait_for("ZMODEM", row=harness.STATUS_ROW, gone=True)
        self.assertEqual([f for f in os.listdir(d.dir) if f.endswith(".sz")], [],
                         "a cancelled file is not kept")
        self.shell_answers()

    def test_a_name_that_climbs_lands_inside_download_dir_renamed_when_taken(self):
        d = self.start()
        os.makedirs(self.hosted("sub"))
        want = random_file(self.hosted("evil.bin"), 4096)
        d.line("cd sub")
        # -f sends the name as given: "../evil.bin".
        d.line("sz -f ../evil.bin")
        d.wait_for("*** Received evil.bin (4096 bytes)", timeout=60)
        d.line("sz -f ../evil.bin")
        d.wait_for("*** Received evil.1.bin (4096 bytes)", timeout=60)
        self.assertEqual(digest(d.path("evil.bin")), want)
        self.assertEqual(digest(d.path("evil.1.bin")), want)
        self.assertFalse(os.path.exists(os.path.join(self.dir, "evil.bin")))
        self.shell_answers()


if __name__ == "__main__":
    harness.main()
