// Waiting: a pass of the main loop that found nothing to do waits here on
// the keyboard and the serial line (and for the transmit ring to drain),
// at most timeout_ms. Signal handlers only set flags; quit_requested()
// reports a request to end (SIGTERM, SIGHUP, SIGINT).
#pragma once
#include "platform/async.h"

void idle_wait(Tport* port, int timeout_ms);
bool quit_requested();
// Platform set-up before start-up and tear-down after shut-down. platform_begin
// gives the terminal's size in *h and *w; platform_end leaves the terminal as
// it was found and, when show_screen is set, prints the grid's text that the
// full-screen mode would otherwise take with it (start-up faults).
int platform_begin(int* h, int* w);
void platform_start_screen();
void platform_end(bool show_screen);
