// The configuration file: DARVI.CFG from the input, read by read_config and,
// when it is accepted, the whole start-up that uses it (ring sizes, line
// settings, capture size, the start-up script, the welcome text) and the
// shut-down.
#include <cstddef>
#include <cstdint>

#include "config/config.h"
#include "core/client.h"
#include "fuzz/support.h"
#include "tests/support/backend.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    fuzz_setup(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const uint8_t joins[] = "bob!*@* *!*@*.b.z\n#end\n";
    fuzz_begin();
    fuzz_release();
    // Mostly a small terminal: the size enters the capture check, and the
    // welcome text and a start-up script scroll a small window much faster.
    if (size % 4 == 0)
        tb_reset(25, 80);
    else
        tb_reset(10, 40);
    fuzz_write_file("DARVI.CFG", data, size);
    fuzz_write_file("join.irc", joins, sizeof joins - 1);
    // A fault that waits for a key gets one.
    tb_key(KEY_ENTER);
    if (startup() < 0) shutdown_client();
    fuzz_end();
    return 0;
}
