"""Files over the line: darvi on a pseudo-terminal whose far end is a real
bash (harness.ShellLine), with lrzsz's sz and rz on the host side."""
import fcntl
import hashlib
import os
import pty
import select
import socket
import subprocess
import sys
import termios
import threading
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


class TransferCase(unittest.TestCase):
    def start_with(self, device_for, **keys):
        """darvi in a directory of its own, its line the device that
        device_for(home) makes with the host's shell working in home."""
        self.dir = harness.make_tempdir()
        self.home = os.path.join(self.dir, "host")
        me = os.path.join(self.dir, "pc")
        os.makedirs(self.home)
        os.makedirs(me)
        cfg = harness.config_text(device_for(self.home), **keys)
        self.darvi = harness.Darvi(cfg, directory=me)
        self.addCleanup(self.darvi.stop)
        self.darvi.start()
        self.darvi.wait_for(" * Last compiled: ")
        self.shell_answers()
        return self.darvi

    def hosted(self, name):
        return os.path.join(self.home, name)

    def shell_answers(self, n=[0], tries=3):
        """The host's shell runs a command and its answer shows: the sum is
        the shell's, not the echo of what was typed. A ZMODEM receiver
        whose sender's "OO" comes late sends its ZFIN once more, and on a
        loaded machine that stray header can reach the shell after the
        transfer and spoil the line typed with it: then the shell is asked
        again, on a line of its own."""
        for attempt in range(tries):
            n[0] += 1
            if attempt:
                self.darvi.keys("Enter")
            self.darvi.line("echo ok-$((%d*7))" % n[0])
            try:
                self.darvi.wait_for("ok-%d" % (n[0] * 7), timeout=15)
                return
            except AssertionError:
                if attempt == tries - 1:
                    raise


class ShellTransferTest(TransferCase):
    def start(self, **keys):
        def shell(home):
            line = harness.ShellLine(home)
            self.addCleanup(line.close)
            return line.path
        return self.start_with(shell, **keys)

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

    def test_alt_u_receives_with_ymodem_and_with_xmodem_under_the_name_given(self):
        d = self.start()
        # XMODEM carries no length: its blocks are 128 bytes, and so is the file.
        size = 64 * 1024
        want_y = random_file(self.hosted("y.bin"), size)
        want_x = random_file(self.hosted("x.bin"), size)
        d.line("sb y.bin")
        d.keys("M-u")
        d.wait_for("Receive with Y (YMODEM) or X (XMODEM)?", row=harness.INPUT_ROW)
        d.type("y")
        d.wait_for("*** Received y.bin (%d bytes)" % size, timeout=60)
        self.assertEqual(digest(d.path("y.bin")), want_y)
        self.shell_answers()
        d.line("sx x.bin")
        d.keys("M-u")
        d.wait_for("Receive with Y (YMODEM) or X (XMODEM)?", row=harness.INPUT_ROW)
        d.type("x")
        d.wait_for("Keep the XMODEM file as:", row=harness.INPUT_ROW)
        d.line("../kept.bin")
        d.wait_for("*** Received kept.bin (%d bytes)" % size, timeout=60)
        self.assertEqual(digest(d.path("kept.bin")), want_x)
        self.shell_answers()

IAC, SB, SE = 255, 250, 240


