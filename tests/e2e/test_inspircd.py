"""darvi against a real InspIRCd, which ends lines only at LF: darvi's own
tcp: device (CR LF by default there), through a socat relay that records the
traffic, and once through a pseudo-terminal bridge with crlf on."""
import functools
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
from server_flows import MonitorFlows, ServerFlows  # noqa: E402


class InspircdTest(ServerFlows, unittest.TestCase):
    server_class = harness.Inspircd

    def serial_line(self, directory):
        self.traffic_log = os.path.join(directory, "line.log")
        port = harness.tcp_relay(self.server.port, self.traffic_log)
        return {"device": "tcp:127.0.0.1:%d" % port}


class InspircdMonitorTest(MonitorFlows, unittest.TestCase):
    """InspIRCd with its monitor module: MONITOR=30 in the 005."""
    server_class = functools.partial(harness.Inspircd, monitor=True)
    serial_line = InspircdTest.serial_line


class InspircdPtyTest(unittest.TestCase):
    def test_a_pseudo_terminal_line_with_crlf_on_registers(self):
        server = harness.Inspircd(ping=30).start()
        self.addCleanup(server.stop)
        directory = harness.make_tempdir()
        link, _ = harness.socat_bridge(directory, server.port)
        d = harness.Darvi(harness.config_text(link, crlf="on"), directory=directory)
        self.addCleanup(d.stop)
        d.start()
        d.keys("M-r")
        d.wait_for("* Your host is 127.0.0.1", timeout=15)
        d.line("/join #t")
        d.wait_status(24, "@#t", timeout=10)


if __name__ == "__main__":
    harness.main()
