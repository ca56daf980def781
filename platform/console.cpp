// The text console grid, shared by both backends: window, cursor, colours,
// writing with the PC console's control characters, and the cell store.
#include "platform/console.h"
#include "platform/ascii.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstring>
#include <vector>

namespace {

// The cells are kept row by row, and screen row y shows stored row
// row_of[y - 1]: a move of whole rows (every line the message window takes
// in moves the window up by one) turns the index instead of copying cells.
std::vector<Tcell> store;
std::vector<int> row_of;
std::vector<Tcell> scratch;  // one row, for moves of part rows
// Each stored row's version: a new number from the serial whenever its
// cells are written, so one number never stands for two texts.
std::vector<uint64_t> row_ver;
uint64_t ver_serial = 0;
int rows = 25, cols = 80;
int win_l = 1, win_t = 1, win_r = 80, win_b = 25;
int cur_x = 1, cur_y = 1;  // window-relative; cur_x may stand one past the right edge
uint8_t attr = 7;
uint8_t style = 0;  // CON_ bits of what is written next
bool scroll_on = true;
bool dirty = false;
unsigned bells = 0;
const Tcell blank_cell{U' ', 7, 0, 0};

// Code page 437 as the PC's character generator draws it; controls included,
// since a control byte that is not one of the console's own shows its glyph.
const char32_t cp437[256] = {
    U' ',      U'\u263A', U'\u263B', U'\u2665', U'\u2666', U'\u2663', U'\u2660', U'\u2022', U'\u25D8',
    U'\u25CB', U'\u25D9', U'\u2642', U'\u2640', U'\u266A', U'\u266B', U'\u263C', U'\u25BA', U'\u25C4',
    U'\u2195', U'\u203C', U'\u00B6', U'\u00A7', U'\u25AC', U'\u21A8', U'\u2191', U'\u2193', U'\u2192',
    U'\u2190', U'\u221F', U'\u2194', U'\u25B2', U'\u25BC', U' ',      U'!',      U'"',      U'#',
    U'$',      U'%',      U'&',      U'\'',     U'(',      U')',      U'*',      U'+',      U',',
    U'-',      U'.',      U'/',      U'0',      U'1',      U'2',      U'3',      U'4',      U'5',
    U'6',      U'7',      U'8',      U'9',      U':',      U';',      U'<',      U'=',      U'>',
    U'?',      U'@',      U'A',      U'B',      U'C',      U'D',      U'E',      U'F',      U'G',
    U'H',      U'I',      U'J',      U'K',      U'L',      U'M',      U'N',      U'O',      U'P',
    U'Q',      U'R',      U'S',      U'T',      U'U',      U'V',      U'W',      U'X',      U'Y',
    U'Z',      U'[',      U'\\',     U']',      U'^',      U'_',      U'`',      U'a',      U'b',
    U'c',      U'd',      U'e',      U'f',      U'g',      U'h',      U'i',      U'j',      U'k',
    U'l',      U'm',      U'n',      U'o',      U'p',      U'q',      U'r',      U's',      U't',
    U'u',      U'v',      U'w',      U'x',      U'y',      U'z',      U'{',      U'|',      U'}',
    U'~',      U'\u2302', U'\u00C7', U'\u00FC', U'\u00E9', U'\u00E2', U'\u00E4', U'\u00E0', U'\u00E5',
    U'\u00E7', U'\u00EA', U'\u00EB', U'\u00E8', U'\u00EF', U'\u00EE', U'\u00EC', U'\u00C4', U'\u00C5',
    U'\u00C9', U'\u00E6', U'\u00C6', U'\u00F4', U'\u00F6', U'\u00F2', U'\u00FB', U'\u00F9', U'\u00FF',
    U'\u00D6', U'\u00DC', U'\u00A2', U'\u00A3', U'\u00A5', U'\u20A7', U'\u0192', U'\u00E1', U'\u00ED',
    U'\u00F3', U'\u00FA', U'\u00F1', U'\u00D1', U'\u00AA', U'\u00BA', U'\u00BF', U'\u2310', U'\u00AC',
    U'\u00BD', U'\u00BC', U'\u00A1', U'\u00AB', U'\u00BB', U'\u2591', U'\u2592', U'\u2593', U'\u2502',
    U'\u2524', U'\u2561', U'\u2562', U'\u2556', U'\u2555', U'\u2563', U'\u2551', U'\u2557', U'\u255D',
    U'\u255C', U'\u255B', U'\u2510', U'\u2514', U'\u2534', U'\u252C', U'\u251C', U'\u2500', U'\u253C',
    U'\u255E', U'\u255F', U'\u255A', U'\u2554', U'\u2569', U'\u2566', U'\u2560', U'\u2550', U'\u256C',
    U'\u2567', U'\u2568', U'\u2564', U'\u2565', U'\u2559', U'\u2558', U'\u2552', U'\u2553', U'\u256B',
    U'\u256A', U'\u2518', U'\u250C', U'\u2588', U'\u2584', U'\u258C', U'\u2590', U'\u2580', U'\u03B1',
    U'\u00DF', U'\u0393', U'\u03C0', U'\u03A3', U'\u03C3', U'\u00B5', U'\u03C4', U'\u03A6', U'\u0398',
    U'\u03A9', U'\u03B4', U'\u221E', U'\u03C6', U'\u03B5', U'\u2229', U'\u2261', U'\u00B1', U'\u2265',
    U'\u2264', U'\u2320', U'\u2321', U'\u00F7', U'\u2248', U'\u00B0', U'\u2219', U'\u00B7', U'\u221A',
    U'\u207F', U'\u00B2', U'\u25A0', U'\u00A0',
};

int win_w() { return win_r - win_l + 1; }
int win_h() { return win_b - win_t + 1; }

Tcell* row_ptr(int y) {
    return &store[static_cast<size_t>(row_of[static_cast<size_t>(y - 1)]) * static_cast<size_t>(cols)];
}
Tcell& at(int x, int y) { return row_ptr(y)[x - 1]; }

// The row about to be written: it gets a new version.
Tcell* write_row(int y) {
    const size_t r = static_cast<size_t>(row_of[static_cast<size_t>(y - 1)]);
    row_ver[r] = ++ver_serial;
    return &store[r * static_cast<size_t>(cols)];
}

// A cell written as one 64-bit word, padding included, so that loops of
// them compile to wide stores.
inline void put_cell(Tcell* c, char32_t ch, uint8_t a, uint8_t st = 0) {
    if constexpr (std::endian::native == std::endian::little && sizeof(Tcell) == 8 &&
                  offsetof(Tcell, attr) == 4) {
        const uint64_t v =
            static_cast<uint64_t>(ch) | (static_cast<uint64_t>(a) << 32) | (static_cast<uint64_t>(st) << 40);
        std::memcpy(c, &v, sizeof v);
    } else {
        *c = Tcell{ch, a, st, 0};
    }
}

bool same_cells(const Tcell* a, const Tcell* b, int n) {
    for (int i = 0; i < n; i++)
        if (!con_same_cell(a[i], b[i])) return false;
    return true;
}

void set_cell(int x, int y, char32_t ch, uint8_t a, uint8_t st = 0, uint16_t mark = 0) {
    Tcell& c = at(x, y);
    if (c.ch != ch || c.attr != a || c.style != st || c.mark != mark) {
        write_row(y);
        c.ch = ch;
        c.attr = a;
        c.style = st;
        c.mark = mark;
        dirty = true;
    }
}

// Set for good once a wide character has been put: until then no cell can
// be half of one, and text in one-cell characters needs no look around it.
bool wide_put = false;

// Before cells from..to of row y are written over: a wide character only
// half covered loses the other half too, which becomes a blank.
void split_wide(int y, int from, int to) {
    if (!wide_put) return;
    const Tcell* r = row_ptr(y);
    if (from > 1 && r[from - 1].ch == CON_WIDE_RIGHT) set_cell(from - 1, y, U' ', r[from - 2].attr);
    if (to < cols && r[to].ch == CON_WIDE_RIGHT) set_cell(to + 1, y, U' ', r[to].attr);
}

// Cells from..to of row y become blanks in the current attribute. Cells
// that already are need no write, so the scan for a change stops at the
// first that is not; once the grid has changed since the last present
// there is nothing left to find out.
void clear_span(int y, int from, int to) {
    split_wide(y, from, to);
    Tcell* r = row_ptr(y);
    int x = from - 1;
    if (!dirty) {
        while (x < to && r[x].ch == U' ' && r[x].attr == attr && !r[x].style && !r[x].mark) x++;
        if (x < to) dirty = true;
    }
    if (x < to) write_row(y);
    for (; x < to; x++) put_cell(r + x, U' ', attr);
}

// Row dst takes the cells of row src (whole rows). A row that only gets
// back the text it showed before (see move_rows) is no change to note.
void copy_row(int dst, int src, bool note = true) {
    const Tcell* s = row_ptr(src);
    Tcell* d = write_row(dst);
    if (note && !dirty && !same_cells(d, s, cols)) dirty = true;
    std::memcpy(d, s, static_cast<size_t>(cols) * sizeof(Tcell));
}

// Whole rows top..bottom move so that top lands on row dest. Where source
// and destination overlap the index turns over the rows both cover: each
// destination row takes its source's stored row, and the rows the move
// leaves behind (which keep their text, as in a copy) take the stored rows
// of the overwritten ones, into which their text is copied back.
void move_rows(int top, int bottom, int dest) {
    const int h = bottom - top + 1, d = dest - top;
    if (d == 0) return;
    if (d >= h || -d >= h) {  // apart: a plain copy, in either order
        for (int i = 0; i < h; i++) copy_row(dest + i, top + i);
        return;
    }
    if (!dirty)
        for (int i = 0; i < h && !dirty; i++)
            if (!same_cells(row_ptr(dest + i), row_ptr(top + i), cols)) dirty = true;
    auto first = row_of.begin();
    if (d < 0) {
        // Rows dest..bottom: turned up by -d; bottom+d+1..bottom are left behind.
        std::rotate(first + (dest - 1), first + (top - 1), first + bottom);
        for (int y = bottom + d + 1; y <= bottom; y++) copy_row(y, y + d, false);
    } else {
        const int last = bottom + d;
        std::rotate(first + (top - 1), first + (last - d), first + last);
        for (int y = top; y < dest; y++) copy_row(y, y + d, false);
    }
}

// Whole rows top..bottom move up by one and the bottom one is blank: the
// row that leaves at the top comes back as the bottom one, to be blanked,
// so no cells are copied.
void scroll_rows(int top, int bottom) {
    if (bottom > top) {
        for (int y = top; y < bottom && !dirty; y++)
            if (!same_cells(row_ptr(y), row_ptr(y + 1), cols)) dirty = true;
        const int leaving = row_of[static_cast<size_t>(top - 1)];
        std::copy(row_of.begin() + top, row_of.begin() + bottom, row_of.begin() + (top - 1));
        row_of[static_cast<size_t>(bottom - 1)] = leaving;
    }
    clear_span(bottom, 1, cols);
}

// The window's rows move up by one; the new bottom row is blank.
void scroll_up() {
    if (win_l == 1 && win_r == cols) {
        scroll_rows(win_t, win_b);
        return;
    }
    for (int y = win_t; y < win_b; y++)
        for (int x = win_l; x <= win_r; x++) {
            const Tcell& below = at(x, y + 1);
            set_cell(x, y, below.ch, below.attr, below.style, below.mark);
        }
    clear_span(win_b, win_l, win_r);
}

void line_feed() {
    if (cur_y < win_h())
        cur_y++;
    else if (scroll_on)
        scroll_up();
}

// A combining mark goes with the character before the cursor on its row;
// at the row's start there is none, and the mark is dropped.
void join_mark(char32_t ch) {
    if (cur_x <= 1 || ch > 0xFFFF || !con_char_joins(ch)) return;
    int x = win_l + cur_x - 2;
    const int y = win_t + cur_y - 1;
    if (at(x, y).ch == CON_WIDE_RIGHT && x > win_l) x--;
    const Tcell c = at(x, y);
    if (!c.mark) set_cell(x, y, c.ch, c.attr, c.style, static_cast<uint16_t>(ch));
}

void put_char(char32_t ch) {
    int width = ch < 0x300 ? 1 : con_char_width(ch);
    if (width == 0) {
        join_mark(ch);
        return;
    }
    if (cur_x > win_w()) {  // the previous character filled the row
        cur_x = 1;
        line_feed();
    }
    if (width == 2 && win_w() < 2) {
        ch = U'\uFFFD';
        width = 1;
    } else if (width == 2 && cur_x == win_w()) {
        // No room for both halves: the rest of the row stays blank.
        const int y = win_t + cur_y - 1;
        split_wide(y, win_r, win_r);
        set_cell(win_r, y, U' ', attr);
        cur_x = 1;
        line_feed();
    }
    const int x = win_l + cur_x - 1, y = win_t + cur_y - 1;
    split_wide(y, x, x + width - 1);
    set_cell(x, y, ch, attr, style);
    if (width == 2) {
        wide_put = true;
        set_cell(x + 1, y, CON_WIDE_RIGHT, attr, style);
    }
    cur_x += width;
}

// Printable ASCII (its code page 437 glyphs are the characters themselves)
// goes straight into the row, as far as the row has room; the text has
// left bytes from s on. Returns the bytes taken, at least one.
int put_ascii_run(const uint8_t* s, size_t left) {
    if (cur_x > win_w()) {
        cur_x = 1;
        line_feed();
    }
    const int room = win_w() - cur_x + 1;
    const int n = static_cast<int>(ascii_span<true>(s, std::min(left, static_cast<size_t>(room))));
    const int x = win_l + cur_x - 1, y = win_t + cur_y - 1;
    split_wide(y, x, x + n - 1);
    Tcell* c = write_row(y) + (x - 1);
    const uint8_t a = attr;
    if (!dirty)
        for (int i = 0; i < n; i++)
            if (c[i].ch != s[i] || c[i].attr != a || c[i].style != style || c[i].mark) {
                dirty = true;
                break;
            }
    for (int i = 0; i < n; i++) put_cell(c + i, s[i], a, style);
    cur_x += n;
    return n;
}

void put_byte(uint8_t b) {
    switch (b) {
    case '\r':
        cur_x = 1;
        break;
    case '\n':
        line_feed();
        break;
    case '\b':
        if (cur_x > 1) cur_x--;
        break;
    case '\a':
        bells++;
        break;
    default:
        put_char(cp437[b]);
        break;
    }
}

}  // namespace

