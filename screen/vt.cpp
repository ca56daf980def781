// Terminal mode: libvterm's emulated screen, drawn into the message
// window's cells, its rows that scroll away kept in the ring and the log,
// and the few answers it may give the host.
#include "screen/vt.h"
#include "commands/settings.h"

#include <vterm.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "config/config.h"
#include "screen/screen.h"
#include "session/session.h"

namespace {

constexpr int VT_TITLE_SIZE = 128;

VTerm* vt;
VTermScreen* vscreen;
int vt_rows, vt_cols;
VTermPos cursor;
bool was_on;  // terminal mode at the last vt_sync
bool viewing;  // the view is in the scroll-back, at its newest page or further
bool hidden = true;  // the last vt_draw drew nothing: the window shows something else
bool all_dirty;
int16_t drawn_ptr;  // capture_ptr at the last drawing: another message moved the window
std::vector<uint8_t> dirty;
bool typed;  // what libvterm writes now comes from a key, not from the host's bytes
char title[VT_TITLE_SIZE];
bool title_changed;

// The standard ANSI colours in PC order: black, red, green, yellow, blue,
// magenta, cyan, white are PC 0, 4, 2, 6, 1, 5, 3, 7.
constexpr uint8_t pc_of_ansi[8] = {0, 4, 2, 6, 1, 5, 3, 7};

int8_t pc_colour(VTermColor c) {
    if (VTERM_COLOR_IS_INDEXED(&c) && c.indexed.idx < 16) {
        const uint8_t i = c.indexed.idx;
        return static_cast<int8_t>(i < 8 ? pc_of_ansi[i] : pc_of_ansi[i - 8] + 8);
    }
    // The 256-colour cube and grey ramp, and direct colours, by their RGB.
    static int8_t indexed[256];
    static bool known[256];
    const bool cached = VTERM_COLOR_IS_INDEXED(&c);
    const uint8_t idx = cached ? c.indexed.idx : 0;
    if (cached && known[idx]) return indexed[idx];
    vterm_screen_convert_color_to_rgb(vscreen, &c);
    const int8_t pc = nearest_pc(static_cast<uint32_t>(c.rgb.red) << 16 |
                                 static_cast<uint32_t>(c.rgb.green) << 8 | c.rgb.blue);
    if (cached) {
        indexed[idx] = pc;
        known[idx] = true;
    }
    return pc;
}

// The cell's colours as PC colours, -1 for the default ones.
void cell_colours(const VTermScreenCell& c, int8_t* fg, int8_t* bg) {
    *fg = VTERM_COLOR_IS_DEFAULT_FG(&c.fg) ? int8_t{-1} : pc_colour(c.fg);
    *bg = VTERM_COLOR_IS_DEFAULT_BG(&c.bg) ? int8_t{-1} : static_cast<int8_t>(pc_colour(c.bg) & 7);
}

// The PC attribute and cell style of a cell over the default attribute.
// A screen without colours shows the host's bold and reverse alone.
uint8_t cell_attr(const VTermScreenCell& c, uint8_t base, uint8_t* style) {
    int8_t cfg, cbg;
    cell_colours(c, &cfg, &cbg);
    const bool colour = con_has_colour();
    int fg = cfg < 0 || !colour ? (base & 0x0F) : cfg;
    int bg = cbg < 0 || !colour ? ((base >> 4) & 0x07) : cbg;
    if (c.attrs.bold) fg |= 0x08;
    if (c.attrs.reverse) {
        const int t = fg & 0x07;
        fg = bg | (fg & 0x08);
        bg = t;
    }
    *style = 0;
    if (colour) {
        if (c.attrs.underline) *style |= CON_UNDERLINE;
        if (c.attrs.italic) *style |= CON_ITALIC;
        if (c.attrs.strike) *style |= CON_STRIKE;
    }
    const int blink = (base & 0x80) | (c.attrs.blink && colour ? 0x80 : 0);
    return static_cast<uint8_t>(blink | (bg << 4) | fg);
}

// What a cell shows, as UTF-8: its character and marks; a blank for none,
// and "?" for anything the console would take as a control.
size_t cell_text(const VTermScreenCell& c, char* out) {
    size_t n = 0;
    for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && c.chars[i]; i++) {
        uint32_t ch = c.chars[i];
        if (ch < 0x20 || (ch >= 0x7F && ch < 0xA0)) ch = '?';
        n += static_cast<size_t>(con_utf8_put(ch, out + n));
    }
    if (n == 0) out[n++] = ' ';
    return n;
}

