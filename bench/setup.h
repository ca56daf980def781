// The client as the benchmarks start it. The in-process benchmarks take the
// state of tests/support/client_state.h (the test backend's after-start-up
// client); the presenter benchmark runs on the terminal backend, which has
// no such hooks, and builds the same state here.
#pragma once

// As client_reset does, on whatever backend is linked: 80 x 25 (or another
// size), IRC mode, nick joe, the start-up colours, empty lists, a capture
// ring of one screen's lines, no serial line open.
void bench_client(int h = 25, int w = 80);

// The stream's channels joined as the server confirms them, the first one
// current (row 0), and the status line drawn.
void bench_join_channels();

// A capture ring of this many slots in place of the present one, as the
// capture key of DARVI.CFG gives.
void bench_capture(int lines);

// Opens (or reopens) a log file at path through SET LOG_FILE, as the user
// does; returns whether it is open.
bool bench_log_open(const char* path);

// Runs a copy of bytes through line assembly in chunks of at most chunk
// bytes (199, as the main loop reads them from the receive ring).
void bench_feed(const char* bytes, long n, int chunk = 199);
