"""Strict transport security: a plain server played by the test names a TLS
port in its CAP LS (sts); darvi leaves it for a TLS server, also played,
whose sts duration becomes a policy in sts.irc. Within it the next darvi
on the same tcp: device goes straight to TLS, and a certificate it cannot
trust is a refusal, never a way back to plain TCP."""
import os
import socket
import ssl
import sys
import threading
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402

WELCOME = "Welcome to the played network"


class PlayedServer:
    """A server on 127.0.0.1 that answers CAP LS with caps, grants every
    CAP REQ and welcomes the client after CAP END; over TLS when given a context. It counts the
    connections and keeps every line received."""

    def __init__(self, caps, context=None):
        self.caps, self.context = caps, context
        self.lines, self.connections = [], 0
        self.lock = threading.Lock()
        self.sock = socket.socket()
        self.sock.bind(("127.0.0.1", 0))
        self.sock.listen(4)
        self.port = self.sock.getsockname()[1]
        self.closing = False
        threading.Thread(target=self._accept, daemon=True).start()

    def _accept(self):
        while not self.closing:
            try:
                conn, _ = self.sock.accept()
            except OSError:
                return
            with self.lock:
                self.connections += 1
            threading.Thread(target=self._serve, args=(conn,), daemon=True).start()

    def _serve(self, conn):
        try:
            if self.context:
                conn = self.context.wrap_socket(conn, server_side=True)
            data = b""
            while True:
                chunk = conn.recv(4096)
                if not chunk:
                    return
                data += chunk
                while b"\n" in data:
                    line, data = data.split(b"\n", 1)
                    line = line.rstrip(b"\r").decode("utf-8", "replace")
                    with self.lock:
                        self.lines.append(line)
                    if line.startswith("CAP LS"):
                        # The list in two lines, sts in the second.
                        conn.sendall(b":played.test CAP * LS * :multi-prefix away-notify\r\n"
                                     b":played.test CAP * LS :" + self.caps.encode() + b"\r\n")
                    elif line.startswith("CAP REQ :"):
                        conn.sendall(b":played.test CAP joe ACK :" + line[9:].encode() + b"\r\n")
                    elif line == "CAP END":
                        conn.sendall(b":played.test 001 joe :" + WELCOME.encode() + b"\r\n")
        except (OSError, ssl.SSLError):
            return
        finally:
            conn.close()

    def count(self):
        with self.lock:
            return self.connections

    def close(self):
        self.closing = True
        self.sock.close()


class StsTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.certs = harness.Certificates(harness.make_tempdir("darvi-certs-"))
        cls.cert = cls.certs.issue("localhost", "DNS:localhost,IP:127.0.0.1")

    def played(self, caps, tls=False):
        context = None
        if tls:
            context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
            context.load_cert_chain(*self.cert)
        s = PlayedServer(caps, context)
        self.addCleanup(s.close)
        return s

    def darvi(self, plain, directory=None, **keys):
        d = harness.Darvi(harness.config_text("tcp:localhost:%d" % plain.port, **keys), directory=directory)
        self.addCleanup(d.stop)
        d.start(wait_banner=False)
        return d

    def test_plain_server_moves_the_session_to_tls_and_the_policy_is_kept(self):
        tls = self.played("sts=port=0,duration=3600 server-time", tls=True)
        tls.caps = "sts=port=%d,duration=3600 server-time" % tls.port
        # A plain connection's duration makes no policy: only its port is taken.
        plain = self.played("sasl sts=port=%d,duration=99999 multi-prefix" % tls.port)
        d = self.darvi(plain, tls_ca=self.certs.ca)
        d.wait_for("* sts: localhost asks for TLS on port %d" % tls.port, timeout=15)
        d.wait_for(WELCOME, timeout=15)
        self.assertIn("* TLS: TLSv1.3, ", d.screen_text(), d.dump())
        # Nothing after the LS went over the plain link.
        self.assertNotIn("CAP END", plain.lines)
        self.assertIn("CAP REQ :multi-prefix server-time", tls.lines)
        self.assertIn("CAP END", tls.lines)
        def policy():
            # The file is written in place: whole once it holds its three fields.
            try:
                with open(d.path("sts.irc")) as f:
                    fields = f.read().split()
            except OSError:
                return None
            return fields if len(fields) == 3 else None
        fields = harness.wait_until(policy, 10)
        self.assertTrue(fields, "no policy in sts.irc")
        host, port, expiry = fields
        self.assertEqual((host, int(port)), ("localhost", tls.port))
        self.assertGreater(int(expiry), 0)
        directory = d.dir
        d.stop()

        # Within the policy the tcp: device goes straight to TLS.
        d = self.darvi(plain, directory=directory, tls_ca=self.certs.ca)
        d.wait_for(WELCOME, timeout=15)
        self.assertEqual(plain.count(), 1)
        self.assertEqual(tls.count(), 2)
        self.assertNotIn("* sts: localhost asks", d.screen_text(), d.dump())
        d.stop()

        # A certificate not trusted is refused, and plain TCP is not tried.
        d = self.darvi(plain, directory=directory)
        d.wait_for("*** TLS: certificate for localhost not trusted", timeout=15)
        self.assertEqual(plain.count(), 1)
        self.assertNotIn(WELCOME, d.screen_text(), d.dump())


if __name__ == "__main__":
    unittest.main()