// The default attribute: TEXT_COL on BG_COL.
uint8_t base_attr() {
    set_background(my_settings.bg_col);
    set_colour(my_settings.text_col);
    Ttext_info t;
    con_textinfo(&t);
    return t.attribute;
}

// The cells the console gives a cell's text (cell_text's).
int console_cells(const VTermScreenCell& c) {
    int n = 0;
    for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && c.chars[i]; i++) {
        const uint32_t ch = c.chars[i];
        n += ch < 0x20 || (ch >= 0x7F && ch < 0xA0) ? 1 : con_char_width(ch);
    }
    return n;
}

void mark_rows(int from, int to) {
    for (int r = from < 0 ? 0 : from; r < to && r < static_cast<int>(dirty.size()); r++) dirty[r] = 1;
}

void draw_row(int r, uint8_t base) {
    con_gotoxy(1, r + 1);
    char text[VTERM_MAX_CHARS_PER_CELL * 4 + 1];
    for (int c = 0; c < vt_cols;) {
        VTermScreenCell cell;
        if (!vterm_screen_get_cell(vscreen, VTermPos{r, c}, &cell)) break;
        const int width = cell.width > 1 && c + 1 < vt_cols ? 2 : 1;
        uint8_t style;
        con_textattr(cell_attr(cell, base, &style));
        con_textstyle(style);
        // The console's widths may differ from the emulator's: every
        // character starts at the emulator's column, and what it leaves
        // empty is blank.
        if (con_wherex() != c + 1) con_gotoxy(c + 1, r + 1);
        // Text the console makes wider than the columns left (a wide
        // character a narrower screen cut in half, a mark the emulator
        // joins and the console does not) would go on to the next row.
        // (Only the last columns are near enough to the edge to look.)
        if (c + 2 * VTERM_MAX_CHARS_PER_CELL > vt_cols && c + console_cells(cell) > vt_cols)
            con_write(" ", 1);
        else
            con_write(text, cell_text(cell, text));
        while (con_wherey() == r + 1 && con_wherex() < c + 1 + width) con_write(" ", 1);
        c += width;
    }
    con_textstyle(0);
}

// Rows that leave the top of the primary screen: into the ring and the log,
// in their colours, as a received line in TTY mode is.
int on_pushline(int cols, const VTermScreenCell* cells, void*) {
    static Trow row;
    row_reset(&row);
    int end = cols < TTY_CELLS ? cols : TTY_CELLS;
    while (end > 0 && (cells[end - 1].chars[0] == 0 || cells[end - 1].chars[0] == ' ') &&
           VTERM_COLOR_IS_DEFAULT_BG(&cells[end - 1].bg) && !cells[end - 1].attrs.reverse)
        end--;
    for (int c = 0; c < end; c++) {
        const VTermScreenCell& cell = cells[c];
        if (cell.chars[0] == static_cast<uint32_t>(-1)) continue;  // the right half of a wide character
        Tcell_tty& t = row.cells[row.n++];
        char text[VTERM_MAX_CHARS_PER_CELL * 4 + 1];
        size_t n = cell_text(cell, text);
        // A row cell holds one character: marks beyond it fall away.
        int first = char_bytes(text);
        if (first < 1 || first > 4) first = 1;
        if (static_cast<size_t>(first) > n) first = static_cast<int>(n);
        std::memcpy(t.ch, text, static_cast<size_t>(first));
        t.len = static_cast<uint8_t>(first);
        cell_colours(cell, &t.fg, &t.bg);
        t.bold = cell.attrs.bold;
        t.reverse = cell.attrs.reverse;
    }
    row.col = row.n;
    static char line[TTY_CELLS * 7 + 8];
    Ttext_info saved;
    con_textinfo(&saved);
    con_window(1, 1, saved.screenwidth, saved.screenheight - 2);
    row_text(&row, base_attr(), line, sizeof line);
    print_marked(MSG_ALL, line, 0);
    con_window(saved.winleft, saved.wintop, saved.winright, saved.winbottom);
    con_textattr(saved.attribute);
    all_dirty = true;
    return 1;
}

int on_damage(VTermRect rect, void*) {
    mark_rows(rect.start_row, rect.end_row);
    return 1;
}

int on_movecursor(VTermPos pos, VTermPos, int, void*) {
    cursor = pos;
    return 1;
}

// Only what a person can read: control characters and the rest of a
// broken sequence fall away, and the title is cut to its buffer.
void keep_title(const char* s) {
    size_t n = 0;
    while (*s && n + 5 < sizeof title) {
        int bytes = char_bytes(s);
        const unsigned char b = static_cast<unsigned char>(*s);
        if (bytes > 1 || (b >= 0x20 && b < 0x7F)) {
            std::memcpy(title + n, s, static_cast<size_t>(bytes));
            n += static_cast<size_t>(bytes);
        }
        s += bytes > 0 ? bytes : 1;
    }
    title[n] = 0;
    title_changed = true;
}

