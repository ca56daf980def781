"""Terminal mode's costs: the built darvi on an 80 x 25 pseudo-terminal of
its own (read here as the terminal), its serial line a second one that this
script holds, in TTY mode.

- top at line speed: a top session's full-screen updates (generated here,
  as top draws them for TERM=xterm: home, each row rewritten and cleared to
  its end, the header in reverse, the changing figures) sent at 115200
  baud, back to back, for --seconds, with terminal on. Each update ends
  with a numbered mark on its last row, at one of three places in turn (so
  the presenter writes the mark whole); reported: darvi's share of a processor over the
  stream and the time from an update's last byte leaving the far end to
  its mark reaching the terminal.
- cat: --cat-bytes of text lines (as `cat` of a file prints them) written
  to the line as fast as it takes them, then, once darvi has read them, an
  end mark; the lines a second until the mark is on the terminal, in
  terminal mode and in line mode.

Not a test (it measures and prints); scripts/bench --terminal runs it.
Python 3 standard library only; everything it starts is stopped again.

Usage: bench_vt.py --bin DARVI [--baud B] [--seconds S] [--cat-bytes N] [--json FILE]
"""
import argparse
import fcntl
import json
import os
import re
import select
import shutil
import signal
import statistics
import struct
import sys
import tempfile
import termios
import time
import tty

import bench_whole
from bench_whole import Line, Terminal, proc_stat, machine_text, send_paced, CLK_TCK

WINDOW_ROWS = bench_whole.ROWS - 3
COLS = bench_whole.COLS
MARK_COLS = (0, 20, 40)


class Screen(Terminal):
    """The terminal, with the screen followed as darvi draws it (cursor
    addressing, the scroll region and its scrolls, erasing to the end of a
    row, text), and the marks looked for on its rows: a mark may reach the
    terminal in pieces, as the presenter writes only the cells that changed
    and an update can be drawn half-way."""

    ROWS = bench_whole.ROWS

    def __init__(self, command, directory):
        super().__init__(command, directory)
        self.cells = [[" "] * COLS for _ in range(self.ROWS)]
        self.row = self.col = 0
        self.top, self.bottom = 0, self.ROWS - 1
        self.state, self.params = "text", b""

    def _scroll(self, n):
        """The region up by n rows (down for n < 0)."""
        region = self.cells[self.top:self.bottom + 1]
        for _ in range(abs(n)):
            if n > 0:
                region = region[1:] + [[" "] * COLS]
            else:
                region = [[" "] * COLS] + region[:-1]
        self.cells[self.top:self.bottom + 1] = region

    def _csi(self, final):
        args = [int(a) if a.isdigit() else 0 for a in self.params.lstrip(b"?").split(b";")]
        n = args[0] or 1
        if final in b"Hf":
            self.row, self.col = n - 1, (args[1] if len(args) > 1 and args[1] else 1) - 1
        elif final == ord("r"):
            self.top, self.bottom = (n - 1, (args[1] or self.ROWS) - 1) if len(args) > 1 else (0, self.ROWS - 1)
            self.row = self.col = 0
        elif final == ord("S"):
            self._scroll(n)
        elif final == ord("T"):
            self._scroll(-n)
        elif final == ord("C"):
            self.col += n
        elif final == ord("G"):
            self.col = n - 1
        elif final == ord("d"):
            self.row = n - 1
        elif final == ord("K") and args[0] == 0 and 0 <= self.row < self.ROWS:
            self.cells[self.row][self.col:] = [" "] * max(0, COLS - self.col)

    def feed(self, data):
        for b in data:
            if self.state == "esc":
                self.state = "text"
                if b == 0x5B:
                    self.state, self.params = "csi", b""
                elif b == ord("M"):
                    if self.row == self.top:
                        self._scroll(-1)
                    else:
                        self.row -= 1
            elif self.state == "csi":
                if 0x40 <= b <= 0x7E:
                    self._csi(b)
                    self.state = "text"
                else:
                    self.params += bytes([b])
            elif b == 0x1B:
                self.state = "esc"
            elif b == 0x0D:
                self.col = 0
            elif b == 0x0A:
                if self.row == self.bottom:
                    self._scroll(1)
                else:
                    self.row += 1
            elif b == 0x08:
                self.col = max(0, self.col - 1)
            elif b >= 0x20 and not 0x80 <= b < 0xC0:
                if 0 <= self.row < self.ROWS and 0 <= self.col < COLS:
                    self.cells[self.row][self.col] = chr(b)
                self.col += 1
        now = time.monotonic()
        for cells in self.cells:
            text = "".join(cells)
            if "LSMK" in text:
                for m in self.MARK.finditer(text.encode("latin-1", "replace")):
                    self.seen.setdefault(int(m.group(1)), now)

    def take(self):
        while True:
            try:
                data = os.read(self.master, 65536)
            except (BlockingIOError, InterruptedError, OSError):
                return
            if not data:
                return
            self.bytes += len(data)
            self.feed(data)


