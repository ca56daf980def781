// The message window: mprintf and print_lines with their wrapping, the
// attribute and bell filters, and the text colour.
#include "commands/settings.h"
#include "screen/screen.h"

#include <algorithm>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "channels/channels.h"
#include "config/config.h"
#include "platform/ascii.h"
#include "platform/clock.h"

Ttext_info ti;

namespace {

// The widest screen the line buffer is laid out for; a wider one wraps here.
constexpr int MAX_WRAP_COLS = 512;
// "+", a screen line of characters of up to 4 bytes, each after an attribute
// mark of 3, "\r\n" and the NUL.
// Or the codes that carry an IRC line's formatting over to a continuation.
constexpr int STATE_CODES = 16;
// "HH:MM " before a message with TIMESTAMP on; its continuation rows are
// indented by as many blanks before their "+".
constexpr int STAMP_LEN = 6;
char line_buf[STAMP_LEN + 1 + STATE_CODES + 7 * MAX_WRAP_COLS + 3];
// What a continuation row starts with: the "+" alone, or indented.
const char* cont_mark = "+";

// How a text is printed.
struct Tprint {
    bool marked = false;  // it holds attribute marks (print_marked)
    bool tentative = false;  // it is only being shown for now (a partial TTY line)
    bool again = false;  // the ring's own text laid out again, which the log has had
    bool codes = false;  // it holds IRC formatting codes
    bool bells = false;  // it may hold bells
};
// How the next slot's line joins the one before it.
uint8_t next_join = JOIN_FIRST;
// A tentative text on the window: where the ring stood before it.
struct {
    bool shown;
    int16_t ptr, scroll_ok;
} tent;

// Bytes of the attribute mark at s: 3, or fewer when the text ends first.
size_t mark_len(const char* s) {
    size_t n = 1;
    while (n < 3 && s[n]) n++;
    return n;
}

// The attribute in force after text, which starts in attr.
uint8_t attr_after(const char* text, size_t len, uint8_t attr) {
    for (const char* m = static_cast<const char*>(std::memchr(text, ATTR_MARK, len)); m;
         m = static_cast<const char*>(
             std::memchr(m + 1, ATTR_MARK, len - static_cast<size_t>(m + 1 - text)))) {
        if (mark_len(m) == 3 && m + 3 <= text + len)
            attr = static_cast<uint8_t>((m[1] & 0x0F) | ((m[2] & 0x0F) << 4));
    }
    return attr;
}

// The log keeps the text, not the marks.
void log_line(const Tprint& m, char* line, int cont = 0) {
    const char* lead = cont ? cont_mark : "";
    if (m.tentative || m.again) return;
    if (!m.marked) {
        // Nor IRC formatting codes.
        if (log_is_open()) log_text(m.codes ? fmt_strip(line) : line, lead);
        return;
    }
    char plain[sizeof line_buf];
    size_t n = 0;
    for (const char* p = line; *p && n + 1 < sizeof plain;) {
        if (*p == ATTR_MARK) {
            p += mark_len(p);
            continue;
        }
        plain[n++] = *p++;
    }
    plain[n] = 0;
    log_text(plain, lead);
}

// Text without codes is in the console's attribute already and goes
// straight onto it.
void draw(const Tprint& m, char* s, uint8_t attr) {
    if (m.marked)
        put_marked(s);
    else if (m.codes)
        fmt_write(s, attr);
    else
        con_puts(s);
}

// Removes every byte of the set, in place. Most texts hold none, and are
// left at the first look.
char* strip(char* text, const char* set) {
    char* out = std::strpbrk(text, set);
    if (!out) return text;
    for (const char* in = out; *in; in++)
        if (!std::strchr(set, *in)) *out++ = *in;
    *out = 0;
    return text;
}

// The bytes that ask more of a text than its layout: the substitute byte,
// a tab, the bell, and those that begin a formatting code. Most texts hold
// none, and one look for all of them settles it.
constexpr char special_bytes[] = "\x1A\t\a\x02\x03\x04\x0F\x11\x16\x1D\x1E\x1F";

constexpr bool holds_all(const char* set, const char* bytes) {
    for (; *bytes; bytes++) {
        const char* s = set;
        while (*s && *s != *bytes) s++;
        if (!*s) return false;
    }
    return true;
}
static_assert(holds_all(special_bytes, FMT_CODE_BYTES));

// A cut inside a multi-byte character would show its lead byte as a stray
// glyph; the cut goes before the character instead.
void drop_partial_char(char* buf) {
    size_t i = strlen(buf);
    int cont = 0;
    while (i > 0 && cont < 3 && (static_cast<unsigned char>(buf[i - 1]) & 0xC0) == 0x80) {
        i--;
        cont++;
    }
    if (i == 0) return;
    unsigned char lead = static_cast<unsigned char>(buf[i - 1]);
    int need = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    if (need > 1 && need > cont + 1) buf[i - 1] = 0;
}

// Where the next screen line goes: at the bottom of a window that has
// filled, which first moves up by one row, else on the row after the last.
// Without a ring there is no bookkeeping and the text goes where the cursor is.
void place_cursor(int h) {
    if (!capture) return;
    if (scroll_ok) {
        con_scroll_rows(1, h - 3);
        con_gotoxy(1, h - 3);
    } else {
        con_gotoxy(1, capture_ptr + 1);
    }
}

void drop_bells(const Tprint& m, char* s) {
    if (m.bells) beep_filter(s);
}

// With BEEP on the bell sounds as the line is written; the ring and the log
// never hold it either way.
void write_text(const Tprint& m, char* s, uint8_t attr) {
    if (my_settings.beep && !m.tentative) {
        draw(m, s, attr);
        drop_bells(m, s);
    } else {
        drop_bells(m, s);
        draw(m, s, attr);
    }
}

// While the view is scrolled back the window moves up under the reader and
// the row that comes into view is slot v, the one just below the old view.
void show_view_slot(int v, uint8_t attr) {
    show_slot(v);
    con_textattr(attr);
}

void next_slot(int h) {
    if (!capture) return;
    if (++capture_ptr >= capture_count) capture_ptr = 0;
    capture[capture_ptr][0] = 0;
    if (!scroll_ok && capture_ptr >= h - 3) scroll_ok = 1;
}

// One complete screen line (continuation lines included) built in line_buf.
void put_line(const Tprint& m, char* line, int v, uint8_t attr) {
    if (!capture) {
        write_text(m, line, attr);
        return;
    }
    if (capture_offset == 0)
        write_text(m, line, attr);
    else
        drop_bells(m, line);
    copy_cut(capture[capture_ptr], line, static_cast<size_t>(capture_slot_size));
    capture_cols[capture_ptr] = attr;
    capture_joins[capture_ptr] = next_join;
    if (capture_offset != 0) show_view_slot(v, attr);
    log_line(m, line);
}

// The last part of a message, written from the caller's text itself.
void put_last(const Tprint& m, char* rest, int cont, int v, uint8_t attr) {
    if (!capture) {
        if (cont) con_puts(cont_mark);
        write_text(m, rest, attr);
        return;
    }
    char* slot = capture[capture_ptr];
    slot[0] = 0;
    if (cont) {
        copy_cut(slot, cont_mark, static_cast<size_t>(capture_slot_size));
        if (capture_offset == 0) con_puts(cont_mark);
    }
    if (capture_offset == 0)
        write_text(m, rest, attr);
    else
        drop_bells(m, rest);
    append_cut(slot, rest, static_cast<size_t>(capture_slot_size));
    capture_cols[capture_ptr] = attr;
    capture_joins[capture_ptr] = next_join;
    if (capture_offset != 0) show_view_slot(v, attr);
    log_line(m, rest, cont);
}

// A tab stands for the blanks to the next multiple of 8 columns of the
// text's start; the text with them is kept here.
char* expand_tabs(const char* text) {
    static char out[1024];
    size_t n = 0;
    int col = 0;
    Tformat scratch;
    for (const char* s = text; *s && n + 1 < sizeof out;) {
        int k;
        if (*s == '\t') {
            do out[n++] = ' ';
            while (++col % 8 && n + 1 < sizeof out);
            s++;
        } else if ((k = fmt_code(s, &scratch)) > 0) {
            for (; k-- && n + 1 < sizeof out; s++) out[n++] = *s;
        } else {
            const int cells = char_cells(s, &k);
            if (n + static_cast<size_t>(k) >= sizeof out) break;
            for (; k--; s++) out[n++] = *s;
            col += cells;
        }
    }
    out[n] = 0;
    return out;
}

// The text after the local time, kept here.
// The time a message was said, when the line gave it (server-time).
int64_t said_at;

char* stamp(const char* text) {
    static char out[2048];
    dostime_t now;
    clk_gettime(&now);
    if (said_at) {
        struct tm tm {};
        clk_localtime(said_at, &tm);
        now.hour = static_cast<uint8_t>(tm.tm_hour);
        now.minute = static_cast<uint8_t>(tm.tm_min);
    }
    snprintf(out, STAMP_LEN + 1, "%02u:%02u ", now.hour % 100u, now.minute % 100u);
    copy_cut(out + STAMP_LEN, text, sizeof out - STAMP_LEN);
    if (std::strlen(out) + 1 == sizeof out) drop_partial_char(out);
    return out;
}

}  // namespace