namespace {

// The character at s, reading no byte at end or past it.
int utf8_at(const uint8_t* s, const uint8_t* end, char32_t* cp) {
    if (end - s >= 4) return con_utf8(reinterpret_cast<const char*>(s), cp);
    char seq[5] = {};
    for (int i = 0; i < 4 && s + i < end; i++) seq[i] = static_cast<char>(s[i]);
    return con_utf8(seq, cp);
}

}  // namespace

int con_utf8_put(char32_t c, char* b) {
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return 0;
    if (c < 0x80) {
        b[0] = static_cast<char>(c);
        return 1;
    }
    int n;
    if (c < 0x800) {
        b[0] = static_cast<char>(0xC0 | (c >> 6));
        n = 2;
    } else if (c < 0x10000) {
        b[0] = static_cast<char>(0xE0 | (c >> 12));
        b[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        n = 3;
    } else {
        b[0] = static_cast<char>(0xF0 | (c >> 18));
        b[1] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        b[2] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        n = 4;
    }
    b[n - 1] = static_cast<char>(0x80 | (c & 0x3F));
    return n;
}

int con_utf8_lead(uint8_t lead) {
    return lead >= 0xC2 && lead <= 0xDF   ? 2
           : lead >= 0xE0 && lead <= 0xEF ? 3
           : lead >= 0xF0 && lead <= 0xF4 ? 4
                                          : 0;
}

// C1 controls count as malformed: they would be control sequences on a terminal.
int con_utf8(const char* text, char32_t* out) {
    const uint8_t* s = reinterpret_cast<const uint8_t*>(text);
    static constexpr uint8_t lead_bits[] = {0, 0, 0x1F, 0x0F, 0x07};
    static constexpr char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    const int n = con_utf8_lead(s[0]);
    if (!n) return 0;
    char32_t cp = s[0] & lead_bits[n];
    for (int i = 1; i < n; i++) {
        if ((s[i] & 0xC0) != 0x80) return 0;  // also stops at the NUL
        cp = (cp << 6) | (s[i] & 0x3F);
    }
    if (cp < least[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    if (cp >= 0x80 && cp <= 0x9F) return 0;
    *out = cp;
    return n;
}

namespace {

typedef uint8_t Tbytes __attribute__((vector_size(16)));

bool any_set(Tbytes v) {
    typedef uint64_t Thalves __attribute__((vector_size(16)));
    const Thalves h = (Thalves)v;
    return (h[0] | h[1]) != 0;
}

// The exact reading, a character at a time through the decoder.
bool utf8_valid_from(const uint8_t* s, const uint8_t* end) {
    while (s < end) {
        if (*s < 0x80) {
            s++;
            continue;
        }
        char32_t cp;
        int k = utf8_at(s, end, &cp);
        // A C1 control is UTF-8 all the same, only never shown.
        if (!k && s[0] == 0xC2 && end - s >= 2 && s[1] >= 0x80 && s[1] <= 0x9F) k = 2;
        if (!k) return false;
        s += k;
    }
    return true;
}

}  // namespace

bool con_utf8_valid(const char* text, size_t n) {
    const uint8_t* const start = reinterpret_cast<const uint8_t*>(text);
    const uint8_t* const end = start + n;
    if (n <= 16 || *start >= 0x80) return utf8_valid_from(start, end);
    // Most lines are ASCII, which one look at all their blocks settles (the
    // last one reaching back into the one before).
    Tbytes all, v, prev;
    std::memcpy(&all, end - 16, sizeof all);
    for (const uint8_t* s = start; s < end - 16; s += 16) {
        std::memcpy(&v, s, sizeof v);
        all |= v;
    }
    if (!any_set(all & 0x80)) return true;
    // Then the same blocks, each a byte on so that one lies before it,
    // without a branch a character, while they hold only ASCII and
    // characters of two bytes (the Latin letters): each continuation right
    // after a lead of C2-DF and nowhere else, the leads read from the same
    // bytes loaded a byte earlier. From the first block with any other byte
    // on, the exact reading decides, from the character the block is in.
    for (const uint8_t* s = start + 1;; s += 16) {
        if (s > end - 16) s = end - 16;
        std::memcpy(&v, s, sizeof v);
        std::memcpy(&prev, s - 1, sizeof prev);
        const Tbytes cont = (Tbytes)((v & 0xC0) == 0x80);
        const Tbytes after_lead = (Tbytes)((prev & 0xE0) == 0xC0);
        if (any_set((Tbytes)(v >= 0xE0) | (Tbytes)((v & 0xFE) == 0xC0) | (cont ^ after_lead)))
            return utf8_valid_from(s[-1] >= 0xC0 ? s - 1 : s, end);
        if (s == end - 16) return end[-1] < 0xC0;  // no character begun at the end
    }
}

size_t con_from_cp1252(const char* text, char* out, size_t size) {
    // 0x80-0x9F; 0 where the code page has no character.
    static constexpr char16_t c1[32] = {
        0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
    };
    if (size == 0) return 0;
    size_t o = 0;
    for (const uint8_t* s = reinterpret_cast<const uint8_t*>(text); *s; s++) {
        char b[4];
        const char32_t cp = *s < 0x80 ? *s : *s >= 0xA0 ? *s : c1[*s - 0x80] ? c1[*s - 0x80] : 0xFFFD;
        const int k = con_utf8_put(cp, b);
        if (o + static_cast<size_t>(k) >= size) break;
        std::memcpy(out + o, b, static_cast<size_t>(k));
        o += static_cast<size_t>(k);
    }
    out[o] = 0;
    return o;
}

void con_init(int h, int w) {
    if (h < 1) h = 1;
    if (w < 1) w = 1;
    rows = h;
    cols = w;
    store.assign(static_cast<size_t>(h) * static_cast<size_t>(w), blank_cell);
    row_of.resize(static_cast<size_t>(h));
    for (int y = 0; y < h; y++) row_of[static_cast<size_t>(y)] = y;
    scratch.assign(static_cast<size_t>(w), blank_cell);
    row_ver.resize(static_cast<size_t>(h));
    for (uint64_t& v : row_ver) v = ++ver_serial;
    win_l = win_t = 1;
    win_r = w;
    win_b = h;
    cur_x = cur_y = 1;
    attr = 7;
    style = 0;
    scroll_on = true;
    dirty = true;
    bells = 0;
}

void con_textinfo(Ttext_info* ti) {
    ti->winleft = win_l;
    ti->wintop = win_t;
    ti->winright = win_r;
    ti->winbottom = win_b;
    ti->attribute = attr;
    ti->screenheight = rows;
    ti->screenwidth = cols;
    ti->curx = cur_x;
    ti->cury = cur_y;
}

void con_window(int left, int top, int right, int bottom) {
    if (left < 1 || top < 1 || right > cols || bottom > rows || left > right || top > bottom) return;
    win_l = left;
    win_t = top;
    win_r = right;
    win_b = bottom;
    cur_x = cur_y = 1;
}

void con_gotoxy(int x, int y) {
    if (x < 1 || y < 1 || x > win_w() || y > win_h()) return;
    cur_x = x;
    cur_y = y;
}

int con_wherex() { return cur_x; }
int con_wherey() { return cur_y; }

void con_textcolor(int colour) { attr = static_cast<uint8_t>((attr & 0x70) | (colour & 0x8F)); }
void con_textbackground(int colour) { attr = static_cast<uint8_t>((attr & 0x8F) | ((colour & 7) << 4)); }
void con_textattr(int a) { attr = static_cast<uint8_t>(a); }
void con_textstyle(int st) { style = static_cast<uint8_t>(st); }

void con_clrscr() {
    for (int y = win_t; y <= win_b; y++) clear_span(y, win_l, win_r);
    cur_x = cur_y = 1;
}

void con_clreol() {
    if (cur_x > win_w()) return;
    clear_span(win_t + cur_y - 1, win_l + cur_x - 1, win_r);
}

void con_puts(const char* text) {
    if (text) con_write(text, std::strlen(text));
}

void con_write(const char* text, size_t len) {
    const uint8_t* s = reinterpret_cast<const uint8_t*>(text);
    const uint8_t* const end = s + len;
    while (s < end) {
        if (*s >= 0x20 && *s < 0x7F) {
            s += put_ascii_run(s, static_cast<size_t>(end - s));
            continue;
        }
        char32_t cp;
        int n = *s >= 0x80 ? utf8_at(s, end, &cp) : 0;
        if (n) {
            put_char(cp);
            s += n;
        } else {
            put_byte(*s++);
        }
    }
}

void con_putch(int byte) { put_byte(static_cast<uint8_t>(byte)); }

void con_movetext(int left, int top, int right, int bottom, int destleft, int desttop) {
    int w = right - left + 1, h = bottom - top + 1;
    if (left < 1 || top < 1 || w < 1 || h < 1 || right > cols || bottom > rows) return;
    if (destleft < 1 || desttop < 1 || destleft + w - 1 > cols || desttop + h - 1 > rows) return;
    if (left == 1 && destleft == 1 && w == cols) {
        move_rows(top, bottom, desttop);
        return;
    }
    // Part rows, one at a time through a copy of the source row; taken from
    // the far end when moving down, so that no source row is overwritten
    // before it is read.
    const bool down = desttop > top;
    for (int i = 0; i < h; i++) {
        const int r = down ? h - 1 - i : i;
        const Tcell* from = scratch.data();
        std::memcpy(scratch.data(), &at(left, top + r), static_cast<size_t>(w) * sizeof(Tcell));
        for (int x = 0; x < w; x++)
            set_cell(destleft + x, desttop + r, from[x].ch, from[x].attr, from[x].style, from[x].mark);
    }
}

void con_scroll_rows(int top, int bottom) {
    if (top < 1 || bottom > rows || top > bottom || store.empty()) return;
    scroll_rows(top, bottom);
}

void con_set_scroll(int on) { scroll_on = on != 0; }

const Tcell& con_cell(int x, int y) {
    if (x < 1 || y < 1 || x > cols || y > rows || store.empty()) return blank_cell;
    return at(x, y);
}

const Tcell* con_row(int y) {
    if (y < 1 || y > rows || store.empty()) return nullptr;
    return row_ptr(y);
}

uint64_t con_row_version(int y) {
    if (y < 1 || y > rows || store.empty()) return 0;
    return row_ver[static_cast<size_t>(row_of[static_cast<size_t>(y - 1)])];
}

int con_rows() { return rows; }
int con_cols() { return cols; }

void con_cursor(int* x, int* y) {
    int cx = cur_x > win_w() ? win_w() : cur_x;
    *x = win_l + cx - 1;
    *y = win_t + cur_y - 1;
}

unsigned con_bells() { return bells; }
bool con_dirty() { return dirty; }
void con_clear_dirty() { dirty = false; }

// The grid exists from program load, so that early writes land somewhere.
namespace {
struct Grid_boot {
    Grid_boot() { con_init(25, 80); }
} grid_boot;
}  // namespace
