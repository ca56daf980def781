// Terminal mode: the host's whole screen in the message window.
//
// Principles of operation
// - With `terminal` on in TTY mode, the bytes from the host go to a VT
//   emulator (libvterm: cursor addressing, scroll regions, the alternate
//   screen, line drawing, UTF-8, SGR colours) instead of line assembly, and
//   its screen, the message window's size, is drawn into the console's
//   cells: no byte from the host ever reaches the real terminal.
// - Host colours become the nearest of the client's sixteen (256-colour and
//   direct colours too); the default ones are TEXT_COL on BG_COL.
// - Rows that scroll off the top of the primary screen go to the scroll-back
//   ring and the log as text lines; the alternate screen keeps nothing.
// - The emulator answers device attributes and cursor position reports;
//   every other answer it would make (setting reports and the like, which
//   can carry text the host chose) is dropped. A title the host sets is
//   kept, printable characters only, for the status line.
// - The emulated screen outlives Alt-T and Alt-K: back in terminal mode it
//   stands as it was.
// - Received bytes take one road: during a file transfer to the transfer,
//   else in terminal mode to vt_rx, else to line assembly.
#pragma once
#include <vterm_keycodes.h>
#include <cstddef>
#include <cstdint>

// Terminal mode is in force: `terminal` on, TTY mode, and no IRC session
// on the line (whose lines TTY mode shows and handles as lines).
bool vt_on();
// The message window shows the emulated screen now (terminal mode, and the
// view not moved back into the scroll-back).
bool vt_shown();
// Brings the window in line with the mode and the screen's size: entering
// terminal mode draws the emulated screen, leaving it the ring, a new size
// resizes the emulator. Called each pass and after each key; true when
// terminal mode began or ended.
bool vt_sync();
// Bytes from the host, in any cut; drawn at the next vt_draw.
void vt_rx(const char* bytes, size_t n);
// The emulated screen into the message window's cells: the rows that
// changed, or all of them after anything else was drawn there. The loop
// calls it before each present.
void vt_draw();
void vt_draw_all();
// The real cursor where the host's is.
void vt_place_cursor();
// Keys as an xterm sends them, in the host's cursor-key and keypad modes.
void vt_key(VTermKey key, VTermModifier mods);
void vt_char(uint32_t ch, VTermModifier mods);
// A paste's start and end: the host's bracketed-paste marks, where it asked.
void vt_paste(bool start);
// The scroll-back in terminal mode: the first step back shows the newest
// rows that left the screen, the last step forward the screen again.
void vt_view_back();
void vt_view_fwd();
// The host's window title (printable, may be empty).
const char* vt_title();
// The emulator's rows and columns (0 before terminal mode first began).
void vt_size(int* rows, int* cols);
// The emulator as at program load: none.
void vt_release();
// The client core sends the emulator's bytes to the host: a key's
// sequence (typed) or an answer to a query.
void vt_to_host(const char* bytes, size_t n, bool typed);