void stamp_at(int64_t t) { said_at = t; }

namespace {

bool from_cp1252;  // the line being handled is not UTF-8

// A text of the line being handled, as UTF-8, kept here: each of its bytes
// takes at most three.
char* as_utf8(char* text) {
    static char out[3 * 1100 + 1];
    const char* s = text;
    while (static_cast<unsigned char>(*s) - 1u < 0x7Fu) s++;
    if (!*s) return text;
    con_from_cp1252(text, out, sizeof out);
    return out;
}

}  // namespace

void text_read_as(const char* line) { from_cp1252 = line && !con_utf8_valid(line, std::strlen(line)); }

int char_bytes(const char* s) {
    if (!*s) return 0;
    char32_t cp;
    // The console draws any byte that does not begin a character it decodes
    // (overlong forms, surrogates, C1 controls) on its own.
    const int n = con_utf8(s, &cp);
    return n ? n : 1;
}

int char_cells(const char* s, int* bytes) {
    char32_t cp;
    const int n = con_utf8(s, &cp);
    *bytes = n ? n : 1;
    return n ? con_char_width(cp) : 1;
}

char* highlight_filter(char* text) { return strip(text, "\x02\x16\x1F"); }

char* beep_filter(char* text) { return strip(text, "\x07"); }

// Flashing is no colour: it stays without them.
void set_colour(int colour) {
    con_textcolor(con_has_colour() ? colour & 0x8F : MONO_PLAIN | (colour & 0x80));
}

