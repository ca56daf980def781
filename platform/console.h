// Text console: a colour text screen of cells, drawn on the terminal.
//
// Principles of operation
// - The screen is an H x W grid of cells, each a character (a Unicode code
//   point) and a PC attribute byte (bits 0-3 foreground, 4-6 background,
//   bit 7 blink). The grid is plain code shared by both backends; the Linux
//   backend only presents it, the test backend lets tests read it back.
// - Output goes through a text window (1-based, inclusive screen
//   coordinates) with a cursor relative to that window: CR goes to the window's first column, LF one row down, BS one
//   column left, BEL rings the bell; writing past the window's right edge
//   continues on the next row; moving below the last row scrolls the window
//   up by one row when scrolling is on, else stays on the last row.
// - Bytes are decoded as they are written: a well-formed UTF-8 sequence is
//   one character; any other byte of 0x80-0xFF and every other control byte
//   shows as its code page 437 glyph. Nothing written here can ever reach
//   the terminal as a control sequence.
// - A character takes the cells terminals give it: a wide one (East Asian
//   wide, most emoji) two, the second holding CON_WIDE_RIGHT; one that would
//   straddle the window's right edge starts the next row. A combining mark
//   is kept with the cell before it (one mark a cell, further ones are
//   dropped); other zero-width characters take no cell at all.
#pragma once
#include <cstddef>
#include <cstdint>

struct Ttext_info {
    int winleft, wintop, winright, winbottom;  // current window, screen coordinates
    uint8_t attribute;  // current text attribute
    int screenheight, screenwidth;  // H and W
    int curx, cury;  // cursor, relative to the window
};

struct Tcell {
    char32_t ch;
    uint8_t attr;
    uint8_t style;  // CON_ bits the PC attribute has no room for
    uint16_t mark;  // a combining mark drawn with ch (of the first plane), or 0
};

enum : uint8_t {
    CON_UNDERLINE = 0x01,
    CON_ITALIC = 0x02,
    CON_STRIKE = 0x04,
};

// The right half of a wide character, whose left cell holds the character.
constexpr char32_t CON_WIDE_RIGHT = 0x110000;

inline bool con_same_cell(const Tcell& a, const Tcell& b) {
    return a.ch == b.ch && a.attr == b.attr && a.style == b.style && a.mark == b.mark;
}

// Cells the character takes: 2, 1, or 0 for a combining mark or another
// zero-width character.
int con_char_width(char32_t ch);
// Whether a zero-width character is a mark drawn on the cell before it.
bool con_char_joins(char32_t ch);
// Bytes of the UTF-8 character that lead starts (2 to 4), or 0 when lead
// starts none; for readers that must frame a character before it is whole.
int con_utf8_lead(uint8_t lead);
// The well-formed UTF-8 character at s (2 to 4 bytes, C1 controls not
// counted) into *ch, returning its length; 0 when the bytes there are none.
// The one decoder: the grid, the files and the keys all read through it.
int con_utf8(const char* s, char32_t* ch);
// The UTF-8 bytes of ch (1 to 4) into b, their count; 0 for a value that is
// no character (a surrogate, or beyond U+10FFFF).
int con_utf8_put(char32_t ch, char* b);
// Whether the n bytes at s are all ASCII or well-formed UTF-8 (a C1
// control in its UTF-8 form counts: it is UTF-8, only not shown).
bool con_utf8_valid(const char* s, size_t n);
// The NUL-ended text s read as Windows-1252, into out as UTF-8 (NUL-ended,
// cut before a character that would not fit size); the five bytes that
// code page leaves undefined become U+FFFD. Returns the length written.
size_t con_from_cp1252(const char* s, char* out, size_t size);

// Sets up the grid for an h x w screen, all blank in light gray on black,
// window the whole screen, cursor at 1,1, scrolling on.
void con_init(int h, int w);
void con_textinfo(Ttext_info* ti);
void con_window(int left, int top, int right, int bottom);
void con_gotoxy(int x, int y);  // window-relative; ignored when outside the window
int con_wherex();
int con_wherey();
void con_textcolor(int colour);  // foreground 0-15, plus 128 for blink
void con_textbackground(int colour);  // background 0-7
void con_textattr(int attr);
void con_textstyle(int style);  // CON_ bits for what is written next (0 after con_init)
void con_clrscr();  // clears the window in the current attribute, cursor to 1,1
void con_clreol();  // clears from the cursor to the window's right edge
void con_puts(const char* text);  // writes a NUL-terminated byte string
void con_write(const char* text, size_t len);  // writes len bytes (a NUL among them is drawn)
void con_putch(int byte);
// Copies a rectangle of cells (screen coordinates, inclusive) so that its
// top left lands at destleft, desttop. Overlapping moves are safe.
void con_movetext(int left, int top, int right, int bottom, int destleft, int desttop);
// Screen rows top..bottom, whole, move up by one row and the bottom one is
// cleared in the current attribute; the cursor stays where it is.
void con_scroll_rows(int top, int bottom);
void con_set_scroll(int on);  // scrolling at the window's bottom row
// Cell access for presenters and tests (screen coordinates, 1-based).
const Tcell& con_cell(int x, int y);
// The cells of screen row y (1 to con_rows()), con_cols() of them.
const Tcell* con_row(int y);
// The version of the text on screen row y: it changes whenever a cell of
// that text is written and travels with the text when whole rows move, and
// no two texts ever have the same one; 0 for no row. Presenters use it to
// pass over rows that did not change and to find rows that moved.
uint64_t con_row_version(int y);
int con_rows();
int con_cols();
// Absolute cursor position (1-based screen coordinates).
void con_cursor(int* x, int* y);
// Bells rung since start (the Linux backend rings the terminal's bell).
unsigned con_bells();

// Backend: show the grid on the real screen. The Linux backend draws only the
// cells that changed since the last call; the test backend does nothing.
void con_present();
// Backend: the terminal's contents are unknown (written over from outside,
// or left while the program was stopped): the next present draws every
// cell, whatever the presenter believed the terminal showed.
void con_forget();
// Backend: whether the screen shows colours. It does not on a terminal
// without them, nor when the user asked for none (NO_COLOR set and not
// empty); the client then writes only the attributes a monochrome card
// knew: light gray on black (plain), white on black (bold) and black on
// light gray (reverse video), and the presenter draws nothing else.
bool con_has_colour();
// Backend: bytes of the grid that changed since the last present (presenters' bookkeeping).
bool con_dirty();
void con_clear_dirty();
