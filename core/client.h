// Client core: start-up, the main loop, the keys and the input line.
//
// Principles of operation
// - One thread, one loop. Each pass reads up to 199 bytes from the receive
//   ring and cuts them into lines at each LF for process_line; only a pass
//   that finds the receive ring empty reads a key, runs the key actions and
//   the once-a-minute notify poll. A pass that found nothing to do waits in
//   poll() on the keyboard and the line, at most until the next minute.
// - A lost link is said once and the device is opened again every two
//   seconds; meanwhile the wait watches the keyboard alone.
// - TTY mode: a plain line terminal. IRC mode: lines are IRC protocol,
//   typed lines are commands or channel text.
// - The input line holds at most 299 characters and is edited at an edit
//   position counted back from its end; 20 history slots, 19 recallable.
#pragma once
#include <cstdint>
#include "platform/clock.h"

constexpr int RX_LINE_SIZE = 1000;
constexpr int HISTORY_SLOTS = 20;

extern char rx_line[RX_LINE_SIZE];
extern int16_t rx_pos;
extern char input_line[300];
extern int16_t input_len;
extern int16_t cursor_back;
extern char history[HISTORY_SLOTS][300];
extern int8_t hist_head, hist_pos;
extern uint16_t last_key;
extern int last_mods;
extern dostime_t last_poll;

// BIOS codes of the keys the loop knows.
enum : uint16_t {
    KEY_ALT_R = 0x1300,
    KEY_ALT_T = 0x1400,
    KEY_ALT_X = 0x2D00,
    SCAN_UP = 0x48,
    SCAN_DOWN = 0x50,
    SCAN_LEFT = 0x4B,
    SCAN_RIGHT = 0x4D,
    SCAN_HOME = 0x47,
    SCAN_END = 0x4F,
    SCAN_PGUP = 0x49,
    SCAN_PGDN = 0x51,
    SCAN_DEL = 0x53,
};

// What get_mods reports: the one modifier the key table tells apart, Shift
// before Ctrl before Alt.
enum : int {
    MODS_NONE = 0,
    MODS_SHIFT = 1,
    MODS_ALT = 2,
    MODS_CTRL = 3,
};

// Start-up up to the main loop; returns -1 to run the loop, else the exit status.
int startup();
// One pass of the main loop; returns 1 when Alt-X ends the loop.
int main_pass();
// Forgets a lost link (the port was opened afresh).
void link_reset();
// An empty input line and history.
void input_reset();
// No partial received line, no key read yet, the link taken as up.
void loop_reset();
void shutdown_client();
// Everything start-up builds, released: the client as at program load, for
// the tests, fuzz targets and benchmarks that bring it up again and again.
void client_release();
int darvi_main(int argc, char** argv);

// Received bytes into lines (main loop step 2).
void rx_bytes(const char* buf, int n);
// The key table for one key.
void key_actions(uint16_t key, int mods);

uint16_t getkey();
int get_mods();
void draw_inputline(const char* text, int colour, int back);
void update_cur(const char* text, int back);
// Ctrl-L: the message window, the status line and the input line drawn
// again, and the terminal painted afresh from them.
void repaint_screen();

void init_irc();
int test_mswin();
void waste_time();
uint32_t heapsize();
uint32_t farheapsize();
