// The keys: the key table, the input line's editing, its history, and its
// drawing on the bottom row with horizontal scrolling.
#include <cstdio>
#include <cstring>
#include "channels/channels.h"
#include "commands/commands.h"
#include "commands/settings.h"
#include "config/config.h"
#include "core/client.h"
#include "platform/console.h"
#include "platform/keyboard.h"
#include "screen/screen.h"
#include "screen/vt.h"
#include "serial/serial.h"
#include "session/session.h"

Key getkey() { return kb_hit() ? kb_read() : KEY_NONE; }

int get_mods() {
    uint8_t f = kb_shift_state();
    if (f & KB_SHIFT) return MODS_SHIFT;
    if (f & KB_CTRL) return MODS_CTRL;
    if (f & KB_ALT) return MODS_ALT;
    return MODS_NONE;
}

// ---- drawing ----

// The letter a formatting code shows as on the input line (in reverse), or 0.
static char code_letter(char c) {
    switch (c) {
    case 0x02:
        return 'B';
    case 0x03:
        return 'K';
    case 0x1F:
        return 'U';
    case 0x16:
        return 'R';
    case 0x1D:
        return 'I';
    case 0x0F:
        return 'O';
    default:
        return 0;
    }
}

// The cells the character at s takes on the input line, its bytes in *bytes.
static int input_cells(const char* s, int* bytes) {
    if (code_letter(*s)) {
        *bytes = 1;
        return 1;
    }
    return char_cells(s, bytes);
}

// The visible part of the line starts at cell s: it jumps by W - 20 cells
// whenever the edit position would reach the last column, so the cursor is
// always in one of the first W - 1 columns. (On very narrow screens the jump
// and the width are kept at one cell at least, so the loop ends.) *edit is
// the edit position's cell.
static int view_start(const char* text, int back, int* edit) {
    int w = ti.screenwidth;
    int step = w - 20 > 0 ? w - 20 : 1;
    int span = w - 1 > 0 ? w - 1 : 1;
    int e = static_cast<int>(strlen(text)) - back;
    if (e < 0) e = 0;
    int col = 0;
    for (int i = 0, n; i < e; i += n) col += input_cells(text + i, &n);
    int s = 0;
    while (col - s >= span) s += step;
    *edit = col;
    return s;
}

static void whole_screen() { con_window(1, 1, ti.screenwidth, ti.screenheight); }

// Terminal mode has no input line: the row says how to get back.
constexpr char TERMINAL_HINT[] =
    "Terminal mode: Alt-K line mode  Alt-T IRC  Shift-PgUp/PgDn scroll back  Alt-X exit";

static void draw_hint(int colour) {
    whole_screen();
    set_colour(colour);
    con_gotoxy(1, ti.screenheight);
    con_clreol();
    const int room = ti.screenwidth - 1;
    const int len = static_cast<int>(sizeof TERMINAL_HINT - 1);
    con_write(TERMINAL_HINT, static_cast<size_t>(len < room ? len : room > 0 ? room : 0));
}

void draw_inputline(const char* text, int colour, int back) {
    // A question asked on the row (a file transfer's) still shows.
    if (vt_on() && text == input_line) {
        draw_hint(colour);
        return;
    }
    int e;
    const int s = view_start(text, back, &e);
    const int span = ti.screenwidth - 1 > 0 ? ti.screenwidth - 1 : 1;
    whole_screen();
    set_colour(colour);
    con_gotoxy(1, ti.screenheight);
    con_clreol();
    Ttext_info t;
    con_textinfo(&t);
    const uint8_t reverse = static_cast<uint8_t>(((t.attribute & 7) << 4) | ((t.attribute >> 4) & 7));
    // A character is shown only whole: one cut by the view's start leaves
    // its cells there blank.
    int col = 0;
    for (int i = 0, n; text[i]; i += n) {
        const int cells = input_cells(text + i, &n);
        if (col + cells > s + span) break;
        if (col >= s) {
            if (const char letter = code_letter(text[i])) {
                con_textattr(reverse);
                con_write(&letter, 1);
                con_textattr(t.attribute);
            } else {
                con_write(text + i, static_cast<size_t>(n));
            }
        } else if (col + cells > s) {
            con_write("  ", static_cast<size_t>(col + cells - s));
        }
        col += cells;
    }
}

