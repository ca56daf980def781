// Terminal mode: whatever the host sends, the emulated screen stays inside
// the message window. The bytes go through the main loop (the receive ring,
// telnet where the input turns it on, the emulator, the drawing into the
// cells) with keys and resizes in between; afterwards the status line and
// the hint stand where they belong and nothing the host sent has reached a
// cell outside the window.
//
// Input: byte 0: bit 0 telnet, bit 1 Backspace as BS, bit 2 a log open,
//   bits 3-7 seed the sizes of what arrives at once; the rest is the stream.
//   A 0xFF and a byte below 0x20 are a key instead (0x01-0x0C the cursor
//   and editing keys, Alt-T, Alt-K, Shift-PgUp and -PgDn, a paste's marks;
//   others as typed); a 0xFE and a byte a resize to 10 + byte % 40 rows and
//   20 + byte % 100 columns.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "commands/settings.h"
#include "config/config.h"
#include "core/client.h"
#include "fuzz/support.h"
#include "platform/keyboard.h"
#include "screen/screen.h"
#include "session/session.h"
#include "tests/support/backend.h"

namespace {

struct Tfuzz_key {
    Key key;
    uint8_t shift;
};
constexpr Tfuzz_key keys[] = {
    {KEY_UP, 0},          {KEY_LEFT, KB_CTRL},  {KEY_HOME, 0},        {KEY_DEL, 0},
    {KEY_F1, 0},          {KEY_F12, KB_ALT},    {KEY_ALT_T, KB_ALT},  {KEY_ALT_K, KB_ALT},
    {KEY_PGUP, KB_SHIFT}, {KEY_PGDN, KB_SHIFT}, {KEY_PASTE_START, 0}, {KEY_PASTE_END, 0},
};

void pass(int n) {
    for (int i = 0; i < n; i++) main_pass();
}

// The rows the host may not reach: the blank row over the status line, the
// status line's fixed start, and the hint (or the input line in line mode).
void check_frame() {
    const int h = con_rows();
    if (!my_settings.terminal || my_session.irc_mode) return;
    if (!tb_row(h - 2).empty()) abort();
    if (tb_row(h - 1).substr(0, 1) != "=" || tb_row(h - 1).substr(13, 2) != "VT") {
        if (con_cols() >= 16) abort();
    }
    if (tb_row(h).rfind("Terminal mode", 0) != 0 && con_cols() > 14) abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    fuzz_setup(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    fuzz_begin();
    Tfuzz_state s;
    s.irc_mode = 0;
    s.log_open = (data[0] & 4) != 0;
    fuzz_reset(s);
    config_edit().telnet = data[0] & 1;
    settings_edit().terminal_bs = (data[0] >> 1) & 1;
    settings_edit().terminal = 1;
    pass(1);
    uint32_t seed = (data[0] >> 3) * 2654435761u + static_cast<uint32_t>(size) + 1;
    size_t i = 1;
    while (i < size) {
        if (data[i] == 0xFF && i + 1 < size && data[i + 1] < 0x20) {
            const uint8_t c = data[i + 1];
            if (c >= 1 && c <= sizeof keys / sizeof keys[0]) {
                tb_key(keys[c - 1].key, keys[c - 1].shift);
            } else {
                uint8_t shift = 0;
                tb_key(kb_ascii_key(static_cast<uint8_t>(c + 0x40), &shift), shift);
            }
            pass(2);
            i += 2;
            continue;
        }
        if (data[i] == 0xFE && i + 1 < size) {
            tb_resize(10 + data[i + 1] % 40, 20 + data[i + 1] % 100);
            pass(2);
            i += 2;
            continue;
        }
        seed ^= seed << 13;
        seed ^= seed >> 17;
        seed ^= seed << 5;
        size_t n = 1 + seed % 700;
        if (n > size - i) n = size - i;
        tb_feed(std::string(reinterpret_cast<const char*>(data + i), n));
        pass(static_cast<int>(n / 150) + 3);
        check_frame();
        i += n;
    }
    pass(3);
    check_frame();
    fuzz_end();
    return 0;
}