void set_own_colour(int colour) {
    con_textcolor(con_has_colour() ? colour & 0x8F : MONO_BOLD | (colour & 0x80));
}

void window_note(int kind, int colour, const char* text, bool own) {
    Ttext_info saved;
    con_textinfo(&saved);
    if (own)
        set_own_colour(colour);
    else
        set_colour(colour);
    char line[1004];  // as long as a received line
    copy_cut(line, text, sizeof line);
    print_lines(kind, line);
    con_textattr(saved.attribute);
}

void own_text_colour() {
    if (con_has_colour()) return;
    Ttext_info t;
    con_textinfo(&t);
    con_textcolor(MONO_BOLD | (t.attribute & 0x80));
}

void set_background(int colour) {
    if (con_has_colour()) {
        con_textbackground(colour);
        return;
    }
    // Plain, whatever came before: the status line's black on light gray
    // would otherwise leave black on black, and what is cleared in the
    // attribute stays blank cells without bold.
    Ttext_info t;
    con_textinfo(&t);
    con_textattr(MONO_PLAIN | (t.attribute & 0x80));
}

namespace {

// Nearly every message's format holds no conversion but %s: such a text
// is put together here, cut as vsnprintf cuts it, with the length it would
// have had. Returns -1 for any other format, or a null text, which
// vsnprintf then formats. The arguments are read from a copy of ap.
int join_strings(char* buf, size_t size, const char* format, va_list ap) {
    va_list aq;
    va_copy(aq, ap);
    size_t len = 0;
    int result = 0;
    for (const char* f = format; *f; f++) {
        if (*f != '%') {
            if (len + 1 < size) buf[len] = *f;
            len++;
            continue;
        }
        const char* piece = f[1] == 's' ? va_arg(aq, const char*) : nullptr;
        if (!piece) {
            result = -1;
            break;
        }
        const size_t n = std::strlen(piece);
        if (len + 1 < size) std::memcpy(buf + len, piece, std::min(n, size - 1 - len));
        len += n;
        f++;
    }
    va_end(aq);
    if (result < 0 || len > 0x7FFFFFFF) return -1;
    buf[std::min(len, size - 1)] = 0;
    return static_cast<int>(len);
}

}  // namespace

