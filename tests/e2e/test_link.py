"""The link under strain, with the built darvi in a real terminal: the far
end of a pseudo-terminal going away and coming back, a TCP connection reset
and listened for again, a flood of CTCP requests, and a line that stops
taking bytes while the user types on."""
import os
import re
import socket
import struct
import sys
import threading
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402

HZ = os.sysconf("SC_CLK_TCK")
# Processor time allowed to a client whose link is down, in seconds.
DOWN_CPU_LIMIT = 0.1


class FarEnd:
    """A TCP listener on 127.0.0.1 that greets every connection with a
    numbered line; it can reset the connection. (Nothing reads: a thread
    blocked in a read would keep the socket alive past its close, and the
    reset would never go out. A client in TTY mode sends nothing unasked.)"""

    def __init__(self, port=None):
        self.port = port or harness.free_port()
        self.accepted = 0
        self.conn = None
        self.lock = threading.Lock()
        self.listener = None
        self.thread = None
        harness.register_cleanup(self.close)

    def listen(self):
        s = socket.socket()
        s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        s.bind(("127.0.0.1", self.port))
        s.listen(4)
        s.settimeout(0.2)
        self.listener = s
        self.thread = threading.Thread(target=self._serve, args=(s,), daemon=True)
        self.thread.start()
        return self

    def _serve(self, s):
        while self.listener is s:
            try:
                conn, _ = s.accept()
            except socket.timeout:
                continue
            except OSError:
                return
            with self.lock:
                self.accepted += 1
                self.conn = conn
                n = self.accepted
            try:
                conn.sendall(b"far end says hello %d\r\n" % n)
            except OSError:
                pass

    def reset(self):
        """The connection ends with a reset, and nobody listens any more."""
        self.stop_listening()
        with self.lock:
            conn, self.conn = self.conn, None
        conn.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
        conn.close()

    def stop_listening(self):
        s, self.listener = self.listener, None
        if s:
            s.close()
        if self.thread:
            self.thread.join(2)

    def close(self):
        self.stop_listening()
        with self.lock:
            conn, self.conn = self.conn, None
        if conn:
            conn.close()


class LinkCase(unittest.TestCase):
    def start(self, device, files=None, **keys):
        d = harness.Darvi(harness.config_text(device, **keys), files=files)
        self.addCleanup(d.stop)
        d.start()
        d.wait_for(" * Last compiled: ")
        return d

    def count(self, d, text):
        return d.screen_text().count(text)

    def assert_quiet_while_down(self, d, seconds):
        """Over the given time: no processor time to speak of, and the loss
        is still said once with nothing after it."""
        before = d.cpu_ticks()
        time.sleep(seconds)
        used = (d.cpu_ticks() - before) / HZ
        self.assertLess(used, DOWN_CPU_LIMIT,
                        "darvi used %.2f s of processor time in %.0f s with the link down" % (used, seconds))
        self.assertEqual(self.count(d, "*** Link lost:"), 1, d.dump())
        self.assertNotIn("*** Link back on", d.screen_text(), d.dump())

    def leave(self, d):
        d.keys("M-x")
        self.assertEqual(d.wait_exit(), 0, d.dump())


class PtyBridgeTest(LinkCase):
    def test_bridge_goes_away_and_comes_back(self):
        far = FarEnd().listen()
        directory = harness.make_tempdir()
        link, socat = harness.socat_bridge(directory, far.port)
        d = self.start(link)
        d.wait_for("far end says hello 1")

        harness.stop_process(socat)
        harness.wait_until(lambda: not os.path.lexists(link), 10)
        d.wait_for("*** Link lost:")
        self.assertRegex(d.screen_text(), r"\*\*\* Link lost: \S")
        self.assert_quiet_while_down(d, 5)

        harness.socat_bridge(directory, far.port)
        d.wait_for("*** Link back on %s" % link, timeout=6)
        d.wait_for("far end says hello 2")
        self.assertEqual(self.count(d, "*** Link lost:"), 1, d.dump())
        self.leave(d)


