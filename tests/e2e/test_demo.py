"""scripts/demo as a user runs it: the hint on the first screen, a line that
waits however long Alt-R takes, a real server to register with and a channel
with someone in it, and nothing left behind."""
import os
import re
import socket
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402

ROOT = os.path.abspath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
# The bridge's greeting as darvi shows it: the script echoes the same hint
# before darvi starts, but without the modem's CONNECT before it.
HINT = "CONNECT 115200 - Alt-R registers, /join #darvi, Alt-X leaves"


def processes_naming(text):
    found = []
    for pid in os.listdir("/proc"):
        if not pid.isdigit():
            continue
        try:
            with open("/proc/%s/cmdline" % pid, "rb") as f:
                cmd = f.read().replace(b"\0", b" ").decode("utf-8", "replace")
        except OSError:
            continue
        if text in cmd:
            found.append("%s %s" % (pid, cmd))
    return found


def started_in(pid, tmp):
    """Whether the process has the demo's TMPDIR, which only this run gives."""
    try:
        with open("/proc/%d/environ" % pid, "rb") as f:
            env = f.read().split(b"\0")
    except OSError:
        return False
    return ("TMPDIR=" + tmp).encode() in env


def wait_until_dropped(port, timeout):
    """Connects to the server without registering and waits until it drops
    the connection: then its time for an idle line has passed."""
    with socket.create_connection(("127.0.0.1", port), timeout=timeout) as s:
        while True:
            try:
                if not s.recv(4096):
                    return
            except ConnectionResetError:
                return


class DemoTest(unittest.TestCase):
    def test_demo_waits_for_alt_r_then_runs_and_cleans_up(self):
        tmp = harness.make_tempdir("darvi-demo-test-")
        # The server's time for an unregistered connection, short so that
        # the wait below is short; the line must outlast it all the same.
        d = harness.Darvi(None, joins=None, directory=tmp,
                          command=["bash", os.path.join(ROOT, "scripts", "demo")],
                          env={"DARVI_BIN": harness.darvi_bin(), "TMPDIR": tmp,
                               "DEMO_PONG_TIMEOUT": "3"})
        self.addCleanup(d.stop)
        d.start(wait_banner=False)
        d.wait_for(HINT, timeout=30)
        d.wait_for("*** Adding demobot to notify list")
        d.wait_for("* Alias added. J is join $*")
        work = [n for n in os.listdir(tmp) if n.startswith("darvi-demo.")]
        self.assertEqual(len(work), 1)
        with open(os.path.join(tmp, work[0], "ngircd.conf")) as f:
            port = int(re.search(r"Ports = (\d+)", f.read()).group(1))
        wait_until_dropped(port, timeout=120)
        self.assertFalse(d.dead())
        d.keys("M-r")
        d.wait_for("* Your host is 127.0.0.1", timeout=15)
        d.line("/join #darvi")
        d.wait_for("* You have joined #darvi", timeout=10)
        d.wait_for("(demobot) Hello ", timeout=10)
        d.line("/msg demobot are you there")
        d.wait_for("*demobot* You said: are you there", timeout=10)
        d.keys("M-x")
        d.wait_exit(timeout=15)
        d.wait_for("Darvi demo ended")
        left = [n for n in os.listdir(tmp) if n.startswith("darvi-demo.")]
        self.assertEqual(left, [], "the demo's directory is removed")
        self.assertEqual(processes_naming(os.path.join(tmp, "darvi-demo.")), [])
        # Only this run's bot: other runs of the suite may have theirs.
        out = subprocess.run(["pgrep", "-f", "demo_bot.py .* demobot"],
                             stdout=subprocess.PIPE).stdout.decode().split()
        self.assertEqual([p for p in out if harness.pid_alive(int(p)) and started_in(int(p), tmp)], [])


if __name__ == "__main__":
    harness.main()
