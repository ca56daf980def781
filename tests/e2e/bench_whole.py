"""The whole program under load: the built darvi in tmux at 80 x 25, its
serial line a pseudo-terminal that this script holds, registered, then fed
a flood of IRC traffic and a PING; the time to the PONG, darvi's processor
time and memory, its processor time while idle, and the time from start to
the first screen.

With --paced BAUD the traffic comes at that line's speed instead (BAUD / 10
bytes a second, a few bytes every millisecond as a UART hands them on), to
darvi on an 80 x 25 pseudo-terminal of its own that this script reads as
the terminal: darvi's share of a processor, its wake-ups, and the time from
a line's LF leaving the far end to that line's text reaching the terminal.

Not a test (it measures and prints); scripts/bench --whole and
scripts/bench --line-speed run it. Python 3 standard library only;
everything it starts is stopped again.

Usage: bench_whole.py --bin DARVI --stream-tool GENERATOR [--lines N]
                      [--idle SECONDS] [--banner-runs N] [--json FILE]
       bench_whole.py --bin DARVI --stream-tool GENERATOR --paced BAUD
                      [--seconds S] [--json FILE]
"""
import argparse
import json
import os
import shlex
import pty
import re
import select
import shutil
import signal
import statistics
import struct
import subprocess
import sys
import tempfile
import termios
import fcntl
import time

ROWS, COLS = 25, 80
WELCOME = b"Welcome to >-Darvi-<"
BANNER_WORD = b">-Darvi-<"
REGISTRATION = b"USER j PC VER :Joe Tester\rNICK joe\r\n"
CLK_TCK = os.sysconf("SC_CLK_TCK")
# The current channel is joined last.
OWN_JOINS = b"".join(b":joe!~j@pc.example.net JOIN :%s\r\n" % c for c in (b"#retro", b"#linux", b"#darvi"))


def terminfo_name():
    for name in ("tmux-256color", "xterm-256color"):
        if subprocess.run(["infocmp", name], stdout=subprocess.DEVNULL,
                          stderr=subprocess.DEVNULL).returncode == 0:
            return name
    return "xterm"


TERM = os.environ.get("DARVI_BENCH_TERM") or terminfo_name()


def env_for_darvi():
    env = {k: os.environ[k] for k in ("PATH", "HOME") if k in os.environ}
    env.update(LANG="C.UTF-8", LC_ALL="C.UTF-8", TERM=TERM)
    return env


# ------------------------------------------------------------ the process

def proc_stat(pid):
    """(utime + stime in ticks, on-processor nanoseconds, voluntary switches)."""
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    ticks = int(fields[11]) + int(fields[12])
    try:
        with open("/proc/%d/schedstat" % pid) as f:
            ns = int(f.read().split()[0])
    except OSError:
        ns = ticks * 1_000_000_000 // CLK_TCK
    return ticks, ns, status_field(pid, "voluntary_ctxt_switches")


def syscalls(pid):
    """(read-like, write-like) system calls of the process so far."""
    out = {}
    try:
        with open("/proc/%d/io" % pid) as f:
            for line in f:
                k, v = line.split(":")
                out[k] = int(v)
    except OSError:
        pass
    return out.get("syscr", 0), out.get("syscw", 0)


def status_field(pid, name):
    """A number from /proc/PID/status (kB for the memory fields)."""
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith(name + ":"):
                return int(line.split()[1])
    return 0


def alive(pid):
    try:
        with open("/proc/%d/stat" % pid) as f:
            return f.read().rsplit(")", 1)[1].split()[0] != "Z"
    except OSError:
        return False


# ---------------------------------------------------------- the far end