int on_settermprop(VTermProp prop, VTermValue* val, void*) {
    if (prop == VTERM_PROP_TITLE && val->string) keep_title(val->string);
    return 1;
}

int on_bell(void*) {
    if (my_settings.beep) con_putch('\a');
    return 1;
}

int on_resize(int, int, void*) {
    all_dirty = true;
    return 1;
}

// An answer to the host is let through only when it is one of those a
// program needs and holds nothing but numbers: device attributes
// (CSI ? ... c, CSI > ... c), the cursor position (CSI r ; c R) and the
// status report (CSI 0 n), in the 7-bit or the 8-bit form.
bool plain_answer(const char* s, size_t len) {
    size_t i;
    if (len >= 2 && s[0] == 0x1B && s[1] == '[')
        i = 2;
    else if (len >= 1 && static_cast<unsigned char>(s[0]) == 0x9B)
        i = 1;
    else
        return false;
    if (i < len && (s[i] == '?' || s[i] == '>')) i++;
    while (i < len && ((s[i] >= '0' && s[i] <= '9') || s[i] == ';')) i++;
    return i + 1 == len && (s[i] == 'c' || s[i] == 'R' || s[i] == 'n');
}

void on_output(const char* s, size_t len, void*) {
    if (!typed && !plain_answer(s, len)) return;
    vt_to_host(s, len, typed);
}

// libvterm 0.1 has faults a host could reach, kept from it by a small
// parser in front of it that follows the escape sequences across reads:
// - it writes past its array of CSI arguments when a sequence has more than
//   16 (ESC [ 1;2;...;17 m crashes it): inside a CSI every separator from
//   the 16th on is dropped, with the parameter bytes after it;
// - REP (ESC [ n b) with no character before it to repeat loops for ever:
//   it is let through only straight after a printable ASCII character (as
//   ncurses sends it), else its final byte becomes one the emulator ignores;
//   the text of a DCS or OSC string (ESC P, ESC ], with intermediates or
//   without) is shown by no one, so it counts for nothing;
// - a C1 control written in UTF-8 (C2 80 to C2 9F, or an overlong form of a
//   control) gets a negative width, and printed in insert mode it makes the
//   emulator move a negative length of cells. Its decoder also lets a
//   control byte fall inside a character and joins the bytes around it. So
//   a character's bytes are held until it is whole and go on together; a
//   control, an overlong form or a character interrupted becomes "?" (or
//   nothing, inside an escape sequence). The bytes held from one read come
//   out with the next, so the output can be three bytes longer than the input.
constexpr int CSI_ARGS_KEPT = 16;
struct Tcsi_guard {
    enum : uint8_t { GROUND, ESC, ESC_INTER, CSI } state = GROUND;
    int separators = 0;
    bool rep_ok = false;  // the last byte shown was printable ASCII
    bool in_string = false;  // inside a DCS or OSC string, whose text is not shown
    uint8_t utf8[4];  // a character's bytes so far
    uint8_t utf8_len = 0, utf8_need = 0;
} guard;

// Ends the character held: whole and printable it goes on, else a "?".
size_t utf8_flush(char* out, bool whole) {
    size_t k = 0;
    uint32_t cp = guard.utf8[0] & (0x7F >> guard.utf8_need);
    for (int i = 1; i < guard.utf8_len; i++) cp = cp << 6 | (guard.utf8[i] & 0x3F);
    static constexpr uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    if (whole && cp >= 0xA0 && cp >= least[guard.utf8_need] && cp <= 0x10FFFF &&
        (cp < 0xD800 || cp > 0xDFFF)) {
        for (int i = 0; i < guard.utf8_len; i++) out[k++] = static_cast<char>(guard.utf8[i]);
    } else if (guard.state == Tcsi_guard::GROUND) {
        out[k++] = '?';
    }
    guard.utf8_len = guard.utf8_need = 0;
    return k;
}