void update_cur(const char* text, int back) {
    if (vt_shown()) {
        vt_place_cursor();
        return;
    }
    int e;
    int s = view_start(text, back, &e);
    whole_screen();
    con_gotoxy(e - s + 1, ti.screenheight);
}

static void redraw() { draw_inputline(input_line, my_settings.input_col, cursor_back); }

void repaint_screen() {
    redraw_screen();
    vt_sync();
    if (vt_on()) vt_draw_all();
    redraw();
}

void terminal_sync() {
    if (vt_sync()) redraw();
}

static void clear_input_row() {
    whole_screen();
    con_gotoxy(1, ti.screenheight);
    con_clreol();
}

static void empty_input() {
    input_line[0] = 0;
    input_len = cursor_back = 0;
}

// ---- editing ----

// The line's limit is the wire's, in bytes: a character that would not fit
// whole is refused.
static void insert_bytes(const char* b, int n) {
    if (input_len + n > INPUT_MAX) {
        // Refused, and not in silence.
        if (my_settings.beep) con_puts("\a");
        return;
    }
    int at = input_len - cursor_back;
    memmove(input_line + at + n, input_line + at, static_cast<size_t>(cursor_back) + 1);
    memcpy(input_line + at, b, static_cast<size_t>(n));
    input_len = static_cast<int16_t>(input_len + n);
    redraw();
}

static void insert_char(char c) { insert_bytes(&c, 1); }

// Bytes of the character that ends at byte at (at least 1), and of the one
// that begins there: the edit position moves by whole characters.
static int bytes_before(int at) {
    int i = at - 1;
    while (i > 0 && at - i < 4 && (static_cast<unsigned char>(input_line[i]) & 0xC0) == 0x80) i--;
    return char_bytes(input_line + i) == at - i ? at - i : 1;
}
static int bytes_at(int at) { return char_bytes(input_line + at); }

static void backspace() {
    int at = input_len - cursor_back;
    if (at <= 0) return;
    const int n = bytes_before(at);
    memmove(input_line + at - n, input_line + at, static_cast<size_t>(cursor_back) + 1);
    input_len = static_cast<int16_t>(input_len - n);
    redraw();
}

static void delete_char() {
    if (cursor_back <= 0) return;
    int at = input_len - cursor_back;
    const int n = bytes_at(at);
    memmove(input_line + at, input_line + at + n, static_cast<size_t>(cursor_back - n) + 1);
    cursor_back = static_cast<int16_t>(cursor_back - n);
    input_len = static_cast<int16_t>(input_len - n);
    redraw();
}

// ---- history ----

static void load_history(int slot) {
    hist_pos = static_cast<int8_t>(slot);
    copy_cut(input_line, history[slot], sizeof input_line);
    input_len = static_cast<int16_t>(strlen(input_line));
    cursor_back = 0;
    redraw();
}

// The slot at hist_head is the one the next line will overwrite: it is never
// recalled, so 19 of the 20 slots can be reached.
static void history_back() {
    int cand = hist_pos - 1 < 0 ? HISTORY_SLOTS - 1 : hist_pos - 1;
    if (cand == hist_head || history[cand][0] == 0) return;
    load_history(cand);
}

static void history_fwd() {
    int next = (hist_pos + 1) % HISTORY_SLOTS;
    if (hist_pos == hist_head || next == hist_head) {
        clear_input_row();
        empty_input();
        hist_pos = hist_head;
        return;
    }
    load_history(next);
}

// ---- the keys with their own actions ----

// Local echo of text that went to the host (and of its CR, with cr): on
// with tty_echo, unless the host said it echoes itself (telnet's WILL ECHO).
static void echo_locally(const char* text, int len, bool cr) {
    if (!my_config.tty_echo || line_far_echo() || !link_is_up()) return;
    char echo[sizeof input_line + 1];
    if (len > static_cast<int>(sizeof echo) - 1) len = static_cast<int>(sizeof echo) - 1;
    memcpy(echo, text, static_cast<size_t>(len));
    if (cr) echo[len++] = '\r';
    tty_echo_line(echo, len);
}

void input_to_host() {
    if (my_session.irc_mode || input_len == 0) return;
    if (tx_buf(TX_REPORT, input_line, input_len) >= 0) echo_locally(input_line, input_len, false);
    empty_input();
    clear_input_row();
}

