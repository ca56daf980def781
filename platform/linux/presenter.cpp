// The terminal: size and set-up, the grid handed to render (render.h) with
// the capabilities of the terminal's terminfo entry and its bytes written
// in one write an update, and the way back out, with the grid's text printed
// when start-up faults would otherwise vanish with the screen. ncurses sets
// the terminal's modes up and takes them down again; the drawing is ours,
// because its own update compares and copies whole screens of its cells
// each time, which at line speed was most of the program's processor time.
#include <curses.h>
#include <sys/ioctl.h>
#include <term.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <clocale>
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

SCREEN* term_screen = nullptr;
TERMINAL* setup_term = nullptr;  // the description read before the screen was made
bool utf8 = false;
bool colour_wanted = true;  // the user has not asked for none and the terminal has them
Tterm_caps caps;  // what the terminal's entry says it can do
Tshown shown;  // what the terminal shows now
std::vector<const Tcell*> frame_rows;  // the grid's rows and their versions, handed to render
std::vector<uint64_t> frame_versions;
unsigned bells_rung = 0;
termios saved_tty{};
bool have_saved_tty = false;
// A window being dragged sends size after size: the screen is laid out
// again once the size has stood still this long, for the last size only.
constexpr uint64_t RESIZE_SETTLE_MS = 100;
uint64_t resize_due = 0;  // when the last size change has settled; 0 for none
bool too_small = false;  // the terminal shows the notice instead of the grid

// The PC's colour order (blue first) against ANSI's (red first).
constexpr short pc_to_ansi[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                 COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

// What one update writes to the terminal, sent in one write at its end.
std::string out;
std::string* padded_out = nullptr;  // where tputs' characters go

int out_char(int c) {
    *padded_out += static_cast<char>(c);
    return c;
}

// tputs hands its characters to a function of one int: they are taken to
// the string render gave for the one call.
void put_padded(const char* s, std::string& to) {
    padded_out = &to;
    tputs(s, 1, out_char);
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

// ncurses takes the terminal up (again): its modes, its alternate screen
// and a cleared screen, on which the grid is then drawn whole.
void take_screen() {
    clearok(curscr, TRUE);
    refresh();
    render_forget(shown);
}

// Before ncurses takes the terminal down: plain attributes, and ncurses
// told where the cursor is (its bottom row), as its own idea of that is
// from the last screen it drew itself.
void leave_screen() {
    render_plain(shown, caps, out);
    write_out();
    mvcur(-1, -1, LINES - 1, 0);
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
    if (setupterm(nullptr, STDOUT_FILENO, &err) != OK) {
        const char* term = std::getenv("TERM");
        std::fprintf(stderr, "The terminal type \"%s\" is not known here.\n", term ? term : "");
        return 1;
    }
    setup_term = cur_term;
    kb_load_terminfo_keys();
    colour_wanted = wants_colour();
    have_saved_tty = tcgetattr(STDIN_FILENO, &saved_tty) == 0;
    install_signals();
    kb_attach(STDIN_FILENO);
    *h = ws.ws_row;
    *w = ws.ws_col;
    con_init(*h, *w);
    return 0;
}

// Bracketed paste: the terminal marks a paste, so its line ends are not
// taken for Enter presses. It is ours only while the screen is.
static void bracketed_paste(bool on) {
    std::fputs(on ? "\033[?2004h" : "\033[?2004l", stdout);
    std::fflush(stdout);
}

void platform_start_screen() {
    if (term_screen) return;
    std::fflush(stdout);
    term_screen = newterm(nullptr, stdout, stdin);
    if (!term_screen) return;
    set_term(term_screen);
    raw();
    noecho();
    nonl();
    typeahead(-1);  // the keys are ours: ncurses must not read the terminal
    intrflush(stdscr, FALSE);
    leaveok(stdscr, FALSE);
    curs_set(1);
    load_caps();
    bells_rung = con_bells();
    take_screen();
    con_present();
    bracketed_paste(true);
}

bool con_has_colour() { return colour_wanted; }

void con_forget() {
    if (!term_screen) return;
    shown.repaint = true;
}

void con_present() {
    // While a new size settles the grid still has the old one: nothing of
    // it is drawn on a terminal that no longer has its shape.
    if (!term_screen || too_small || resize_due) return;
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

// The terminal goes back to the shell's modes for the stop and comes back
// to ours after it; whatever the shell drew meanwhile is painted over.
static void suspend() {
    if (term_screen) {
        bracketed_paste(false);
        leave_screen();
        endwin();
    }
    if (have_saved_tty) tcsetattr(STDIN_FILENO, TCSANOW, &saved_tty);
    std::fflush(stdout);
    stop_self();
}

static void resume() {
    if (!term_screen) return;
    reset_prog_mode();
    take_screen();
    bracketed_paste(true);
    con_forget();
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
        if (term_screen) resizeterm(ws.ws_row, ws.ws_col);
        if (ws.ws_col < min_cols || ws.ws_row < min_rows) {
            too_small = true;
            if (term_screen) show_too_small(ws.ws_col);
            return TERM_SAME;
        }
        too_small = false;
        *h = ws.ws_row;
        *w = ws.ws_col;
        return TERM_RESIZED;
    }
    if (sigs & TSIG_TSTP) {
        suspend();
        resume();
        return TERM_RESUMED;
    }
    if (sigs & TSIG_CONT) {
        // Stopped by a signal that could not be caught: the shell may have
        // changed the modes meanwhile.
        resume();
        return TERM_RESUMED;
    }
    return TERM_SAME;
}

void platform_end(bool show_screen) {
    if (term_screen) {
        bracketed_paste(false);
        leave_screen();
        endwin();
        delscreen(term_screen);
        term_screen = nullptr;
    }
    // The description setupterm read, beside the screen's own copy.
    if (setup_term) {
        if (cur_term != setup_term) set_curterm(setup_term);
        del_curterm(setup_term);
        setup_term = nullptr;
    }
    if (have_saved_tty) tcsetattr(STDIN_FILENO, TCSANOW, &saved_tty);
    if (show_screen) print_grid();
}
