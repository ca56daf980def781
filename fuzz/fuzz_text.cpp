// Text into the message window: IRC formatting codes, wide and combining
// characters, tabs and malformed bytes through wrapping, the ring, the log
// and the view scrolled back.
//
// Input: byte 0 chooses COLOURS (bit 0), the log file (bit 1) and how many
// lines to scroll back before the texts (bits 4-7); then texts, one a line
// feed apart, each shown with print_lines.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "commands/settings.h"
#include "config/config.h"
#include "fuzz/support.h"
#include "screen/screen.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    fuzz_setup(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const uint8_t flags = data[0];
    fuzz_begin();
    Tfuzz_state s;
    s.log_open = (flags & 2) != 0;
    fuzz_reset(s);
    settings_edit().ignore_msgs = 0;
    settings_edit().colours = flags & 1;
    for (int i = 0; i < (flags >> 4); i++) scroll_line_back();
    std::vector<char> text;
    for (size_t i = 1; i <= size; i++) {
        if (i < size && data[i] != '\n') {
            text.push_back(static_cast<char>(data[i]));
            continue;
        }
        text.push_back(0);
        print_lines(MSG_PUBLIC, text.data());
        text.clear();
    }
    redraw_screen();
    fuzz_end();
    return 0;
}
