// What the fuzz targets share: a client in a known, lived-in state for every
// input, and a private directory for every file the client reads or writes.
//
// - fuzz_setup() runs once from LLVMFuzzerInitialize. It makes the private
//   directory and, unless the command line names one, points the fuzzer's
//   artifacts at the directory it was started in.
// - fuzz_begin() / fuzz_end() bracket the client's work on one input: the
//   client runs inside the private directory, where its files are, and
//   while it runs a file it opens must lie there (a typed "/set LOG_FILE"
//   or "/load" can name any path; none may reach the machine's files).
//   fuzz_end() releases what the input built, so that the leak check sees
//   only the client's own leaks.
// - fuzz_reset() puts the client into the same state before each input.
#pragma once
#include <cstddef>
#include <cstdint>

struct Tfuzz_state {
    int irc_mode = 1;
    int ban_mode = 0;  // a BAN_ value
    int unban_masks = 0;  // covering masks collected before the input
    int pending_query = 0;  // a QUERY_ value
    int vax_flag = 0;
    int away = 0;
    int log_open = 0;  // the log file is being written
};

// The state an input's first byte chooses: bit 0 IRC mode, bits 1-2 the
// pending ban operation, bits 3-4 the masks collected, bits 5-6 the pending
// query, bit 7 VAX_FLAG.
Tfuzz_state fuzz_state_of(uint8_t flags);

void fuzz_setup(int* argc, char*** argv);
void fuzz_begin();
void fuzz_end();
// The client as after start-up and some use: registered as joe with a known
// host, three channels joined (operator on the current one, #c), aliases
// and a notify list defined, the auto-op list read, and the pending
// operations of state.
void fuzz_reset(const Tfuzz_state& state);
// The client as at program load, the log's file removed: for targets that
// run start-up (or read a file that start-up reads) from scratch.
void fuzz_release();
// Writes data as a file of the private directory.
void fuzz_write_file(const char* name, const uint8_t* data, size_t size);
