"""Runs the built darvi in tmux, as a user would, against a far end that the
test controls: a pseudo-terminal the test reads and writes byte for byte, or
a real IRC server reached through a socat bridge or a tcp: device.

Python 3 standard library only. Everything a test starts is registered for
cleanup, which runs on test teardown, at interpreter exit and on SIGTERM, so
that no tmux server, IRC server or socat is left behind.
"""
import atexit
import ctypes
import fcntl
import os
import pty
import re
import select
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import termios
import threading
import time
import tty
import unittest

ROWS, COLS = 25, 80
STATUS_ROW = ROWS - 1          # 1-based row of the status line
INPUT_ROW = ROWS               # 1-based row of the input line
WINDOW_ROWS = ROWS - 3         # rows of the message window

WELCOME = "*********** Welcome to >-Darvi-< ***********"

# Joe is the user of every test: the registration line is built from these.
NICK, USER_ID, INFO = "joe", "j", "Joe Tester"
REGISTRATION = b"USER j PC VER :Joe Tester\rNICK joe\r\n"


def darvi_bin():
    path = os.environ.get("DARVI_BIN")
    if not path:
        here = os.path.dirname(os.path.abspath(__file__))
        path = os.path.join(here, "..", "..", "build", "darvi")
    return os.path.abspath(path)


# ---------------------------------------------------------------- cleanup

_cleanups = []


def register_cleanup(fn):
    """Runs fn at exit unless it ran before; returns a callable that runs it once."""
    done = [False]

    def once():
        if done[0]:
            return
        done[0] = True
        try:
            fn()
        except Exception as exc:  # cleanup must go on with the rest
            print("cleanup: %r" % (exc,), file=sys.stderr)
    _cleanups.append(once)
    return once


def _run_all_cleanups():
    while _cleanups:
        _cleanups.pop()()


atexit.register(_run_all_cleanups)


def _on_term(signum, frame):
    # Not sys.exit: unittest would take SystemExit for a test's error and
    # carry on with the next test.
    _run_all_cleanups()
    os._exit(128 + signum)


signal.signal(signal.SIGTERM, _on_term)
signal.signal(signal.SIGHUP, _on_term)

_libc = ctypes.CDLL(None, use_errno=True)


def _die_with_parent():
    # Best effort against being killed without a chance to clean up: the
    # child gets SIGKILL when the test process goes away.
    _libc.prctl(1, signal.SIGKILL)  # PR_SET_PDEATHSIG


def stop_process(proc, timeout=3.0):
    """Ends a Popen started in its own session: SIGTERM to its group, then SIGKILL."""
    if proc.stdin:
        try:
            proc.stdin.close()
        except OSError:
            pass
    if proc.poll() is None:
        for sig in (signal.SIGTERM, signal.SIGKILL):
            try:
                os.killpg(proc.pid, sig)
            except ProcessLookupError:
                break
            try:
                proc.wait(timeout)
                break
            except subprocess.TimeoutExpired:
                continue
    try:
        proc.wait(1)
    except subprocess.TimeoutExpired:
        pass


# Runs a program under a small shell that ends it when the test process goes
# away, however it goes: the shell holds a pipe from us, and its end of file
# means that we are gone. A daemon that changes its user loses the
# parent-death signal, so that alone is not enough. The pipe is passed on fd
# 3 because a background job's standard input is /dev/null.
_WATCH = ('exec 3<&0; "$@" </dev/null 3<&- & p=$!; (read _ <&3; kill $p 2>/dev/null) & '
          'w=$!; exec 3<&-; wait $p; s=$?; kill $w 2>/dev/null; exit $s')


def spawn(args, log_path, env=None, cwd=None):
    """Starts a background process in its own session, output to log_path."""
    log = open(log_path, "ab")
    proc = subprocess.Popen(["sh", "-c", _WATCH, "sh"] + list(args), stdin=subprocess.PIPE,
                            stdout=log, stderr=subprocess.STDOUT, env=env, cwd=cwd,
                            start_new_session=True, preexec_fn=_die_with_parent)
    log.close()
    register_cleanup(lambda: stop_process(proc))
    return proc


def pid_alive(pid):
    try:
        with open("/proc/%d/stat" % pid) as f:
            return f.read().split(")")[-1].split()[0] != "Z"
    except OSError:
        return False


def kill_pid(pid):
    if pid and pid_alive(pid):
        try:
            os.kill(pid, signal.SIGKILL)
        except ProcessLookupError:
            pass


def _child_of(pid):
    """The first child of a process, or None."""
    try:
        with open("/proc/%d/task/%d/children" % (pid, pid)) as f:
            kids = f.read().split()
    except OSError:
        return None
    return int(kids[0]) if kids else None


def cpu_ticks(pid):
    """User plus system processor time of a process, in clock ticks."""
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    # fields[0] is the state (field 3); utime and stime are fields 14 and 15.
    return int(fields[11]) + int(fields[12])


def program(name):
    """Full path of a program; daemons live in sbin, which a user's PATH may lack."""
    path = os.environ.get("PATH", "") + ":/usr/sbin:/sbin"
    found = shutil.which(name, path=path)
    if not found:
        raise AssertionError("%s is not installed" % name)
    return found


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def wait_until(cond, timeout, step=0.05):
    end = time.monotonic() + timeout
    while True:
        value = cond()
        if value:
            return value
        if time.monotonic() >= end:
            return value
        time.sleep(step)


def make_tempdir(prefix="darvi-e2e-"):
    path = tempfile.mkdtemp(prefix=prefix)
    register_cleanup(lambda: shutil.rmtree(path, ignore_errors=True))
    return path


# ------------------------------------------------------- the far end: a pty