class TcpResetTest(LinkCase):
    def test_reset_connection_is_called_again(self):
        far = FarEnd().listen()
        device = "tcp:127.0.0.1:%d" % far.port
        # A modem on the far end of the socket: no registration by itself.
        d = self.start(device, autoregister="off")
        d.wait_for("far end says hello 1")

        far.reset()
        d.wait_for("*** Link lost: Connection reset by peer")
        # Calls are refused for a while; each refusal is quiet.
        self.assert_quiet_while_down(d, 3)

        far.listen()
        # The calls are 2, 4, 8 s apart by now.
        d.wait_for("*** Link back on %s" % device, timeout=20)
        d.wait_for("far end says hello 2")
        rows = d.window()
        back = rows.index("*** Link back on %s" % device)
        self.assertEqual(rows[back + 1], "far end says hello 2", d.dump())
        self.leave(d)


class CtcpFloodTest(harness.PtyCase):
    def test_twenty_requests_get_five_replies_and_twenty_reports(self):
        d = self.start_darvi(files={"start.scr": "set LOG_FILE ctcp.log\n"}, script="start.scr")
        d.wait_for("*** SET: Log file opened")
        self.register()
        self.line.drain()
        # Received lines are handled in order: the PING's answer comes after
        # every reply the twenty requests got.
        self.line.send(b"".join(b":bob!b@far.y PRIVMSG joe :\x01VERSION\x01\r\n" for _ in range(20))
                       + b"PING :fence\r\n")
        got = self.line.read_until(b"PONG :fence\r", timeout=20)
        replies = re.findall(rb"NOTICE bob :\x01VERSION [^\r\n]*\x01\r", got)
        self.assertEqual(len(replies), 5, got)
        self.assertEqual(len(re.findall(rb"NOTICE", got)), 5, got)
        d.keys("M-x")
        self.assertEqual(d.wait_exit(), 0)
        with open(d.path("ctcp.log"), "rb") as f:
            log = f.read()
        self.assertEqual(log.count(b"*** CTCP VERSION received from bob"), 20, log)


class FullLineTest(harness.PtyCase):
    """The far end stops reading: the pseudo-terminal's buffer fills, then
    the transmit ring, and every line typed after that is refused aloud.
    When the far end reads again, the lines that were taken arrive whole
    and in order, and with the refusals they add up to what was typed."""

    LINES = 100
    WIDTH = 290

    def test_no_typed_line_is_lost_in_silence(self):
        d = self.start_darvi(files={"start.scr": "set LOG_FILE typed.log\n"}, script="start.scr")
        d.wait_for("*** SET: Log file opened")
        typed = []
        for i in range(self.LINES):
            text = ("L%03d " % i).ljust(self.WIDTH, chr(ord("a") + i % 26))
            typed.append(text.encode())
            d.line(text)
        # Keys are taken in order: once the mark is on the input row, every
        # line before it has been handled.
        d.type("END")
        d.wait_for("END", row=harness.INPUT_ROW, timeout=30)
        d.wait_for("** Line not sent: transmit buffer full")

        # Every refusal is in the log by now (it is written line by line), so
        # the lines that were taken are known in number: read until all of
        # them have come, however slowly the line drains.
        with open(d.path("typed.log"), "rb") as f:
            refused = f.read().count(b"** Line not sent: transmit buffer full")

        def arrived():
            return [line for line in self.line.received.split(b"\r")[:-1] if line]

        def all_came():
            self.line.read_for(0.2)
            return len(arrived()) + refused >= self.LINES
        harness.wait_until(all_came, 60)
        d.keys("M-x")
        self.assertEqual(d.wait_exit(), 0)
        arrived = arrived()
        self.assertGreater(refused, 0)
        self.assertGreater(len(arrived), 0)
        self.assertEqual(len(arrived) + refused, self.LINES,
                         "%d lines arrived, %d refused" % (len(arrived), refused))
        # The lines that went are whole, in the order typed; the refused ones
        # are the last, as the line stayed full once it was full.
        self.assertEqual(arrived, typed[:len(arrived)])


if __name__ == "__main__":
    harness.main()
