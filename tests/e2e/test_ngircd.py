"""darvi against a real ngircd, reached as through a modem already connected:
a socat bridge from a pseudo-terminal to the server's port."""
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
from server_flows import ServerFlows  # noqa: E402


class NgircdTest(ServerFlows, unittest.TestCase):
    server_class = harness.Ngircd

    def serial_line(self, directory):
        self.traffic_log = os.path.join(directory, "line.log")
        link, _ = harness.socat_bridge(directory, self.server.port, self.traffic_log)
        return {"device": link}


if __name__ == "__main__":
    harness.main()
