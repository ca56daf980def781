// Client core: start-up, the main loop, the keys and the input line. The
// map of the whole program, both paths through it, is doc/ARCHITECTURE.md.
//
// Principles of operation
// - One thread, one loop. Each pass reads up to RX_READ_MAX (199) bytes from
//   the receive ring (a batch of up to RX_BATCH_BYTES whole) and cuts them
//   into lines at each LF for process_line; only a pass that finds the
//   receive ring empty reads a key, runs the key actions and the
//   once-a-minute notify poll. A pass that found nothing to do waits in
//   poll() on the keyboard and the line, at most until the next minute;
//   after a pass that took bytes from the line, the line does not end the
//   wait before RX_BATCH_MS have passed (keys still do), so that a steady
//   stream is read and drawn in batches.
// - A lost link is a lost session: said once, the channel table emptied
//   (kept for the rejoin after the next welcome), the notify poll stopped;
//   the device is opened again after 2, 4, 8 ... at most 60 seconds, and
//   meanwhile the wait watches the keyboard alone. After /quit nothing is
//   reopened until Alt-R. With autoregister on, the client registers
//   whenever the link comes up.
// - TTY mode: a line terminal. A line without LF (a prompt) is shown once
//   the line has been quiet for 50 ms and replaced by the whole line when
//   it comes. IRC mode: lines are IRC protocol, typed lines are commands or
//   channel text.
// - The input line holds at most 299 bytes (UTF-8, on a terminal that sends
//   it) and is edited at an edit position counted back from its end in
//   bytes, moved by whole characters; 20 history slots, 19 recallable.
#pragma once
#include <cstdint>
#include "platform/async.h"
#include "platform/clock.h"
#include "platform/keyboard.h"

constexpr int RX_LINE_SIZE = 1000;
// The most bytes a pass takes from the receive ring under a flood. Small
// against the ring, so that the ring is refilled long before a pass could
// empty it: the screen is then drawn every PRESENT_EVERY_MS, not after every
// read. What a steady stream brought in one batch, up to RX_BATCH_BYTES, is
// taken whole, so that it is drawn once.
constexpr int RX_READ_MAX = 199;
constexpr int RX_BATCH_BYTES = 1024;
constexpr uint64_t RX_BATCH_MS = 40;
constexpr int HISTORY_SLOTS = 20;

