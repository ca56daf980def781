// The frame drawn: only the cells that changed, rows that moved scrolled
// with the terminal's scroll region, colours written only when they
// change. Plain code over the records render.h declares; the terminal's
// library is asked only to fill parameters into its strings.
#include "platform/linux/render.h"

#include <term.h>

#include <algorithm>
#include <cstring>
#include <cwchar>

namespace {

constexpr Tcell unknown_cell{0xFFFFFFFF, 0, 0, 0};  // a cell the terminal is not known to show
constexpr int PEN_PLAIN = 0x07;  // light gray on black, no style: the terminal's default

// One frame's work: what the terminal shows, what it can do, the bytes.
struct Tdraw {
    Tshown& s;
    const Tterm_caps& tc;
    std::string& out;

    // Padding marks ("$<5>") are for the terminal's library; most strings
    // hold none and are written as they stand.
    void put_cap(const char* str) {
        if (!str) return;
        if (tc.put_padded && std::strstr(str, "$<"))
            tc.put_padded(str, out);
        else
            out += str;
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

    void goto_cell(int row, int col) {
        if (row == s.out_row && col == s.out_col) return;
        if (tc.ansi_cup) {
            out += "\033[";
            put_number(row + 1);
            out += ';';
            put_number(col + 1);
            out += 'H';
        } else if (tc.cup) {
            put_cap(tiparm(tc.cup, row, col));
        }
        s.out_row = row;
        s.out_col = col;
    }

    // The attributes a pen turns on besides its colours.
    int modes_of(int pen) const {
        int m = pen & ~0x7F;  // blink, underline, italic
        if (tc.colours < 16 && (pen & 0x08)) m |= 0x08;  // bright as bold
        if (tc.colours == 0 && (pen & 0x70)) m |= 0x70;  // a background as reverse
        return m;
    }

    bool default_colours(int pen) const {
        return (pen & (tc.colours == 16 ? 0x0F : 0x07)) == 7 && (pen & 0x70) == 0;
    }

    // A change of colours alone is written as that; any other change
    // starts from the plain pen, as the entries' ways of turning one
    // attribute off alone differ too much to rely on.
    void set_pen(int pen) {
        if (pen == s.out_pen) return;
        const int fg = pen & 0x0F, bg = (pen >> 4) & 7;
        const int f = tc.colours == 16 ? fg : fg & 7;
        if (s.out_pen >= 0 && tc.colours && modes_of(pen) == modes_of(s.out_pen) && !default_colours(pen)) {
            // From the terminal's own colours both are written.
            const bool both = default_colours(s.out_pen);
            const int old_f = tc.colours == 16 ? s.out_pen & 0x0F : s.out_pen & 0x07;
            if (both || f != old_f) put_cap(tc.fg[f].c_str());
            if (both || bg != ((s.out_pen >> 4) & 7)) put_cap(tc.bg[bg].c_str());
            s.out_pen = pen;
            return;
        }
        put_cap(tc.sgr0);
        s.out_pen = pen;
        if (pen == PEN_PLAIN) return;
        if (pen & 0x80) put_cap(tc.blink);
        if ((pen >> 8) & CON_UNDERLINE) put_cap(tc.smul);
        if ((pen >> 8) & CON_ITALIC) put_cap(tc.sitm);
        if (tc.colours == 0) {
            // The client writes plain, bright and reverse cells alone here.
            if (fg & 8) put_cap(tc.bold);
            if (bg) put_cap(tc.rev);
            return;
        }
        if (tc.colours == 8 && (fg & 8)) put_cap(tc.bold);
        // Light gray on black is the terminal's own colours.
        if (default_colours(pen)) return;
        put_cap(tc.fg[f].c_str());
        put_cap(tc.bg[bg].c_str());
    }

    void put_utf8(char32_t c) {
        if (c < 0x80) {
            out += static_cast<char>(c);
            return;
        }
        char b[4];
        out.append(b, static_cast<size_t>(con_utf8_put(c, b)));
    }

    static constexpr int pen_of(const Tcell& c) {
        return c.attr | (c.style & (CON_UNDERLINE | CON_ITALIC)) << 8;
    }

    // Writes cell x (0-based) of grid row y (1-based) and returns the
    // column after it. Outside a UTF-8 locale every character
    // render_visible lets through is ASCII.
    int put_cell(int x, int y, const Tcell* row, int cols) {
        const Tcell& c = row[x];
        int width = 1;
        // Printable ASCII, most of any screen, needs no look at its neighbours.
        const wchar_t w = c.ch >= 0x20 && c.ch < 0x7F ? static_cast<wchar_t>(c.ch)
                                                      : render_visible(row, x, cols, tc.utf8, &width);
        // The last cell of the screen on a terminal that would scroll for
        // it stays as it is.
        if (tc.bottom_right_scrolls && y == s.rows && x + width >= cols) return x + width;
        if (y - 1 != s.out_row || x != s.out_col) goto_cell(y - 1, x);
        if (const int pen = pen_of(c); pen != s.out_pen) set_pen(pen);
        if (w < 0x80)
            out += static_cast<char>(w);
        else
            put_utf8(static_cast<char32_t>(w));
        if (c.mark && w != L'?' && w != L'\uFFFD' && render_mark_shown(c, tc.utf8)) put_utf8(c.mark);
        s.out_col += width;
        if (s.out_col >= cols) s.out_row = s.out_col = -1;
        return x + width;
    }

    static bool plain_blank(const Tcell& c) { return c.ch == U' ' && pen_of(c) == PEN_PLAIN && !c.mark; }

    // Where a grid row's trailing run of plain blanks begins, which one
    // clear to the end of the row draws; the row's width where the
    // terminal cannot.
    int plain_tail(const Tcell* row, int cols) const {
        if (!tc.el) return cols;
        int x = cols;
        while (x > 0 && plain_blank(row[x - 1])) x--;
        return x;
    }

    // The screen cleared; what the terminal shows is blanks in its own colours.
    void clear_terminal() {
        s.out_pen = -1;
        set_pen(PEN_PLAIN);
        put_cap(tc.clear);
        s.out_row = s.out_col = -1;
    }

    Tcell* shown_row(int y) { return &s.cells[static_cast<size_t>((y - 1) * s.cols)]; }

    void forget_rows(int from, int to) {
        for (int y = from; y <= to; y++) {
            std::fill_n(shown_row(y), s.cols, unknown_cell);
            s.version[static_cast<size_t>(y - 1)] = 0;
        }
    }

    // The scroll region's sequence for rows a..b (0-based).
    void put_region(int a, int b) {
        for (const Tshown::Tregion& m : s.region)
            if (m.a == a && m.b == b) {
                put_cap(m.seq.c_str());
                return;
            }
        Tshown::Tregion& m = s.region[s.next_region];
        s.next_region ^= 1;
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
        s.out_row = s.out_col = -1;  // where setting the region leaves the cursor differs
        goto_cell(k > 0 ? bottom - 1 : top - 1, 0);
        if (many && (m > 1 || !one))
            put_cap(tiparm(many, m));
        else
            for (int i = 0; i < m; i++) put_cap(one);
        put_region(0, s.rows - 1);
        s.out_row = s.out_col = -1;
        return true;
    }

    // When text has moved up or down by whole rows since the last frame
    // (the message window taking in new lines, or scrolled back), the
    // terminal is told to scroll that part of the screen, so that only the
    // rows that come in are drawn. A row whose version the terminal shows
    // on another row is that row's text, moved; the longest run of rows
    // moved alike is taken. The rows the scroll brings in are forgotten, so
    // that all of them are drawn afterwards.
    void scroll_moved_rows(const Tframe& f) {
        const int n = s.rows;
        int k = 0;
        for (int y = 1; y <= n; y++) {
            const uint64_t v = f.version[y - 1];
            int& by = s.moved_by[static_cast<size_t>(y - 1)];
            by = 0;
            if (v == s.version[static_cast<size_t>(y - 1)]) continue;
            // Rows mostly move as the row above did: look there first.
            if (k && y + k >= 1 && y + k <= n && s.version[static_cast<size_t>(y + k - 1)] == v) {
                by = k;
                continue;
            }
            for (int sy = 1; sy <= n; sy++)
                if (sy != y && s.version[static_cast<size_t>(sy - 1)] == v) {
                    by = k = sy - y;
                    break;
                }
        }
        int best_top = 0, best_len = 0;
        for (int y = 1, run = 0; y <= n; y++) {
            const int by = s.moved_by[static_cast<size_t>(y - 1)];
            run = by && y > 1 && s.moved_by[static_cast<size_t>(y - 2)] == by ? run + 1 : by ? 1 : 0;
            if (run > best_len) {
                best_len = run;
                best_top = y - run + 1;
            }
        }
        // Scrolling for a single row would save next to nothing.
        if (best_len < 2) return;

        k = s.moved_by[static_cast<size_t>(best_top - 1)];
        const int top = k > 0 ? best_top : best_top + k;
        const int bottom = k > 0 ? best_top + best_len - 1 + k : best_top + best_len - 1;
        if (!scroll_terminal(top, bottom, k)) return;

        // The same move in the record of what the terminal shows.
        const int m = k > 0 ? k : -k;
        const size_t keep = static_cast<size_t>(bottom - top + 1 - m);
        const int from = k > 0 ? top + m : top, to = k > 0 ? top : top + m;
        std::memmove(shown_row(to), shown_row(from), keep * static_cast<size_t>(s.cols) * sizeof(Tcell));
        std::memmove(&s.version[static_cast<size_t>(to - 1)], &s.version[static_cast<size_t>(from - 1)],
                     keep * sizeof(uint64_t));
        if (k > 0)
            forget_rows(bottom - m + 1, bottom);
        else
            forget_rows(top, top + m - 1);
    }

    // The rows whose version the terminal does not show, drawn where
    // their cells differ; whether anything was written.
    bool draw_rows(const Tframe& f) {
        bool changed = false;
        for (int y = 1; y <= s.rows; y++) {
            const uint64_t v = f.version[y - 1];
            uint64_t& sv = s.version[static_cast<size_t>(y - 1)];
            if (v == sv) continue;
            const Tcell* g = f.row[y - 1];
            Tcell* sr = shown_row(y);
            const int tail = plain_tail(g, s.cols);
            for (int x = 0; x < s.cols; x++) {
                if (con_same_cell(sr[x], g[x])) continue;
                if (x >= tail) {
                    goto_cell(y - 1, x);
                    set_pen(PEN_PLAIN);
                    put_cap(tc.el);
                    std::copy(g + x, g + s.cols, sr + x);
                    changed = true;
                    break;
                }
                // A changed right half of a wide character is drawn with its left.
                const int from =
                    x > 0 && g[x].ch == CON_WIDE_RIGHT && g[x - 1].ch != CON_WIDE_RIGHT ? x - 1 : x;
                int end = put_cell(from, y, g, s.cols);
                if (end <= x) end = put_cell(x, y, g, s.cols);
                for (int i = from; i < end; i++) sr[i] = g[i];
                x = end - 1;
                changed = true;
            }
            sv = v;
        }
        return changed;
    }
};

void resize(Tshown& s, int rows, int cols) {
    s.rows = rows;
    s.cols = cols;
    s.cells.assign(static_cast<size_t>(rows * cols), unknown_cell);
    s.version.assign(static_cast<size_t>(rows), 0);
    s.moved_by.assign(static_cast<size_t>(rows), 0);
}

}  // namespace

wchar_t render_visible(const Tcell* row, int x, int cols, bool utf8, int* width) {
    const char32_t ch = row[x].ch;
    *width = 1;
    if (ch == CON_WIDE_RIGHT) return L' ';
    if (ch < 0x20 || (ch >= 0x7F && ch <= 0x9F)) return L'?';
    if (ch < 0x7F) return static_cast<wchar_t>(ch);
    if (!utf8) return L'?';
    // One the terminal would count otherwise becomes a one-column
    // replacement, so that what follows stays in its column.
    const wchar_t w = static_cast<wchar_t>(ch);
    const bool pair = x + 1 < cols && row[x + 1].ch == CON_WIDE_RIGHT;
    const int want = pair && con_char_width(ch) == 2 ? 2 : 1;
    if (wcwidth(w) != want) return L'\uFFFD';
    *width = want;
    return w;
}

bool render_mark_shown(const Tcell& c, bool utf8) {
    return c.mark && utf8 && wcwidth(static_cast<wchar_t>(c.mark)) == 0;
}

void render(Tshown& shown, const Tframe& wanted, const Tterm_caps& caps, std::string& out) {
    Tdraw d{shown, caps, out};
    if (shown.rows != wanted.rows || shown.cols != wanted.cols) resize(shown, wanted.rows, wanted.cols);
    bool changed = shown.repaint;
    if (shown.repaint) {
        shown.repaint = false;
        d.clear_terminal();
        d.forget_rows(1, shown.rows);
    }
    if (wanted.dirty || changed) {
        d.scroll_moved_rows(wanted);
        if (d.draw_rows(wanted)) changed = true;
    }
    if (changed || wanted.cx != shown.cx || wanted.cy != shown.cy) {
        d.goto_cell(wanted.cy - 1, wanted.cx - 1);
        shown.cx = wanted.cx;
        shown.cy = wanted.cy;
    }
    if (wanted.ring) d.put_cap(caps.bel);
}

std::string render(Tshown& shown, const Tframe& wanted, const Tterm_caps& caps) {
    std::string out;
    render(shown, wanted, caps, out);
    return out;
}

void render_forget(Tshown& shown) {
    shown.out_pen = -1;
    shown.out_row = shown.out_col = -1;
    shown.cx = shown.cy = -1;
    shown.repaint = true;
}

void render_notice(Tshown& shown, const Tterm_caps& caps, const char* text, size_t len, std::string& out) {
    Tdraw d{shown, caps, out};
    d.clear_terminal();
    d.goto_cell(0, 0);
    out.append(text, len);
    shown.out_row = shown.out_col = -1;
}
