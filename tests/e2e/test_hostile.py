"""A hostile far end: tens of thousands of malformed, oversized and
mischievous lines into the real program in a real terminal. It must keep
running and answering, hold its memory, and keep every byte of the stream
off the terminal: what it shows is drawn by itself, never passed through."""
import os
import random
import re
import select
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
from harness import STATUS_ROW, WINDOW_ROWS  # noqa: E402

SEED = 19940523
LINES = 50000
RSS_GROWTH_LIMIT = 2 * 1024 * 1024

# Terminal controls that would act if they reached the terminal: a title,
# clearing, cursor moves, colours, the alternate screen, a reset, a resize,
# the 8-bit CSI, and an unterminated string that would swallow what follows.
ESCAPES = [
    b"\x1b]0;HOSTILE TITLE\x07", b"\x1b]2;HOSTILE\x1b\\", b"\x1b[2J", b"\x1b[H", b"\x1b[10;10H",
    b"\x1b[31m", b"\x1b[5;7m", b"\x1b[?1049h", b"\x1bc", b"\x1b[8;50;100t", b"\x9b2J",
    b"\x1b[?25l", b"\x1bP", b"\x1b]52;c;aGk=\x07", b"\x1b#8", b"\x1b(0", b"\x0e",
]
FORMATS = [b"%s%n%x", b"%n%n%n%n", b"%99999999s", b"%p%p%p", b"%.9999d", b"%-*.*s"]
BAD_UTF8 = [b"\xc3\x28", b"\xe2\x82", b"\xf0\x9f\x98", b"\xff\xfe", b"\xc0\xaf", b"\xed\xa0\x80",
            b"\xf8\x88\x80\x80\x80", b"\x80\x80\x80"]
CTCP = [b"VERSION", b"FINGER", b"USERINFO", b"CLIENTINFO", b"TIME", b"PING", b"DCC", b"GDCC",
        b"IDCC", b"XDCC", b"ACTION", b"SOUND", b"", b"ping"]
NUMERICS = [1, 2, 3, 4, 5, 221, 251, 252, 253, 254, 255, 265, 266, 301, 302, 303, 305, 306,
            311, 312, 313, 314, 315, 317, 318, 319, 321, 322, 323, 324, 329, 331, 332, 333,
            341, 351, 352, 353, 364, 365, 366, 367, 368, 369, 371, 372, 373, 374, 375, 376,
            391, 401, 402, 403, 404, 405, 406, 411, 412, 421, 422, 433, 441, 442, 443, 451,
            461, 462, 471, 472, 473, 474, 475, 476, 481, 482, 501, 502, 0, 999, 65535, 99999]
COMMANDS = [b"INVITE", b"JOIN", b"KICK", b"MODE", b"NICK", b"NOTICE", b"PART", b"PRIVMSG",
            b"QUIT", b"TOPIC", b"WALLOPS", b"KILL", b"join", b"privmsg"]


