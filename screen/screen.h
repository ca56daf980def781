// Screen: the message window, the status line, the scroll-back capture ring
// and the log file.
//
// Principles of operation
// - Rows 1 to H-3 are the message window, H-2 stays blank, H-1 is the status
//   line, H the input line.
// - mprintf and print_lines are the only way into the message window. The
//   caller sets the colour first; print_lines drops a message whose kind is in
//   IGNORE_MSGS, strips IRC attribute bytes, wraps at the width with "+"
//   continuation lines, scrolls the window, and stores every screen line with
//   its attribute in the capture ring and in the log.
// - Widths count cells as the console draws the characters: a wide one
//   takes two, a combining mark none, and a line never breaks inside one;
//   the ring and the log keep the bytes as they came.
// - The capture ring has capture_count slots; the slot at capture_ptr is
//   always empty and marks the end of the ring for scrolling back.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include "platform/console.h"
#include "platform/files.h"

enum : uint16_t {
    MSG_PUBLIC = 0x001,
    MSG_MSGS = 0x002,
    MSG_NOTICES = 0x004,
    MSG_WALLS = 0x008,
    MSG_NOTES = 0x010,
    MSG_SNOTES = 0x020,
    MSG_ACTIONS = 0x040,
    MSG_CRAP = 0x080,
    MSG_MODE = 0x100,
    MSG_CTCP = 0x200,
    MSG_NOTIFY = 0x400,
    MSG_ERRORS = 0x800,
    MSG_ALL = 0xFFF,
};
// A message line its caller builds for print_lines, with its NUL: what does
// not fit is cut, the line end kept.
constexpr size_t SHOWN_LINE_SIZE = 500;

extern Ttext_info ti;

// ---- message window ----
int mprintf(int kind, const char* format, ...) __attribute__((format(printf, 2, 3)));
int print_lines(int kind, char* text);
char* beep_filter(char* text);
// ---- colours ----
// On a screen without colours (con_has_colour) the SET colour variables keep
// their values, for /set and scripts, but are not drawn: messages are plain,
// the user's own text and highlights bold, the status line reverse video;
// IRC colour codes and a host's colours fall away, bold and reverse stay.
constexpr uint8_t MONO_PLAIN = 0x07, MONO_BOLD = 0x0F, MONO_REVERSE = 0x70;
// Sets the text colour to a SET colour value (foreground and blink bit).
void set_colour(int colour);
// With TIMESTAMP on, the messages shown next carry this time (seconds since
// 1970, as a server-time tag gives it) instead of the clock's; 0 for the clock.
void stamp_at(int64_t t);
// Received IRC text that is not UTF-8 is taken as Windows-1252, one line at
// a time: from text_read_as(line) on, the messages shown are read the way
// that line is (UTF-8, or Windows-1252 made UTF-8), so the window, the ring
// and the log hold UTF-8; text_read_as(nullptr) ends it.
void text_read_as(const char* line);
// The same for the user's own text and for highlights.
void set_own_colour(int colour);
// The one writer of our own short notes (a key's, the link's, the send
// path's, a transfer's): text, a line of at most 1003 bytes with its line
// end, into the window under kind, in colour (as the user's own doings, bold
// on a terminal without colours, when own), leaving the colour as it was.
void window_note(int kind, int colour, const char* text, bool own = false);
// The user's own text in the colour in force.
void own_text_colour();
// Sets the background to BG_COL's value; without colours the attribute
// becomes plain.
void set_background(int colour);
// Bytes of the character at s as the console shows it: a well-formed UTF-8
// sequence is one character of 2 to 4 bytes, any other byte one of 1; 0 at the NUL.
int char_bytes(const char* s);
// The cells the character at s takes on the screen (0 to 2), its bytes in *bytes.
int char_cells(const char* s, int* bytes);

