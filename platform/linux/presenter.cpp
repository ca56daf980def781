// The terminal: its modes and size, the grid handed to render (render.h)
// with the capabilities of the terminal's terminfo entry and its bytes
// written in one write an update, and the way back out, with the grid's text
// printed when start-up faults would otherwise vanish with the screen. Every
// byte the terminal gets while the screen is ours goes through write_out
// (from a fatal signal, the way out made before): the modes are set with
// termios, the sequences come from the entry.
#include <sys/ioctl.h>
#include <term.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/console.h"
#include "platform/idle.h"
#include "platform/linux/linux.h"
#include "platform/linux/render.h"

void install_signals();  // system.cpp

namespace {

constexpr int min_cols = 40, min_rows = 10;

TERMINAL* entry = nullptr;  // the terminal's description, as setupterm read it
bool started = false;  // the program runs its screen (from platform_start_screen to platform_end)
bool screen_on = false;  // the entry's full-screen mode is on: not given back to the shell
bool utf8 = false;
bool colour_wanted = true;  // the user has not asked for none and the terminal has them
Tterm_caps caps;  // what the terminal's entry says it can do
Tshown shown;  // what the terminal shows now
std::vector<const Tcell*> frame_rows;  // the grid's rows and their versions, handed to render
std::vector<uint64_t> frame_versions;
unsigned bells_rung = 0;
// The modes as the shell had them and as the screen has them, on the
// terminal's input where that is one, else on its output.
int tty_fd = STDIN_FILENO;
termios saved_tty{}, screen_tty{};
bool have_saved_tty = false;
int term_rows = 0, term_cols = 0;  // the terminal's size as last read
// A window being dragged sends size after size: the screen is laid out
// again once the size has stood still this long, for the last size only.
constexpr uint64_t RESIZE_SETTLE_MS = 100;
uint64_t resize_due = 0;  // when the last size change has settled; 0 for none
bool too_small = false;  // the terminal shows the notice instead of the grid

// The entry's strings for taking the terminal up and giving it back;
// nullptr where it has none.
struct {
    const char *smcup, *rmcup, *cnorm, *rmkx, *rmir, *smam, *rmam;
    bool am;
} mode_caps;

// The bytes that give the terminal back, made whenever the screen is
// taken or the size changes; a copy in a fixed buffer for a fatal signal,
// whose handler can make nothing (its length is 0 while the screen is not
// taken, or when the bytes do not fit).
std::string leave;
char fatal_leave[512];
volatile sig_atomic_t fatal_leave_len = 0;

// The PC's colour order (blue first) against ANSI's (red first).
constexpr int pc_to_ansi[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// What one update writes to the terminal, sent in one write at its end.
std::string out;
std::string* padded_out = nullptr;  // where tputs' characters go
// The entry's delays ("$<5>", written as NULs) are for a terminal without
// flow control that says from which speed on it needs them; "$<5/>" is for
// every terminal.
bool pad_all = false;

int out_char(int c) {
    *padded_out += static_cast<char>(c);
    return c;
}

// A delay mark at s ("$<" digits, ".", "*" and "/" ">"): its length, or 0.
size_t delay_mark(const char* s, bool* mandatory) {
    if (s[0] != '$' || s[1] != '<') return 0;
    size_t n = 2;
    *mandatory = false;
    for (; s[n] && s[n] != '>'; n++) {
        if (s[n] == '/') *mandatory = true;
        if (!std::strchr("0123456789.*/", s[n])) return 0;
    }
    return s[n] == '>' ? n + 1 : 0;
}

// tputs hands its characters to a function of one int: they are taken to
// the string render gave for the one call. The delays this terminal does
// without are taken out first.
void put_padded(const char* s, std::string& to) {
    padded_out = &to;
    if (pad_all) {
        tputs(s, 1, out_char);
        return;
    }
    static std::string kept;
    kept.clear();
    for (const char* p = s; *p;) {
        bool mandatory;
        const size_t n = delay_mark(p, &mandatory);
        if (!n) {
            kept += *p++;
            continue;
        }
        if (mandatory) kept.append(p, n);
        p += n;
    }
    tputs(kept.c_str(), 1, out_char);
}

void put_cap(const char* s, std::string& to) {
    if (s) put_padded(s, to);
}

// A capability of the terminal's entry, or nullptr where it has none.
const char* cap(const char* name) {
    char* s = tigetstr(name);
    return s && s != reinterpret_cast<char*>(-1) ? s : nullptr;
}

// Without colour the terminal never gets a colour sequence; with it (at
// least 8, as wants_colour asked) the bright ones are colours of their own
// where the entry has 16.
void load_caps() {
    caps.cup = cap("cup");
    caps.csr = cap("csr");
    caps.ind = cap("ind");
    caps.ri = cap("ri");
    caps.indn = cap("indn");
    caps.rin = cap("rin");
    caps.sgr0 = cap("sgr0");
    caps.bold = cap("bold");
    caps.rev = cap("rev");
    caps.blink = cap("blink");
    caps.smul = cap("smul");
    caps.sitm = cap("sitm");
    caps.clear = cap("clear");
    caps.bel = cap("bel");
    caps.el = cap("el");
    caps.colours = !colour_wanted ? 0 : tigetnum("colors") >= 16 ? 16 : 8;
    caps.utf8 = utf8;
    caps.bottom_right_scrolls = tigetflag("am") > 0 && tigetflag("xenl") <= 0;
    caps.ansi_cup = caps.cup && std::strcmp(caps.cup, "\033[%i%p1%d;%p2%dH") == 0;
    caps.put_padded = put_padded;
    pad_all = tigetflag("xon") <= 0 && tigetnum("pb") > 0;
    // setf and setb number the colours in the PC's order, setaf and setab in ANSI's.
    const char *setaf = cap("setaf"), *setab = cap("setab"), *setf = cap("setf"), *setb = cap("setb");
    for (int c = 0; c < 16; c++) {
        const char* f = setaf ? tiparm(setaf, pc_to_ansi[c & 7] + (c & 8)) : setf ? tiparm(setf, c) : nullptr;
        caps.fg[c] = f ? f : "";
    }
    for (int c = 0; c < 8; c++) {
        const char* b = setaf  ? (setab ? tiparm(setab, pc_to_ansi[c]) : nullptr)
                        : setb ? tiparm(setb, c)
                               : nullptr;
        caps.bg[c] = b ? b : "";
    }
    mode_caps = {cap("smcup"), cap("rmcup"), cap("cnorm"), cap("rmkx"),
                 cap("rmir"),  cap("smam"),  cap("rmam"),  tigetflag("am") > 0};
}

// A full-screen program's modes: every byte of a key comes at once, as
// typed (no line editing or echo; Ctrl-C, Ctrl-Z, Ctrl-S, Ctrl-Q and
// Ctrl-V are keys, not signals or flow control; Enter stays CR), and a
// line feed written stays a line feed.
termios screen_modes(termios t) {
    t.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR | IGNCR | IXON | BRKINT | PARMRK);
    t.c_oflag &= ~static_cast<tcflag_t>(ONLCR);
    t.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ECHONL | ISIG | IEXTEN);
    t.c_lflag |= NOFLSH;
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    return t;
}