class Line:
    """The serial line's far end: the master of a pseudo-terminal whose slave
    darvi opens by name. The slave stays open here too, so that the master
    never sees a hang-up."""

    def __init__(self):
        self.master, self.slave = pty.openpty()
        self.path = os.ttyname(self.slave)
        os.set_blocking(self.master, False)
        self.got = b""

    def read_some(self, timeout):
        r, _, _ = select.select([self.master], [], [], max(0.0, timeout))
        if not r:
            return b""
        try:
            data = os.read(self.master, 65536)
        except (BlockingIOError, InterruptedError, OSError):
            return b""
        self.got += data
        return data

    def wait_for(self, what, timeout=10.0):
        end = time.monotonic() + timeout
        while what not in self.got:
            left = end - time.monotonic()
            if left <= 0:
                raise RuntimeError("the line did not receive %r; got %r" % (what, self.got[-200:]))
            self.read_some(min(left, 0.1))
        i = self.got.index(what) + len(what)
        self.got = self.got[i:]

    def send_all(self, data):
        view = memoryview(data)
        while view:
            _, w, _ = select.select([], [self.master], [], 5)
            if not w:
                raise RuntimeError("the line does not take bytes")
            try:
                view = view[os.write(self.master, view):]
            except BlockingIOError:
                pass

    def close(self):
        for fd in (self.master, self.slave):
            try:
                os.close(fd)
            except OSError:
                pass


def config_text(device):
    return "nick joe\nid j\ninfo Joe Tester\ndevice %s\n" % device


def program_dir(line):
    """A directory of its own for darvi, its DARVI.CFG naming the line."""
    directory = tempfile.mkdtemp(prefix="darvi-bench-")
    with open(os.path.join(directory, "DARVI.CFG"), "w") as f:
        f.write(config_text(line.path))
    with open(os.path.join(directory, "join.irc"), "w") as f:
        f.write("#end\n")
    return directory


# ---------------------------------------------------------- darvi in tmux

class Tmux:
    def __init__(self, directory, command):
        self.dir = directory
        self.socket = os.path.join(directory, "tmux.sock")
        conf = os.path.join(directory, "tmux.conf")
        with open(conf, "w") as f:
            f.write("set -g status off\nset -g remain-on-exit on\nset -g default-terminal %s\n"
                    "set -g history-limit 0\nset -s escape-time 0\n" % TERM)
        log = open(os.path.join(directory, "tmux.log"), "ab")
        self.server = subprocess.Popen(["tmux", "-u", "-D", "-S", self.socket, "-f", conf],
                                       stdin=subprocess.DEVNULL, stdout=log, stderr=subprocess.STDOUT,
                                       env=env_for_darvi(), start_new_session=True)
        log.close()
        end = time.monotonic() + 5
        while not os.path.exists(self.socket):
            if time.monotonic() > end:
                raise RuntimeError("tmux did not start")
            time.sleep(0.01)
        self.started = time.monotonic()
        self.run("new-session", "-d", "-s", "darvi", "-x", str(COLS), "-y", str(ROWS), "-c", directory,
                 "--", "env", "TERM=" + TERM, "LANG=C.UTF-8", "LC_ALL=C.UTF-8", *command)
        self.pid = int(self.run("display", "-p", "-t", "darvi:0.0", "#{pane_pid}").strip())

    def run(self, *args):
        proc = subprocess.run(["tmux", "-u", "-S", self.socket] + list(args), stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE, env=env_for_darvi(), timeout=10)
        if proc.returncode != 0:
            raise RuntimeError("tmux %s: %s" % (" ".join(args), proc.stderr.decode()))
        return proc.stdout.decode("utf-8", "replace")

    def screen(self):
        return self.run("capture-pane", "-p", "-N", "-t", "darvi:0.0")

    def wait_screen(self, text, timeout=10.0, step=0.005):
        end = time.monotonic() + timeout
        while text not in self.screen():
            if time.monotonic() > end:
                raise RuntimeError("no %r on the screen:\n%s" % (text, self.screen()))
            time.sleep(step)
        return time.monotonic()

    def keys(self, *keys):
        self.run("send-keys", "-t", "darvi:0.0", *keys)

    def stop(self):
        try:
            self.run("kill-server")
        except Exception:
            pass
        for sig in (signal.SIGTERM, signal.SIGKILL):
            if self.server.poll() is not None:
                break
            try:
                os.killpg(self.server.pid, sig)
                self.server.wait(3)
            except (ProcessLookupError, subprocess.TimeoutExpired):
                pass
        end = time.monotonic() + 2
        while alive(self.pid) and time.monotonic() < end:
            time.sleep(0.05)
        if alive(self.pid):
            os.kill(self.pid, signal.SIGKILL)


# ------------------------------------------------------------ measurements