static void enter_key() {
    if (my_session.irc_mode && input_len == 0) return;
    set_colour(my_settings.text_col);
    if (my_session.irc_mode) {
        copy_cut(history[hist_head], input_line, sizeof history[hist_head]);
        hist_head = static_cast<int8_t>((hist_head + 1) % HISTORY_SLOTS);
        hist_pos = hist_head;
        process_input(input_line);
    } else {
        // The remote host gets the characters and a lone CR, as a terminal
        // sends them. input_line[299] is in the buffer, so a full line fits.
        input_line[input_len] = '\r';
        int sent = tx_buf(TX_REPORT, input_line, input_len + 1);
        input_line[input_len] = 0;  // the line is still drawn until it is emptied
        // A terminal with local echo shows the characters and the CR's
        // return to the row's start; the host's LF ends the line. Only a
        // line that went out is echoed.
        if (sent >= 0) echo_locally(input_line, input_len, true);
    }
    empty_input();
    clear_input_row();
}

// Tab after a word completes it to a nick of the current channel; Tab again
// puts the next match in its place, as long as the line is as the last one
// left it.
static struct {
    int start;  // where the word begins
    int n;  // the match shown
    char prefix[NICK_SIZE];  // the word as typed
    char line[sizeof input_line];
    int16_t back;
    bool valid;
} completion;

// Returns 0 when Tab should rotate the channels instead.
static int complete_nick() {
    if (!my_session.irc_mode || !channels[0].name[0]) return 0;
    const int at = input_len - cursor_back;
    const bool again =
        completion.valid && completion.back == cursor_back && strcmp(completion.line, input_line) == 0;
    if (again) {
        completion.n++;
    } else {
        if (at == 0 || input_line[at - 1] == ' ') return 0;
        int start = at;
        while (start > 0 && input_line[start - 1] != ' ') start--;
        if (at - start >= NICK_SIZE) return 1;
        completion.start = start;
        completion.n = 0;
        memcpy(completion.prefix, input_line + start, static_cast<size_t>(at - start));
        completion.prefix[at - start] = 0;
    }
    char nick[NICK_SIZE];
    if (!members_complete(channels[0].name, completion.prefix, my_session.nick, completion.n, nick,
                          sizeof nick))
        return 1;
    // A nick at the start of the line is the one spoken to.
    char with[NICK_SIZE + 2];
    snprintf(with, sizeof with, "%s%s", nick, completion.start == 0 ? ": " : "");
    const int start = completion.start, len = static_cast<int>(strlen(with));
    if (input_len - (at - start) + len > INPUT_MAX) return 1;
    memmove(input_line + start + len, input_line + at, static_cast<size_t>(cursor_back) + 1);
    memcpy(input_line + start, with, static_cast<size_t>(len));
    input_len = static_cast<int16_t>(input_len - (at - start) + len);
    copy_cut(completion.line, input_line, sizeof completion.line);
    completion.back = cursor_back;
    completion.valid = true;
    redraw();
    return 1;
}

// Whether Ctrl-C in IRC mode has said how Darvi is left.
static bool exit_told;

void keys_reset() {
    completion = {};
    exit_told = false;
}

// The current channel becomes the last one in the table; add_channel moves
// it to the front, so repeated presses cycle through every channel.
static void next_channel() {
    if (channels[1].name[0] == 0) return;
    int i = 0;
    while (i < MAX_CHANNELS && channels[i].name[0]) i++;
    // add_channel rearranges the table that holds the name.
    char name[sizeof channels[0].name];
    copy_cut(name, channels[i - 1].name, sizeof name);
    add_channel(name);
    draw_status();
}

// Alt-R on a link that is down calls it now and registers once it is up.
static void alt_r() {
    if (!link_is_up()) {
        link_connect_again();
        return;
    }
    init_irc();
    draw_status();
}

// One row of the key table: a key, or a class of character keys, with the
// modifier it needs (ANY for none in particular).
constexpr int ANY = -1;
constexpr int PRINTABLE = -2;  // ASCII 32 to 126
// ASCII 1 to 31 but for the controls the input line uses itself
// (Backspace, Tab, Enter, Ctrl-L): TTY mode sends them to the host.
constexpr int CONTROL = -3;
struct Tkey_row {
    int key;  // a Key, PRINTABLE or CONTROL
    int8_t mods;  // ANY or a MODS_ value
    int8_t irc_only;
    void (*action)(Key key);
};