int mprintf(int kind, const char* format, ...) {
    char buf[400];
    va_list ap;
    va_start(ap, format);
    int n = join_strings(buf, sizeof buf, format, ap);
    if (n < 0) n = vsnprintf(buf, sizeof buf, format, ap);
    va_end(ap);
    if (n < 0)
        buf[0] = 0;
    else if (n >= static_cast<int>(sizeof buf))
        drop_partial_char(buf);
    print_lines(kind, buf);
    return n;
}

void put_marked(char* s) {
    for (;;) {
        char* m = std::strchr(s, ATTR_MARK);
        if (!m) {
            con_puts(s);
            return;
        }
        *m = 0;
        con_puts(s);
        *m = ATTR_MARK;
        size_t n = mark_len(m);
        if (n == 3) con_textattr((m[1] & 0x0F) | ((m[2] & 0x0F) << 4));
        s = m + n;
    }
}

bool tentative_shown() { return tent.shown; }
void tentative_forget() { tent.shown = false; }

// The ring goes back to where it stood and the window is drawn from it, so
// the rows the tentative text took are free again for what comes next.
void tentative_drop() {
    if (!tent.shown) return;
    tent.shown = false;
    if (!capture) return;
    for (int j = tent.ptr; j != capture_ptr; j = slot_wrap(j + 1)) capture[j][0] = 0;
    capture[capture_ptr][0] = 0;
    capture_ptr = tent.ptr;
    scroll_ok = tent.scroll_ok;
    Ttext_info saved;
    con_textinfo(&saved);
    redraw_window();
    con_textattr(saved.attribute);
}

