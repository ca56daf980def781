// TTY mode's terminal: a received line as a terminal would show it on one
// row. The host's ANSI/VT100 sequences are parsed by a small state machine
// fed byte by byte: SGR colours become attribute marks, every other
// sequence goes whole, wherever the reads cut it; BS and CR move on the row
// and what follows overwrites, tabs go to the next multiple of 8.
#include <cstring>

#include "config/config.h"
#include "screen/screen.h"

namespace {

enum : uint8_t {
    ANSI_GROUND,
    ANSI_ESC,
    ANSI_ESC_INTER,  // ESC and intermediates (ESC ( B): up to a final byte
    ANSI_CSI,
    ANSI_OSC,  // ends at BEL or ST
    ANSI_STRING,  // DCS, SOS, PM, APC: end at ST only
    ANSI_SS,  // SS2 / SS3: the next character goes with them
};

constexpr int SGR_DEFAULT = -1;
constexpr int PARAM_MAX = 9999;
// A string the host never ends (ESC ] or ESC P without BEL or ST) would
// hide everything after it: a line end ends it, and so does this much of it.
constexpr uint16_t STRING_MAX = 4096;

bool in_string(const Tansi& st) { return st.state == ANSI_OSC || st.state == ANSI_STRING; }

// The standard ANSI colours in PC order: black, red, green, yellow, blue,
// magenta, cyan, white are PC 0, 4, 2, 6, 1, 5, 3, 7.
constexpr uint8_t pc_of_ansi[8] = {0, 4, 2, 6, 1, 5, 3, 7};

void sgr(Tansi* st) {
    if (st->nparam == 0) st->params[st->nparam++] = 0;  // ESC [ m is a reset
    for (int i = 0; i < st->nparam; i++) {
        int p = st->params[i];
        if (p == 0) {
            st->fg = st->bg = SGR_DEFAULT;
            st->bold = st->reverse = 0;
        } else if (p == 1) {
            st->bold = 1;
        } else if (p == 22) {
            st->bold = 0;
        } else if (p == 7) {
            st->reverse = 1;
        } else if (p == 27) {
            st->reverse = 0;
        } else if (p >= 30 && p <= 37) {
            st->fg = pc_of_ansi[p - 30];
        } else if (p >= 90 && p <= 97) {
            st->fg = static_cast<int8_t>(pc_of_ansi[p - 90] + 8);
        } else if (p == 39) {
            st->fg = SGR_DEFAULT;
        } else if (p >= 40 && p <= 47) {
            st->bg = pc_of_ansi[p - 40];
        } else if (p == 49) {
            st->bg = SGR_DEFAULT;
        } else if (p == 38 || p == 48) {
            // 256-colour and RGB forms: their arguments are no attributes.
            if (i + 1 < st->nparam && st->params[i + 1] == 5)
                i += 2;
            else if (i + 1 < st->nparam && st->params[i + 1] == 2)
                i += 4;
        }
    }
}

// The PC attribute of text written in state st on the default attribute.
uint8_t attr_of(const Tansi& st, uint8_t base) {
    // A screen without colours shows the host's bold and reverse alone.
    const bool colour = con_has_colour();
    int fg = st.fg == SGR_DEFAULT || !colour ? (base & 0x0F) : st.fg;
    int bg = st.bg == SGR_DEFAULT || !colour ? ((base >> 4) & 0x07) : st.bg;
    if (st.bold) fg |= 0x08;
    if (st.reverse) {
        int t = fg & 0x07;
        fg = bg | (fg & 0x08);
        bg = t;
    }
    return static_cast<uint8_t>((base & 0x80) | (bg << 4) | fg);
}

// Bytes of the character at b as the console shows it, looking at no byte
// past the avail that are there.
int char_len(const char* b, size_t avail) {
    char s[5] = {};
    std::memcpy(s, b, avail < 4 ? avail : 4);
    return char_bytes(s);
}

void put_cell(Trow* row, const char* ch, int len, const Tansi& st) {
    if (row->col >= TTY_CELLS) return;
    Tcell_tty& c = row->cells[row->col];
    std::memcpy(c.ch, ch, static_cast<size_t>(len));
    c.len = static_cast<uint8_t>(len);
    c.fg = st.fg;
    c.bg = st.bg;
    c.bold = st.bold;
    c.reverse = st.reverse;
    row->col++;
    if (row->col > row->n) row->n = row->col;
}

void blank_to(Trow* row, int col, const Tansi& st) {
    if (col > TTY_CELLS) col = TTY_CELLS;
    while (row->col < col) {
        if (row->col < row->n)
            row->col++;  // a tab moves over what is there
        else
            put_cell(row, " ", 1, st);
    }
}

// A control byte on the row, in any state: BS, CR, TAB and BEL act; the
// others (SO, SI, DEL, ...) draw nothing on a terminal.
void control(Trow* row, uint8_t b, const Tansi& st) {
    switch (b) {
    case '\b':
        if (row->col > 0) row->col--;
        break;
    case '\r':
        row->col = 0;
        break;
    case '\t':
        blank_to(row, (row->col / 8 + 1) * 8, st);
        break;
    case '\a':
        row->bell = 1;
        break;
    default:
        break;
    }
}

}  // namespace

void ansi_reset(Tansi* st) { *st = Tansi{}; }

void row_reset(Trow* row) {
    row->n = row->col = 0;
    row->bell = 0;
}