size_t guard_filter(const char* in, size_t n, char* out) {
    size_t kept = 0;
    for (size_t i = 0; i < n; i++) {
        uint8_t c = static_cast<uint8_t>(in[i]);
        if (guard.utf8_need) {
            if ((c & 0xC0) == 0x80) {
                guard.utf8[guard.utf8_len++] = c;
                if (guard.utf8_len == guard.utf8_need) kept += utf8_flush(out + kept, true);
                continue;
            }
            kept += utf8_flush(out + kept, false);
        }
        if (c >= 0xC0) {
            guard.utf8[0] = c;
            guard.utf8_len = 1;
            guard.utf8_need = c >= 0xF8 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
            if (guard.utf8_need == 1) kept += utf8_flush(out + kept, false);
            continue;
        }
        if (guard.in_string) {
            // The emulator ends the string at BEL, CAN, SUB or any ESC.
            if (c == 0x07 || c == 0x18 || c == 0x1A || c == 0x1B) guard.in_string = false;
            if (c != 0x1B) {
                out[kept++] = static_cast<char>(c);
                continue;
            }
        }
        if (c == 0x1B) {
            if (guard.state != Tcsi_guard::CSI)
                guard.rep_ok = guard.state == Tcsi_guard::GROUND && guard.rep_ok;
            guard.state = Tcsi_guard::ESC;
        } else if (c == 0x18 || c == 0x1A) {
            guard.state = Tcsi_guard::GROUND;
            guard.rep_ok = false;
        } else if (guard.state == Tcsi_guard::GROUND) {
            guard.rep_ok = c >= 0x20 && c < 0x7F;
        } else if (guard.state == Tcsi_guard::ESC || guard.state == Tcsi_guard::ESC_INTER) {
            // As the emulator reads an escape: intermediates, then a final
            // byte; "[" begins a CSI, after intermediates too (it takes
            // ESC ( [ 1;2 m for one); any other byte leaves the escape
            // waiting.
            if (c != '[' || guard.state != Tcsi_guard::ESC) guard.rep_ok = false;
            if (c >= 0x20 && c <= 0x2F) {
                guard.state = Tcsi_guard::ESC_INTER;
            } else if (c >= 0x30 && c <= 0x7E) {
                guard.state = c == '[' ? Tcsi_guard::CSI : Tcsi_guard::GROUND;
                guard.separators = 0;
                guard.in_string = c == 'P' || c == ']';
            }
        } else if (c >= 0x30 && c <= 0x3F) {
            if ((c == ';' || c == ':') && guard.separators < CSI_ARGS_KEPT) guard.separators++;
            if (guard.separators >= CSI_ARGS_KEPT) continue;
        } else if (c >= 0x40 && c <= 0x7E) {
            guard.state = Tcsi_guard::GROUND;
            if (c == 'b' && !guard.rep_ok) c = '~';
            if (c != 'b') guard.rep_ok = false;
        } else if (c < 0x20) {
            guard.rep_ok = false;  // a control inside the sequence acts
        }
        out[kept++] = static_cast<char>(c);
    }
    return kept;
}

const VTermScreenCallbacks screen_callbacks = {
    on_damage, nullptr, on_movecursor, on_settermprop, on_bell, on_resize, on_pushline, nullptr,
};

// The emulator's size: the message window's, rows 1 to H-3.
void window_size(int* rows, int* cols) {
    Ttext_info t;
    con_textinfo(&t);
    *rows = t.screenheight - 3 > 0 ? t.screenheight - 3 : 1;
    *cols = t.screenwidth > 0 ? t.screenwidth : 1;
}

// libvterm 0.1 keeps a scroll region across a resize, and a region that
// now reaches past the screen makes it scroll with a negative size. As
// xterm does, a new size resets the region; the cursor stays where it was.
void resize_vt(int rows, int cols) {
    vterm_set_size(vt, rows, cols);
    VTermPos pos;
    vterm_state_get_cursorpos(vterm_obtain_state(vt), &pos);
    char reset[32];
    const int n = snprintf(reset, sizeof reset, "\x1b[r\x1b[%d;%dH", pos.row < rows ? pos.row + 1 : rows,
                           pos.col < cols ? pos.col + 1 : cols);
    typed = false;
    vterm_input_write(vt, reset, static_cast<size_t>(n));
    guard = Tcsi_guard{};
}

bool make_vt(int rows, int cols) {
    vt = vterm_new(rows, cols);
    if (!vt) return false;
    vterm_set_utf8(vt, 1);
    vterm_output_set_callback(vt, on_output, nullptr);
    vscreen = vterm_obtain_screen(vt);
    vterm_screen_enable_altscreen(vscreen, 1);
    vterm_screen_set_callbacks(vscreen, &screen_callbacks, nullptr);
    vterm_screen_reset(vscreen, 1);
    vt_rows = rows;
    vt_cols = cols;
    cursor = VTermPos{0, 0};
    dirty.assign(static_cast<size_t>(rows), 1);
    all_dirty = true;
    return true;
}

}  // namespace

