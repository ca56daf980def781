"""What a new user meets first: the help inside the program."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402


class HelpTest(harness.PtyCase):
    def test_help_lists_commands_one_and_the_keys(self):
        # Tall enough for the whole listing, wide enough that no row wraps.
        d = self.start_darvi(size=(64, 160))
        d.keys("M-t")
        d.line("/help")
        d.wait_for("*** End of /help")
        window = d.window()
        start = window.index("*** Commands (/help NAME, /help keys, /help set for more)")
        listed = [r for r in window[start + 1:] if r.startswith("* /")]
        self.assertIn("* /join <channel> [key] | -i - Join a channel (or make a joined one "
                      "current); -i joins the last invitation.", listed)
        self.assertIn("* /help [command | keys | set] - List the commands, or show one command, "
                      "the keys or the SET variables.", listed)
        self.assertEqual(listed[0].split()[1], "/about")
        self.assertEqual(listed[-1].split()[1], "/whowas")

        d.line("/help jo")
        d.wait_for("* Example: /join #darvi")
        d.wait_for("*** /join <channel> [key] | -i")

        d.line("/help keys")
        d.wait_for("*** Keys")
        d.wait_for("* Alt-X - Leave darvi (no QUIT is sent: use /quit first).")
        self.assertEqual(self.line.read_for(0.2), b"", "help sends nothing")


if __name__ == "__main__":
    harness.main()
