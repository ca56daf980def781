"""A session that never fails in silence, with the built darvi in a real
terminal against a real ngircd: a relay that stops forwarding (found by the
client's own PING), a server that is not there yet at start-up, and the
reason a server gives when it ends the link."""
import os
import signal
import socket
import sys
import threading
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402

KEEPALIVE = 3
NO_REPLY = "*** Link lost: no reply from the server in 60 s"
HOST = "* Your host is 127.0.0.1"


class FaultCase(unittest.TestCase):
    def server(self):
        s = harness.Ngircd()
        self.addCleanup(s.stop)
        return s

    def start(self, device, **keys):
        d = harness.Darvi(harness.config_text(device, **keys))
        self.addCleanup(d.stop)
        d.start(wait_banner=False)
        return d

    def leave(self, d):
        d.keys("M-x")
        self.assertEqual(d.wait_exit(), 0, d.dump())


class StalledRelayTest(FaultCase):
    def test_a_relay_that_stops_is_found_and_the_session_comes_back(self):
        server = self.server().start()
        procs = []
        relay = harness.tcp_relay(server.port, os.path.join(server.dir, "relay.log"), fork=True,
                                  procs=procs)
        d = self.start("tcp:127.0.0.1:%d" % relay, keepalive=KEEPALIVE)
        d.wait_for(HOST, timeout=15)
        d.line("/join #stall")
        d.wait_for("* You have joined #stall", timeout=10)
        # Stopped, not closed: no reset, no end of file, only silence.
        os.killpg(procs[0].pid, signal.SIGSTOP)
        self.addCleanup(lambda: os.killpg(procs[0].pid, signal.SIGCONT))
        d.wait_for(NO_REPLY, timeout=KEEPALIVE + 60 + 15)
        self.assertNotIn("@#stall", d.status(), d.dump())
        os.killpg(procs[0].pid, signal.SIGCONT)
        # Registered and in the channel again without a key pressed.
        d.wait_for("*** Rejoining #stall", timeout=90)
        self.assertTrue(harness.wait_until(lambda: "#stall" in d.status(), 15), d.dump())
        self.leave(d)


class DownAtStartTest(FaultCase):
    def test_a_server_down_at_start_is_connected_once_it_starts(self):
        server = self.server()  # its port chosen, nothing listening yet
        device = "tcp:127.0.0.1:%d" % server.port
        d = self.start(device)
        d.wait_for("*** Link down: ", timeout=15)
        d.wait_for("; trying again in 2 s")
        self.assertRegex(d.status().rstrip(), r"--=?$", d.dump())
        self.assertFalse(d.dead(), d.dump())
        server.start()
        d.wait_for("*** Link back on %s" % device, timeout=30)
        d.wait_for(HOST, timeout=15)
        self.leave(d)


class ErrorReasonTest(FaultCase):
    def test_the_reason_of_an_error_is_shown(self):
        """A server that ends the link as solanum and hybrid do on a flood."""
        listener = socket.socket()
        listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        listener.bind(("127.0.0.1", 0))
        listener.listen(1)
        self.addCleanup(listener.close)

        def serve():
            conn, _ = listener.accept()
            with conn:
                f = conn.makefile("rb")
                while b"NICK" not in f.readline():
                    pass
                conn.sendall(b":irc.test 001 joe :Welcome\r\n"
                             b"ERROR :Closing Link: 127.0.0.1 (Excess Flood)\r\n")
                f.read()  # until darvi closes its end
        t = threading.Thread(target=serve, daemon=True)
        t.start()
        d = self.start("tcp:127.0.0.1:%d" % listener.getsockname()[1], autoregister="on")
        d.wait_for("*** ERROR! Closing link! (Excess Flood)", timeout=15)
        self.leave(d)


if __name__ == "__main__":
    harness.main()
