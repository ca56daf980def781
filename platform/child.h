// A child process on pipes: the file-transfer programs run as one. Its
// standard input and output are ours to feed and read, its standard error
// is read apart (their progress and their complaints), all three
// non-blocking. One child at a time: a transfer is one program.
//
// The Linux backend forks and executes it (found on PATH) in the directory
// given, and the main loop's wait also wakes for its output, for room in
// its input while bytes wait for it, and for its end. The test backend
// plays the child from a script.
#pragma once
#include <cstddef>

// Starts argv[0] with the arguments in argv (ended by a null) in dir.
// Returns 0, or -1 with the reason in error (no such program, no pipes).
int child_start(const char* const* argv, const char* dir, char* error, size_t size);
// A child was started and has not been reaped yet.
bool child_running();
// Bytes to its standard input: the count taken (0 when its pipe is full
// now), -1 once it does not read any more (ended, or closed its input).
int child_write(const char* buf, int n);
// Bytes from its standard output, or from its standard error: the count,
// 0 when none now, -1 once that output has ended.
int child_read(char* buf, int max);
int child_read_err(char* buf, int max);
// What the wait is to wake for: its output (while there is room to take
// it) and room in its input (while bytes wait for it).
void child_want(bool read, bool write);
// Asks it to end (SIGTERM; SIGKILL when asked again).
void child_stop();
// Once it has ended: reaps it and gives its exit status (128 + the signal
// for one killed by a signal) and returns 1; 0 while it runs.
int child_reap(int* status);