def flood(args, stream, results):
    line = Line()
    directory = program_dir(line)
    tmux = None
    try:
        tmux = Tmux(directory, shlex.split(args.prefix or "") + [args.bin])
        pid = tmux.pid
        banner_at = tmux.wait_screen(WELCOME.decode())
        results["banner_in_tmux_ms"] = (banner_at - tmux.started) * 1000

        tmux.keys("M-r")
        line.wait_for(REGISTRATION)
        line.send_all(b":srv 001 joe :Welcome\r\n")
        line.wait_for(b"USERHOST joe\r\n")
        line.send_all(OWN_JOINS)
        line.wait_for(b"MODE #darvi \r\n")
        tmux.wait_screen("You have joined #darvi")
        time.sleep(0.2)

        data = stream + b"PING :end\r\n"
        rss_before = status_field(pid, "VmRSS")
        ticks0, ns0, _ = proc_stat(pid)
        reads0, writes0 = syscalls(pid)
        rss_max = rss_before
        view = memoryview(data)
        line.got = b""
        perf = None
        if args.perf:
            perf = subprocess.Popen(["perf", "record", "-q", "-e", "cpu-clock", "-g", "-p", str(pid), "-o", args.perf],
                                    stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                    start_new_session=True)
            time.sleep(0.5)  # perf attaches before the flood starts
        t0 = time.monotonic()
        next_sample = t0
        pong = b"PONG :end\r"
        while pong not in line.got:
            wants = [line.master] if view else []
            r, w, _ = select.select([line.master], wants, [], 10)
            if not r and not w:
                raise RuntimeError("darvi stopped taking bytes; %d left" % len(view))
            if w:
                try:
                    view = view[os.write(line.master, view[:262144]):]
                except BlockingIOError:
                    pass
            if r:
                line.read_some(0)
                line.got = line.got[-64:]
            now = time.monotonic()
            if now >= next_sample:
                rss_max = max(rss_max, status_field(pid, "VmRSS"))
                next_sample = now + 0.02
        t1 = time.monotonic()
        ticks1, ns1, _ = proc_stat(pid)
        reads1, writes1 = syscalls(pid)
        if perf:
            perf.send_signal(signal.SIGINT)
            perf.wait(30)
        rss_max = max(rss_max, status_field(pid, "VmRSS"))
        lines = args.lines
        results.update(
            lines=lines,
            bytes=len(stream),
            seconds=t1 - t0,
            lines_per_s=lines / (t1 - t0),
            cpu_s=(ticks1 - ticks0) / CLK_TCK,
            cpu_ns_exact=ns1 - ns0,
            cpu_us_per_line=(ns1 - ns0) / 1000 / lines,
            rss_before_kib=rss_before,
            rss_max_kib=rss_max,
            hwm_kib=status_field(pid, "VmHWM"),
            reads=reads1 - reads0,
            writes=writes1 - writes0,
        )
        time.sleep(0.5)
        results["last_rows"] = tmux.screen().rstrip("\n").split("\n")[-6:]

        if args.idle > 0:
            ticks_a, ns_a, sw_a = proc_stat(pid)
            time.sleep(args.idle)
            ticks_b, ns_b, sw_b = proc_stat(pid)
            results.update(idle_seconds=args.idle, idle_cpu_s=(ticks_b - ticks_a) / CLK_TCK,
                           idle_cpu_ns=ns_b - ns_a, idle_wakeups=sw_b - sw_a)
            line.read_some(0)
            results["idle_sent"] = line.got[-200:].decode("latin-1")
    finally:
        if tmux:
            tmux.stop()
        line.close()
        shutil.rmtree(directory, ignore_errors=True)


# The rig's own limit: a reader that does nothing with the bytes but look
# for the PING, reading the slave as darvi does (raw, non-blocking, polled).
NULL_READER = r"""
import os, select, sys, tty
fd = os.open(sys.argv[1], os.O_RDWR | os.O_NOCTTY | os.O_NONBLOCK)
tty.setraw(fd)
sys.stdout.write("ready\n"); sys.stdout.flush()
tail = b""
while True:
    select.select([fd], [], [])
    try:
        data = os.read(fd, 4096)
    except BlockingIOError:
        continue
    tail = (tail + data)[-32:]
    if b"PING :end\r\n" in tail:
        os.write(fd, b"PONG :end\r")
        break
"""


