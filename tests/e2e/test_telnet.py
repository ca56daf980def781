"""A telnet host on a tcp: device: the test plays the server on a local
port. Its WILL ECHO turns local echo off, its questions for the terminal
type and the window size are answered (the size again after a resize), and
the Data Mark of its Synch never shows."""
import os
import socket
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402

IAC, DONT, DO, WONT, WILL, SB, SE, DM = b"\xff", b"\xfe", b"\xfd", b"\xfc", b"\xfb", b"\xfa", b"\xf0", b"\xf2"
ECHO, TTYPE, NAWS = b"\x01", b"\x18", b"\x1f"


class TelnetServer:
    """One connection on 127.0.0.1, read and written byte for byte."""

    def __init__(self):
        self.listener = socket.socket()
        self.listener.bind(("127.0.0.1", 0))
        self.listener.listen(1)
        self.port = self.listener.getsockname()[1]
        self.conn = None
        self.pending = b""
        harness.register_cleanup(self.close)

    def accept(self, timeout=10):
        self.listener.settimeout(timeout)
        self.conn, _ = self.listener.accept()
        self.conn.settimeout(0.2)

    def send(self, data, oob=False):
        self.conn.sendall(data, socket.MSG_OOB if oob else 0)

    def read_until(self, want, timeout=10):
        end = time.monotonic() + timeout
        while want not in self.pending:
            if time.monotonic() > end:
                raise AssertionError("the server did not receive %r; got %r" % (want, self.pending))
            try:
                data = self.conn.recv(4096)
            except socket.timeout:
                continue
            if not data:
                raise AssertionError("the connection ended; got %r" % self.pending)
            self.pending += data
        i = self.pending.index(want) + len(want)
        got, self.pending = self.pending[:i], self.pending[i:]
        return got

    def close(self):
        for s in (self.conn, self.listener):
            if s:
                s.close()


class TelnetTest(harness.unittest.TestCase):
    def start(self):
        self.server = TelnetServer()
        self.darvi = harness.Darvi(harness.config_text("tcp:127.0.0.1:%d" % self.server.port, telnet="on",
                                                       tty_echo="on", autoregister="off"))
        self.addCleanup(self.darvi.stop)
        self.darvi.start()
        self.server.accept()
        self.darvi.wait_for(" * Last compiled: ")
        return self.darvi, self.server

    def test_will_echo_turns_local_echo_off_and_wont_echo_gives_it_back(self):
        d, srv = self.start()
        srv.send(IAC + WILL + ECHO + b"login: ")
        srv.read_until(IAC + DO + ECHO)
        d.wait_for("login:")
        d.line("joe")
        srv.read_until(b"joe\r\n")
        # The host's own echo is the only one.
        srv.send(b"joe\r\nPassword: ")
        d.wait_for("Password:")
        d.line("s3cret")
        srv.read_until(b"s3cret\r\n")
        srv.send(b"\r\nWelcome\r\n")
        d.wait_for("Welcome")
        rows = d.window()
        i = rows.index("login: joe")   # the host's echo alone, not "login: joejoe"
        self.assertEqual(rows[i + 1:i + 3], ["Password:", "Welcome"], d.dump())
        self.assertNotIn("s3cret", d.screen_text(), d.dump())
        # WONT ECHO: the local echo is back.
        srv.send(IAC + WONT + ECHO + b"$ ")
        srv.read_until(IAC + DONT + ECHO)
        d.wait_for("$")
        d.line("ls")
        srv.read_until(b"ls\r\n")
        d.wait_for("$ ls")

    def test_terminal_type_and_window_size_are_told(self):
        d, srv = self.start()
        srv.send(IAC + DO + TTYPE + IAC + DO + NAWS)
        srv.read_until(IAC + WILL + TTYPE)
        got = srv.read_until(IAC + SE)
        self.assertEqual(got, IAC + WILL + NAWS + IAC + SB + NAWS + b"\x00\x50\x00\x16" + IAC + SE)
        srv.send(IAC + SB + TTYPE + b"\x01" + IAC + SE)
        self.assertEqual(srv.read_until(IAC + SE), IAC + SB + TTYPE + b"\x00VT100" + IAC + SE)
        d.tmux("resize-window", "-t", "darvi", "-x", "100", "-y", "30")
        self.assertEqual(srv.read_until(IAC + SE), IAC + SB + NAWS + b"\x00\x64\x00\x1b" + IAC + SE)

    def test_the_data_mark_of_a_synch_is_not_shown(self):
        d, srv = self.start()
        # A host's answer to an interrupt: IAC, then the Data Mark as
        # urgent data.
        srv.send(b"^C" + IAC)
        srv.send(DM, oob=True)
        srv.send(b"after\r\nnext\r\n")
        d.wait_for("next")
        rows = d.window()
        self.assertIn("^Cafter", rows, d.dump())
        self.assertNotIn("\u2265", d.screen_text(), d.dump())


if __name__ == "__main__":
    harness.main()