def program_dir(line, terminal):
    directory = tempfile.mkdtemp(prefix="darvi-bench-vt-")
    with open(os.path.join(directory, "DARVI.CFG"), "w") as f:
        f.write(bench_whole.config_text(line.path) + "terminal %s\n" % ("on" if terminal else "off"))
    with open(os.path.join(directory, "join.irc"), "w") as f:
        f.write("#end\n")
    return directory


def top_frame(number):
    """One update of top's screen: 22 rows, as top writes them."""
    t = number
    rows = [
        "top - 12:%02d:%02d up 3 days,  4:%02d,  1 user,  load average: %d.%02d, 0.%02d, 0.%02d"
        % (t // 60 % 60, t % 60, t % 60, t % 3, t * 7 % 100, t * 3 % 100, t * 11 % 100),
        "Tasks: %3d total,   %d running, %3d sleeping,   0 stopped,   0 zombie"
        % (180 + t % 9, 1 + t % 3, 170 + t % 7),
    ]
    rows += ["MiB Mem :  %7.1f total,  %7.1f free,   %6.1f used,   %6.1f buff/cache"
             % (7843.2, 3012.4 + t % 50, 2101.7 + t % 30, 2729.1), ""]
    header = "    PID USER      PR  NI    VIRT    RES    SHR S  %CPU  %MEM     TIME+ COMMAND"
    out = [b"\x1b[H"]
    for text in rows:
        out.append(text[:COLS].encode() + b"\x1b[K\r\n")
    out.append(b"\x1b[7m" + header.ljust(COLS)[:COLS].encode() + b"\x1b[m\x1b[K\r\n")
    names = ["systemd", "kthreadd", "sshd", "bash", "top", "cron", "rsyslogd", "getty", "dbus-daemon",
             "agetty", "kworker/0:1", "ksoftirqd/0", "irqbalance", "udevd"]
    for i in range(WINDOW_ROWS - len(rows) - 2):
        cpu = (t * (i + 3) * 37) % 1000 / 10.0
        row = "%7d %-8s  20   0 %7d %6d %6d %s %5.1f %5.1f %3d:%02d.%02d %s" % (
            100 + i * 97, "root" if i % 3 else "joe", 16000 + i * 1311, 4000 + i * 91, 3000 + i * 37,
            "R" if cpu > 50 else "S", cpu, (i * 13 % 50) / 10.0, t // 60, t % 60, i, names[i % len(names)])
        row = row[:COLS]  # top cuts its rows at the width
        if cpu > 50:
            row = "\x1b[1m" + row + "\x1b[m"
        out.append(row.encode() + b"\x1b[K" + (b"\r\n" if i < WINDOW_ROWS - len(rows) - 3 else b""))
    # The update's last row: its mark, at one of three places in turn, so
    # that the presenter writes it whole (the cells there were blank).
    mark = " " * MARK_COLS[number % 3] + "LSMK%06dZ" % number
    out.append(b"\x1b[%d;1H" % WINDOW_ROWS + mark.encode() + b"\x1b[K\x1b[J")
    return b"".join(out)


def start(args, terminal):
    line = Line()
    # A serial line echoes nothing and edits nothing.
    tty.setraw(line.slave)
    directory = program_dir(line, terminal)
    term = Screen([args.bin], directory)

    def until(done, what, timeout=10.0):
        end = time.monotonic() + timeout
        while not done():
            if time.monotonic() > end:
                raise RuntimeError("no %s; the terminal got %d bytes" % (what, term.bytes))
            select.select([term.master, line.master], [], [], 0.05)
            term.take()
            line.read_some(0)
    until(lambda: term.bytes > 0, "screen")
    return line, directory, term, until


def stop(line, directory, term):
    term.stop()
    line.close()
    shutil.rmtree(directory, ignore_errors=True)


def top_at_line_speed(args, results):
    rate = args.baud / 10.0
    line, directory, term, until = start(args, True)
    try:
        line.send_all(b"\x1b[2J" + top_frame(0))
        until(lambda: 0 in term.seen, "first update on the terminal")
        frames = []
        data = bytearray()
        number = 1
        while len(data) < rate * args.seconds:
            data += top_frame(number)
            frames.append(len(data) - 1)
            number += 1
        pid = term.pid
        ticks0, ns0, sw0 = proc_stat(pid)
        shown0 = term.bytes
        t0 = time.monotonic()
        last_byte_at = send_paced(line, term, data, rate, 0.001, frames)
        t1 = time.monotonic()
        ticks1, ns1, sw1 = proc_stat(pid)
        shown1 = term.bytes
        end = time.monotonic() + 5
        while len(frames) not in term.seen and time.monotonic() < end:
            select.select([term.master], [], [], 0.05)
            term.take()
        wall = t1 - t0
        delays = sorted((term.seen[k] - last_byte_at[k]) * 1000 for k in last_byte_at if k in term.seen)
        if not delays:
            raise RuntimeError("no update reached the terminal")
        results.update(
            top_baud=args.baud, top_updates=len(frames), top_bytes=len(data), top_seconds=wall,
            top_update_bytes=len(data) / len(frames),
            top_cpu_pct=(ns1 - ns0) / 1e9 / wall * 100,
            top_cpu_pct_ticks=(ticks1 - ticks0) / CLK_TCK / wall * 100,
            top_wakeups_per_s=(sw1 - sw0) / wall,
            top_terminal_bytes_per_s=(shown1 - shown0) / wall,
            top_missing=len([k for k in last_byte_at if k not in term.seen]),
            top_delay_ms_median=statistics.median(delays),
            top_delay_ms_p99=delays[min(len(delays) - 1, int(len(delays) * 0.99))],
            top_delay_ms_max=delays[-1])
    finally:
        stop(line, directory, term)


END_MARK = b"LSMK999999Z"


def waiting(fd):
    """Bytes the line holds that darvi has not read yet."""
    return struct.unpack("i", fcntl.ioctl(fd, termios.FIONREAD, b"\0\0\0\0"))[0]


def cat_text(size):
    out = bytearray()
    n = 0
    while len(out) < size:
        n += 1
        out += b"%06d The quick brown fox jumps over the lazy dog; a file as cat shows it.\r\n" % n
    return bytes(out), n


def cat_run(args, terminal, text, lines):
    line, directory, term, until = start(args, terminal)
    try:
        pid = term.pid
        ticks0, ns0, _ = proc_stat(pid)
        t0 = time.monotonic()
        data = memoryview(text)
        while data:
            r, w, _ = select.select([line.master], [line.master], [], 0.01)
            if r:
                line.read_some(0)
                line.got = b""
            if w:
                try:
                    data = data[os.write(line.master, data):]
                except BlockingIOError:
                    pass
            term.take()
        # The end mark once darvi has read the rest, so that it comes in one
        # read and is drawn whole.
        until(lambda: waiting(line.slave) == 0, "the line read to its end", timeout=120)
        line.send_all(END_MARK + b"\r\n")
        until(lambda: 999999 in term.seen, "the end mark on the terminal", timeout=120)
        wall = time.monotonic() - t0
        ticks1, ns1, _ = proc_stat(pid)
        key = "cat_vt" if terminal else "cat_line"
        results = {key + "_lines": lines, key + "_seconds": wall, key + "_lines_per_s": lines / wall,
                   key + "_cpu_s": (ns1 - ns0) / 1e9}
        return results
    finally:
        stop(line, directory, term)


def table(results):
    rows = []
    if "top_baud" in results:
        rows.append(("top at %d baud: updates (bytes each)" % results["top_baud"],
                     "%d in %.1f s (%.0f bytes)" % (results["top_updates"], results["top_seconds"],
                                                    results["top_update_bytes"]), ""))
        rows.append(("top at line speed: processor share", "%.2f %% of a core (%.1f %% by ticks)" % (
            results["top_cpu_pct"], results["top_cpu_pct_ticks"]), "<= 1 %"))
        rows.append(("top at line speed: wake-ups a second", "%.0f" % results["top_wakeups_per_s"], ""))
        rows.append(("top at line speed: bytes to the terminal a second",
                     "{:,.0f}".format(results["top_terminal_bytes_per_s"]), ""))
        rows.append(("top at line speed: update to the terminal",
                     "%.1f ms median, %.1f ms 99th, %.1f ms worst%s" % (
                         results["top_delay_ms_median"], results["top_delay_ms_p99"], results["top_delay_ms_max"],
                         ", %d never shown" % results["top_missing"] if results["top_missing"] else ""),
                     "<= 50 ms"))
    for key, name in (("cat_vt", "terminal mode"), ("cat_line", "line mode")):
        if key + "_lines" in results:
            rows.append(("cat of %s lines, %s: lines/s" % ("{:,}".format(results[key + "_lines"]), name),
                         "{:,.0f} ({:.2f} s, {:.2f} s on processor)".format(
                             results[key + "_lines_per_s"], results[key + "_seconds"], results[key + "_cpu_s"]), ""))
    w0 = max(len(r[0]) for r in rows)
    w1 = max(len(r[1]) for r in rows)
    out = ["machine: %s" % machine_text(), "%-*s  %-*s  %s" % (w0, "terminal mode", w1, "figure", "target"),
           "-" * (w0 + w1 + 12)]
    out += ["%-*s  %-*s  %s" % (w0, a, w1, b, c) for a, b, c in rows]
    return "\n".join(out)


def main():
    for sig in (signal.SIGTERM, signal.SIGHUP):
        signal.signal(sig, lambda signum, frame: sys.exit(128 + signum))
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--bin", required=True)
    ap.add_argument("--baud", type=int, default=115200)
    ap.add_argument("--seconds", type=int, default=30)
    ap.add_argument("--cat-bytes", type=int, default=1 << 20)
    ap.add_argument("--json")
    args = ap.parse_args()
    args.bin = os.path.abspath(args.bin)
    # The marks of this script's streams.
    Screen.MARK = re.compile(rb"LSMK(\d{6})Z")
    results = {}
    top_at_line_speed(args, results)
    text, lines = cat_text(args.cat_bytes)
    results.update(cat_run(args, True, text, lines))
    results.update(cat_run(args, False, text, lines))
    print(table(results))
    if args.json:
        with open(args.json, "w") as f:
            json.dump(results, f, indent=1)
    return 0


if __name__ == "__main__":
    sys.exit(main())
