"""What a new user meets first: the help inside the program, the files
where Linux looks for them, the set-up dialogue, the command line."""
import os
import stat
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402

NO_CFG = "No DARVI.CFG in %s; run darvi --setup, or see darvi(1)"


class HelpTest(harness.PtyCase):
    def test_help_lists_commands_one_and_the_keys(self):
        # Tall enough for the whole listing, wide enough that no row wraps.
        d = self.start_darvi(size=(64, 160))
        d.keys("M-t")
        d.line("/help")
        d.wait_for("*** End of /help")
        window = d.window()
        start = window.index("*** Commands (/help NAME, /help keys, /help set, /help config, /help files for more)")
        listed = [r for r in window[start + 1:] if r.startswith("* /")]
        self.assertIn("* /join <channel> [key] | -i - Join a channel (or make a joined one "
                      "current); darvi means #darvi; -i joins the last invitation.", listed)
        self.assertIn("* /help [command | keys | set | config] - List the commands, or show one "
                      "command, the keys, the SET variables or the DARVI.CFG keys.", listed)
        self.assertEqual(listed[0].split()[1], "/about")
        self.assertEqual(listed[-1].split()[1], "/whowas")

        d.line("/help jo")
        d.wait_for("* Example: /join #darvi")
        d.wait_for("*** /join <channel> [key] | -i")

        d.line("/help keys")
        d.wait_for("*** Keys")
        d.wait_for("* Alt-X - Leave Darvi (no QUIT is sent: use /quit first).")

        d.line("/help config")
        d.wait_for("*** DARVI.CFG keys (lines of KEY VALUE)")
        d.wait_for("* comvctr decimal - The PC port's interrupt vector; kept, not used.")
        self.assert_nothing_sent("help sends nothing")


class FilesTest(harness.PtyCase):
    """DARVI.CFG found where Linux keeps configuration, from any directory."""

    def home(self):
        home = harness.make_tempdir("darvi-home-")
        return home, {"HOME": home}

    def run_elsewhere(self, command, env, cfg_dir, script_dir=None):
        self.line = harness.PtyLine()
        self.addCleanup(self.line.close)
        os.makedirs(cfg_dir, exist_ok=True)
        # A start-up script by a relative name, beside DARVI.CFG.
        with open(os.path.join(cfg_dir, "DARVI.CFG"), "w") as f:
            f.write(harness.config_text(self.line.path, script="hello.scr"))
        with open(os.path.join(cfg_dir, "join.irc"), "w") as f:
            f.write("#end\n")
        with open(os.path.join(script_dir or cfg_dir, "hello.scr"), "w") as f:
            f.write("alias hi msg bob hello\n")
        d = harness.Darvi(None, joins=None, command=command, env=env)
        self.addCleanup(d.stop)
        d.start()
        d.wait_for("* Alias added. HI is msg bob hello")
        d.wait_for(" *  Comms: 115200N81 on " + self.line.path)
        return d

    def test_xdg_config_home_from_any_directory(self):
        home, env = self.home()
        xdg = os.path.join(home, "xdg")
        env["XDG_CONFIG_HOME"] = xdg
        self.run_elsewhere(None, env, os.path.join(xdg, "darvi"))

    def test_default_config_directory(self):
        home, env = self.home()
        self.run_elsewhere(None, env, os.path.join(home, ".config", "darvi"))

    def test_config_option_names_the_directory(self):
        home, env = self.home()
        cfg = harness.make_tempdir("darvi-cfg-")
        for option in (["-c", cfg], ["--config", cfg], ["-c", "~/" + "mine"]):
            with self.subTest(option=option):
                where = os.path.join(home, "mine") if option[1].startswith("~/") else cfg
                d = self.run_elsewhere([harness.darvi_bin()] + option, env, where)
                d.keys("M-x")
                self.assertEqual(d.wait_exit(), 0)
                d.stop()


class FirstStartTest(harness.PtyCase):
    def test_missing_configuration_without_a_terminal(self):
        home = harness.make_tempdir("darvi-home-")
        work = harness.make_tempdir("darvi-work-")
        env = {"PATH": os.environ.get("PATH", ""), "HOME": home}
        proc = subprocess.run([harness.darvi_bin()], cwd=work, env=env, stdin=subprocess.DEVNULL,
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=60)
        self.assertEqual(proc.returncode, 1)
        self.assertEqual(proc.stderr.decode(), NO_CFG % ". or ~/.config/darvi" + "\n")
        self.assertEqual(os.listdir(home), [], "nothing is written")

    def test_declined_on_a_terminal(self):
        home = harness.make_tempdir("darvi-home-")
        d = harness.Darvi(None, joins=None, env={"HOME": home})
        self.addCleanup(d.stop)
        d.start(wait_banner=False)
        d.wait_for("No DARVI.CFG in . or ~/.config/darvi.")
        d.wait_for("Make one now? [Y/n]")
        d.line("n")
        self.assertEqual(d.wait_exit(), 1)
        d.wait_for(NO_CFG % ". or ~/.config/darvi")

    def test_setup_writes_a_working_configuration_and_starts(self):
        home = harness.make_tempdir("darvi-home-")
        line = harness.PtyLine()
        self.addCleanup(line.close)
        d = harness.Darvi(None, joins=None, command=[harness.darvi_bin(), "--setup"],
                          env={"HOME": home, "USER": "root"})
        self.addCleanup(d.stop)
        d.start(wait_banner=False)
        d.wait_for("Darvi set-up: DARVI.CFG and join.irc go to ~/.config/darvi.")
        d.wait_for("Nick [root]:")
        d.line("9lives")
        d.wait_for("A nick: up to 19 letters")
        d.line(harness.NICK)
        d.wait_for("Real name (shown to others):")
        d.line(harness.INFO)
        d.wait_for("tcp:HOST:PORT or tls:HOST:PORT.")
        d.line("tcp:nowhere")
        d.wait_for("A number from the list")
        # A device that is not there, or a host with no address, is asked again.
        d.line("/dev/ttyUSB-not-here")
        d.wait_for("/dev/ttyUSB-not-here does not open: No such file or directory.")
        d.line("tcp:no-such-host.invalid:6667")
        d.wait_for("tcp:no-such-host.invalid:6667 does not resolve: ", timeout=30)
        d.line(line.path)
        d.wait_for(harness.WELCOME, timeout=15)
        d.wait_for(" *  Comms: ")
        # A scroll-back worth having.
        d.wait_for(" * Capture: 2010 lines")

        cfg_dir = os.path.join(home, ".config", "darvi")
        cfg = os.path.join(cfg_dir, "DARVI.CFG")
        self.assertEqual(stat.S_IMODE(os.stat(cfg).st_mode), 0o600)
        self.assertEqual(stat.S_IMODE(os.stat(os.path.join(cfg_dir, "join.irc")).st_mode), 0o600)
        with open(cfg) as f:
            lines = f.read().splitlines()
        self.assertEqual(lines[:4], ["nick joe", "id joe", "info Joe Tester", "device " + line.path])
        self.assertIn("capture 159", lines)
        # The written file works: the registration carries its answers.
        d.keys("M-r")
        line.read_until(b"USER joe PC VER :Joe Tester\rNICK joe\r\n")


if __name__ == "__main__":
    harness.main()