static void k_enter(Key) { enter_key(); }
static void k_backspace(Key) { backspace(); }
// Typed text stays with the channel it was begun for: only an empty line
// moves to the next channel.
static void k_tab(Key) {
    if (!complete_nick() && input_len == 0) next_channel();
}
static void k_alt_t(Key) {
    set_irc_mode(!my_session.irc_mode);
    draw_status();
}
// Terminal mode belongs to TTY mode: in IRC mode Alt-K does nothing.
static void k_alt_k(Key) {
    if (my_session.irc_mode) return;
    set_terminal(!my_settings.terminal);
}
static void k_alt_r(Key) { alt_r(); }
static void k_print(Key key) { insert_char(static_cast<char>(key)); }
// The UTF-8 bytes of a character beyond ASCII in b, their count; 0 for
// one that has none (ASCII comes as its key).
static int utf8_of(char32_t c, char* b) { return c >= 0x80 ? con_utf8_put(c, b) : 0; }
static void k_char(Key) {
    char b[4];
    if (int n = utf8_of(kb_char(), b)) insert_bytes(b, n);
}
// The formatting keys insert the code of their letter: Ctrl-B bold, Ctrl-K
// colour, Ctrl-U underline, Ctrl-R reverse, Ctrl-] italic, Ctrl-O reset.
static void k_format(Key key) {
    static const char codes[][2] = {{2, 0x02}, {11, 0x03}, {21, 0x1F}, {18, 0x16}, {29, 0x1D}, {15, 0x0F}};
    for (const auto& c : codes)
        if (key == c[0]) insert_char(c[1]);
}
static void k_up(Key) { history_back(); }
static void k_left(Key) {
    if (input_len > cursor_back) {
        cursor_back = static_cast<int16_t>(cursor_back + bytes_before(input_len - cursor_back));
        redraw();
    }
}
static void k_right(Key) {
    if (cursor_back > 0) {
        cursor_back = static_cast<int16_t>(cursor_back - bytes_at(input_len - cursor_back));
        redraw();
    }
}
static void k_home(Key) {
    cursor_back = input_len;
    redraw();
}
static void k_end(Key) {
    cursor_back = 0;
    redraw();
}
static void k_down(Key) { history_fwd(); }
static void k_shift_up(Key) { scroll_line_back(); }
static void k_shift_down(Key) { scroll_line_fwd(); }
static void k_pgup(Key) { scroll_page_back(); }
static void k_pgdn(Key) { scroll_page_fwd(); }
static void k_del(Key) { delete_char(); }
static void k_ctrl_l(Key) { repaint_screen(); }
// A line of our own in the window, in our colour.
static void own_note(const char* text) {
    char line[200];
    snprintf(line, sizeof line, "%s\r\n", text);
    window_note(MSG_ALL, my_settings.me_col, line, true);
}
// TTY mode: a control key's byte goes to the host at once, as a terminal
// sends it (Ctrl-C 0x03, Ctrl-D 0x04, Esc 0x1B, ...).
static void k_to_host(Key key) {
    // Esc stops a running connect script, in either mode, and goes no further.
    if (key == KEY_ESC && connect_running()) {
        connect_cancel();
        return;
    }
    if (my_session.irc_mode) {
        // Esc on an empty line takes back what waits to be sent.
        if (key == KEY_ESC && input_len == 0) {
            if (int n = tx_queue_drop()) {
                char text[60];
                snprintf(text, sizeof text, "* %d queued line%s dropped", n, n == 1 ? "" : "s");
                own_note(text);
            }
            return;
        }
        // Ctrl-C leaves most terminal programs: say once how this one is left.
        if (key == 3 && !exit_told) {  // Ctrl-C
            exit_told = true;
            own_note("* Alt-X leaves Darvi (/quit first to say goodbye)");
        }
        return;
    }
    // What was typed before the key reaches the host before it: vi's text
    // before the Esc that ends the insert.
    input_to_host();
    char c = static_cast<char>(key);
    tx_buf(TX_REPORT, &c, 1);
}
static void k_alt_h(Key) { link_hang_up(); }
static void k_alt_d(Key) { connect_key(); }
static void k_alt_c(Key) {
    send_break();
    own_note("*** Break sent");
}

