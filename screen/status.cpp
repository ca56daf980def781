// The status line on row H-1, and the screen set-up around it.
#include "screen/screen.h"

#include <cstdio>

#include "channels/strings.h"
#include "config/file.h"

namespace {

// Writes text at the cursor, at most room characters, and returns the room
// left. The status line ends at the right edge: a long channel name or mode
// string must not run on into the input line or scroll the screen. The
// console's own control bytes would move the cursor off the line, so they
// show as "?".
int put_cut(const char* text, int room) {
    char one[5];
    while (*text && room > 0) {
        int n = char_bytes(text);
        unsigned char b = static_cast<unsigned char>(*text);
        if (n == 1 && (b == '\r' || b == '\n' || b == '\b' || b == '\a')) {
            one[0] = '?';
            one[1] = 0;
        } else {
            for (int i = 0; i < n; i++) one[i] = text[i];
            one[n] = 0;
        }
        con_puts(one);
        text += n;
        room--;
    }
    return room;
}

// A field at column x of row r, cut at column w.
int put_field(int x, int r, int w, const char* text) {
    if (x > w) return 0;
    con_gotoxy(x, r);
    return put_cut(text, w - x + 1);
}

}  // namespace

void draw_status() {
    Ttext_info t;
    con_textinfo(&t);
    const int h = t.screenheight, w = t.screenwidth, r = h - 1;
    int cx, cy;
    con_cursor(&cx, &cy);
    con_window(1, 1, w, h);

    set_colour(my_config.slfill_col);
    con_textbackground(my_config.slbg_col);
    con_gotoxy(1, r);
    for (int x = 1; x <= w; x++) con_putch('=');

    if (my_config.nick[0]) {
        set_colour(my_config.slnick_col);
        put_field(2, r, w, my_config.nick);
    }

    set_colour(my_config.slmode_col);
    put_field(14, r, w, my_config.irc_mode ? "IRC" : "TTY");
    char scroll[16];
    if (capture_offset != 0)
        snprintf(scroll, sizeof scroll, "[%4d]", capture_offset);
    else
        snprintf(scroll, sizeof scroll, "[----]");
    put_field(18, r, w, scroll);

    const Tchannel& ch = channels[0];
    if (ch.name[0]) {
        set_colour(my_config.slchan_col);
        const char* modes = ch.modes;
        if (modes[0] == '@') {
            put_field(24, r, w, "@");
            modes++;
        }
        int room = put_field(25, r, w, ch.name);
        if (ch.modes[0]) {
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
            put_cut(")", room);
        }
    }

    con_textbackground(my_config.bg_col);
    con_gotoxy(cx, cy);
}

void set_mode() {
    Ttext_info t;
    con_textinfo(&t);
    con_set_scroll(1);
    con_window(1, 1, t.screenwidth, t.screenheight);
    con_textbackground(my_config.bg_col);
    con_clrscr();
    draw_status();
    con_window(1, 1, t.screenwidth, t.screenheight);
}