void tty_feed(Tansi* st, Trow* row, const char* bytes, size_t n) {
    const uint8_t* b = reinterpret_cast<const uint8_t*>(bytes);
    for (size_t i = 0; i < n; i++) {
        uint8_t c = b[i];
        if (c == 0x18 || c == ATTR_MARK) {  // CAN and SUB end any sequence, and show nothing
            st->state = ANSI_GROUND;
            continue;
        }
        if (c == 0x1B) {
            // ESC starts a sequence anywhere; inside a string it is the
            // start of its ST (ESC \), which ends there as a two-byte escape.
            st->state = ANSI_ESC;
            continue;
        }
        if (c == '\n') {  // the line's end is the caller's
            if (in_string(*st)) st->state = ANSI_GROUND;
            continue;
        }
        if (in_string(*st) && ++st->string_len >= STRING_MAX) {
            st->state = ANSI_GROUND;
            continue;
        }
        if (c < 0x20 || c == 0x7F) {
            if (c == 0x07 && st->state == ANSI_OSC) {
                st->state = ANSI_GROUND;
                continue;
            }
            if (st->state != ANSI_OSC && st->state != ANSI_STRING) control(row, c, *st);
            continue;
        }
        switch (st->state) {
        case ANSI_GROUND: {
            int len = c < 0x80 ? 1 : char_len(bytes + i, n - i);
            put_cell(row, bytes + i, len, *st);
            i += static_cast<size_t>(len - 1);
            break;
        }
        case ANSI_ESC:
            if (c == '[') {
                st->state = ANSI_CSI;
                st->nparam = 0;
                st->private_ = 0;
            } else if (c == ']') {
                st->state = ANSI_OSC;
                st->string_len = 0;
            } else if (c == 'P' || c == 'X' || c == '^' || c == '_') {
                st->state = ANSI_STRING;
                st->string_len = 0;
            } else if (c == 'N' || c == 'O') {
                st->state = ANSI_SS;
            } else if (c >= 0x20 && c <= 0x2F) {
                st->state = ANSI_ESC_INTER;
            } else {
                st->state = ANSI_GROUND;  // a two-byte escape (ESC c, ESC 7, ESC \)
            }
            break;
        case ANSI_ESC_INTER:
            if (c >= 0x30) st->state = ANSI_GROUND;
            break;
        case ANSI_SS:
            // The character shifted in is a glyph of another set: none of ours.
            if (c >= 0x80) i += static_cast<size_t>(char_len(bytes + i, n - i) - 1);
            st->state = ANSI_GROUND;
            break;
        case ANSI_CSI:
            if (c >= '0' && c <= '9') {
                if (st->nparam == 0) {
                    st->nparam = 1;
                    st->params[0] = 0;
                }
                int& p = st->params[st->nparam - 1];
                p = p * 10 + (c - '0');
                if (p > PARAM_MAX) p = PARAM_MAX;
            } else if (c == ';' || c == ':') {
                if (st->nparam == 0) st->params[st->nparam++] = 0;
                if (st->nparam < TTY_PARAMS) st->params[st->nparam++] = 0;
            } else if (c >= 0x3C && c <= 0x3F) {
                st->private_ = 1;  // ESC [ ? 25 h and the like: never an SGR
            } else if (c >= 0x20 && c <= 0x2F) {
                st->private_ = 1;  // an intermediate byte: not the plain SGR either
            } else if (c >= 0x40 && c <= 0x7E) {
                if (c == 'm' && !st->private_) sgr(st);
                st->state = ANSI_GROUND;
            } else {
                st->state = ANSI_GROUND;  // no byte of a CSI: the sequence is broken off
            }
            break;
        case ANSI_OSC:
        case ANSI_STRING:
            break;
        }
    }
}

size_t row_text(const Trow* row, uint8_t base, char* out, size_t size) {
    if (size < 8) {
        if (size) out[0] = 0;
        return 0;
    }
    size_t len = 0;
    uint8_t current = base;
    for (int i = 0; i < row->n; i++) {
        const Tcell_tty& c = row->cells[i];
        Tansi st{};
        st.fg = c.fg;
        st.bg = c.bg;
        st.bold = c.bold;
        st.reverse = c.reverse;
        uint8_t a = attr_of(st, base);
        if (len + 3 + c.len + 4 > size) break;
        if (a != current) {
            out[len++] = ATTR_MARK;
            out[len++] = static_cast<char>(0x40 | (a & 0x0F));
            out[len++] = static_cast<char>(0x40 | (a >> 4));
            current = a;
        }
        std::memcpy(out + len, c.ch, c.len);
        len += c.len;
    }
    if (row->bell) out[len++] = '\a';
    out[len++] = '\r';
    out[len++] = '\n';
    out[len] = 0;
    return len;
}

// ---- the lines shown ----

namespace {

Tansi line_state;  // the host's state after the last complete line
Trow shown_row;
char shown_text[TTY_CELLS * 7 + 8];

uint8_t tty_base() {
    con_textinfo(&ti);
    return ti.attribute;
}

}  // namespace

void tty_reset() {
    ansi_reset(&line_state);
    tentative_forget();
}

void tty_line(const char* line, size_t n) {
    row_reset(&shown_row);
    tty_feed(&line_state, &shown_row, line, n);
    // A line's colours end with it, so that a host that never resets them
    // cannot colour everything after; a sequence cut by the line goes on.
    line_state.fg = line_state.bg = -1;
    line_state.bold = line_state.reverse = 0;
    row_text(&shown_row, tty_base(), shown_text, sizeof shown_text);
    print_marked(MSG_ALL, shown_text, 0);
}

void tty_partial(const char* line, size_t n) {
    Tansi st = line_state;
    row_reset(&shown_row);
    tty_feed(&st, &shown_row, line, n);
    if (shown_row.n == 0) return;
    row_text(&shown_row, tty_base(), shown_text, sizeof shown_text);
    print_marked(MSG_ALL, shown_text, 1);
}