// Every row whose condition holds runs, in this order (a formatting key
// inserts its code in IRC mode and is a control key for the host in TTY mode).
static const Tkey_row key_table[] = {
    {KEY_ENTER, ANY, 0, k_enter},
    {KEY_BACKSPACE, ANY, 0, k_backspace},
    {KEY_TAB, ANY, 0, k_tab},
    {KEY_ALT_T, ANY, 0, k_alt_t},
    {KEY_ALT_R, ANY, 0, k_alt_r},
    {PRINTABLE, ANY, 0, k_print},
    {KEY_CHAR, ANY, 0, k_char},
    {ctrl_key('b'), ANY, 1, k_format},
    {ctrl_key('k'), ANY, 1, k_format},
    {ctrl_key('u'), ANY, 1, k_format},
    {ctrl_key('r'), ANY, 1, k_format},
    {ctrl_key(']'), ANY, 1, k_format},
    {ctrl_key('o'), ANY, 1, k_format},
    {KEY_UP, MODS_NONE, 1, k_up},
    {KEY_LEFT, MODS_NONE, 1, k_left},
    {KEY_RIGHT, MODS_NONE, 1, k_right},
    {KEY_HOME, MODS_NONE, 1, k_home},
    {KEY_END, MODS_NONE, 1, k_end},
    {KEY_DOWN, ANY, 1, k_down},
    {KEY_UP, MODS_SHIFT, 0, k_shift_up},
    {KEY_DOWN, MODS_SHIFT, 0, k_shift_down},
    {KEY_PGUP, MODS_NONE, 0, k_pgup},
    {KEY_PGDN, MODS_NONE, 0, k_pgdn},
    {KEY_DEL, MODS_NONE, 0, k_del},
    {ctrl_key('l'), ANY, 0, k_ctrl_l},
    {CONTROL, ANY, 0, k_to_host},
    {KEY_ALT_C, ANY, 0, k_alt_c},
    {KEY_ALT_H, ANY, 0, k_alt_h},
    {KEY_ALT_D, ANY, 0, k_alt_d},
    {KEY_ALT_K, ANY, 0, k_alt_k},
    {ANY, ANY, 0, nullptr},
};

// ---- a paste ----

// A paste is gathered whole between the terminal's marks, its line ends as
// '\n', before any of it acts: only then is it known how many lines it has.
// What does not fit the buffer is dropped.
constexpr int PASTE_MAX = 4096;
static struct {
    char text[PASTE_MAX + 4];  // the tail stays NUL: a character is never read past it
    int len;
    bool open;  // between the start and end marks
    bool cut;  // some of it did not fit
    bool asking;  // several lines wait for Enter or Esc
    bool after_cr;  // the LF of a CR LF is the same line end
} paste;

static void paste_add(const char* b, int n) {
    if (paste.cut || paste.len + n > PASTE_MAX) {
        paste.cut = true;
        return;
    }
    memcpy(paste.text + paste.len, b, static_cast<size_t>(n));
    paste.len += n;
}

// The pasted keys kept: characters, tabs, line ends. Control and cursor
// keys in a paste are not the person's and do nothing.
static void paste_key(Key key) {
    const int c = key_ascii(key);
    char b[4];
    if (key == KEY_CHAR) {
        if (int n = utf8_of(kb_char(), b)) paste_add(b, n);
    } else if (c == 13 || (c == 10 && !paste.after_cr)) {
        paste_add("\n", 1);
    } else if (c == 9) {
        paste_add("\t", 1);
    } else if (c >= 32 && c <= 126) {
        b[0] = static_cast<char>(c);
        paste_add(b, 1);
    }
    paste.after_cr = c == 13;
}

// The pasted lines as if typed, character by character (one that does not
// fit the line is refused as a typed one is), Enter after each line end, and
// after the last line too when send_last says so.
static void paste_play(bool send_last) {
    int i = 0;
    while (i < paste.len) {
        int end = i;
        while (end < paste.len && paste.text[end] != '\n') end++;
        while (i < end) {
            int n = char_bytes(paste.text + i);
            if (n < 1 || n > end - i) n = 1;
            // The input line takes no tab: it is a blank there.
            insert_bytes(paste.text[i] == '\t' ? " " : paste.text + i, n);
            i += n;
        }
        if (end < paste.len || send_last) enter_key();
        i = end + 1;
    }
    paste.len = 0;
}

// TTY mode: a paste goes to the host as it was pasted, tabs and all, each
// line end as the CR a terminal sends, however long its lines (up to the
// paste buffer). It may be larger than the transmit ring's free space, so
// it waits here and goes as the ring takes it.
static struct {
    char text[PASTE_MAX];
    int len, sent;
} outbox;