namespace {

int print_text(int kind, char* text, Tprint m) {
    con_textinfo(&ti);
    if (kind & my_settings.ignore_msgs) return 0;
    if (tent.shown) {
        tentative_drop();
        con_textattr(ti.attribute);
    }
    // Only the TTY terminal's own marks are marks; IRC formatting is shown
    // in IRC text alone.
    m.codes = false;
    m.bells = m.marked;
    if (from_cp1252 && !m.marked && !m.again) text = as_utf8(text);
    if (m.marked) {
        highlight_filter(text);
    } else if (std::strpbrk(text, special_bytes)) {
        strip(my_settings.colours ? text : fmt_strip(text), "\x1A");
        m.codes = fmt_has_codes(text);
        m.bells = std::strchr(text, '\a') != nullptr;
        if (std::strchr(text, '\t')) text = expand_tabs(text);
    }
    Tformat state;
    // The terminal's own lines (TTY mode) are shown as the host sends them;
    // a message laid out again keeps the time it came at.
    const bool stamped = my_settings.timestamp && !m.marked;
    // A line of nothing but its end stays blank.
    if (stamped && !m.again && text[strspn(text, "\r\n")]) text = stamp(text);
    const int indent = stamped ? STAMP_LEN : 0;
    cont_mark = stamped ? "      +" : "+";

    const int h = ti.screenheight;
    int w = ti.screenwidth;
    // The ring's slots were laid out for the width at start-up.
    if (capture && capture_cols_w < w) w = capture_cols_w;
    if (w > MAX_WRAP_COLS) w = MAX_WRAP_COLS;
    uint8_t attr = ti.attribute;

    char* rest = text;
    size_t rest_len = strlen(text);
    int cont = 0;
    char carried[STATE_CODES] = "";  // the formatting a continuation line starts in
    next_join = JOIN_FIRST;
    for (;;) {
        int v = capture ? slot_wrap(capture_ptr - capture_offset) : 0;
        // A terminal's row (TTY mode) takes the whole width, its "+" the
        // first column of a continuation; the line end and a bell take none.
        // Messages keep two columns free for theirs.
        int limit = m.marked ? w - cont : w - 2 - cont - (cont ? indent : 0);
        if (limit < 1) limit = 1;
        size_t body = rest_len;
        if (m.marked)
            while (body > 0 && (rest[body - 1] == '\r' || rest[body - 1] == '\n' || rest[body - 1] == '\a'))
                body--;

        // Find where position limit begins; reaching it means the text does
        // not fit. Runs of ASCII are one position a byte and are taken whole.
        // No character takes more cells than it has bytes, so a text of at
        // most limit bytes fits.
        int at = -1, blank = -1;
        if (body > static_cast<size_t>(limit)) {
            size_t off = 0;
            int pos = 0;
            while (off < body) {
                Tformat scratch;
                int n;
                if (m.marked && rest[off] == ATTR_MARK) {
                    off += mark_len(rest + off);
                } else if (m.codes && (n = fmt_code(rest + off, &scratch)) > 0) {
                    off += static_cast<size_t>(n);
                } else if (static_cast<unsigned char>(rest[off]) < 0x20) {
                    if (pos >= limit) break;
                    off++;
                    pos++;
                } else if (static_cast<unsigned char>(rest[off]) < 0x80) {
                    if (pos >= limit) break;
                    size_t max = std::min(body - off, static_cast<size_t>(limit - pos));
                    if (m.marked)
                        if (const void* m = std::memchr(rest + off, ATTR_MARK, max))
                            max = static_cast<size_t>(static_cast<const char*>(m) - (rest + off));
                    size_t n = ascii_span<false>(reinterpret_cast<const unsigned char*>(rest + off), max);
                    off += n;
                    pos += static_cast<int>(n);
                } else {
                    const int cells = char_cells(rest + off, &n);
                    if (pos + cells > limit) break;
                    off += static_cast<size_t>(n);
                    pos += cells;
                }
            }
            // A character wider than the whole line goes on one of its own.
            if (off == 0) off = static_cast<size_t>(char_bytes(rest));
            if (off < body) at = static_cast<int>(off);
        }
        // The break goes at the last blank up to position limit, but not at
        // position 0, nor among the blanks after the ">" that marks the own
        // line, which would stand alone on its row. A blank is never part of
        // a longer character, so it is found from the byte back.
        int first = 1;
        if (!cont) {
            // Nor in the time before the message.
            const int lead = std::min(indent, static_cast<int>(rest_len));
            const char* body = rest + lead;
            first = lead + 1;
            if (body[0] == '>') first = lead + 2 + static_cast<int>(strspn(body + 1, " "));
        }
        for (int i = at; i >= first && blank < 0; i--)
            if (rest[i] == ' ') blank = i;
        if (at < 0) {
            place_cursor(h);
            if (carried[0]) {
                // The continuation's codes go before its text, so that
                // the line shows the same way again from the ring.
                snprintf(line_buf, sizeof line_buf, "%s%s", carried, rest);
                rest = line_buf;
            }
            put_last(m, rest, cont, v, attr);
            next_slot(h);
            break;
        }

        int cut = blank >= 0 ? blank : at;
        if (cut > static_cast<int>(sizeof line_buf) - 4 - STAMP_LEN - STATE_CODES) {
            cut = static_cast<int>(sizeof line_buf) - 4 - STAMP_LEN - STATE_CODES;
            blank = -1;
        }
        int n = 0;
        if (cont)
            for (const char* c = cont_mark; *c; c++) line_buf[n++] = *c;
        for (const char* c = carried; *c; c++) line_buf[n++] = *c;
        std::memcpy(line_buf + n, rest, static_cast<size_t>(cut));
        n += cut;
        line_buf[n++] = '\r';
        line_buf[n++] = '\n';
        line_buf[n] = 0;

        place_cursor(h);
        put_line(m, line_buf, v, attr);
        next_slot(h);
        if (m.marked) attr = attr_after(rest, static_cast<size_t>(cut), attr);
        const int used = cut + (blank >= 0 ? 1 : 0);
        if (m.codes) {
            for (int i = 0; i < used;) {
                // Every code begins with a control byte.
                const int k = static_cast<unsigned char>(rest[i]) < 0x20 ? fmt_code(rest + i, &state) : 0;
                i += k ? k : 1;
            }
            fmt_state_codes(state, carried);
        }
        rest += used;
        rest_len -= static_cast<size_t>(used);
        cont = 1;
        next_join = blank >= 0 ? JOIN_BLANK : JOIN_CUT;
    }

    if (m.marked) con_textattr(ti.attribute);
    log_report_failure();
    return 0;
}

}  // namespace

int print_marked(int kind, char* text, int tentative_text) {
    if (tentative_text && (!capture || capture_offset != 0)) return 0;
    tentative_drop();
    int16_t ptr = capture_ptr, ok = scroll_ok;
    int r = print_text(kind, text, {.marked = true, .tentative = tentative_text != 0});
    if (tentative_text && !(kind & my_settings.ignore_msgs)) tent = {true, ptr, ok};
    return r;
}

int print_again(char* text, uint8_t attr) {
    con_textattr(attr);
    return print_text(0, text, {.marked = std::strchr(text, ATTR_MARK) != nullptr, .again = true});
}

int print_lines(int kind, char* text) { return print_text(kind, text, {}); }