class PtyLine:
    """A pseudo-terminal pair; darvi opens the slave by name, the test plays
    the far end on the master. The test keeps the slave open as well, so the
    master never sees a hang-up and the slave's settings can be compared."""

    def __init__(self):
        self.master, self.slave = pty.openpty()
        self.path = os.ttyname(self.slave)
        os.set_blocking(self.master, False)
        self.pending = b""
        self.received = b""       # everything read so far
        self.closed = False
        register_cleanup(self.close)

    def termios(self):
        return termios.tcgetattr(self.slave)

    def send(self, data):
        if isinstance(data, str):
            data = data.encode("latin-1")
        view = memoryview(data)
        end = time.monotonic() + 5
        while view:
            try:
                n = os.write(self.master, view)
                view = view[n:]
            except BlockingIOError:
                if time.monotonic() > end:
                    raise AssertionError("the line does not take bytes")
                select.select([], [self.master], [], 0.1)

    def _fill(self, timeout):
        r, _, _ = select.select([self.master], [], [], max(0.0, timeout))
        if not r:
            return False
        try:
            data = os.read(self.master, 4096)
        except (BlockingIOError, InterruptedError):
            return False
        except OSError:
            return False
        self.pending += data
        self.received += data
        return bool(data)

    def read_for(self, seconds):
        """All bytes that arrive within the given time."""
        end = time.monotonic() + seconds
        while time.monotonic() < end:
            self._fill(end - time.monotonic())
        out, self.pending = self.pending, b""
        return out

    def read_until(self, pattern, timeout=10.0):
        """Bytes up to and including the first match of pattern (bytes or a
        compiled bytes regex); the rest stays pending."""
        end = time.monotonic() + timeout
        while True:
            if isinstance(pattern, bytes):
                i = self.pending.find(pattern)
                stop = i + len(pattern) if i >= 0 else -1
            else:
                m = pattern.search(self.pending)
                stop = m.end() if m else -1
            if stop >= 0:
                out, self.pending = self.pending[:stop], self.pending[stop:]
                return out
            left = end - time.monotonic()
            if left <= 0:
                raise AssertionError("the far end did not receive %r within %.1fs; got %r"
                                     % (pattern, timeout, self.pending))
            self._fill(min(left, 0.2))

    def expect_exact(self, data, timeout=10.0, quiet=0.3):
        """The next bytes are exactly data, and nothing follows within quiet seconds."""
        end = time.monotonic() + timeout
        while len(self.pending) < len(data) and time.monotonic() < end:
            self._fill(min(0.2, end - time.monotonic()))
        if quiet:
            self.read_more(quiet)
        got, self.pending = self.pending, b""
        if got != data:
            raise AssertionError("the far end received %r, expected exactly %r" % (got, data))
        return got

    def read_more(self, seconds):
        end = time.monotonic() + seconds
        while time.monotonic() < end:
            self._fill(end - time.monotonic())

    def drain(self, seconds=0.2):
        return self.read_for(seconds)

    def close(self):
        if not self.closed:
            self.closed = True
            for fd in (self.master, self.slave):
                try:
                    os.close(fd)
                except OSError:
                    pass