class Stream:
    """The generated lines, seeded so that a failure can be replayed."""

    def __init__(self, seed):
        self.r = random.Random(seed)

    def word(self, n=None):
        n = n or self.r.randint(1, 12)
        return bytes(self.r.choice(b"abcdefghijklmnopqrstuvwxyz0123456789#&*!@.-_") for _ in range(n))

    def nick(self):
        # Never the own nick: the stream is not to rename or kick the user.
        return b"x" + self.word(self.r.randint(1, 8))

    def junk(self, n):
        return bytes(self.r.randint(1, 255) for _ in range(n)).replace(b"\n", b"\x01")

    def nasty(self):
        return self.r.choice([self.r.choice(ESCAPES), self.r.choice(FORMATS),
                              self.r.choice(BAD_UTF8), b"\x00", b"\r", self.junk(8)])

    def text(self):
        parts = [self.word() for _ in range(self.r.randint(0, 6))]
        for _ in range(self.r.randint(0, 3)):
            parts.insert(self.r.randint(0, len(parts)), self.nasty())
        return b" ".join(parts)

    def prefix(self):
        kind = self.r.randint(0, 5)
        if kind == 0:
            return b":irc.x.y"
        if kind == 1:
            return b":" + self.nick()                                   # no "!" or "@"
        if kind == 2:
            return b":" + self.nick() + b"@" + self.word()              # "@" only
        if kind == 3:
            return b":" + self.nick() + b"!" + self.word()              # "!" only
        if kind == 4:
            return b":" + self.word(40) + b"!" + self.word(80) + b"@" + self.word(120)
        return b":" + self.nick() + b"!" + self.word() + b"@" + self.word()

    def target(self):
        return self.r.choice([b"#c", b"joe", b"#other", b"*", self.word(), b""])

    def line(self):
        r = self.r
        kind = r.randint(0, 15)
        if kind == 0:   # over-long, up to 10 kB
            body = self.prefix() + b" PRIVMSG #c :" + self.junk(r.randint(1000, 10000))
        elif kind == 1:  # NUL bytes and lone CRs inside
            body = self.prefix() + b" PRIVMSG #c :a\x00b\rc\r\x00" + self.text() + b"\r"
        elif kind == 2:  # 30 words
            body = self.prefix() + b" " + b" ".join(self.word() for _ in range(30))
        elif kind == 3:  # words of 1000 characters
            body = b":" + self.word(1000) + b" " + r.choice(COMMANDS) + b" " + self.word(1000) + \
                b" :" + self.word(1000)
        elif kind == 4:  # a numeric without parameters
            body = self.prefix() + b" %03d" % r.choice(NUMERICS)
        elif kind == 5:  # a handled numeric with some of its words missing
            words = [b"joe", b"#c", self.word(), b"+tnlk", b"10"][:r.randint(0, 5)]
            body = self.prefix() + b" %03d " % r.choice(NUMERICS) + b" ".join(words)
            if r.random() < 0.5:
                body += b" :" + self.text()
        elif kind == 6:  # CTCP without its closing byte
            body = self.prefix() + b" " + r.choice([b"PRIVMSG", b"NOTICE"]) + b" " + \
                self.target() + b" :\x01" + r.choice(CTCP) + r.choice([b"", b" ", b" 771234567"])
        elif kind == 7:  # CTCP, well formed
            body = self.prefix() + b" " + r.choice([b"PRIVMSG", b"NOTICE"]) + b" " + \
                self.target() + b" :\x01" + r.choice(CTCP) + b" " + self.text() + b"\x01"
        elif kind == 8:  # format directives everywhere
            f = r.choice(FORMATS)
            body = b":" + f + b"!" + f + b"@" + f + b" " + r.choice(COMMANDS) + b" " + f + b" :" + f
        elif kind == 9:  # terminal controls
            body = self.prefix() + b" PRIVMSG #c :" + b"".join(r.choice(ESCAPES) for _ in range(4))
        elif kind == 10:  # invalid UTF-8
            body = self.prefix() + b" NOTICE joe :" + b"".join(r.choice(BAD_UTF8) for _ in range(6))
        elif kind == 11:  # modes with too few or too many parameters
            body = self.prefix() + b" MODE " + r.choice([b"#c", b"joe", b"#other"]) + b" " + \
                r.choice([b"+o", b"-o+bb", b"+kl", b"+b", b"-b", b"+ooo", b"+lk", b"t"]) + \
                b" " + b" ".join(self.word() for _ in range(r.randint(0, 6)))
        elif kind == 12:  # unprefixed lines
            body = r.choice([b"WALLOPS :", b"NOTICE AUTH :", b"PONG :", b"", b" ", b":"]) + self.text()
        elif kind == 13:  # other commands with words missing
            body = self.prefix() + b" " + r.choice(COMMANDS) + r.choice([b"", b" ", b" #c", b" :"])
        else:  # ordinary chatter
            body = self.prefix() + b" " + r.choice(COMMANDS) + b" " + self.target() + \
                b" :" + self.text()
        # Mostly CR LF; sometimes a bare LF or a CR that ends nothing.
        return body + r.choice([b"\r\n"] * 6 + [b"\n", b"\r\r\n", b"\n\r"])

    def every_case(self):
        """Each handled numeric with each count of its words, and each CTCP
        keyword unterminated, once: the random lines follow."""
        words = [b"joe", b"#c", b"bob", b"+tnlk", b"10", b"key"]
        for n in NUMERICS:
            for k in range(len(words) + 1):
                yield b":irc.x.y %03d %s\r\n" % (n, b" ".join(words[:k]))
                yield b":irc.x.y %03d %s :\r\n" % (n, b" ".join(words[:k]))
        for kw in CTCP:
            for cmd in (b"PRIVMSG", b"NOTICE"):
                for to in (b"joe", b"#c"):
                    yield b":bob!~b@h.b.z %s %s :\x01%s\r\n" % (cmd, to, kw)
                    yield b":bob!~b@h.b.z %s %s :\x01%s 771234567\r\n" % (cmd, to, kw)


def vm_rss(pid):
    with open("/proc/%d/status" % pid) as f:
        m = re.search(r"^VmRSS:\s+(\d+) kB", f.read(), re.M)
    return int(m.group(1)) * 1024