def null_reader(args, stream, results):
    line = Line()
    proc = subprocess.Popen([sys.executable, "-c", NULL_READER, line.path], stdout=subprocess.PIPE,
                            stdin=subprocess.DEVNULL, start_new_session=True)
    try:
        proc.stdout.readline()
        data = memoryview(stream + b"PING :end\r\n")
        line.got = b""
        t0 = time.monotonic()
        while b"PONG :end\r" not in line.got:
            wants = [line.master] if data else []
            r, w, _ = select.select([line.master], wants, [], 10)
            if not r and not w:
                raise RuntimeError("the reader stopped")
            if w:
                try:
                    data = data[os.write(line.master, data[:262144]):]
                except BlockingIOError:
                    pass
            if r:
                line.read_some(0)
        results["null_reader_lines_per_s"] = args.lines / (time.monotonic() - t0)
    finally:
        if proc.poll() is None:
            proc.kill()
        proc.wait()
        line.close()


# ------------------------------------------------------------ line speed

class Terminal:
    """darvi's terminal: the master of an 80 x 25 pseudo-terminal whose
    slave is darvi's standard input, output and controlling terminal. What
    darvi writes is read as it comes, each read with its time, and looked
    through for the marker texts of the paced lines."""

    MARK = re.compile(rb"LSMK(\d{6})Z")

    def __init__(self, command, directory):
        self.master, slave = pty.openpty()
        fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", ROWS, COLS, 0, 0))
        os.set_blocking(self.master, False)
        self.proc = subprocess.Popen(command, stdin=slave, stdout=slave, stderr=slave, cwd=directory,
                                     env=env_for_darvi(), start_new_session=True,
                                     preexec_fn=lambda: fcntl.ioctl(0, termios.TIOCSCTTY, 0))
        os.close(slave)
        self.pid = self.proc.pid
        self.tail = b""
        self.seen = {}  # marker number -> when its text first reached the terminal
        self.bytes = 0

    def take(self):
        """Reads what darvi has written (it must never wait on its terminal)."""
        while True:
            try:
                data = os.read(self.master, 65536)
            except (BlockingIOError, InterruptedError):
                return
            except OSError:
                return  # darvi is gone
            if not data:
                return
            now = time.monotonic()
            self.bytes += len(data)
            text = self.tail + data
            for m in self.MARK.finditer(text):
                self.seen.setdefault(int(m.group(1)), now)
            self.tail = text[-16:]

    def keys(self, data):
        os.write(self.master, data)

    def stop(self):
        if self.proc.poll() is None:
            self.proc.send_signal(signal.SIGTERM)
            end = time.monotonic() + 3
            while self.proc.poll() is None and time.monotonic() < end:
                self.take()
                time.sleep(0.01)
            if self.proc.poll() is None:
                self.proc.kill()
            self.proc.wait()
        os.close(self.master)


def send_paced(line, term, data, rate, tick, marks):
    """Writes data to the line at rate bytes a second, the bytes due every
    tick seconds as a UART hands them on, reading the terminal and the line
    meanwhile. marks are offsets into data, in order; returns when each was
    written, by its number counted from 1."""
    t0 = time.monotonic()
    sent, next_mark, next_tick = 0, 0, t0
    written_at = {}
    while sent < len(data):
        now = time.monotonic()
        if now >= next_tick:
            due = min(len(data), int((now - t0) * rate))
            if due > sent:
                try:
                    sent += os.write(line.master, data[sent:due])
                except BlockingIOError:
                    pass
                written = time.monotonic()
                while next_mark < len(marks) and marks[next_mark] < sent:
                    written_at[next_mark + 1] = written
                    next_mark += 1
            next_tick += tick
            if next_tick < now:
                next_tick = now + tick
        r, _, _ = select.select([term.master, line.master], [], [], max(0.0, next_tick - time.monotonic()))
        if term.master in r:
            term.take()
        if line.master in r:
            line.read_some(0)
            line.got = line.got[-4096:]
    return written_at


def marker_line(number):
    return b":mk!~m@pc.example.net PRIVMSG #darvi :LSMK%06dZ paced line\r\n" % number


