// The terminal: size and set-up, the grid drawn (only the cells that
// changed, in one write an update, with the terminal's own sequences from
// its terminfo entry), and the way back out, with the grid's text printed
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

void install_signals();  // system.cpp

namespace {

constexpr int min_cols = 40, min_rows = 10;

SCREEN* term_screen = nullptr;
TERMINAL* setup_term = nullptr;  // the description read before the screen was made
bool utf8 = false;
int colours = 0;  // 16, 8, or 0 for a terminal without colour
bool colour_wanted = true;  // the user has not asked for none and the terminal has them
std::vector<Tcell> shown;  // what the terminal shows now
std::vector<uint64_t> shown_ver;  // the grid's version of each row shown (0: none)
std::vector<int> moved_by;  // this call: where each grid row's text is shown now
int shown_rows = 0, shown_cols = 0;
constexpr Tcell unknown_cell{0xFFFFFFFF, 0, 0, 0};  // a cell the terminal is not known to show
int shown_cx = -1, shown_cy = -1;
unsigned bells_rung = 0;
termios saved_tty{};
bool have_saved_tty = false;
bool repaint_due = false;  // the terminal's contents are unknown: draw every cell
// A window being dragged sends size after size: the screen is laid out
// again once the size has stood still this long, for the last size only.
constexpr uint64_t RESIZE_SETTLE_MS = 100;
uint64_t resize_due = 0;  // when the last size change has settled; 0 for none
bool too_small = false;  // the terminal shows the notice instead of the grid

// The PC's colour order (blue first) against ANSI's (red first).
constexpr short pc_to_ansi[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                 COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

// Without colour the terminal never gets a colour sequence; with it (at
// least 8, as wants_colour asked) the bright ones are colours of their own
// where the entry has 16.
void set_up_colours() { colours = !colour_wanted ? 0 : tigetnum("colors") >= 16 ? 16 : 8; }

// A character the terminal shows in as many columns as the grid gives it
// (one, or two with its right half at x + 1), whatever the grid holds: one
// the terminal would count otherwise becomes a one-column replacement, so
// that what follows stays in its column. The right half of a character so
// replaced, or of none, shows as a blank.
wchar_t visible(const Tcell* row, int x, int cols, int* width) {
    const char32_t ch = row[x].ch;
    *width = 1;
    if (ch == CON_WIDE_RIGHT) return L' ';
    if (ch < 0x20 || (ch >= 0x7F && ch <= 0x9F)) return L'?';
    if (ch < 0x7F) return static_cast<wchar_t>(ch);
    if (!utf8) return L'?';
    const wchar_t w = static_cast<wchar_t>(ch);
    const bool pair = x + 1 < cols && row[x + 1].ch == CON_WIDE_RIGHT;
    const int want = pair && con_char_width(ch) == 2 ? 2 : 1;
    if (wcwidth(w) != want) return L'\uFFFD';
    *width = want;
    return w;
}

// Whether the terminal shows the mark on a character.
bool mark_shown(const Tcell& c) { return c.mark && utf8 && wcwidth(static_cast<wchar_t>(c.mark)) == 0; }

// ---- the terminal's sequences ----

// What one update writes to the terminal, sent in one write at its end.
std::string out;

int out_char(int c) {
    out += static_cast<char>(c);
    return c;
}

// A capability of the terminal's entry, or nullptr where it has none.
const char* cap(const char* name) {
    char* s = tigetstr(name);
    return s && s != reinterpret_cast<char*>(-1) ? s : nullptr;
}

// Padding marks ("$<5>") in an entry's string are for tputs; most hold
// none and are written as they stand.
void put_cap(const char* s) {
    if (!s) return;
    if (std::strstr(s, "$<"))
        tputs(s, 1, out_char);
    else
        out += s;
}

void put_number(int n) {
    char b[12];
    int i = sizeof b;
    do {
        b[--i] = static_cast<char>('0' + n % 10);
        n /= 10;
    } while (n > 0 && i > 0);
    out.append(b + i, sizeof b - static_cast<size_t>(i));
}

struct Tcaps {
    const char *cup, *csr, *ind, *ri, *indn, *rin, *sgr0, *bold, *rev, *blink, *smul, *sitm, *setaf, *setab,
        *setf, *setb, *clear, *bel, *el;
    bool bottom_right_scrolls;  // writing the last cell of the screen scrolls it
    bool ansi_cup;  // cup is the ANSI one, written here without tiparm
} tc;
// The colour sequences, made once: PC colours 0-15 as foreground, 0-7 as
// background.
std::string fg_seq[16], bg_seq[8];

void load_caps() {
    tc = Tcaps{cap("cup"),   cap("csr"),   cap("ind"),  cap("ri"),
               cap("indn"),  cap("rin"),   cap("sgr0"), cap("bold"),
               cap("rev"),   cap("blink"), cap("smul"), cap("sitm"),
               cap("setaf"), cap("setab"), cap("setf"), cap("setb"),
               cap("clear"), cap("bel"),   cap("el"),   tigetflag("am") > 0 && tigetflag("xenl") <= 0,
               false};
    tc.ansi_cup = tc.cup && std::strcmp(tc.cup, "\033[%i%p1%d;%p2%dH") == 0;
    // setf and setb number the colours in the PC's order, setaf and setab in ANSI's.
    for (int c = 0; c < 16; c++) {
        const char* f = tc.setaf  ? tiparm(tc.setaf, pc_to_ansi[c & 7] + (c & 8))
                        : tc.setf ? tiparm(tc.setf, c)
                                  : nullptr;
        fg_seq[c] = f ? f : "";
    }
    for (int c = 0; c < 8; c++) {
        const char* b = tc.setaf  ? (tc.setab ? tiparm(tc.setab, pc_to_ansi[c]) : nullptr)
                        : tc.setb ? tiparm(tc.setb, c)
                                  : nullptr;
        bg_seq[c] = b ? b : "";
    }
}

// Where the terminal's cursor is (0-based), or -1 where that is not known:
// after a scroll region was set, or after the last column was written.
int out_row = -1, out_col = -1;
// The attribute and style the terminal writes in now; -1: not known.
int out_pen = -1;

void goto_cell(int row, int col) {
    if (row == out_row && col == out_col) return;
    if (tc.ansi_cup) {
        out += "\033[";
        put_number(row + 1);
        out += ';';
        put_number(col + 1);
        out += 'H';
    } else if (tc.cup) {
        put_cap(tiparm(tc.cup, row, col));
    }
    out_row = row;
    out_col = col;
}

constexpr int pen_of(const Tcell& c) { return c.attr | (c.style & (CON_UNDERLINE | CON_ITALIC)) << 8; }
constexpr int PEN_PLAIN = 0x07;  // light gray on black, no style: the terminal's default

// The attributes a pen turns on besides its colours.
int modes_of(int pen) {
    int m = pen & ~0x7F;  // blink, underline, italic
    if (colours < 16 && (pen & 0x08)) m |= 0x08;  // bright as bold
    if (colours == 0 && (pen & 0x70)) m |= 0x70;  // a background as reverse
    return m;
}

bool default_colours(int pen) { return (pen & (colours == 16 ? 0x0F : 0x07)) == 7 && (pen & 0x70) == 0; }

// A change of colours alone is written as that; any other change starts
// from the plain pen, as the entries' ways of turning one attribute off
// alone differ too much to rely on.
void set_pen(int pen) {
    if (pen == out_pen) return;
    const int fg = pen & 0x0F, bg = (pen >> 4) & 7;
    const int f = colours == 16 ? fg : fg & 7;
    if (out_pen >= 0 && colours && modes_of(pen) == modes_of(out_pen) && !default_colours(pen)) {
        // From the terminal's own colours both are written.
        const bool both = default_colours(out_pen);
        const int old_f = colours == 16 ? out_pen & 0x0F : out_pen & 0x07;
        if (both || f != old_f) put_cap(fg_seq[f].c_str());
        if (both || bg != ((out_pen >> 4) & 7)) put_cap(bg_seq[bg].c_str());
        out_pen = pen;
        return;
    }
    put_cap(tc.sgr0);
    out_pen = pen;
    if (pen == PEN_PLAIN) return;
    if (pen & 0x80) put_cap(tc.blink);
    if ((pen >> 8) & CON_UNDERLINE) put_cap(tc.smul);
    if ((pen >> 8) & CON_ITALIC) put_cap(tc.sitm);
    if (colours == 0) {
        // The client writes plain, bright and reverse cells alone here.
        if (fg & 8) put_cap(tc.bold);
        if (bg) put_cap(tc.rev);
        return;
    }
    if (colours == 8 && (fg & 8)) put_cap(tc.bold);
    // Light gray on black is the terminal's own colours.
    if (default_colours(pen)) return;
    put_cap(fg_seq[f].c_str());
    put_cap(bg_seq[bg].c_str());
}

void put_utf8(char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
        return;
    }
    char b[4];
    out.append(b, static_cast<size_t>(con_utf8_put(c, b)));
}

// Writes cell x (0-based) of grid row y (1-based) and returns the column
// after it. Outside a UTF-8 locale every character visible() lets through
// is ASCII.
int put_cell(int x, int y, const Tcell* row, int cols) {
    const Tcell& c = row[x];
    int width = 1;
    // Printable ASCII, most of any screen, needs no look at its neighbours.
    const wchar_t w =
        c.ch >= 0x20 && c.ch < 0x7F ? static_cast<wchar_t>(c.ch) : visible(row, x, cols, &width);
    // The last cell of the screen on a terminal that would scroll for it
    // stays as it is.
    if (tc.bottom_right_scrolls && y == shown_rows && x + width >= cols) return x + width;
    if (y - 1 != out_row || x != out_col) goto_cell(y - 1, x);
    if (const int pen = pen_of(c); pen != out_pen) set_pen(pen);
    if (w < 0x80)
        out += static_cast<char>(w);
    else
        put_utf8(static_cast<char32_t>(w));
    if (c.mark && w != L'?' && w != L'\uFFFD' && mark_shown(c)) put_utf8(c.mark);
    out_col += width;
    if (out_col >= cols) out_row = out_col = -1;
    return x + width;
}

bool plain_blank(const Tcell& c) { return c.ch == U' ' && pen_of(c) == PEN_PLAIN && !c.mark; }

// Where a grid row's trailing run of plain blanks begins, which one clear
// to the end of the row draws; the row's width where the terminal cannot.
int plain_tail(const Tcell* row, int cols) {
    if (!tc.el) return cols;
    int x = cols;
    while (x > 0 && plain_blank(row[x - 1])) x--;
    return x;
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

// The screen cleared; what the terminal shows is blanks in its own colours.
void clear_terminal() {
    out_pen = -1;
    set_pen(PEN_PLAIN);
    put_cap(tc.clear);
    out_row = out_col = -1;
}

// ncurses takes the terminal up (again): its modes, its alternate screen
// and a cleared screen, on which the grid is then drawn whole.
void take_screen() {
    clearok(curscr, TRUE);
    refresh();
    out_pen = -1;
    out_row = out_col = -1;
    shown_cx = shown_cy = -1;
    repaint_due = true;
}

// Before ncurses takes the terminal down: plain attributes, and ncurses
// told where the cursor is (its bottom row), as its own idea of that is
// from the last screen it drew itself.
void leave_screen() {
    set_pen(PEN_PLAIN);
    write_out();
    mvcur(-1, -1, LINES - 1, 0);
    out_pen = -1;
    out_row = out_col = -1;
}

Tcell* shown_row(int y) { return &shown[static_cast<size_t>((y - 1) * shown_cols)]; }

void forget_rows(int from, int to) {
    for (int y = from; y <= to; y++) {
        std::fill_n(shown_row(y), shown_cols, unknown_cell);
        shown_ver[static_cast<size_t>(y - 1)] = 0;
    }
}

void resize_shown() {
    shown_rows = con_rows();
    shown_cols = con_cols();
    shown.assign(static_cast<size_t>(shown_rows * shown_cols), unknown_cell);
    shown_ver.assign(static_cast<size_t>(shown_rows), 0);
    moved_by.assign(static_cast<size_t>(shown_rows), 0);
}

// The scroll region's sequence for rows a..b (0-based). A screen scrolls
// the same region over and over, then sets the whole screen back: the two
// last made are kept, as tiparm is slow.
void put_region(int a, int b) {
    struct Tmade {
        int a = -1, b = -1;
        std::string seq;
    };
    static Tmade made[2];
    static int next = 0;
    for (const Tmade& m : made)
        if (m.a == a && m.b == b) {
            put_cap(m.seq.c_str());
            return;
        }
    Tmade& m = made[next];
    next ^= 1;
    m.a = a;
    m.b = b;
    m.seq = tiparm(tc.csr, a, b);
    put_cap(m.seq.c_str());
}

// Rows top..bottom (1-based) of the terminal scroll by k, up for k > 0,
// where its entry says how; false where it cannot.
bool scroll_terminal(int top, int bottom, int k) {
    const int m = k > 0 ? k : -k;
    const char* one = k > 0 ? tc.ind : tc.ri;
    const char* many = k > 0 ? tc.indn : tc.rin;
    if (!tc.csr || !tc.cup || (!one && !many)) return false;
    // What comes in is blank in the terminal's own colours.
    set_pen(PEN_PLAIN);
    put_region(top - 1, bottom - 1);
    out_row = out_col = -1;  // where setting the region leaves the cursor differs
    goto_cell(k > 0 ? bottom - 1 : top - 1, 0);
    if (many && (m > 1 || !one))
        put_cap(tiparm(many, m));
    else
        for (int i = 0; i < m; i++) put_cap(one);
    put_region(0, shown_rows - 1);
    out_row = out_col = -1;
    return true;
}

// When text has moved up or down by whole rows since the last call (the
// message window taking in new lines, or scrolled back), the terminal is
// told to scroll that part of the screen, so that only the rows that come
// in are drawn. A grid row whose version the terminal shows on another row
// is that row's text, moved; the longest run of rows moved alike is taken.
// The rows the scroll brings in are forgotten, so that all of them are
// drawn afterwards.
void scroll_moved_rows() {
    const int n = shown_rows;
    int k = 0;
    for (int y = 1; y <= n; y++) {
        const uint64_t v = con_row_version(y);
        int& by = moved_by[static_cast<size_t>(y - 1)];
        by = 0;
        if (v == shown_ver[static_cast<size_t>(y - 1)]) continue;
        // Rows mostly move as the row above did: look there first.
        if (k && y + k >= 1 && y + k <= n && shown_ver[static_cast<size_t>(y + k - 1)] == v) {
            by = k;
            continue;
        }
        for (int sy = 1; sy <= n; sy++)
            if (sy != y && shown_ver[static_cast<size_t>(sy - 1)] == v) {
                by = k = sy - y;
                break;
            }
    }
    int best_top = 0, best_len = 0;
    for (int y = 1, run = 0; y <= n; y++) {
        const int by = moved_by[static_cast<size_t>(y - 1)];
        run = by && y > 1 && moved_by[static_cast<size_t>(y - 2)] == by ? run + 1 : by ? 1 : 0;
        if (run > best_len) {
            best_len = run;
            best_top = y - run + 1;
        }
    }
    // Scrolling for a single row would save next to nothing.
    if (best_len < 2) return;

    k = moved_by[static_cast<size_t>(best_top - 1)];
    const int top = k > 0 ? best_top : best_top + k;
    const int bottom = k > 0 ? best_top + best_len - 1 + k : best_top + best_len - 1;
    if (!scroll_terminal(top, bottom, k)) return;

    // The same move in the record of what the terminal shows.
    const int m = k > 0 ? k : -k;
    const size_t keep = static_cast<size_t>(bottom - top + 1 - m);
    const int from = k > 0 ? top + m : top, to = k > 0 ? top : top + m;
    std::memmove(shown_row(to), shown_row(from), keep * static_cast<size_t>(shown_cols) * sizeof(Tcell));
    std::memmove(&shown_ver[static_cast<size_t>(to - 1)], &shown_ver[static_cast<size_t>(from - 1)],
                 keep * sizeof(uint64_t));
    if (k > 0)
        forget_rows(bottom - m + 1, bottom);
    else
        forget_rows(top, top + m - 1);
}

// The message window's rows only: the status and input lines of a start
// that failed would stand on the terminal as if the program still ran.
void print_grid() {
    for (int y = 1; y <= con_rows() - 3; y++) {
        std::string line;
        const Tcell* row = con_row(y);
        for (int x = 0; x < con_cols(); x++) {
            int width;
            wchar_t w[2] = {visible(row, x, con_cols(), &width),
                            mark_shown(row[x]) ? static_cast<wchar_t>(row[x].mark) : 0};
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
    set_up_colours();
    load_caps();
    resize_shown();
    bells_rung = con_bells();
    take_screen();
    con_present();
    bracketed_paste(true);
}

bool con_has_colour() { return colour_wanted; }

void con_forget() {
    if (!term_screen) return;
    repaint_due = true;
}

void con_present() {
    // While a new size settles the grid still has the old one: nothing of
    // it is drawn on a terminal that no longer has its shape.
    if (!term_screen || too_small || resize_due) return;
    if (shown_rows != con_rows() || shown_cols != con_cols()) resize_shown();
    bool changed = repaint_due;
    if (repaint_due) {
        repaint_due = false;
        clear_terminal();
        forget_rows(1, shown_rows);
    }
    if (con_dirty() || changed) {
        scroll_moved_rows();
        for (int y = 1; y <= shown_rows; y++) {
            const uint64_t v = con_row_version(y);
            uint64_t& sv = shown_ver[static_cast<size_t>(y - 1)];
            if (v == sv) continue;
            const Tcell* g = con_row(y);
            Tcell* s = shown_row(y);
            const int tail = plain_tail(g, shown_cols);
            for (int x = 0; x < shown_cols; x++) {
                if (con_same_cell(s[x], g[x])) continue;
                if (x >= tail) {
                    goto_cell(y - 1, x);
                    set_pen(PEN_PLAIN);
                    put_cap(tc.el);
                    std::copy(g + x, g + shown_cols, s + x);
                    changed = true;
                    break;
                }
                // A changed right half of a wide character is drawn with its left.
                const int from =
                    x > 0 && g[x].ch == CON_WIDE_RIGHT && g[x - 1].ch != CON_WIDE_RIGHT ? x - 1 : x;
                int end = put_cell(from, y, g, shown_cols);
                if (end <= x) end = put_cell(x, y, g, shown_cols);
                for (int i = from; i < end; i++) s[i] = g[i];
                x = end - 1;
                changed = true;
            }
            sv = v;
        }
        con_clear_dirty();
    }
    int cx, cy;
    con_cursor(&cx, &cy);
    if (changed || cx != shown_cx || cy != shown_cy) {
        goto_cell(cy - 1, cx - 1);
        shown_cx = cx;
        shown_cy = cy;
    }
    if (con_bells() != bells_rung) {
        bells_rung = con_bells();
        put_cap(tc.bel);
    }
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
    clear_terminal();
    goto_cell(0, 0);
    out.append(notice, std::min(std::strlen(notice), static_cast<size_t>(cols > 0 ? cols : 0)));
    out_row = out_col = -1;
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