// A registered IRC session looked at in TTY mode stays a session of lines:
// the emulator has the line again once the session is over.
bool vt_on() { return my_settings.terminal && !my_session.irc_mode && !irc_session_active(); }

bool vt_shown() { return vt && vt_on() && !viewing && capture_offset == 0; }

bool vt_sync() {
    const bool on = vt_on();
    if (on) {
        int rows, cols;
        window_size(&rows, &cols);
        if (!vt && !make_vt(rows, cols)) {
            set_terminal(0);
            set_colour(my_settings.error_col);
            mprintf(MSG_ERRORS, "*** Terminal mode: out of memory\r\n");
            return false;
        }
        if (rows != vt_rows || cols != vt_cols) {
            vt_rows = rows;
            vt_cols = cols;
            dirty.assign(static_cast<size_t>(rows), 1);
            resize_vt(rows, cols);
            all_dirty = true;
        }
    }
    const bool changed = on != was_on;
    if (changed) {
        was_on = on;
        viewing = false;
        if (on) {
            all_dirty = true;
        } else {
            redraw_window();
            hidden = true;
        }
        draw_status();
    }
    if (on) vt_draw();
    return changed;
}

void vt_rx(const char* bytes, size_t n) {
    if (!vt || n == 0) return;
    typed = false;
    constexpr size_t chunk = 1024;
    char kept[chunk + 3];  // the bytes of a character held from the last read
    for (size_t at = 0; at < n; at += chunk) {
        const size_t k = n - at < chunk ? n - at : chunk;
        vterm_input_write(vt, kept, guard_filter(bytes + at, k, kept));
    }
    if (title_changed) {
        title_changed = false;
        draw_status();
    }
}

void vt_draw() {
    if (!vt_shown()) {
        hidden = true;
        return;
    }
    if (hidden || drawn_ptr != capture_ptr) all_dirty = true;
    hidden = false;
    drawn_ptr = capture_ptr;
    Ttext_info saved;
    con_textinfo(&saved);
    con_window(1, 1, saved.screenwidth, saved.screenheight);
    con_set_scroll(0);
    const uint8_t base = base_attr();
    for (int r = 0; r < vt_rows && r < saved.screenheight - 3; r++) {
        if (!all_dirty && !dirty[static_cast<size_t>(r)]) continue;
        dirty[static_cast<size_t>(r)] = 0;
        draw_row(r, base);
    }
    all_dirty = false;
    con_set_scroll(1);
    con_window(saved.winleft, saved.wintop, saved.winright, saved.winbottom);
    con_textattr(saved.attribute);
    vt_place_cursor();
}

void vt_draw_all() {
    all_dirty = true;
    hidden = false;
    vt_draw();
}

void vt_place_cursor() {
    if (!vt) return;
    Ttext_info t;
    con_textinfo(&t);
    con_window(1, 1, t.screenwidth, t.screenheight);
    int r = cursor.row + 1, c = cursor.col + 1;
    if (r > t.screenheight - 3) r = t.screenheight - 3;
    if (c > t.screenwidth) c = t.screenwidth;
    con_gotoxy(c < 1 ? 1 : c, r < 1 ? 1 : r);
}

void vt_key(VTermKey key, VTermModifier mods) {
    if (!vt) return;
    typed = true;
    vterm_keyboard_key(vt, key, mods);
    typed = false;
}

void vt_char(uint32_t ch, VTermModifier mods) {
    if (!vt) return;
    typed = true;
    vterm_keyboard_unichar(vt, ch, mods);
    typed = false;
}

void vt_paste(bool start) {
    if (!vt) return;
    typed = true;
    if (start)
        vterm_keyboard_start_paste(vt);
    else
        vterm_keyboard_end_paste(vt);
    typed = false;
}

void vt_view_back() {
    if (!vt_on()) return;
    if (!viewing) {
        viewing = true;
        hidden = true;
        redraw_window();
        draw_status();
        return;
    }
    scroll_page_back();
}

void vt_view_fwd() {
    if (!viewing) return;
    if (capture_offset > 0) {
        scroll_page_fwd();
        return;
    }
    viewing = false;
    vt_draw_all();
    draw_status();
}

const char* vt_title() { return title; }

void vt_size(int* rows, int* cols) {
    *rows = vt ? vt_rows : 0;
    *cols = vt ? vt_cols : 0;
}

void vt_release() {
    if (vt) vterm_free(vt);
    vt = nullptr;
    vscreen = nullptr;
    vt_rows = vt_cols = 0;
    was_on = viewing = typed = title_changed = false;
    guard = Tcsi_guard{};
    hidden = true;
    all_dirty = false;
    drawn_ptr = 0;
    dirty.clear();
    title[0] = 0;
}