class TelnetHost:
    """A telnet server on 127.0.0.1 with bash behind it: it offers to echo
    and suppress go-ahead, takes the client's negotiations out of what it
    reads, and doubles every 0xFF it sends, as a WiFi modem's telnet far end
    does."""

    def __init__(self, home):
        self.listener = socket.socket()
        self.listener.bind(("127.0.0.1", 0))
        self.listener.listen(1)
        self.port = self.listener.getsockname()[1]
        master, slave = pty.openpty()
        self.master = master
        env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": home, "TERM": "dumb",
               "PS1": "$ ", "LANG": "C", "LC_ALL": "C"}

        def child():
            os.setsid()
            fcntl.ioctl(0, termios.TIOCSCTTY, 0)

        self.proc = subprocess.Popen(["bash", "--norc", "--noprofile", "-i"], stdin=slave, stdout=slave,
                                     stderr=slave, cwd=home, env=env, preexec_fn=child, close_fds=True)
        os.close(slave)
        self.stop = False
        self.thread = threading.Thread(target=self._serve, daemon=True)
        self.thread.start()
        harness.register_cleanup(self.close)

    def _serve(self):
        conn, _ = self.listener.accept()
        conn.setblocking(False)
        os.set_blocking(self.master, False)
        to_pty, to_sock = bytearray(), bytearray(bytes([IAC, 251, 1, IAC, 251, 3]))
        state = "data"
        while not self.stop:
            rl = [fd for fd, buf in ((conn, to_pty), (self.master, to_sock)) if len(buf) < 1 << 20]
            wl = [fd for fd, buf in ((self.master, to_pty), (conn, to_sock)) if buf]
            try:
                r, w, _ = select.select(rl, wl, [], 0.1)
                if conn in r:
                    data = conn.recv(65536)
                    if not data:
                        return
                    for b in data:
                        if state == "data":
                            if b == IAC:
                                state = "iac"
                            else:
                                to_pty.append(b)
                        elif state == "iac":
                            if b == IAC:
                                to_pty.append(b)
                                state = "data"
                            else:
                                state = "sub" if b == SB else "option" if 251 <= b <= 254 else "data"
                        elif state == "option":
                            state = "data"
                        elif state == "sub":
                            state = "sub_iac" if b == IAC else "sub"
                        else:
                            state = "data" if b == SE else "sub"
                if self.master in r:
                    to_sock += os.read(self.master, 65536).replace(b"\xff", b"\xff\xff")
                if self.master in w:
                    del to_pty[:os.write(self.master, to_pty)]
                if conn in w:
                    del to_sock[:conn.send(to_sock)]
            except (BlockingIOError, InterruptedError):
                continue
            except OSError:
                return

    def close(self):
        self.stop = True
        self.thread.join(2)
        harness.stop_process(self.proc)
        for closer in (self.listener.close, lambda: os.close(self.master)):
            try:
                closer()
            except OSError:
                pass


class NetworkTransferTest(TransferCase):
    """The link's own layers stay under a transfer: telnet's 0xFF doubling
    both ways, TLS."""

    def round_trip(self, d):
        want_in = random_file(self.hosted("in.bin"), MB // 2)
        d.line("sz in.bin")
        d.wait_for("*** Received in.bin (%d bytes)" % (MB // 2), timeout=120)
        self.assertEqual(digest(d.path("in.bin")), want_in)
        want_out = random_file(d.path("out.bin"), MB // 4)
        d.keys("M-s")
        d.wait_for("Send file (ZMODEM):", row=harness.INPUT_ROW)
        d.type("out.bin")
        d.keys("Enter")
        d.wait_for("*** Sent out.bin (%d bytes)" % (MB // 4), timeout=120)
        harness.wait_until(lambda: os.path.exists(self.hosted("out.bin")) and
                           digest(self.hosted("out.bin")) == want_out, 10)
        self.assertEqual(digest(self.hosted("out.bin")), want_out)
        self.shell_answers()

    def test_over_telnet_every_byte_arrives_both_ways(self):
        def telnet_host(home):
            self.telnet = TelnetHost(home)
            return "tcp:127.0.0.1:%d" % self.telnet.port
        self.round_trip(self.start_with(telnet_host, autoregister="off", crlf="off", telnet="on"))

    def test_over_tls_every_byte_arrives_both_ways(self):
        def tls_host(home):
            cert, key = harness.Certificates(self.dir).issue("localhost", "DNS:localhost,IP:127.0.0.1")
            port = harness.free_port()
            env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": home, "PS1": "$ ",
                   "TERM": "dumb"}
            harness.spawn(["socat", "OPENSSL-LISTEN:%d,bind=127.0.0.1,reuseaddr,cert=%s,key=%s,verify=0"
                           % (port, cert, key),
                           "EXEC:bash --norc --noprofile -i,pty,setsid,ctty,stderr,sane"],
                          os.path.join(self.dir, "socat.log"), env=env, cwd=home)

            def listening():
                with open("/proc/net/tcp") as f:
                    return ("0100007F:%04X 00000000:0000 0A" % port) in f.read()
            self.assertTrue(harness.wait_until(listening, 10), "socat does not listen")
            return "tls:localhost:%d" % port
        self.round_trip(self.start_with(tls_host, autoregister="off", crlf="off", tls_verify="off"))


if __name__ == "__main__":
    harness.main()