// ---- IRC formatting (format.cpp) ----
// The codes' state along a line: colours as PC colours (FMT_DEFAULT: the
// text's own) and the toggles. A line's formatting ends with the line.
constexpr int8_t FMT_DEFAULT = -1;
struct Tformat {
    int8_t fg = FMT_DEFAULT, bg = FMT_DEFAULT;
    bool bold = false, underline = false, italic = false, reverse = false, strike = false;
};
// The formatting code at s applied to *f; returns its bytes, 0 when s holds
// none. Colours: 0x03 with one or two digits, perhaps "," and one or two
// more (99 the default; 0x03 alone ends colouring); 0x04 the same with six
// hex digits, taken as the nearest PC colour.
int fmt_code(const char* s, Tformat* f);
// The bytes a formatting code begins with.
inline constexpr char FMT_CODE_BYTES[] = "\x02\x03\x04\x0F\x11\x16\x1D\x1E\x1F";
bool fmt_has_codes(const char* text);
// The PC colour (0-15) nearest to a 0xRRGGBB colour as a VGA card draws them.
int8_t nearest_pc(uint32_t rgb);
// The PC attribute and the cell style of the state over the attribute base.
uint8_t fmt_attr(const Tformat& f, uint8_t base, uint8_t* style);
// Codes that bring a fresh line to state f, into out (at least 13 bytes);
// returns their length.
int fmt_state_codes(const Tformat& f, char* out);
// Removes every formatting code, in place: for the log, and for COLOURS OFF.
char* fmt_strip(char* text);
// Writes text at the cursor in its formatting over the attribute base.
void fmt_write(const char* text, uint8_t base);

// ---- status line ----
void draw_status();
// The link as the session knows it: down ("--" at the line's free end)
// while no connection has been made, also before a secure channel's
// handshake has passed. The next draw_status shows it.
void status_link(int up);
// A note shown from column 25 in place of the channel part while it is set
// (a file transfer's progress); null clears it. The caller redraws.
void status_note(const char* text);
// The keepalive's lag in seconds, shown as "lag 12s" where it is not 0;
// the count of the user's lines waiting to be sent, as "Q:12".
void status_lag(int seconds);
// No note, lag or queue shown, the link up: the status line as at start.
void status_reset();
void status_queued(int lines);
// A log write failed (the log was closed): "log failed" stays on the status
// line until a log is opened again, so that a message scrolled away before
// it was seen is not the only word of it.
void status_log_failed(int failed);
void set_mode();

// ---- scroll-back capture ----
extern char** capture;
extern uint8_t* capture_cols;
extern int16_t capture_ptr;
extern int16_t capture_offset;
extern int16_t scroll_ok;
extern int capture_cols_w;  // W of the ring's layout
extern int capture_slot_size;  // bytes of one slot: W + 1 characters of up to 4 bytes
extern int capture_count;  // slots in the ring as allocated, 0 without a ring
// How each slot's line joins the line before it, so that a message wrapped
// at one width can be joined up and wrapped again at another: it begins a
// message, or it continues one after the blank it was broken at, or after
// a cut inside a word.
enum : uint8_t { JOIN_FIRST, JOIN_BLANK, JOIN_CUT };
extern uint8_t* capture_joins;
// The terminal has a new size: the grid takes it, the ring is laid out
// again for the new width from the messages it holds (its line count
// follows the width; the newest lines stay), and the window is drawn from
// it with the view at the newest line.
void screen_resize(int h, int w);
int alloc_capture(int lines, int w);
void free_capture(char** cap, uint8_t* cols);
// Frees the ring and forgets the scroll-back position.
void capture_release();
void redraw_screen();
// The message window drawn again from the ring, as the view stands.
void redraw_window();
void scroll_line_back();  // Shift-Up
void scroll_line_fwd();  // Shift-Down
void scroll_page_back();  // PgUp
void scroll_page_fwd();  // PgDn
// Slot index i brought into 0..capture_count-1.
int slot_wrap(int i);
// Writes slot j in its stored colour (foreground and blink; the background stays).
void show_slot(int j);

