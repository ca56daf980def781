// The status line on row H-1, and the screen set-up around it.
#include "commands/settings.h"
#include "screen/screen.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "channels/channels.h"
#include "config/config.h"
#include "screen/vt.h"
#include "serial/serial.h"
#include "session/session.h"

namespace {

// The nick's field ends a column before the mode's ("IRC" at column 14).
constexpr int NICK_FIELD_END = 12;

int link_up = 1;
int lag_shown;
int queued_shown;
int log_failed_shown;

// Writes text at the cursor, at most room cells, and returns the room left. The status line ends at the right edge: a long channel name or mode
// string must not run on into the input line or scroll the screen. The
// console's own control bytes would move the cursor off the line, so they
// show as "?". The characters are gathered and written in one go; each is
// kept whole, so the console decodes them as they are counted here.
int put_cut(const char* text, int room) {
    char out[128];
    size_t len = 0;
    while (*text && room > 0) {
        int bytes;
        const int cells = char_cells(text, &bytes);
        if (cells > room) break;  // a wide character cut in half is none
        const size_t n = static_cast<size_t>(bytes);
        if (len + n + 1 > sizeof out) {
            out[len] = 0;
            con_puts(out);
            len = 0;
        }
        unsigned char b = static_cast<unsigned char>(*text);
        if (n == 1 && (b == '\r' || b == '\n' || b == '\b' || b == '\a')) {
            out[len++] = '?';
        } else {
            std::memcpy(out + len, text, n);
            len += n;
        }
        text += n;
        room -= cells;
    }
    out[len] = 0;
    if (len) con_puts(out);
    return room;
}

// n fill characters at the cursor, written in pieces.
void put_fill(int n) {
    char fill[81];
    std::memset(fill, '=', sizeof fill - 1);
    fill[sizeof fill - 1] = 0;
    const int most = static_cast<int>(sizeof fill - 1);
    for (; n > 0; n -= most) con_puts(n >= most ? fill : fill + (most - n));
}

// A field at column x of row r, cut at column w.
int put_field(int x, int r, int w, const char* text) {
    if (x > w) return 0;
    con_gotoxy(x, r);
    return put_cut(text, w - x + 1);
}

// Without colours the line is one bar in reverse video.
void status_colour(int colour) {
    if (con_has_colour())
        set_colour(colour);
    else
        con_textattr(MONO_REVERSE);
}

char note_text[160];

}  // namespace

void status_link(int up) { link_up = up; }
void status_note(const char* text) { std::snprintf(note_text, sizeof note_text, "%s", text ? text : ""); }
void status_lag(int seconds) { lag_shown = seconds; }

void status_reset() {
    note_text[0] = 0;
    link_up = 1;
    lag_shown = queued_shown = log_failed_shown = 0;
}
void status_queued(int lines) { queued_shown = lines; }
void status_log_failed(int failed) { log_failed_shown = failed; }

void draw_status() {
    Ttext_info t;
    con_textinfo(&t);
    const int h = t.screenheight, w = t.screenwidth, r = h - 1;
    int cx, cy;
    con_cursor(&cx, &cy);
    con_window(1, 1, w, h);

    status_colour(my_settings.slfill_col);
    if (con_has_colour()) con_textbackground(my_settings.slbg_col);
    con_gotoxy(1, r);
    put_fill(w);

    if (my_session.nick[0]) {
        // The nick has its field before the mode: a long one is cut there.
        status_colour(my_settings.slnick_col);
        put_field(2, r, std::min(w, NICK_FIELD_END), my_session.nick);
    }

    status_colour(my_settings.slmode_col);
    // No session is spoken while the link is down.
    put_field(14, r, w, !link_up ? "-- " : my_session.irc_mode ? "IRC" : vt_on() ? "VT" : "TTY");
    char scroll[16];
    if (capture_offset != 0)
        snprintf(scroll, sizeof scroll, "[%4d]", capture_offset);
    else
        snprintf(scroll, sizeof scroll, "[----]");
    put_field(18, r, w, scroll);

    const Tchannel& ch = channels[0];
    int free_col = 25;  // where the channel part ends
    if (note_text[0]) {
        status_colour(my_settings.slmode_col);
        free_col = w - 3 + 2 - put_field(25, r, w - 3, note_text);
    } else if (ch.name[0]) {
        status_colour(my_settings.slchan_col);
        const char* modes = ch.modes;
        if (modes[0] == '@') {
            put_field(24, r, w, "@");
            modes++;
        }
        int room = put_field(25, r, w, ch.name);
        // A channel without modes has no "(+)" to show.
        if (modes[0] && strcmp(modes, "+") != 0) {
            room = put_cut(" (", room);
            room = put_cut(modes, room);
            if (ch.limit[0]) {
                room = put_cut(" ", room);
                room = put_cut(ch.limit, room);
            }
            if (ch.key[0]) {
                room = put_cut(" ", room);
                room = put_cut(ch.key, room);
            }
            room = put_cut(")", room);
        }
        free_col = w + 2 - room;
    }
    // The host's window title, in terminal mode, on what is left before the
    // link's mark.
    if (vt_on() && vt_title()[0] && free_col <= w - 4) {
        status_colour(my_settings.slnick_col);
        con_gotoxy(free_col, r);
        put_cut(vt_title(), w - 3 - free_col);
    }

    // The link at the free end: CD while a watched carrier is up, -- while
    // the link is down (lost, hung up, or no carrier).
    const Tport& port = line_port;
    const char* link = !link_up || (port.open && port.lost) ? "--"
                       : port.carrier == 0                  ? "--"
                       : port.carrier == 1                  ? "CD"
                                                            : nullptr;
    if (link) {
        status_colour(my_settings.slmode_col);
        put_field(w - 2, r, w, link);
    }
    // What waits, before the link's field.
    char note[40] = "";
    if (queued_shown > 0) snprintf(note, sizeof note, "Q:%d", queued_shown);
    if (lag_shown > 0)
        snprintf(note + strlen(note), sizeof note - strlen(note), "%slag %ds", note[0] ? " " : "", lag_shown);
    if (log_failed_shown)
        snprintf(note + strlen(note), sizeof note - strlen(note), "%slog failed", note[0] ? " " : "");
    if (note[0]) {
        const int x = w - 3 - static_cast<int>(strlen(note));
        if (x > 40) {
            status_colour(my_settings.slmode_col);
            put_field(x, r, w, note);
        }
    }

    set_background(my_settings.bg_col);
    con_gotoxy(cx, cy);
}

void set_mode() {
    Ttext_info t;
    con_textinfo(&t);
    con_set_scroll(1);
    con_window(1, 1, t.screenwidth, t.screenheight);
    set_background(my_settings.bg_col);
    con_clrscr();
    draw_status();
    con_window(1, 1, t.screenwidth, t.screenheight);
}
