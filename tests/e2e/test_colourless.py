"""A screen without colours, against a real ngircd: with NO_COLOR set, and on
a terminal whose entry has no colours, nothing on the screen is coloured;
the status line is reverse video, the user's own text and highlights bold,
the rest plain, IRC colour codes in received text none the less."""
import os
import re
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
from server_flows import ServerFlows  # noqa: E402

_SGR = re.compile(r"\x1b\[([0-9;:]*)m")


def colour_params(text):
    """Every SGR parameter of the capture that selects a colour other than
    the terminal's default one."""
    found = []
    for m in _SGR.finditer(text):
        parts = [int(p or 0) for p in re.split(r"[;:]", m.group(1))] if m.group(1) else [0]
        for p in parts:
            if 30 <= p <= 38 or 40 <= p <= 48 or 90 <= p <= 97 or 100 <= p <= 107:
                found.append(m.group(0))
    return found


def looks(text, rows):
    """Per row, a list of (char, bold, reverse) from capture-pane -e output;
    tmux carries the attributes over from one row to the next."""
    bold = reverse = False
    out = []
    for line in text.split("\n")[:rows]:
        cells = []
        i = 0
        while i < len(line):
            m = _SGR.match(line, i)
            if m:
                parts = [int(p or 0) for p in re.split(r"[;:]", m.group(1))] if m.group(1) else [0]
                for p in parts:
                    if p == 0:
                        bold = reverse = False
                    elif p == 1:
                        bold = True
                    elif p == 22:
                        bold = False
                    elif p == 7:
                        reverse = True
                    elif p == 27:
                        reverse = False
                i = m.end()
                continue
            if line[i] == "\x1b":
                m2 = re.compile(r"\x1b[\[\]][^a-zA-Z\x07]*[a-zA-Z\x07]?").match(line, i)
                i = m2.end() if m2 else i + 1
                continue
            cells.append((line[i], bold, reverse))
            i += 1
        out.append(cells)
    return out


class ColourlessTest(unittest.TestCase):
    server_class = harness.Ngircd
    ping = 30
    setUp = ServerFlows.setUp
    peer = ServerFlows.peer
    register = ServerFlows.register
    join = ServerFlows.join
    peer_join = ServerFlows.peer_join

    def start_colourless(self, env):
        directory = harness.make_tempdir()
        link, _ = harness.socat_bridge(directory, self.server.port)
        cfg = harness.config_text(link, script="start.scr")
        self.darvi = harness.Darvi(cfg, directory=directory, env=env,
                                   files={"start.scr": "set HIGHLIGHT joe\n"})
        self.addCleanup(self.darvi.stop)
        return self.darvi.start()

    def talk(self, env):
        d = self.start_colourless(env)
        self.register()
        self.join("#t")
        bob = self.peer()
        self.peer_join(bob)
        d.wait_for(re.compile(r"\* bob \(\S+\) has joined #t"))
        bob.send("PRIVMSG #t :hello all")
        d.wait_for("(bob) hello all")
        bob.send("PRIVMSG #t :hi joe, you there?")
        d.wait_for("(bob) hi joe, you there?")
        bob.send("PRIVMSG #t :\x0304,02red on blue\x03 and \x02thick\x02 \x16back\x16 \x0312end")
        d.wait_for("(bob) red on blue and thick back end")
        d.line("my own words")
        bob.expect(r"PRIVMSG #t :my own words$")
        d.wait_for("> my own words")
        return d

    def half_typed(self, d):
        d.type("half typed")
        d.wait_for("half typed", row=harness.INPUT_ROW)

    def check_screen(self, d):
        raw = d.tmux("capture-pane", "-p", "-e", "-N", "-t", d.target)
        self.assertEqual(colour_params(raw), [], d.dump())
        cells = looks(raw, d.rows)
        text = ["".join(c[0] for c in row).rstrip() for row in cells]

        def row_of(line):
            self.assertIn(line, text, d.dump())
            return cells[text.index(line)]

        def span(line, piece):
            row = row_of(line)
            at = line.index(piece)
            return row[at:at + len(piece)]

        def all_of(cs, bold, reverse):
            return all(c[1] == bold and c[2] == reverse for c in cs)

        # The status line: one reverse bar across the width.
        status = cells[harness.STATUS_ROW - 1]
        self.assertEqual(len(status), d.cols, d.dump())
        self.assertTrue(all(c[2] for c in status), status)
        self.assertIn("joe", text[harness.STATUS_ROW - 1])
        # Own text and the highlight bold, the rest plain.
        self.assertTrue(all_of(row_of("> my own words"), True, False))
        self.assertTrue(all_of(row_of("(bob) hi joe, you there?"), True, False))
        self.assertTrue(all_of(row_of("(bob) hello all"), False, False))
        self.assertTrue(all_of(row_of("* You have joined #t"), True, False))
        coded = "(bob) red on blue and thick back end"
        self.assertTrue(all_of(span(coded, "red on blue"), False, False))
        self.assertTrue(all_of(span(coded, "thick"), True, False))
        self.assertTrue(all_of(span(coded, "back"), False, True))
        self.assertTrue(all_of(span(coded, "end"), False, False))
        # The input line plain.
        self.assertTrue(all_of(cells[harness.INPUT_ROW - 1], False, False))

    def test_no_color_in_the_environment_gives_no_colour(self):
        d = self.talk({"NO_COLOR": "1"})
        # /redraw paints it all again from the scroll-back.
        d.line("/redraw")
        d.wait_for("/redraw", row=harness.INPUT_ROW, gone=True)
        d.wait_for("> my own words")
        self.half_typed(d)
        self.check_screen(d)

    def test_a_terminal_without_colours_gives_none(self):
        d = self.talk({"TERM": "vt220"})
        self.half_typed(d)
        self.check_screen(d)


if __name__ == "__main__":
    harness.main()
