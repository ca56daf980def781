// Command scripts: a script file from the input run by load_script, with
// aliases, channels and a notify list defined (a script may /load itself).
#include <cstddef>
#include <cstdint>

#include "commands/commands.h"
#include "commands/settings.h"
#include "config/config.h"
#include "fuzz/support.h"
#include "screen/screen.h"
#include "serial/serial.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    fuzz_setup(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_begin();
    Tfuzz_state s;
    fuzz_reset(s);
    // Most inputs run with every message hidden: they are still formatted,
    // but not drawn, and the drawing (which every other target covers)
    // would cost most of the time of a script of many lines.
    if (size % 4 != 0) settings_edit().ignore_msgs = MSG_ALL;
    fuzz_write_file("fuzz.scr", data, size);
    load_script("fuzz.scr");
    fuzz_end();
    return 0;
}