void paste_pump() {
    if (outbox.sent >= outbox.len) return;
    Tport* port = &line_port;
    if (!link_is_up()) {
        outbox.len = outbox.sent = 0;
        link_line_not_sent();
        return;
    }
    int room = port->tx_size - async_tx_pending(port);
    int n = outbox.len - outbox.sent < room ? outbox.len - outbox.sent : room;
    if (n <= 0) return;
    if (tx_buf(TX_QUIET, outbox.text + outbox.sent, n) >= 0) outbox.sent += n;
}

void paste_reset() {
    outbox.len = outbox.sent = 0;
    paste.len = 0;
    paste.open = paste.asking = paste.cut = paste.after_cr = false;
}

int paste_idle_timeout(int ms) {
    constexpr int PASTE_POLL_MS = 10;
    return outbox.sent < outbox.len && ms > PASTE_POLL_MS ? PASTE_POLL_MS : ms;
}

static void paste_to_host() {
    // What was typed before the paste goes before it.
    input_to_host();
    // A paste while the last one still goes follows it.
    if (outbox.sent > 0) {
        memmove(outbox.text, outbox.text + outbox.sent, static_cast<size_t>(outbox.len - outbox.sent));
        outbox.len -= outbox.sent;
        outbox.sent = 0;
    }
    int n = paste.len < PASTE_MAX - outbox.len ? paste.len : PASTE_MAX - outbox.len;
    for (int i = 0; i < n; i++) outbox.text[outbox.len++] = paste.text[i] == '\n' ? '\r' : paste.text[i];
    paste.len = 0;
    paste_pump();
}

static void paste_ended() {
    char text[64];
    if (paste.cut) {
        snprintf(text, sizeof text, "* Paste cut: only its first %d bytes are kept", PASTE_MAX);
        own_note(text);
    }
    int lines = 0;
    for (int i = 0; i < paste.len; i++)
        if (paste.text[i] == '\n') lines++;
    if (paste.len > 0 && paste.text[paste.len - 1] != '\n') lines++;
    if (!my_session.irc_mode) {
        paste_to_host();
    } else if (lines > 1) {
        paste.asking = true;
        snprintf(text, sizeof text, "* Paste %d lines? Enter sends, Esc drops", lines);
        own_note(text);
    } else {
        // One line goes into the input line; its line end sends nothing.
        if (paste.len > 0 && paste.text[paste.len - 1] == '\n') paste.len--;
        paste_play(false);
    }
}

// A paste's keys, and the answer to its question, are taken here before the
// key table sees them; true when the key was.
static bool paste_keys(Key key) {
    if (key == KEY_PASTE_START) {
        paste.open = true;
        paste.asking = paste.cut = paste.after_cr = false;
        paste.len = 0;
        return true;
    }
    if (paste.open) {
        if (key == KEY_PASTE_END) {
            paste.open = false;
            paste_ended();
        } else {
            paste_key(key);
        }
        return true;
    }
    if (key == KEY_PASTE_END) return true;
    if (!paste.asking) return false;
    // Nothing else is typed while the question stands.
    if (key == KEY_ENTER) {
        paste.asking = false;
        paste_play(true);
    } else if (key == KEY_ESC) {
        paste.asking = false;
        paste.len = 0;
        own_note("* Paste dropped");
    }
    return true;
}

static bool row_matches(const Tkey_row& r, Key key, int mods) {
    const int ascii = key_ascii(key);
    if (r.key == PRINTABLE) {
        if (ascii < 32 || ascii > 126) return false;
    } else if (r.key == CONTROL) {
        if (ascii < 1 || ascii > 31 || ascii == 8 || ascii == 9 || ascii == 12 || ascii == 13) return false;
    } else if (key != r.key) {
        return false;
    }
    if (r.mods != ANY && mods != r.mods) return false;
    if (r.irc_only && !my_session.irc_mode) return false;
    return true;
}

void key_actions(Key key, int mods) {
    if (transfer_keys(key)) {
        update_cur(input_line, cursor_back);
        return;
    }
    if (vt_on() && terminal_key(key)) {
        terminal_sync();
        return;
    }
    if (paste_keys(key)) {
        update_cur(input_line, cursor_back);
        return;
    }
    for (const Tkey_row* r = key_table; r->action; r++)
        if (row_matches(*r, key, mods)) r->action(key);
    terminal_sync();
    update_cur(input_line, cursor_back);
}