extern char rx_line[RX_LINE_SIZE];
extern int16_t rx_pos;
// The input line holds a long paste's line or a long message (sent in
// pieces that fit the wire): 2047 bytes and its NUL.
constexpr int INPUT_LINE_SIZE = 2048;
constexpr int INPUT_MAX = INPUT_LINE_SIZE - 1;
extern char input_line[INPUT_LINE_SIZE];
extern int16_t input_len;
extern int16_t cursor_back;
extern char history[HISTORY_SLOTS][INPUT_LINE_SIZE];
extern int8_t hist_head, hist_pos;
extern Key last_key;
extern int last_mods;
extern dostime_t last_poll;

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
// ---- the link and the session over it (session.cpp) ----
// A message of the link or the connect script, in the message window like a
// received line (kind as print_lines takes it), in colour, leaving the
// colour and the cursor as they were.
void link_note(int kind, int colour, const char* text);
// The link as at start-up: up, no attempts made.
void link_reset();
// THE entry point for a lost link. Whatever finds the link gone calls it
// with the reason: the link watch when the serial service marked the port
// lost (hang-up, end of file, a TCP connection ended), and any other watch
// of the line (a modem's carrier dropping, a secure channel failing). It
// says so once, shows the partial received line, empties the channel table
// into the rejoin list, stops the notify poll until the next welcome, and
// schedules the reopening (none after /quit: "Disconnected"). A call while
// the link is already down does nothing.
void link_lost(const char* reason);
// The hook for a link that came up: at start-up, and whenever a reopened
// link is back (a tcp: connection established, a handshake a device kind
// adds finished). It registers when autoregister is on or Alt-R asked.
void link_came_up();
// A tcp: or tls: server not reached at start-up (the port open, its link
// lost): said, and tried again as a lost link is.
void link_down_at_start(const char* reason);
// Alt-R while the link is down or was left after /quit: an attempt now,
// and a registration once the link is up.
void link_connect_again();
// The same without the registration (Alt-D: the connect script follows).
void link_call_again();
// Link watch, once a pass with the receive ring empty: finds a port marked
// lost, makes the attempts when due, ends a trial.
void link_watch(Tport* port);
// With carrier on: DCD looked at; its drop ends the session ("*** Carrier
// lost", TTY mode), its rise brings the link up ("*** Carrier detected").
void carrier_watch(Tport* port);
// ---- the connect script (connect.cpp) ----
int connect_configured();  // a connect or dial key is set
int connect_running();
// Alt-D: runs the script (calling a link that is down first), or stops it.
void connect_key();
// Stops a running script, saying why.
void connect_stop(const char* why);
// Esc or Alt-D while it runs: a call in progress is abandoned (a CR to the
// modem, "*** Dial stopped"), a script stopped.
void connect_cancel();
// Received bytes, for the text an expect waits for.
void connect_rx(const char* buf, int n);
// The clock: the end of a wait or a pause.
void connect_tick();
int connect_idle_timeout(int ms);
void connect_reset();
// Alt-H: DTR dropped for a second (a tcp: connection closed, and not called
// again until Alt-R or Alt-D); the session is over, TTY mode.
void link_hang_up();
// Bytes came: a connection on trial is back. Returns 1 when it was.
int link_bytes_came(Tport* port);
// Tells a tls: session once its handshake has passed, before the first
// line it brings (and whether its certificate went unverified).
void tls_watch(const Tport* port);
int link_is_up();
// Says that a key's output went into the ring of a link that is down.
void link_line_not_sent();
// The idle wait shortened to the next attempt while the link is down.
int link_idle_timeout(int ms);
// An empty input line and history.
void input_reset();
// The keys' own state: no completion under way, nothing told yet.
void keys_reset();
// No partial received line, no key read yet, the link taken as up.
void loop_reset();
void shutdown_client();
// Everything start-up builds, released: the client as at program load, for
// the tests, fuzz targets and benchmarks that bring it up again and again.
void client_release();
int darvi_main(int argc, char** argv);
// Finds DARVI.CFG (in dir alone when given, else the current directory,
// else the configuration directory) and makes its directory the current
// one; runs the set-up dialogue when asked to, or when there is none and a
// terminal can answer. Returns -1 to go on, else the exit status.
int locate_config(const char* dir, bool setup);

// Received bytes into lines (main loop step 2).
void rx_bytes(const char* buf, int n);
// The pending part of a line shown (and logged) as a line of its own, and
// forgotten: the rest of it will never come.
void rx_flush();
// TTY mode's local echo: the typed text, shown in the line being received
// as a terminal shows what is typed, but not handled as received.
void tty_echo_line(const char* text, int len);
// TTY mode: the input line's text goes to the host as it stands, without
// a CR, and the input line is emptied. Every key that goes to the host at
// once calls it first, so that what was typed before the key arrives
// before it.
void input_to_host();
// A TTY-mode paste that the transmit ring could not take at once goes on
// as the ring takes it; paste_idle_timeout keeps the idle wait short
// meanwhile.
void paste_pump();
int paste_idle_timeout(int ms);
void paste_reset();
// The key table for one key.
void key_actions(Key key, int mods);
// The file-transfer keys (transfer_keys.cpp): Alt-S and Alt-U and their
// questions, Esc while a transfer runs. True when the key was theirs.
bool transfer_keys(Key key);
void transfer_keys_reset();
// Terminal mode: a key to the host as an xterm sends it (the modifiers of
// the key read last); false for the client's own keys, which the key table
// takes.
bool terminal_key(Key key);
void terminal_reset();
// Terminal mode begun or ended (Alt-K, Alt-T, SET TERMINAL) or the screen
// resized: the window and the input row follow.
void terminal_sync();

Key getkey();
int get_mods();
void draw_inputline(const char* text, int colour, int back);
void update_cur(const char* text, int back);
// Ctrl-L: the message window, the status line and the input line drawn
// again, and the terminal painted afresh from them.
void repaint_screen();

void init_irc();