def paced(args, stream, results):
    """The stream at line speed: every --mark-every'th line is one whose
    text darvi shows, marked with a number; each marker's LF is timed as
    it is written to the line, its text as it reaches the terminal."""
    rate = args.paced / 10.0  # 8 data bits, a start and a stop bit a byte
    lines = stream.split(b"\n")[:-1]
    data = bytearray()
    lf_at = []  # offset of each marker's LF in data
    number = 1
    for i, text in enumerate(lines):
        if len(data) >= rate * args.seconds:
            break
        data += text + b"\n"
        if i % args.mark_every == args.mark_every - 1:
            data += marker_line(number)
            lf_at.append(len(data) - 1)
            number += 1
    if len(data) < rate * args.seconds:
        raise RuntimeError("the stream is too short for %d s; give more --lines" % args.seconds)

    line = Line()
    directory = program_dir(line)
    term = None
    try:
        term = Terminal(shlex.split(args.prefix or "") + [args.bin], directory)

        def until(done, what, timeout=10.0):
            end = time.monotonic() + timeout
            while not done():
                if time.monotonic() > end:
                    raise RuntimeError("no %s; the line got %r" % (what, line.got[-200:]))
                select.select([term.master, line.master], [], [], 0.05)
                term.take()
                line.read_some(0)

        until(lambda: term.bytes > 0, "screen")
        term.keys(b"\x1br")  # Alt-R: register
        until(lambda: REGISTRATION in line.got, "registration")
        line.send_all(b":srv 001 joe :Welcome\r\n")
        until(lambda: b"USERHOST joe\r\n" in line.got, "USERHOST")
        line.send_all(OWN_JOINS)
        until(lambda: b"MODE #darvi \r\n" in line.got, "MODE #darvi")
        line.send_all(marker_line(0))
        until(lambda: 0 in term.seen, "first marked line on the terminal")

        pid = term.pid
        ticks0, ns0, sw0 = proc_stat(pid)
        reads0, writes0 = syscalls(pid)
        shown0 = term.bytes
        t0 = time.monotonic()
        lf_time = send_paced(line, term, data, rate, args.tick_ms / 1000.0, lf_at)
        t1 = time.monotonic()
        ticks1, ns1, sw1 = proc_stat(pid)
        reads1, writes1 = syscalls(pid)
        shown1 = term.bytes
        last = len(lf_at)
        end = time.monotonic() + 5
        while last not in term.seen and time.monotonic() < end:
            select.select([term.master], [], [], 0.05)
            term.take()
        wall = t1 - t0
        delays = sorted((term.seen[k] - lf_time[k]) * 1000 for k in lf_time if k in term.seen)
        if not delays:
            raise RuntimeError("no marked line reached the terminal")
        results.update(
            paced_baud=args.paced,
            paced_bytes=len(data),
            paced_lines=data.count(b"\n"),
            paced_seconds=wall,
            paced_bytes_per_s=len(data) / wall,
            paced_cpu_pct_ticks=(ticks1 - ticks0) / CLK_TCK / wall * 100,
            paced_cpu_pct=(ns1 - ns0) / 1e9 / wall * 100,
            paced_wakeups_per_s=(sw1 - sw0) / wall,
            paced_reads_per_s=(reads1 - reads0) / wall,
            paced_writes_per_s=(writes1 - writes0) / wall,
            paced_terminal_bytes_per_s=(shown1 - shown0) / wall,
            paced_marks=len(lf_time),
            paced_marks_missing=len([k for k in lf_time if k not in term.seen]),
            paced_delay_ms_median=statistics.median(delays),
            paced_delay_ms_p99=delays[min(len(delays) - 1, int(len(delays) * 0.99))],
            paced_delay_ms_max=delays[-1],
        )
    finally:
        if term:
            term.stop()
        line.close()
        shutil.rmtree(directory, ignore_errors=True)