void write_out() {
    size_t done = 0;
    while (done < out.size()) {
        const ssize_t n = write(STDOUT_FILENO, out.data() + done, out.size() - done);
        if (n > 0)
            done += static_cast<size_t>(n);
        else if (n == 0 || errno != EINTR)
            break;  // the terminal has gone; the program ends on its hang-up
    }
    out.clear();
}

// No paste marks, plain attributes, the cursor shown on the bottom row,
// the entry's normal screen and its keypad's normal mode; a carriage
// return, as some terminals count tab stops from the last one.
void make_leave() {
    leave = "\033[?2004l";
    put_cap(caps.sgr0, leave);
    if (caps.cup) put_cap(tiparm(caps.cup, term_rows - 1, 0), leave);
    put_cap(mode_caps.cnorm, leave);
    put_cap(mode_caps.rmcup, leave);
    leave += '\r';
    put_cap(mode_caps.rmkx, leave);
    fatal_leave_len = 0;
    if (leave.size() > sizeof fatal_leave) return;
    std::memcpy(fatal_leave, leave.data(), leave.size());
    fatal_leave_len = static_cast<sig_atomic_t>(leave.size());
}

// The screen taken (again): our modes and, unless it is on still, the
// entry's full-screen mode with the whole screen to scroll, plain
// attributes, no insert mode and the margin wrapping as the entry says;
// then the screen cleared (the grid is then drawn on it whole) and paste
// marks asked for, as the keys tell a paste from typing by them.
void take_screen() {
    if (have_saved_tty) tcsetattr(tty_fd, TCSADRAIN, &screen_tty);
    if (!screen_on) {
        put_cap(mode_caps.smcup, out);
        if (caps.csr) put_cap(tiparm(caps.csr, 0, term_rows - 1), out);
        put_cap(caps.sgr0, out);
        put_cap(mode_caps.rmir, out);
        if (mode_caps.smam && mode_caps.rmam) put_cap(mode_caps.am ? mode_caps.smam : mode_caps.rmam, out);
        put_cap(mode_caps.cnorm, out);
        screen_on = true;
        make_leave();
    }
    put_cap(caps.clear, out);
    out += "\033[?2004h";
    write_out();
    render_forget(shown);
}

