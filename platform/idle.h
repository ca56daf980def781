// Waiting: a pass of the main loop that found nothing to do waits here on
// the keyboard and the serial line (and for the transmit ring to drain),
// at most timeout_ms. For the first hold_ms of it, bytes arriving on the
// line do not end it (the wait then ends at hold_ms at the latest, and the
// caller reads what came meanwhile); keys, output draining and the
// device's own timed work still do. Signal handlers only set flags;
// quit_requested() reports a request to end (SIGTERM, SIGHUP, SIGINT).
#pragma once
#include "platform/async.h"

void idle_wait(Tport* port, int timeout_ms, int hold_ms = 0);
bool quit_requested();
// The process holds a secret (a password): no core file is written, and no
// other user's process may attach to it or read its memory.
void keep_secrets_in();
// What became of the terminal since the last call; the loop asks once a
// pass. TERM_RESUMED: the program was stopped and continued (a SIGTSTP
// stops it in here, the terminal given back to the shell meanwhile); its
// modes are set again and the screen must be repainted. TERM_RESIZED: the
// terminal has a new size, in *h and *w, once a burst of changes has
// settled, and the screen must be laid out again.
enum { TERM_SAME, TERM_RESIZED, TERM_RESUMED };
int term_changed(int* h, int* w);
// Platform set-up before start-up and tear-down after shut-down. platform_begin
// gives the terminal's size in *h and *w; platform_end leaves the terminal as
// it was found and, when show_screen is set, prints the grid's text that the
// full-screen mode would otherwise take with it (start-up faults).
int platform_begin(int* h, int* w);
void platform_start_screen();
void platform_end(bool show_screen);