// ---- log file ----
// The log's state, a read-only view: log.cpp alone opens, closes and writes
// the file.
enum : int16_t {
    LOG_CLOSED = 0,
    LOG_WRITING = 1,
};
struct Tlog {
    char* file;  // the name it was opened by (a heap text), null while closed
    FILE* fp;
    int16_t state;  // LOG_: whether the log takes lines
};
extern const Tlog& my_log;
// Writes one screen line to the log while it is open.
// One screen line into the log after lead (a continuation row's "+", indented
// under a time, as on the screen).
void log_text(const char* text, const char* lead = "");
// The text of len bytes as the log keeps it: without control characters
// (but the tab) and escape sequences, which would work on a terminal that
// shows the log. out has room for len bytes; returns the count kept.
size_t log_clean(const char* text, size_t len, char* out);
// Says that a write failed and the log was closed, once; print_lines calls
// it after each message.
void log_report_failure();
// Whether the open log is the file of that id (a script must not read it).
int log_is_file(const Tfile_id& id);
// Opens path for appending as the log, after closing any log that is open;
// the log keeps a copy of the name. Returns 1 when it is open, else 0 with
// errno telling why (no log is open then).
int log_open(const char* path);
// Closes the log and forgets its name. Returns 0 when none was open.
int log_close();
int log_is_open();

// ---- TTY mode's terminal ----
// A received line is drawn as a terminal would draw it on one row: the
// host's SGR sequences colour it (as attribute marks in the text that only
// print_marked reads: ATTR_MARK, 0x40 + foreground and blink bits, 0x40 +
// background), every other escape sequence is dropped whole, BS and CR move
// on the row and what follows overwrites. Lines come from rx_line; the part
// of a line that has no LF yet is shown tentatively on the row where the
// line will stand, and replaced by the line when it is complete.
constexpr char ATTR_MARK = 0x1A;
constexpr int TTY_CELLS = 1000;  // a received line has fewer bytes than this
constexpr int TTY_PARAMS = 16;

// The host's escape-sequence state, carried from byte to byte and line to line.
struct Tansi {
    uint8_t state = 0;
    int8_t fg = -1, bg = -1;  // -1: the default colour
    uint8_t bold = 0, reverse = 0;
    uint8_t private_ = 0;  // a CSI with a private marker or intermediate
    uint16_t string_len = 0;  // bytes inside an OSC or DCS string so far
    int nparam = 0;
    int params[TTY_PARAMS] = {};
};
struct Tcell_tty {
    char ch[4];
    uint8_t len;
    int8_t fg, bg;
    uint8_t bold, reverse;
};
// The row a line is drawn on: n cells, the write position col.
struct Trow {
    Tcell_tty cells[TTY_CELLS];
    int n = 0, col = 0;
    uint8_t bell = 0;
};
void ansi_reset(Tansi* st);
void row_reset(Trow* row);
// Feeds received bytes (any cut) through the state machine onto the row.
void tty_feed(Tansi* st, Trow* row, const char* bytes, size_t n);
// The row as text with attribute marks on base, ending in "\r\n"; out's
// size must be at least 8. Returns its length.
size_t row_text(const Trow* row, uint8_t base, char* out, size_t size);
// A complete received line; the pending part of the next one.
void tty_line(const char* line, size_t n);
void tty_partial(const char* line, size_t n);
void tty_reset();
// print_lines for a text with attribute marks. A tentative text is shown but
// neither kept in the scroll-back nor logged, and goes again when anything
// else is printed or tentative_drop is called.
int print_marked(int kind, char* text, int tentative);
// A message the ring held, wrapped and stored again from its first
// attribute, neither logged nor filtered a second time.
int print_again(char* text, uint8_t attr);
// Writes a text with attribute marks at the cursor.
void put_marked(char* s);
void tentative_drop();
bool tentative_shown();
// A new screen: whatever was tentative is gone with the old one.
void tentative_forget();