class HostileStreamTest(harness.PtyCase):
    def pump(self, data, deadline):
        """Writes data to the line while reading everything darvi sends, so
        that its writes never wait on us."""
        line = self.line
        view = memoryview(data)
        while view:
            if time.monotonic() > deadline:
                raise AssertionError("the line stopped taking bytes (%d left)" % len(view))
            r, w, _ = select.select([line.master], [line.master], [], 0.5)
            if r:
                line._fill(0)
            if w:
                try:
                    n = os.write(line.master, view[:16384])
                    view = view[n:]
                except BlockingIOError:
                    pass
            if len(line.pending) > 1 << 20:
                line.pending = line.pending[-4096:]
            if len(line.received) > 1 << 20:
                line.received = line.received[-4096:]

    def check_irc_mode_layout(self, d, deadline):
        """Channel lines we know, shown in IRC mode after the first part of
        the stream: they fill the window's bottom rows in order."""
        marks = [b":bob!~b@h.b.z PRIVMSG #c :IRCMARK %02d\r\n" % n for n in range(30)]
        self.pump(b"".join(marks), deadline)
        d.wait_for("IRCMARK 29", timeout=20)
        rows = [r.rstrip() for r in d.settle(0.5)]
        window = [r for r in rows[:WINDOW_ROWS] if "IRCMARK" in r]
        self.assertEqual(rows[:WINDOW_ROWS][-len(window):], window, d.dump())
        self.assertEqual(window[-3:], ["(bob) IRCMARK 27", "(bob) IRCMARK 28", "(bob) IRCMARK 29"],
                         d.dump())
        status = rows[STATUS_ROW - 1]
        self.assertEqual(status[13:16], "IRC", d.dump())

    @staticmethod
    def alternate_screen(d):
        return d.tmux("display", "-p", "-t", d.target, "#{alternate_on}").strip()

    def test_hostile_stream(self):
        d = self.start_darvi()
        self.register()
        self.join("#c")
        d.settle()
        title = d.pane_title()
        alternate = self.alternate_screen(d)
        rss_start = vm_rss(d.pid)

        stream = Stream(SEED)
        lines = list(stream.every_case())
        lines += [stream.line() for _ in range(LINES - len(lines))]
        # The last part arrives in TTY mode, where every line is shown as it
        # came: the strongest test that nothing of it reaches the terminal.
        tty_from = LINES * 3 // 4
        deadline = time.monotonic() + 120
        batch = 500
        for i in range(0, LINES, batch):
            if i == tty_from:
                self.check_irc_mode_layout(d, deadline)
                self.pump(b"ERROR :Closing Link: joe (hostile test)\r\n", deadline)
            self.pump(b"".join(lines[i:i + batch]), deadline)
            self.assertFalse(d.dead(), "darvi ended after about %d lines" % i)

        # Then lines we know, and a PING that the server's ERROR left
        # without a session to answer it: TTY mode only shows it.
        marks = [b"MARK %02d" % n for n in range(30)]
        self.pump(b"".join(m + b"\r\n" for m in marks), deadline)
        self.line.pending = b""
        self.pump(b"PING :end\r\n", deadline)
        d.wait_for("PING :end", timeout=30)
        self.assertFalse(d.dead(), "darvi has ended")
        # Keys are read in order after the received lines: a typed line is
        # the fence after which no PONG can still come.
        d.line("fence")
        self.assertNotIn(b"PONG :end", self.line.read_until(b"fence\r", timeout=10))

        d.wait_for("MARK 29", timeout=20)
        screen = d.settle(0.5)
        rows = [r.rstrip() for r in screen]
        window = rows[:WINDOW_ROWS]

        # The last lines stand in order at the bottom of the window, the
        # row under it is blank, the status line is where it belongs: no
        # control of the stream moved the cursor, cleared or scrolled.
        self.assertIn("PING :end", window[-1], d.dump())
        expected = ["MARK %02d" % n for n in range(30 - (WINDOW_ROWS - 1), 30)]
        self.assertEqual(window[:-1], expected, d.dump())
        self.assertEqual(rows[STATUS_ROW - 2], "", d.dump())
        status = rows[STATUS_ROW - 1]
        self.assertEqual(status[:4], "=joe", d.dump())
        self.assertEqual(status[13:16], "TTY", d.dump())
        self.assertEqual(d.pane_title(), title, "the window title was changed")
        size = d.tmux("display", "-p", "-t", d.target, "#{pane_width}x#{pane_height}").strip()
        self.assertEqual(size, "80x25")
        self.assertEqual(self.alternate_screen(d), alternate, "the screen buffer was switched")

        # Every marked row in one style: no colour of the stream stuck.
        cells = d.cells()
        for row in range(1, WINDOW_ROWS):
            styles = {style for _, style in cells[row - 1]}
            self.assertEqual(len(styles), 1, "row %d: %r" % (row, styles))
        self.assertEqual(harness.style_at(cells, 1, 1), harness.style_at(cells, WINDOW_ROWS - 1, 1))
        for row in screen:
            self.assertNotIn("\x1b", row)

        growth = vm_rss(d.pid) - rss_start
        self.assertLessEqual(growth, RSS_GROWTH_LIMIT,
                             "resident memory grew by %d bytes" % growth)


if __name__ == "__main__":
    harness.main()
