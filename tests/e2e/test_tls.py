"""tls: devices against a real ngircd that speaks TLS with certificates the
test makes: a trusted private CA, a CA nobody trusts, verification off,
pinned fingerprints, a wrong host name, a server that dies mid-session and
one that never answers the handshake."""
import os
import re
import signal
import socket
import sys
import threading
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402

HZ = os.sysconf("SC_CLK_TCK")
# Processor time allowed over a few seconds of waiting, in seconds.
IDLE_CPU_LIMIT = 0.1
SESSION = "* TLS: TLSv1.3, "
NOT_TRUSTED = "*** TLS: certificate for %s not trusted: %s"


class TlsCase(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.certs = harness.Certificates(harness.make_tempdir("darvi-certs-"))
        # The server's name and address are both in the certificate.
        cls.cert = cls.certs.issue("localhost", "DNS:localhost,IP:127.0.0.1")
        # A certificate for another name, from the same CA.
        cls.other_cert = cls.certs.issue("irc.darvi.test", "DNS:irc.darvi.test")

    def server(self, cert=None):
        s = harness.Ngircd(tls=cert or self.cert).start()
        self.addCleanup(s.stop)
        return s

    def start(self, server, host="localhost", files=None, **keys):
        """darvi on a tls: device; the banner is waited for only when
        autoregister is off, as the server's welcome may scroll it away."""
        self.device = "tls:%s:%d" % (host, server.tls_port)
        d = harness.Darvi(harness.config_text(self.device, **keys), files=files)
        self.addCleanup(d.stop)
        d.start(wait_banner=keys.get("autoregister") == "off")
        return d

    def registered(self, d):
        """A tls: device registers by itself once the handshake has passed."""
        d.wait_for("* Your host is 127.0.0.1", timeout=15)

    def peer(self, server, nick="bob"):
        p = harness.IrcPeer(server.port, nick)
        self.addCleanup(p.close)
        return p

    @staticmethod
    def flat(d):
        """The screen's text with wrapped messages joined again."""
        return re.sub(r"\n\+", " ", d.screen_text())

    def assert_refused(self, d, host, reason, times=1):
        """The refusal is said at each attempt, and no session is told."""
        text = NOT_TRUSTED % (host, reason)
        harness.wait_until(lambda: self.flat(d).count(text) >= times, 15 + 10 * times)
        self.assertGreaterEqual(self.flat(d).count(text), times, d.dump())
        self.assertNotIn(SESSION, d.screen_text(), d.dump())
        self.assertNotIn("Link lost", d.screen_text(), d.dump())


class TrustTest(TlsCase):
    def test_private_ca_registers_joins_and_talks(self):
        server = self.server()
        d = self.start(server, tls_ca=self.certs.ca, autoregister="off")
        # The banner's line: no line speed, and how the certificate is trusted.
        self.assertIn(" *  Comms: %s, certificate verified against " % self.device, self.flat(d), d.dump())
        d.wait_for(SESSION, timeout=15)
        d.wait_for(", certificate verified")
        self.assertEqual(d.screen_text().count(SESSION), 1, d.dump())
        d.keys("M-r")
        self.registered(d)

        bob = self.peer(server)
        d.line("/join #tls")
        d.wait_for("* You have joined #tls", timeout=10)
        bob.send("JOIN #tls")
        bob.expect(r" 366 bob #tls ")
        d.line("hello over tls")
        bob.expect(r"^:joe!~?j@\S+ PRIVMSG #tls :hello over tls$")
        bob.send("PRIVMSG #tls :and back again")
        d.wait_for("and back again")

        d.line("/set")
        d.wait_for("*** End of /SET")
        self.assertRegex(d.screen_text(), r"\* TLS is TLSv1\.3, \S+, certificate verified")

    def test_ca_not_in_the_system_store_is_refused_and_retried(self):
        server = self.server()
        d = self.start(server, autoregister="off")
        self.assertIn(" *  Comms: %s, certificate verified against the system store" % self.device,
                      self.flat(d), d.dump())
        self.assert_refused(d, "localhost", "unable to get local issuer certificate", times=2)
        self.assertNotIn("joe", server.log_text())

    def test_wrong_host_name_is_refused(self):
        server = self.server(self.other_cert)
        for host, reason in (("localhost", "hostname mismatch"), ("127.0.0.1", "IP address mismatch")):
            with self.subTest(host=host):
                d = self.start(server, host, tls_ca=self.certs.ca)
                self.assert_refused(d, host, reason)
                d.stop()

    def test_verification_off_connects_and_says_so(self):
        server = self.server()
        d = self.start(server, tls_verify="off", autoregister="off")
        self.assertIn("%s, certificate not verified (tls_verify off)" % self.device, self.flat(d), d.dump())
        d.wait_for("* TLS certificate not verified: unable to get local issuer certificate", timeout=15)
        d.wait_for(", certificate not verified")
        self.assertEqual(d.screen_text().count("* TLS certificate not verified:"), 1, d.dump())
        d.keys("M-r")
        self.registered(d)


class SetupTest(TlsCase):
    def setup_dialogue(self, device):
        home = harness.make_tempdir("darvi-home-")
        d = harness.Darvi(None, joins=None, command=[harness.darvi_bin(), "--setup"], env={"HOME": home})
        self.addCleanup(d.stop)
        d.start(wait_banner=False)
        d.wait_for("Nick")
        d.line(harness.NICK)
        d.wait_for("Real name (shown to others):")
        d.line(harness.INFO)
        d.wait_for("tcp:HOST:PORT or tls:HOST:PORT.")
        d.line(device)
        return d, os.path.join(home, ".config", "darvi", "DARVI.CFG")

    def test_setup_pins_the_certificate_of_a_first_connection(self):
        # A certificate for another name: the store would refuse it, a pin takes it.
        server = self.server(self.other_cert)
        device = "tls:localhost:%d" % server.tls_port
        d, cfg = self.setup_dialogue(device)
        right = self.certs.fingerprint(self.other_cert[0])
        d.wait_for("Pin this certificate (else trust the system store)? [Y/n]", timeout=20)
        self.assertIn("The system store does not trust it: ", d.screen_text())
        # The fingerprint is wider than the terminal.
        self.assertIn(right, d.screen_text().replace("\n", ""), d.dump())
        d.line("")
        d.wait_for(SESSION, timeout=20)
        d.wait_for(", pinned")
        self.registered(d)
        with open(cfg) as f:
            lines = f.read().splitlines()
        self.assertIn("device " + device, lines)
        self.assertIn("tls_fingerprint " + right, lines)


class PinTest(TlsCase):
    def test_pins(self):
        right = self.certs.fingerprint(self.other_cert[0])
        wrong = self.certs.fingerprint(self.certs.ca)
        # A pin alone decides: no CA is given and the name does not match.
        for case, pins in (("upper with colons", [right]),
                           ("lower without colons, after a wrong one",
                            [wrong, right.replace(":", "").lower()])):
            with self.subTest(case):
                server = self.server(self.other_cert)
                cfg = harness.config_text("tls:localhost:%d" % server.tls_port)
                cfg += "".join("tls_fingerprint %s\n" % p for p in pins)
                d = harness.Darvi(cfg)
                d.start(wait_banner=False)
                d.wait_for(SESSION, timeout=15)
                d.wait_for(", pinned")
                self.registered(d)
                d.stop()
                server.stop()
        server = self.server(self.other_cert)
        d = self.start(server, tls_fingerprint=wrong, tls_ca=self.certs.ca, autoregister="off")
        self.assertIn("%s, certificate pinned (1 fingerprint)" % self.device, self.flat(d), d.dump())
        self.assert_refused(d, "localhost", "fingerprint not pinned")


class RefusalTest(TlsCase):
    def test_refusal_shows_the_fingerprint_that_pins_it(self):
        """A certificate nobody vouches for: its fingerprint, subject,
        issuer and dates are shown; nothing is said of the registration the
        client queued itself; the link shows down. Pinned, it connects."""
        server = self.server()
        d = self.start(server)
        self.assert_refused(d, "localhost", "unable to get local issuer certificate")
        d.wait_for("*** Its SHA-256 fingerprint:", timeout=10)
        text = re.sub(r"\n\+", "", d.screen_text())
        # A wrap at a blank takes the blank with it.
        m = re.search(r"\*\*\* Its SHA-256 fingerprint:\s*([0-9A-F:]{95});\s*subject (.*?);\s*issued by "
                      r"(.*?);\s*valid (.+?) to ", text)
        self.assertTrue(m, d.dump())
        fp = m.group(1)
        self.assertEqual(fp, self.certs.fingerprint(self.cert[0]))
        self.assertIn("localhost", m.group(2))
        self.assertIn("Darvi Test CA", m.group(3))
        self.assertNotIn("Output not sent", d.screen_text(), d.dump())
        self.assertRegex(d.status().rstrip(), r"--=?$", d.dump())
        self.assertNotIn("IRC", d.status(), d.dump())
        d.stop()
        d = self.start(server, tls_fingerprint=fp)
        d.wait_for(", pinned", timeout=15)
        self.registered(d)
        self.assertNotRegex(d.status().rstrip(), r"--=?$", d.dump())
        self.assertIn("IRC", d.status(), d.dump())


class LossTest(TlsCase):
    def test_server_killed_mid_session_is_a_lost_link_and_comes_back(self):
        server = self.server()
        d = self.start(server, "127.0.0.1", files={"start.scr": "set LOG_FILE tls.log\n"},
                       script="start.scr", tls_ca=self.certs.ca)
        self.registered(d)
        d.line("/join #tls")
        d.wait_for("* You have joined #tls", timeout=10)
        os.killpg(server.proc.pid, signal.SIGKILL)
        server.proc.wait(5)
        d.wait_for("*** Link lost: ", timeout=10)

        server.start()
        # Registered again without a key, and back in the channel.
        d.wait_for("*** Rejoining #tls", timeout=30)
        bob = self.peer(server)
        bob.send("JOIN #tls")
        # joe is in the channel already, or joins it a moment later.
        bob.expect(r" 353 bob . #tls :.*\bjoe\b|^:joe!\S+ JOIN :#tls$")
        # The new session was told before the link counted as back.
        d.keys("M-x")
        self.assertEqual(d.wait_exit(), 0, d.dump())
        with open(d.path("tls.log"), errors="replace") as f:
            log = [line.rstrip("\n") for line in f]
        lost = [i for i, line in enumerate(log) if line.startswith("*** Link lost: ")]
        self.assertEqual(len(lost), 1, log)
        after = log[lost[0] + 1:]
        self.assertTrue(after and after[0].startswith(SESSION), after)
        self.assertEqual(after[1], "*** Link back on %s" % self.device, after)

    def test_silent_peer_costs_no_processor_time(self):
        """A far end that takes the connection and never answers the
        handshake: the client waits in poll(), it does not spin, and gives
        up after 10 s."""
        listener = socket.socket()
        listener.bind(("127.0.0.1", 0))
        listener.listen(1)
        self.addCleanup(listener.close)
        accepted = []
        t = threading.Thread(target=lambda: accepted.append(listener.accept()[0]), daemon=True)
        t.start()
        d = harness.Darvi(harness.config_text("tls:127.0.0.1:%d" % listener.getsockname()[1]))
        self.addCleanup(d.stop)
        d.start()
        d.wait_for(" * Last compiled: ")
        t.join(10)
        self.assertTrue(accepted, "darvi did not connect")
        self.addCleanup(accepted[0].close)
        before = d.cpu_ticks()
        time.sleep(3)
        used = (d.cpu_ticks() - before) / HZ
        self.assertLess(used, IDLE_CPU_LIMIT, "darvi used %.2f s of processor time waiting" % used)
        # Given up in time, as a connect that is never answered, and tried again.
        d.wait_for("*** Link lost: TLS: no handshake from the far end in 10 s", timeout=30)
        # Keys still work meanwhile.
        d.keys("M-x")
        self.assertEqual(d.wait_exit(), 0, d.dump())


class SaslTest(unittest.TestCase):
    """SASL over TLS against InspIRCd with Atheme as its services: PLAIN with
    the account's password, and EXTERNAL with a client certificate the
    account knows."""
    ACCOUNT, PASSWORD = "acct", "s3cret-pw"

    @classmethod
    def setUpClass(cls):
        cls.certs = harness.Certificates(harness.make_tempdir("darvi-certs-"))
        cert = cls.certs.issue("localhost", "DNS:localhost,IP:127.0.0.1")
        client_cert, client_key = cls.certs.issue("joe-client", "DNS:joe-client")
        # One PEM with the certificate and its key, as tls_cert takes it.
        cls.client_pem = os.path.join(cls.certs.dir, "joe-client-both.pem")
        with open(cls.client_pem, "w") as out:
            for name in (client_cert, client_key):
                with open(name) as f:
                    out.write(f.read())
        cls.client_fp = cls.certs.fingerprint(client_cert).replace(":", "").lower()
        cls.server = harness.Inspircd(tls=cert, services=True).start()
        # The account, made by a participant of its own, who stays to watch.
        cls.owner = harness.IrcPeer(cls.server.port, cls.ACCOUNT)
        cls.owner.send("PRIVMSG NickServ :REGISTER %s %s@example.org" % (cls.PASSWORD, cls.ACCOUNT))
        cls.owner.expect(r" 900 %s " % cls.ACCOUNT, timeout=15)

    @classmethod
    def tearDownClass(cls):
        cls.owner.close()
        cls.server.stop()

    def start(self, **keys):
        cfg = harness.config_text("tls:localhost:%d" % self.server.tls_port, tls_ca=self.certs.ca, **keys)
        # Tall enough for the whole registration: the login's reply comes
        # first, and on 25 rows the welcome that follows can scroll it away
        # before the screen is looked at.
        d = harness.Darvi(cfg, size=(60, harness.COLS))
        self.addCleanup(d.stop)
        d.start(wait_banner=False)
        return d

    def assert_logged_in(self, d):
        d.wait_for("You are now logged in as %s" % self.ACCOUNT, timeout=20)
        d.wait_for("* Your host is", timeout=15)
        self.assertNotIn("SASL login failed", d.screen_text(), d.dump())
        # The network agrees: joe is the account's.
        self.owner.send("WHOIS joe")
        self.owner.expect(r" 330 %s joe %s " % (self.ACCOUNT, self.ACCOUNT), timeout=10)

    def test_plain_over_tls(self):
        d = self.start(sasl_user=self.ACCOUNT, password=self.PASSWORD)
        self.assert_logged_in(d)

    def test_plain_with_a_wrong_password_fails_and_registers_without(self):
        d = self.start(sasl_user=self.ACCOUNT, password="not-the-password")
        d.wait_for("*** SASL login failed: ", timeout=20)
        # CAP END follows the failure: the registration goes on, unlogged.
        d.wait_for("* Your host is", timeout=15)
        self.assertNotIn("You are now logged in", d.screen_text(), d.dump())
        self.assertNotIn("not-the-password", d.screen_text(), d.dump())

    def test_external_by_client_certificate(self):
        self.owner.send("PRIVMSG NickServ :CERT ADD %s" % self.client_fp)
        self.owner.expect(r"NOTICE %s :.*%s" % (self.ACCOUNT, self.client_fp), timeout=10)
        d = self.start(tls_cert=self.client_pem, sasl_mechanism="EXTERNAL")
        self.assert_logged_in(d)


class TcpBannerTest(unittest.TestCase):
    def test_banner_of_a_tcp_device(self):
        # A far end that takes the connection and says nothing: the banner stays.
        listener = socket.socket()
        listener.bind(("127.0.0.1", 0))
        listener.listen(1)
        self.addCleanup(listener.close)
        device = "tcp:127.0.0.1:%d" % listener.getsockname()[1]
        d = harness.Darvi(harness.config_text(device))
        self.addCleanup(d.stop)
        d.start()
        rows = [r.rstrip() for r in d.screen()]
        # No line speed on a connection, and the registration is Darvi's own.
        self.assertIn(" *  Comms: " + device, rows, d.dump())
        self.assertIn(" Darvi registers you once connected.", rows, d.dump())


class PlainPasswordTest(unittest.TestCase):
    """PASS over plain tcp: to another machine's name is held back and said;
    the far end, listening on every address, records what came."""

    def test_password_is_not_sent_in_the_clear(self):
        host = socket.gethostname()
        try:
            socket.gethostbyname(host)
        except OSError:
            self.skipTest("this machine's name does not resolve")
        listener = socket.socket()
        listener.bind(("0.0.0.0", 0))
        listener.listen(1)
        self.addCleanup(listener.close)
        got = []
        done = threading.Event()

        def serve():
            conn, _ = listener.accept()
            conn.settimeout(20)
            data = b""
            try:
                while b"NICK joe" not in data:
                    chunk = conn.recv(4096)
                    if not chunk:
                        break
                    data += chunk
            except OSError:
                pass
            got.append(data)
            done.set()
            conn.close()
        threading.Thread(target=serve, daemon=True).start()
        cfg = harness.config_text("tcp:%s:%d" % (host, listener.getsockname()[1]), password="s3cret")
        d = harness.Darvi(cfg)
        self.addCleanup(d.stop)
        d.start(wait_banner=False)
        self.assertTrue(done.wait(20), d.dump())
        self.assertIn(b"NICK joe", got[0])
        self.assertNotIn(b"s3cret", got[0])
        self.assertNotIn(b"PASS", got[0])
        text = ("*** Not sending the password over plain TCP to %s; use tls: or set "
                "allow_plaintext_password on" % host)
        self.assertTrue(harness.wait_until(lambda: text in TlsCase.flat(d), 10), d.dump())


if __name__ == "__main__":
    harness.main()