def first_output(command, directory, env, until):
    """Starts command on a fresh 80 x 25 pseudo-terminal and returns the
    seconds from just before the start to its first byte of output and to
    the first appearance of until (None when it never came)."""
    master, slave = pty.openpty()
    fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", ROWS, COLS, 0, 0))
    os.set_blocking(master, False)
    got = b""
    first = seen = None
    t0 = time.perf_counter()
    proc = subprocess.Popen(command, stdin=slave, stdout=slave, stderr=slave, cwd=directory, env=env,
                            start_new_session=True)
    try:
        end = t0 + 5
        while seen is None and time.perf_counter() < end:
            r, _, _ = select.select([master], [], [], 0.5)
            now = time.perf_counter()
            if not r:
                continue
            try:
                data = os.read(master, 65536)
            except (BlockingIOError, OSError):
                data = b""
            if not data:
                if proc.poll() is not None:
                    break
                continue
            if first is None:
                first = now - t0
            got += data
            if until in got:
                seen = now - t0
    finally:
        if proc.poll() is None:
            proc.send_signal(signal.SIGTERM)
            try:
                proc.wait(3)
            except subprocess.TimeoutExpired:
                proc.kill()
                proc.wait()
        os.close(slave)
        try:
            while os.read(master, 65536):
                pass
        except OSError:
            pass
        os.close(master)
    return first, seen


def banner_times(args, results):
    line = Line()
    directory = program_dir(line)
    try:
        env = env_for_darvi()
        firsts, banners, spawns = [], [], []
        for _ in range(args.banner_runs):
            # What starting a program and reading its first byte costs here.
            s, _ = first_output(["/bin/echo", "x"], directory, env, b"x")
            if s is not None:
                spawns.append(s)
            # The renderer moves over the blanks between words rather than
            # write them, so the raw bytes hold the banner's one long word.
            f, b = first_output([args.bin], directory, env, BANNER_WORD)
            if f is None or b is None:
                raise RuntimeError("darvi showed no banner on its own terminal")
            firsts.append(f)
            banners.append(b)
        results.update(banner_runs=args.banner_runs,
                       first_write_ms_median=statistics.median(firsts) * 1000,
                       first_write_ms_max=max(firsts) * 1000,
                       banner_ms_median=statistics.median(banners) * 1000,
                       banner_ms_max=max(banners) * 1000,
                       spawn_ms_median=statistics.median(spawns) * 1000 if spawns else 0.0)
    finally:
        line.close()
        shutil.rmtree(directory, ignore_errors=True)


def table(results, machine):
    rows = []

    def add(name, value, target=""):
        rows.append((name, value, target))

    if "lines" in results:
        add("flood: lines (bytes)", "%d (%d, %.1f a line)" % (results["lines"], results["bytes"],
                                                              results["bytes"] / results["lines"]))
        add("flood: time to the PONG", "%.3f s" % results["seconds"])
        add("flood: lines/s", "{:,.0f}".format(results["lines_per_s"]), ">= 100,000")
        add("flood: processor time (utime+stime)", "%.2f s" % results["cpu_s"])
        add("flood: processor time a line", "%.2f us" % results["cpu_us_per_line"], "<= 5 us")
        add("flood: read / write calls", "%d / %d (%.2f reads a line)" % (
            results["reads"], results["writes"], results["reads"] / results["lines"]))
        add("memory: VmRSS before / max during", "%.2f / %.2f MiB" % (results["rss_before_kib"] / 1024,
                                                                     results["rss_max_kib"] / 1024))
        add("memory: peak resident (VmHWM)", "%.2f MiB" % (results["hwm_kib"] / 1024), "<= 6 MiB")
    if "idle_seconds" in results:
        add("idle: processor time over %d s" % results["idle_seconds"],
            "%.2f s (%.3f ms on processor, %d wake-ups)" % (results["idle_cpu_s"], results["idle_cpu_ns"] / 1e6,
                                                            results["idle_wakeups"]), "0.00 s")
    if "null_reader_lines_per_s" in results:
        add("rig: do-nothing pty reader, lines/s", "{:,.0f}".format(results["null_reader_lines_per_s"]))
    if "banner_ms_median" in results:
        add("start: first write to the terminal", "%.1f ms median, %.1f ms max (%d runs)" % (
            results["first_write_ms_median"], results["first_write_ms_max"], results["banner_runs"]))
        add("start: banner text written", "%.1f ms median, %.1f ms max" % (
            results["banner_ms_median"], results["banner_ms_max"]), "<= 50 ms")
        add("start: spawn + first byte of /bin/echo", "%.1f ms median" % results["spawn_ms_median"])
    if "paced_baud" in results:
        add("line speed: %d baud, bytes/s (lines)" % results["paced_baud"], "{:,.0f} ({:,} lines in {:.1f} s)".format(
            results["paced_bytes_per_s"], results["paced_lines"], results["paced_seconds"]))
        add("line speed: processor share", "%.2f %% of a core (%.1f %% by ticks)" % (
            results["paced_cpu_pct"], results["paced_cpu_pct_ticks"]), "<= 0.5 %")
        add("line speed: wake-ups a second", "%.0f (%.0f reads, %.0f writes)" % (
            results["paced_wakeups_per_s"], results["paced_reads_per_s"], results["paced_writes_per_s"]))
        add("line speed: bytes to the terminal a second", "{:,.0f}".format(results["paced_terminal_bytes_per_s"]))
        add("line speed: LF to the terminal", "%.1f ms median, %.1f ms 99th, %.1f ms worst (%d lines%s)" % (
            results["paced_delay_ms_median"], results["paced_delay_ms_p99"], results["paced_delay_ms_max"],
            results["paced_marks"], ", %d never shown" % results["paced_marks_missing"]
            if results["paced_marks_missing"] else ""), "<= 50 ms")
    if "banner_in_tmux_ms" in results:
        add("start: banner seen in tmux (capture-pane)", "%.0f ms" % results["banner_in_tmux_ms"])
    w0 = max(len(r[0]) for r in rows)
    w1 = max(len(r[1]) for r in rows)
    out = ["machine: %s" % machine, "%-*s  %-*s  %s" % (w0, "whole process", w1, "figure", "target"),
           "-" * (w0 + w1 + 14)]
    out += ["%-*s  %-*s  %s" % (w0, a, w1, b, c) for a, b, c in rows]
    return "\n".join(out)


