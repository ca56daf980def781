"""The test suite's own package step: it installs what is missing and never
removes a package for it, shown by a dry run against the packages of this
machine."""
import os
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))


def installed(package):
    r = subprocess.run(["dpkg-query", "-W", "-f=${Status}", package], capture_output=True, text=True)
    return r.returncode == 0 and "install ok installed" in r.stdout


def need_packages(*packages):
    """need_packages as scripts/test calls it, as a dry run."""
    env = dict(os.environ, DEPS_DRY_RUN="1")
    return subprocess.run(["bash", "-c", '. scripts/lib/deps.sh && need_packages "$@"', "deps"] + list(packages),
                          cwd=ROOT, env=env, capture_output=True, text=True, timeout=120)


def plan_removes(package):
    """The packages apt's own plan to install package would remove, or None
    when it cannot plan it here."""
    r = subprocess.run(["apt-get", "-s", "-q", "install", package], capture_output=True, text=True, timeout=120)
    if r.returncode != 0:
        return None
    return [line.split()[1] for line in r.stdout.splitlines() if line.startswith("Remv ")]


class PackageStepTest(unittest.TestCase):
    def test_an_install_that_would_remove_a_package_is_refused(self):
        # ircd-hybrid conflicts with the ngircd the suite runs.
        if installed("ircd-hybrid") or not installed("ngircd"):
            self.skipTest("needs ngircd installed and ircd-hybrid not")
        removes = plan_removes("ircd-hybrid")
        if not removes:
            self.skipTest("apt would remove nothing for ircd-hybrid here")
        r = need_packages("ngircd", "ircd-hybrid")
        self.assertNotEqual(r.returncode, 0, r.stdout + r.stderr)
        self.assertIn("Not installing ircd-hybrid: apt would remove %s." % " ".join(removes), r.stderr)
        self.assertIn("dpkg -x", r.stderr)
        self.assertNotIn("Installing", r.stdout)
        self.assertTrue(installed("ngircd"))
        self.assertFalse(installed("ircd-hybrid"))

    def test_what_is_installed_asks_nothing(self):
        r = need_packages("bash", "tmux")
        self.assertEqual((r.returncode, r.stdout, r.stderr), (0, "", ""))


if __name__ == "__main__":
    harness.main()