// The terminal as the shell had it.
void give_back() {
    if (screen_on) {
        fatal_leave_len = 0;
        out += leave;
        write_out();
        screen_on = false;
    }
    if (have_saved_tty) tcsetattr(tty_fd, TCSADRAIN, &saved_tty);
}

// The message window's rows only: the status and input lines of a start
// that failed would stand on the terminal as if the program still ran.
void print_grid() {
    for (int y = 1; y <= con_rows() - 3; y++) {
        std::string line;
        const Tcell* row = con_row(y);
        for (int x = 0; x < con_cols(); x++) {
            int width;
            wchar_t w[2] = {render_visible(row, x, con_cols(), utf8, &width),
                            render_mark_shown(row[x], utf8) ? static_cast<wchar_t>(row[x].mark) : 0};
            for (int i = 0; i < 2 && w[i]; i++) {
                char mb[MB_LEN_MAX];
                mbstate_t st{};
                size_t n = wcrtomb(mb, w[i], &st);
                if (n == static_cast<size_t>(-1))
                    line += '?';
                else
                    line.append(mb, n);
            }
            x += width - 1;
        }
        size_t end = line.find_last_not_of(' ');
        if (end == std::string::npos) continue;
        line.resize(end + 1);
        std::fprintf(stdout, "%s\n", line.c_str());
    }
    std::fflush(stdout);
}

// Before the screen starts, from the terminal's entry alone: the client
// picks its attributes before anything is drawn. An empty NO_COLOR is
// taken as unset, as a shell's "NO_COLOR= darvi" means.
bool wants_colour() {
    const char* no_colour = std::getenv("NO_COLOR");
    if (no_colour && no_colour[0]) return false;
    return (cap("setaf") || cap("setf")) && tigetnum("colors") >= 8 && tigetnum("pairs") >= 64;
}

}  // namespace

int platform_begin(int* h, int* w) {
    std::setlocale(LC_ALL, "");
    utf8 = MB_CUR_MAX > 1;
    kb_set_utf8(utf8);
    winsize ws{};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) < 0 && ioctl(STDIN_FILENO, TIOCGWINSZ, &ws) < 0) {
        std::fprintf(stderr, "Darvi runs in a terminal: standard input and output are not one.\n");
        return 1;
    }
    if (ws.ws_col < min_cols || ws.ws_row < min_rows) {
        std::fprintf(stderr, "The terminal is %d x %d; Darvi needs at least %d columns and %d rows.\n",
                     ws.ws_col, ws.ws_row, min_cols, min_rows);
        return 1;
    }
    int err = 0;
    if (setupterm(nullptr, STDOUT_FILENO, &err) != 0) {  // 0 is terminfo's OK
        const char* term = std::getenv("TERM");
        std::fprintf(stderr, "The terminal type \"%s\" is not known here.\n", term ? term : "");
        return 1;
    }
    entry = cur_term;
    kb_load_terminfo_keys();
    colour_wanted = wants_colour();
    tty_fd = isatty(STDIN_FILENO) ? STDIN_FILENO : STDOUT_FILENO;
    have_saved_tty = tcgetattr(tty_fd, &saved_tty) == 0;
    screen_tty = screen_modes(saved_tty);
    install_signals();
    kb_attach(STDIN_FILENO);
    term_rows = *h = ws.ws_row;
    term_cols = *w = ws.ws_col;
    con_init(*h, *w);
    return 0;
}