def machine_text():
    model = "unknown"
    try:
        with open("/proc/cpuinfo") as f:
            for line in f:
                if line.startswith("model name"):
                    model = line.split(":", 1)[1].strip()
                    break
    except OSError:
        pass
    return "%d processors, %s" % (os.cpu_count() or 0, model)


def main():
    # A stop from outside still runs the clean-up of whatever was started.
    for sig in (signal.SIGTERM, signal.SIGHUP):
        signal.signal(sig, lambda signum, frame: sys.exit(128 + signum))
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--bin", required=True)
    ap.add_argument("--stream-tool", required=True)
    ap.add_argument("--lines", type=int, default=200000)
    ap.add_argument("--seed", type=int, default=1994)
    ap.add_argument("--idle", type=int, default=60)
    ap.add_argument("--banner-runs", type=int, default=20)
    ap.add_argument("--json")
    ap.add_argument("--show-screen", action="store_true")
    ap.add_argument("--no-baseline", action="store_true", help="skip the do-nothing reader's run")
    ap.add_argument("--paced", type=int, metavar="BAUD", help="the stream at this line speed instead of a flood")
    ap.add_argument("--seconds", type=int, default=30, help="--paced: seconds of the stream")
    ap.add_argument("--mark-every", type=int, default=5, help="--paced: a timed line after every N lines")
    ap.add_argument("--tick-ms", type=float, default=1.0, help="--paced: how often the bytes due are written")
    ap.add_argument("--prefix", help="a command to run darvi under, e.g. valgrind --tool=callgrind")
    ap.add_argument("--perf", metavar="FILE", help="perf record (cpu-clock) darvi during the flood into FILE")
    args = ap.parse_args()
    args.bin = os.path.abspath(args.bin)

    gen = subprocess.run([args.stream_tool, str(args.lines), str(args.seed)], stdout=subprocess.PIPE,
                         stderr=subprocess.PIPE, check=True)
    stream = gen.stdout
    results = {"stream": gen.stderr.decode().strip()}
    if args.paced:
        paced(args, stream, results)
        print(table(results, machine_text()))
        if args.json:
            with open(args.json, "w") as f:
                json.dump(results, f, indent=1)
        return 0
    if args.banner_runs > 0:
        banner_times(args, results)
    flood(args, stream, results)
    if not args.no_baseline:
        null_reader(args, stream, results)
    print(table(results, machine_text()))
    if args.show_screen:
        print("\n".join(results.get("last_rows", [])))
    if args.json:
        with open(args.json, "w") as f:
            json.dump(results, f, indent=1)
    return 0


if __name__ == "__main__":
    sys.exit(main())