class ShellLine:
    """darvi's line with a real bash on the far end: bash runs on a
    pseudo-terminal of its own, and a relay thread carries the bytes between
    it and the master of darvi's line, keeping what darvi sent in sent.
    bash starts in directory (its home, files made there are looked at)."""

    def __init__(self, directory):
        self.line = PtyLine()
        # Raw from the start: before darvi has the line, the shell's prompt
        # would otherwise come back as input by the line's own echo.
        tty.setraw(self.line.slave)
        self.path = self.line.path
        self.dir = directory
        self.sent = b""
        self._lock = threading.Lock()
        master, slave = pty.openpty()
        self._master = master
        env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": directory, "TERM": "vt100",
               "PS1": "$ ", "LANG": "C", "LC_ALL": "C"}

        def child():
            os.setsid()
            fcntl.ioctl(0, termios.TIOCSCTTY, 0)
            _die_with_parent()

        self.proc = subprocess.Popen(["bash", "--norc", "--noprofile", "-i"], stdin=slave, stdout=slave,
                                     stderr=slave, cwd=directory, env=env, preexec_fn=child,
                                     close_fds=True)
        os.close(slave)
        self._stop = False
        self._thread = threading.Thread(target=self._relay, daemon=True)
        self._thread.start()
        register_cleanup(self.close)

    def _relay(self):
        a, b = self.line.master, self._master
        while not self._stop:
            try:
                r, _, _ = select.select([a, b], [], [], 0.1)
            except (OSError, ValueError):
                return
            for fd in r:
                try:
                    data = os.read(fd, 4096)
                except (BlockingIOError, InterruptedError):
                    continue
                except OSError:
                    if fd == b:
                        return
                    continue
                if not data:
                    continue
                if fd == a:
                    with self._lock:
                        self.sent += data
                    _write_all(b, data)
                else:
                    _write_all(a, data)

    def sent_bytes(self):
        with self._lock:
            return self.sent

    def file_text(self, name):
        try:
            with open(os.path.join(self.dir, name), "rb") as f:
                return f.read()
        except OSError:
            return None

    def close(self):
        self._stop = True
        if self.proc.poll() is None:
            try:
                os.killpg(self.proc.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
            self.proc.wait(3)
        self._thread.join(2)
        try:
            os.close(self._master)
        except OSError:
            pass
        self.line.close()


def _write_all(fd, data):
    view = memoryview(data)
    end = time.monotonic() + 5
    while view and time.monotonic() < end:
        try:
            view = view[os.write(fd, view):]
        except BlockingIOError:
            select.select([], [fd], [], 0.1)
        except OSError:
            return


# ---------------------------------------------------------- darvi in tmux

def _terminfo_name():
    for name in ("tmux-256color", "xterm-256color"):
        if subprocess.run(["infocmp", name], stdout=subprocess.DEVNULL,
                          stderr=subprocess.DEVNULL).returncode == 0:
            return name
    return "xterm-256color"


_TERM = None


def config_text(device, **keys):
    """A DARVI.CFG for joe; keys override or add lines, None drops a key."""
    lines = {"nick": NICK, "id": USER_ID, "info": INFO, "modem": "115200N81",
             "capture": "64", "device": device}
    lines.update(keys)
    return "".join("%s %s\n" % (k, v) for k, v in lines.items() if v is not None)


class Darvi:
    """One run of darvi in its own tmux server, 80 x 25, in a fresh directory.

    cfg: the DARVI.CFG text (None writes none); joins: the join.irc text
    (None writes none); files: further files {name: text}."""

    def __init__(self, cfg, joins="#end\n", files=None, directory=None, command=None, env=None,
                 size=(ROWS, COLS)):
        global _TERM
        self.rows, self.cols = size
        if _TERM is None:
            _TERM = _terminfo_name()
        self.dir = directory or make_tempdir()
        self.bin = darvi_bin()
        self.command = command or [self.bin]
        # A home of its own: no configuration of the machine's user is found
        # in ~/.config/darvi behind the test's back.
        self.extra_env = dict({"HOME": self.dir}, **(env or {}))
        if cfg is not None:
            self.write("DARVI.CFG", cfg)
        if joins is not None:
            self.write("join.irc", joins)
        for name, text in (files or {}).items():
            self.write(name, text)
        self.socket = os.path.join(self.dir, "tmux.sock")
        self.target = "darvi:0.0"
        self.tmux_proc = None
        self.pid = None
        self._stop = register_cleanup(self._cleanup)

    def write(self, name, text):
        with open(os.path.join(self.dir, name), "w", newline="") as f:
            f.write(text)

    def path(self, name):
        return os.path.join(self.dir, name)

    # -- tmux
    def tmux(self, *args, check=True):
        proc = subprocess.run(["tmux", "-u", "-S", self.socket] + list(args),
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                              env=self._env(), timeout=10)
        if check and proc.returncode != 0:
            raise AssertionError("tmux %s failed: %s" % (" ".join(args), proc.stderr.decode()))
        return proc.stdout.decode("utf-8", "replace")

    def _env(self):
        # The sanitizers' settings reach a sanitized build (scripts/sanitize).
        env = {k: os.environ[k] for k in ("PATH", "HOME", "ASAN_OPTIONS", "UBSAN_OPTIONS") if k in os.environ}
        env.update(LANG="C.UTF-8", LC_ALL="C.UTF-8", TERM=_TERM)
        return env

    def start(self, wait_banner=True):
        conf = os.path.join(self.dir, "tmux.conf")
        with open(conf, "w") as f:
            f.write("set -g status off\n"
                    "set -g remain-on-exit on\n"
                    "set -g remain-on-exit-format \"\"\n"
                    "set -g default-terminal %s\n"
                    "set -g history-limit 0\n"
                    "set -s escape-time 0\n" % _TERM)
        # The server runs in the foreground as our child, so it cannot outlive us.
        self.tmux_proc = spawn(["tmux", "-u", "-D", "-S", self.socket, "-f", conf],
                               os.path.join(self.dir, "tmux.log"), env=self._env())
        if not wait_until(lambda: os.path.exists(self.socket), 10):
            raise AssertionError("tmux did not start")
        wait_until(lambda: subprocess.run(["tmux", "-S", self.socket, "ls"],
                                          stdout=subprocess.DEVNULL,
                                          stderr=subprocess.DEVNULL).returncode in (0, 1), 2)
        # A small shell stands between tmux and the program and writes its
        # exit status to a file: tmux does not always learn the status of a
        # program that ends at once.
        self.status_file = os.path.join(self.dir, "exit-status")
        self.tmux("new-session", "-d", "-s", "darvi", "-x", str(self.cols), "-y", str(self.rows),
                  "-c", self.dir, "--", "env", "TERM=" + _TERM, "LANG=C.UTF-8",
                  "LC_ALL=C.UTF-8", *["%s=%s" % kv for kv in self.extra_env.items()],
                  "sh", "-c", '"$@"; echo $? >"$0"', self.status_file, *self.command)
        shell = int(self.tmux("display", "-p", "-t", self.target, "#{pane_pid}").strip())
        self.pid = wait_until(lambda: _child_of(shell) or (None if pid_alive(shell) else -1), 10)
        if not self.pid or self.pid < 0:
            self.pid = None
        if wait_banner:
            # The banner is the first text of the message window once the
            # screen (with its status line) is up, and all of it is drawn at
            # once; with autoregister a fast server's welcome can scroll it
            # away before the screen is looked at, so any text in the window
            # shows it came.
            def started():
                return bool(self.status().strip()) and any(self.window())
            wait_until(lambda: started() or self.dead(), 15.0)
            if not started():
                self.wait_for(WELCOME, timeout=0.1)  # fails, saying what the screen shows
        return self

    def _cleanup(self):
        if self.tmux_proc is not None:
            self.tmux("kill-server", check=False)
            stop_process(self.tmux_proc)
        # darvi gets a hang-up with its terminal; should it linger, it goes.
        if self.pid and wait_until(lambda: not pid_alive(self.pid), 2) is False:
            kill_pid(self.pid)

    def stop(self):
        self._stop()

    # -- the screen
    def screen(self):
        """The rows as text, padded to the width."""
        out = self.tmux("capture-pane", "-p", "-N", "-t", self.target)
        rows = out.split("\n")[:self.rows]
        rows += [""] * (self.rows - len(rows))
        return [r.ljust(self.cols) for r in rows]

    def screen_text(self):
        return "\n".join(r.rstrip() for r in self.screen())

    def dump(self):
        return "\n".join("%2d|%s" % (i + 1, r.rstrip()) for i, r in enumerate(self.screen()))

    def row(self, n):
        """1-based row."""
        return self.screen()[n - 1]

    def status(self):
        return self.row(self.rows - 1)

    def window(self):
        """The message window's rows, right-trimmed."""
        return [r.rstrip() for r in self.screen()[:self.rows - 3]]

    def cells(self):
        """Per row, a list of (char, style) with style a tuple of the SGR state."""
        out = self.tmux("capture-pane", "-p", "-e", "-N", "-t", self.target)
        # tmux carries the attributes over from one row to the next.
        state = (None, None, False)
        rows = []
        for r in out.split("\n")[:self.rows]:
            cells, state = parse_sgr_row(r, state)
            rows.append(cells)
        return rows

    def cursor(self):
        x, y = self.tmux("display", "-p", "-t", self.target,
                         "#{cursor_x} #{cursor_y}").split()
        return int(x) + 1, int(y) + 1

    def pane_title(self):
        return self.tmux("display", "-p", "-t", self.target, "#{pane_title}").strip()

    def wait_for(self, what, timeout=15.0, row=None, gone=False):
        """Waits until text (str) or a regex appears on the screen (or on one
        1-based row), or, with gone, disappears; returns the screen text."""
        state = {"dead": False}

        def found():
            text = self.row(row) if row else self.screen_text()
            hit = (what.search(text) is not None) if hasattr(what, "search") else (what in text)
            if hit != gone:
                return True
            # A program that has ended shows nothing more: stop waiting.
            state["dead"] = self.dead()
            return state["dead"]
        wait_until(found, timeout)
        text = self.row(row) if row else self.screen_text()
        hit = (what.search(text) is not None) if hasattr(what, "search") else (what in text)
        if hit == gone:
            raise AssertionError("%s %r on the screen%s%s; screen:\n%s"
                                 % ("still" if gone else "no", getattr(what, "pattern", what),
                                    " row %d" % row if row else "",
                                    " (darvi has ended)" if state["dead"]
                                    else " within %.1fs" % timeout, self.dump()))
        return self.screen_text()

    def wait_status(self, col, text, timeout=15.0):
        """Waits until the status line shows text from the 1-based column."""
        def ok():
            s = self.status()
            return s[col - 1:col - 1 + len(text)] == text
        if not wait_until(ok, timeout):
            raise AssertionError("status line column %d is not %r: %r\nscreen:\n%s"
                                 % (col, text, self.status().rstrip(), self.dump()))

    def settle(self, seconds=0.3):
        """Waits until the screen stops changing (at most a few seconds)."""
        last, stable_since = None, time.monotonic()
        end = time.monotonic() + 5
        while time.monotonic() < end:
            now = self.screen()
            if now != last:
                last, stable_since = now, time.monotonic()
            elif time.monotonic() - stable_since >= seconds:
                break
            time.sleep(0.05)
        return last

    # -- keys
    def keys(self, *keys):
        """tmux key names: Enter, BSpace, Up, PPage, M-r, ..."""
        self.tmux("send-keys", "-t", self.target, *keys)

    def type(self, text):
        self.tmux("send-keys", "-t", self.target, "-l", "--", text)

    def paste(self, text):
        """Pastes the text as a terminal does: bracketed when darvi has
        asked for that, its line ends as CR."""
        self.tmux("set-buffer", "--", text)
        self.tmux("paste-buffer", "-p", "-t", self.target)

    def line(self, text):
        """Types a line and Enter."""
        self.type(text)
        self.keys("Enter")

    # -- the process
    def dead(self):
        return self.tmux("display", "-p", "-t", self.target, "#{pane_dead}").strip() == "1"

    def wait_exit(self, timeout=15.0):
        """Waits for the program to end and returns its exit status."""
        def status():
            try:
                with open(self.status_file) as f:
                    text = f.read().strip()
            except OSError:
                return None
            return int(text) if text else None
        if not wait_until(lambda: status() is not None, timeout):
            raise AssertionError("darvi did not end within %.1fs; screen:\n%s"
                                 % (timeout, self.dump()))
        # The screen as the program left it, once the terminal has closed.
        wait_until(self.dead, 8)
        return status()

    def cpu_ticks(self):
        return cpu_ticks(self.pid)


_SGR = re.compile(r"\x1b\[([0-9;:]*)m")


def parse_sgr_row(text, state=(None, None, False)):
    """Splits one row of capture-pane -e output into (char, (fg, bg, bold))
    cells, starting from the given attribute state; returns the cells and the
    state at the row's end."""
    fg, bg, bold = state
    cells = []
    i = 0
    while i < len(text):
        m = _SGR.match(text, i)
        if m:
            parts = [p for p in re.split(r"[;:]", m.group(1))] or ["0"]
            j = 0
            while j < len(parts):
                p = int(parts[j] or 0)
                if p == 0:
                    fg, bg, bold = None, None, False
                elif p == 1:
                    bold = True
                elif p == 22:
                    bold = False
                elif 30 <= p <= 37 or 90 <= p <= 97:
                    fg = p
                elif p == 39:
                    fg = None
                elif 40 <= p <= 47 or 100 <= p <= 107:
                    bg = p
                elif p == 49:
                    bg = None
                elif p in (38, 48) and j + 2 < len(parts) and parts[j + 1] == "5":
                    value = ("c", int(parts[j + 2]))
                    if p == 38:
                        fg = value
                    else:
                        bg = value
                    j += 2
                elif p in (38, 48) and j + 4 < len(parts) and parts[j + 1] == "2":
                    value = ("rgb",) + tuple(int(x) for x in parts[j + 2:j + 5])
                    if p == 38:
                        fg = value
                    else:
                        bg = value
                    j += 4
                j += 1
            i = m.end()
            continue
        if text[i] == "\x1b":  # another sequence: skip it
            m2 = re.compile(r"\x1b[\[\]][^a-zA-Z\x07]*[a-zA-Z\x07]?").match(text, i)
            i = m2.end() if m2 else i + 1
            continue
        cells.append((text[i], (fg, bg, bold)))
        i += 1
    return cells, (fg, bg, bold)


def style_at(cells, row, col):
    """Style of the 1-based row and column, or None past the row's text."""
    r = cells[row - 1]
    return r[col - 1][1] if col - 1 < len(r) else None


# ------------------------------------------------------------ IRC servers

class IrcServer:
    """A private IRC server on 127.0.0.1 and a free port, in its own directory."""
    name = "server"

    def __init__(self, ping=5):
        self.dir = make_tempdir("darvi-ircd-")
        # The daemon may drop to an unprivileged user: let it reach its files.
        os.chmod(self.dir, 0o755)
        self.port = free_port()
        self.ping = ping
        self.proc = None
        self.log = os.path.join(self.dir, "server.log")

    def log_text(self):
        try:
            with open(self.log, errors="replace") as f:
                return f.read()
        except OSError:
            return ""

    def _wait_ready(self, marker, timeout=15):
        def ready():
            if self.proc.poll() is not None:
                raise AssertionError("%s ended at start:\n%s" % (self.name, self.log_text()))
            return marker in self.log_text()
        if not wait_until(ready, timeout, 0.05):
            raise AssertionError("%s did not start:\n%s" % (self.name, self.log_text()))
        # The listener is up when the marker is logged; make sure it answers.
        if not wait_until(self._accepts, 10):
            raise AssertionError("%s does not accept connections" % self.name)

    def _accepts(self):
        # A bare connect and close; the servers log it and move on.
        try:
            with socket.create_connection(("127.0.0.1", self.port), 0.5):
                return True
        except OSError:
            return False

    def stop(self):
        if self.proc:
            stop_process(self.proc)


class Certificates:
    """A private CA made with openssl in directory, and server certificates
    it signs; each file's path is returned. Elliptic-curve keys: quick to make."""

    KEY = ["-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"]

    def __init__(self, directory, name="Darvi Test CA"):
        self.dir = directory
        self.ca = self._path("ca.pem")
        self.ca_key = self._path("ca.key")
        self._openssl("req", "-x509", *self.KEY, "-keyout", self.ca_key, "-out", self.ca,
                      "-days", "30", "-subj", "/CN=" + name,
                      "-addext", "basicConstraints=critical,CA:TRUE",
                      "-addext", "keyUsage=critical,keyCertSign,cRLSign")

    def _path(self, name):
        return os.path.join(self.dir, name)

    def _openssl(self, *args):
        proc = subprocess.run([program("openssl")] + list(args), stdout=subprocess.PIPE,
                              stderr=subprocess.STDOUT, timeout=60)
        if proc.returncode != 0:
            raise AssertionError("openssl %s failed:\n%s" % (args[0], proc.stdout.decode()))
        return proc.stdout.decode()

    def issue(self, name, alt_names):
        """A certificate and key for the subject name, with the alternative
        names given ("DNS:localhost,IP:127.0.0.1"); returns (cert, key)."""
        cert, key, csr = (self._path(name + ext) for ext in (".pem", ".key", ".csr"))
        ext = self._path(name + ".ext")
        with open(ext, "w") as f:
            f.write("subjectAltName=%s\nextendedKeyUsage=serverAuth,clientAuth\n" % alt_names)
        self._openssl("req", *self.KEY, "-keyout", key, "-out", csr, "-subj", "/CN=" + name)
        self._openssl("x509", "-req", "-in", csr, "-CA", self.ca, "-CAkey", self.ca_key,
                      "-CAcreateserial", "-out", cert, "-days", "30", "-extfile", ext)
        # The daemon may drop to an unprivileged user: let it read its key.
        os.chmod(key, 0o644)
        return cert, key

    def fingerprint(self, cert):
        """The SHA-256 fingerprint as openssl prints it: upper case, colons."""
        out = self._openssl("x509", "-in", cert, "-noout", "-fingerprint", "-sha256")
        return out.strip().split("=", 1)[1]


class Ngircd(IrcServer):
    name = "ngircd"
    host = "irc.darvi.test"

    def __init__(self, ping=5, tls=None):
        """tls: (certificate, key) for a second port, tls_port, that speaks TLS."""
        super().__init__(ping)
        self.tls = tls
        self.tls_port = free_port() if tls else None
        # Configuration sections the next start adds ([Channel] ones, say).
        self.extra_conf = ""

    def start(self):
        """Starts the server; again after it ended, on the same ports."""
        rundir = os.path.join(self.dir, "run")
        os.makedirs(rundir, exist_ok=True)
        # A fresh log: the marker of readiness must be this run's.
        open(self.log, "w").close()
        os.chmod(rundir, 0o777)
        conf = os.path.join(self.dir, "ngircd.conf")
        with open(conf, "w") as f:
            f.write("[Global]\n"
                    "\tName = %s\n"
                    "\tInfo = darvi test server\n"
                    "\tAdminInfo1 = test\n\tAdminInfo2 = test\n\tAdminEMail = test@localhost\n"
                    "\tListen = 127.0.0.1\n"
                    "\tPorts = %d\n"
                    "\tPidFile = %s\n"
                    "\tMotdPhrase = \"darvi test\"\n"
                    "[Limits]\n"
                    "\tPingTimeout = %d\n"
                    "\tPongTimeout = %d\n"
                    "\tMaxConnectionsIP = 0\n"
                    "\tMaxJoins = 0\n"
                    "\tMaxNickLength = 31\n"
                    "[Options]\n"
                    "\tDNS = no\n\tIdent = no\n\tPAM = no\n"
                    "\tMorePrivacy = no\n"
                    % (self.host, self.port, os.path.join(rundir, "ngircd.pid"),
                       self.ping, max(10, 2 * self.ping)))
            if self.tls:
                f.write("[SSL]\n\tCertFile = %s\n\tKeyFile = %s\n\tPorts = %d\n"
                        % (self.tls[0], self.tls[1], self.tls_port))
            f.write(self.extra_conf)
        self.proc = spawn([program("ngircd"), "--nodaemon", "--config", conf], self.log)
        self._wait_ready("Now listening on [127.0.0.1]:%d" % self.port)
        if self.tls:
            self._wait_ready("Now listening on [127.0.0.1]:%d" % self.tls_port)
        return self


class Inspircd(IrcServer):
    name = "inspircd"
    host = "irc.darvi.insp"
    SERVICES = "services.darvi.test"
    LINK_PASSWORD = "darvi-link"

    def __init__(self, ping=5, tls=None, services=False, monitor=False):
        """tls: (certificate, key) for a second port, tls_port, that speaks
        TLS and asks for client certificates. services: Atheme linked as
        the network's services, for NickServ accounts and SASL (PLAIN and
        EXTERNAL). monitor: the monitor module, MONITOR in the 005."""
        super().__init__(ping)
        self.monitor = monitor
        self.tls = tls
        self.tls_port = free_port() if tls else None
        self.services = services
        self.link_port = free_port() if services else None
        self.atheme = None

    def _extra_conf(self):
        text = '<module name="monitor">\n<monitor maxentries="30">\n' if self.monitor else ""
        if self.tls:
            text += ('<module name="ssl_gnutls">\n<module name="sslinfo">\n'
                     '<sslprofile name="clients" provider="gnutls" certfile="%s" keyfile="%s"'
                     ' dhfile="" hash="sha256" requestclientcert="yes">\n'
                     '<bind address="127.0.0.1" port="%d" type="clients" sslprofile="clients">\n'
                     % (self.tls[0], self.tls[1], self.tls_port))
        if self.services:
            text += ('<module name="spanningtree">\n<module name="services_account">\n'
                     '<module name="cap">\n<module name="sasl">\n'
                     '<bind address="127.0.0.1" port="%d" type="servers">\n'
                     '<link name="%s" ipaddr="127.0.0.1" port="%d" allowmask="127.0.0.1"'
                     ' sendpass="%s" recvpass="%s">\n'
                     '<uline server="%s" silent="yes">\n<sasl target="%s">\n'
                     % (self.link_port, self.SERVICES, self.link_port, self.LINK_PASSWORD,
                        self.LINK_PASSWORD, self.SERVICES, self.SERVICES))
        return text

    def _start_atheme(self):
        conf = os.path.join(self.dir, "atheme.conf")
        modules = ["protocol/inspircd", "backend/opensex", "crypto/pbkdf2v2", "nickserv/main",
                   "nickserv/register", "nickserv/identify", "nickserv/cert", "saslserv/main",
                   "saslserv/plain", "saslserv/external"]
        with open(conf, "w") as f:
            f.write("".join('loadmodule "modules/%s";\n' % m for m in modules))
            f.write('serverinfo { name = "%s"; desc = "darvi test services"; numeric = "00A";'
                    ' recontime = 1; netname = "DarviTest"; hidehostsuffix = "users.darvi";'
                    ' adminname = "test"; adminemail = "test@localhost";'
                    ' registeremail = "test@localhost"; loglevel = { error; info; network; };'
                    ' maxlogins = 5; maxusers = 5; mdlimit = 30; emaillimit = 10;'
                    ' emailtime = 300; auth = none; };\n'
                    'general { commit_interval = 5; language = "en"; default_clone_allowed = 50;'
                    ' default_clone_warn = 40; uplink_sendq_limit = 1048576; exempts { }; };\n'
                    'uplink "%s" { host = "127.0.0.1"; port = %d; send_password = "%s";'
                    ' receive_password = "%s"; };\n'
                    'nickserv { nick = "NickServ"; user = "NickServ"; host = "services.int";'
                    ' real = "Nickname Services"; };\n'
                    'saslserv { nick = "SaslServ"; user = "SaslServ"; host = "services.int";'
                    ' real = "SASL Authentication Agent"; };\n'
                    % (self.SERVICES, self.host, self.link_port, self.LINK_PASSWORD,
                       self.LINK_PASSWORD))
        log = os.path.join(self.dir, "atheme.log")
        self.atheme = spawn([program("atheme-services"), "-n", "-c", conf, "-D", self.dir,
                             "-l", log, "-p", os.path.join(self.dir, "atheme.pid")],
                            os.path.join(self.dir, "atheme.out"))

        def synced():
            if self.atheme.poll() is not None:
                raise AssertionError("atheme ended at start:\n%s" % self._read(log))
            return "finished synching with uplink" in self._read(log)
        if not wait_until(synced, 20):
            raise AssertionError("atheme did not link:\n%s" % self._read(log))

    @staticmethod
    def _read(path):
        try:
            with open(path, errors="replace") as f:
                return f.read()
        except OSError:
            return ""

    def stop(self):
        if self.atheme:
            stop_process(self.atheme)
        super().stop()

    def start(self):
        conf = os.path.join(self.dir, "inspircd.conf")
        motd = os.path.join(self.dir, "motd.txt")
        with open(motd, "w") as f:
            f.write("darvi test\n")
        with open(conf, "w") as f:
            f.write('<server name="%s" description="darvi test server" network="DarviTest">\n'
                    '<admin name="test" nick="test" email="test@localhost">\n'
                    '<bind address="127.0.0.1" port="%d" type="clients">\n'
                    '<connect allow="*" timeout="60" pingfreq="%d" fakelag="no"'
                    ' resolvehostnames="no" localmax="50" globalmax="50"'
                    ' threshold="1000" commandrate="100000" recvq="8192"'
                    ' softsendq="65536" hardsendq="262144">\n'
                    '<pid file="%s">\n'
                    '<log method="file" type="* -USERINPUT -USEROUTPUT" level="default"'
                    ' target="%s">\n'
                    '<files motd="%s">\n'
                    '<dns timeout="1">\n'
                    '<options>\n<security>\n<performance>\n<whowas>\n'
                    % (self.host, self.port, self.ping, os.path.join(self.dir, "inspircd.pid"),
                       os.path.join(self.dir, "ircd.log"), motd))
            f.write(self._extra_conf())
        args = [program("inspircd"), "--nofork", "--config=" + conf]
        if os.geteuid() == 0:
            args.append("--runasroot")
        self.proc = spawn(args, self.log)
        self._wait_ready("is now running")
        if self.services:
            self._start_atheme()
        return self


def hybrid_root():
    """Where scripts/test unpacked ircd-hybrid and its library: the build's
    deps/root, beside the darvi under test."""
    root = os.environ.get("DARVI_HYBRID_ROOT") or os.path.join(os.path.dirname(darvi_bin()),
                                                                "deps", "root")
    if not os.path.exists(os.path.join(root, "usr", "sbin", "ircd-hybrid")):
        raise AssertionError("ircd-hybrid is not unpacked in %s: scripts/test unpacks it" % root)
    return root


class Hybrid(IrcServer):
    """ircd-hybrid, run from its unpacked package. It refuses to run as
    root, so under root it runs as nobody."""
    name = "ircd-hybrid"
    host = "irc.darvi.hybrid"
    NICKLEN = 9

    def start(self):
        root = hybrid_root()
        run = os.path.join(self.dir, "run")
        os.makedirs(run, exist_ok=True)
        os.chmod(run, 0o777)
        open(self.log, "w").close()
        modules = os.path.join(root, "usr", "lib", "ircd-hybrid", "modules")
        program_path = self._relocated(root, modules)
        conf = os.path.join(self.dir, "ircd.conf")
        motd = os.path.join(self.dir, "ircd.motd")
        with open(motd, "w") as f:
            f.write("darvi test\n")
        with open(conf, "w") as f:
            f.write('serverinfo { name = "%s"; sid = "0DT"; description = "darvi test server";'
                    ' network_name = "DarviTest"; network_description = "darvi test";'
                    ' hub = no; default_max_clients = 100; max_nick_length = %d; };\n'
                    'admin { name = "test"; description = "test"; email = "<test@localhost>"; };\n'
                    'class { name = "users"; ping_time = %d seconds; number_per_ip_local = 50;'
                    ' number_per_ip_global = 50; max_number = 100; sendq = 100 kbytes;'
                    ' recvq = 8192 bytes; };\n'
                    'listen { host = "127.0.0.1"; port = %d; };\n'
                    'auth { user = "*@*"; class = "users"; flags = can_flood; };\n'
                    'channel { disable_fake_channels = yes; };\n'
                    'general { throttle_count = 100; throttle_time = 0 seconds;'
                    ' disable_auth = yes; ping_cookie = no; };\n'
                    'motd { mask = "*"; file = "%s"; };\n'
                    'modules { path = "%s"; path = "%s"; };\n'
                    % (self.host, self.NICKLEN, self.ping, self.port, motd, modules,
                       os.path.join(modules, "autoload")))
        os.chmod(conf, 0o644)
        args = [program_path, "-foreground",
                "-configfile", conf, "-pidfile", os.path.join(run, "ircd.pid"),
                "-logfile", os.path.join(run, "ircd.log"),
                "-klinefile", os.path.join(run, "kline.db"), "-dlinefile", os.path.join(run, "dline.db"),
                "-xlinefile", os.path.join(run, "xline.db"), "-resvfile", os.path.join(run, "resv.db")]
        env = dict(os.environ, LD_LIBRARY_PATH=os.path.join(root, "usr", "lib", "x86_64-linux-gnu"))
        if os.geteuid() == 0:
            args = [program("setpriv"), "--reuid", "nobody", "--regid", "nogroup",
                    "--clear-groups"] + args
        self.proc = spawn(args, self.log, env=env, cwd=run)
        if not wait_until(self._accepts, 15):
            raise AssertionError("ircd-hybrid did not start:\n%s" % self.log_text())
        return self

    MODPATH = b"/usr/lib/ircd-hybrid/modules/"

    def _relocated(self, root, modules):
        """A copy of the program that loads its modules from the unpacked
        package: it has the installed directory built in, and nothing in
        its configuration moves the core modules. The path is written over
        with one of the same length, a short link padded with slashes."""
        link_dir = tempfile.mkdtemp(prefix="dh-", dir="/tmp")
        register_cleanup(lambda: shutil.rmtree(link_dir, ignore_errors=True))
        os.chmod(link_dir, 0o755)
        os.symlink(modules, os.path.join(link_dir, "m"))
        path = (link_dir + "/m").encode()
        if len(path) >= len(self.MODPATH):
            raise AssertionError("no room for the module path %s" % path)
        path += b"/" * (len(self.MODPATH) - len(path))
        with open(os.path.join(root, "usr", "sbin", "ircd-hybrid"), "rb") as f:
            data = f.read()
        if self.MODPATH not in data:
            raise AssertionError("ircd-hybrid has no module path to move")
        copy = os.path.join(self.dir, "ircd-hybrid")
        with open(copy, "wb") as f:
            f.write(data.replace(self.MODPATH, path))
        os.chmod(copy, 0o755)
        return copy


def socat_bridge(directory, port, verbose_log=None):
    """A pseudo-terminal at directory/tty bridged to 127.0.0.1:port, as a
    modem already connected would be. The TCP side connects once darvi opens
    the line. With verbose_log, socat writes the traffic there."""
    link = os.path.join(directory, "tty")
    args = ["socat"]
    if verbose_log:
        args.append("-v")
    args += ["PTY,link=%s,raw,echo=0,pty-wait-slave" % link, "TCP:127.0.0.1:%d" % port]
    proc = spawn(args, verbose_log or os.path.join(directory, "socat.log"))
    if not wait_until(lambda: os.path.islink(link) or proc.poll() is not None, 10) \
            or proc.poll() is not None:
        raise AssertionError("socat did not make its pseudo-terminal")
    return link, proc


def tcp_relay(port, traffic_log, fork=False, procs=None):
    """A TCP port on 127.0.0.1 relayed to 127.0.0.1:port by socat, which
    writes the traffic to traffic_log; returns the relay's port. With fork,
    each connection gets a process of its own (all in the relay's process
    group); procs, a list, receives the relay's process."""
    relay = free_port()
    listen = "TCP-LISTEN:%d,bind=127.0.0.1,reuseaddr%s" % (relay, ",fork" if fork else "")
    proc = spawn(["socat", "-v", listen, "TCP:127.0.0.1:%d" % port], traffic_log)
    if procs is not None:
        procs.append(proc)

    def listening():
        if proc.poll() is not None:
            raise AssertionError("socat relay ended at start")
        with open("/proc/net/tcp") as f:
            return ("0100007F:%04X 00000000:0000 0A" % relay) in f.read()
    if not wait_until(listening, 10):
        raise AssertionError("socat relay does not listen")
    return relay


class IrcPeer:
    """A second participant: a plain IRC client on a socket. A reader thread
    takes every line as it comes and answers the server's keepalive pings,
    so the peer stays connected however long a test waits elsewhere."""

    def __init__(self, port, nick, user="bob", real="Bob Peer"):
        self.nick = nick
        self.sock = socket.create_connection(("127.0.0.1", port), 5)
        self.sock.settimeout(None)
        self.lines = []           # every line received, in order
        self.unread = []
        self.closed = False
        self.eof = False
        self.cond = threading.Condition()
        self.send_lock = threading.Lock()
        self.thread = threading.Thread(target=self._reader, daemon=True)
        self.thread.start()
        register_cleanup(self.close)
        self.send("NICK %s" % nick)
        self.send("USER %s 0 * :%s" % (user, real))
        self.expect(r"^:\S+ 001 ", timeout=10)

    def send(self, line):
        with self.send_lock:
            self.sock.sendall((line + "\r\n").encode("latin-1"))

    def _reader(self):
        buf = b""
        while True:
            try:
                data = self.sock.recv(65536)
            except OSError:
                data = b""
            if not data:
                with self.cond:
                    self.eof = True
                    self.cond.notify_all()
                return
            buf += data
            while b"\n" in buf:
                raw, buf = buf.split(b"\n", 1)
                line = raw.rstrip(b"\r").decode("latin-1")
                if line.startswith("PING "):
                    try:
                        self.send("PONG " + line[5:])
                    except OSError:
                        pass
                with self.cond:
                    self.lines.append(line)
                    self.unread.append(line)
                    self.cond.notify_all()

    def expect(self, pattern, timeout=15.0):
        """The first unread line matching the regex; lines before it are consumed."""
        rx = re.compile(pattern)
        end = time.monotonic() + timeout
        with self.cond:
            while True:
                while self.unread:
                    line = self.unread.pop(0)
                    m = rx.search(line)
                    if m:
                        return m
                left = end - time.monotonic()
                if self.eof and not self.closed:
                    raise AssertionError("%s: the server closed the connection; last lines:\n%s"
                                         % (self.nick, "\n".join(self.lines[-15:])))
                if left <= 0:
                    raise AssertionError("%s received no line matching %r; last lines:\n%s"
                                         % (self.nick, pattern, "\n".join(self.lines[-15:])))
                self.cond.wait(min(left, 0.5))

    def close(self):
        if self.closed:
            return
        self.closed = True
        try:
            self.sock.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass
        try:
            self.sock.close()
        except OSError:
            pass
        self.thread.join(2)


# ------------------------------------------------------------ test runner

class _Result(unittest.TextTestResult):
    """Counts a test once, however many of its sub-tests failed."""

    def __init__(self, *args, **kwargs):
        super().__init__(*args, **kwargs)
        self.bad = set()

    def addFailure(self, test, err):
        super().addFailure(test, err)
        self.bad.add(test.id())

    def addError(self, test, err):
        super().addError(test, err)
        self.bad.add(test.id())

    def addSubTest(self, test, subtest, err):
        super().addSubTest(test, subtest, err)
        if err is not None:
            self.bad.add(test.id())

    def addUnexpectedSuccess(self, test):
        super().addUnexpectedSuccess(test)
        self.bad.add(test.id())


def main():
    """Runs the module's tests and prints a closing line; exits non-zero on failure."""
    if not os.access(darvi_bin(), os.X_OK):
        print("darvi binary not found: %s" % darvi_bin(), file=sys.stderr)
        sys.exit(1)
    runner = unittest.TextTestRunner(resultclass=_Result, verbosity=2)
    prog = unittest.main(module="__main__", exit=False, testRunner=runner)
    result = prog.result
    failed = len(result.bad)
    passed = max(0, result.testsRun - failed - len(result.skipped))
    _run_all_cleanups()
    print("%d passed, %d failed, %d skipped" % (passed, failed, len(result.skipped)))
    sys.exit(1 if failed or result.testsRun == 0 else 0)


class PtyCase(unittest.TestCase):
    """A test that plays the far end of darvi's serial line on a pseudo-terminal."""

    def start_darvi(self, joins="#end\n", files=None, wait_banner=True, size=(ROWS, COLS),
                    **cfg_keys):
        self.line = PtyLine()
        self.addCleanup(self.line.close)
        self.darvi = Darvi(config_text(self.line.path, **cfg_keys), joins, files, size=size)
        self.addCleanup(self.darvi.stop)
        self.darvi.start(wait_banner)
        return self.darvi

    def assert_nothing_sent(self, msg=None, tty=False):
        """Nothing went out since the last read. darvi reads the keys in
        order, so a line typed now that it must send comes first when nothing
        else was sent: a condition to wait for, not a quiet time."""
        typed, sent = ("fence", b"fence\r") if tty else ("/time", b"time \r")
        self.darvi.line(typed)
        self.assertEqual(self.line.read_until(sent, timeout=10), sent, msg)

    def assert_nothing_answered(self, received):
        """The received bytes get no answer: darvi handles received lines in
        order, so a PING sent after them is answered first."""
        self.line.send(received + b"PING :fence\r\n")
        self.assertEqual(self.line.read_until(b"PONG :fence\r", timeout=10), b"PONG :fence\r")

    def register(self, host="pc.x.y"):
        """Alt-R and the server's welcome, as a server would answer it."""
        d, line = self.darvi, self.line
        d.keys("M-r")
        line.read_until(REGISTRATION)
        line.send(":irc.x.y 001 joe :Welcome to the test network joe\r\n")
        line.read_until(b"USERHOST joe\r\n")
        line.send(":irc.x.y 302 joe :joe=+j@%s\r\n" % host)
        d.wait_for("* Your host is %s" % host)

    def join(self, channel="#c"):
        self.line.send(":joe!j@pc.x.y JOIN :%s\r\n" % channel)
        self.line.read_until(("MODE %s \r\n" % channel).encode())
        self.line.send(":irc.x.y 324 joe %s +nt\r\n" % channel)
        self.darvi.wait_for("* You have joined %s" % channel)
        self.darvi.wait_status(25, channel)