void platform_start_screen() {
    if (started) return;
    std::fflush(stdout);
    started = true;
    load_caps();
    bells_rung = con_bells();
    take_screen();
    con_present();
}

bool con_has_colour() { return colour_wanted; }

void con_forget() {
    if (!started) return;
    shown.repaint = true;
}

void con_present() {
    // While a new size settles the grid still has the old one: nothing of
    // it is drawn on a terminal that no longer has its shape.
    if (!started || too_small || resize_due) return;
    const int rows = con_rows();
    frame_rows.resize(static_cast<size_t>(rows));
    frame_versions.resize(static_cast<size_t>(rows));
    for (int y = 1; y <= rows; y++) {
        frame_rows[static_cast<size_t>(y - 1)] = con_row(y);
        frame_versions[static_cast<size_t>(y - 1)] = con_row_version(y);
    }
    Tframe f;
    f.rows = rows;
    f.cols = con_cols();
    f.row = frame_rows.data();
    f.version = frame_versions.data();
    con_cursor(&f.cx, &f.cy);
    f.dirty = con_dirty();
    f.ring = con_bells() != bells_rung;
    bells_rung = con_bells();
    render(shown, f, caps, out);
    con_clear_dirty();
    if (!out.empty()) write_out();
}

void term_fatal_signal() {
    const sig_atomic_t n = fatal_leave_len;
    for (sig_atomic_t done = 0; done < n;) {
        const ssize_t w = write(STDOUT_FILENO, fatal_leave + done, static_cast<size_t>(n - done));
        if (w <= 0 && errno != EINTR) break;
        if (w > 0) done += static_cast<sig_atomic_t>(w);
    }
    if (have_saved_tty) tcsetattr(tty_fd, TCSANOW, &saved_tty);
}

// In place of a screen that cannot be laid out; the program goes on
// meanwhile, and the grid keeps the last size that could.
static void show_too_small(int cols) {
    // The longest that fits the width, so that the notice is never cut.
    static const char* const notices[] = {"Terminal too small: 40 x 10 at least",
                                          "Too small: 40 x 10 at least", "Too small: 40x10", "40x10", "!"};
    const char* notice = notices[0];
    for (const char* n : notices) {
        notice = n;
        if (std::strlen(n) <= static_cast<size_t>(cols > 0 ? cols : 0)) break;
    }
    render_notice(shown, caps, notice,
                  std::min(std::strlen(notice), static_cast<size_t>(cols > 0 ? cols : 0)), out);
    write_out();
}

// Back from a stop: the shell may have changed the modes meanwhile, and
// whatever it drew is painted over.
static void resume() {
    take_screen();
    if (too_small) show_too_small(term_cols);
    con_forget();
}

int term_pending_ms() {
    if (!resize_due) return -1;
    const uint64_t now = clk_ms();
    return now >= resize_due ? 0 : static_cast<int>(resize_due - now);
}

int term_changed(int* h, int* w) {
    const int sigs = take_term_signals();
    if (sigs & TSIG_WINCH) resize_due = clk_ms() + RESIZE_SETTLE_MS;
    if (resize_due && term_pending_ms() == 0) {
        resize_due = 0;
        winsize ws{};
        if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) < 0 && ioctl(STDIN_FILENO, TIOCGWINSZ, &ws) < 0)
            return TERM_SAME;
        term_rows = ws.ws_row;
        term_cols = ws.ws_col;
        if (screen_on) make_leave();  // its bottom row has moved
        if (ws.ws_col < min_cols || ws.ws_row < min_rows) {
            too_small = true;
            if (started) show_too_small(ws.ws_col);
            return TERM_SAME;
        }
        too_small = false;
        *h = ws.ws_row;
        *w = ws.ws_col;
        return TERM_RESIZED;
    }
    if (sigs & TSIG_TSTP) {
        // The terminal goes back to the shell's modes for the stop and
        // comes back to ours after it.
        give_back();
        std::fflush(stdout);
        stop_self();
        if (started) resume();
        return TERM_RESUMED;
    }
    if (sigs & TSIG_CONT) {
        // Stopped by a signal that could not be caught.
        if (started) resume();
        return TERM_RESUMED;
    }
    return TERM_SAME;
}

void platform_end(bool show_screen) {
    give_back();
    started = false;
    if (entry) {
        del_curterm(entry);
        entry = nullptr;
    }
    if (show_screen) print_grid();
}
