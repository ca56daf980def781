// The keyboard: keys into the key actions of the input line (editing, the
// history, Tab through the channels, scrolling back, Enter into the
// dispatcher), with server lines between them so that the screen moves
// under the scroll keys.
//
// Input, byte by byte:
//   0x20-0x7E        that character as a US keyboard types it
//   0x80-0x8F        Enter, Backspace, Tab, Alt-T, Alt-R, Up, Down, Left,
//                    Right, Home, End, PgUp, PgDn, Del, Shift-Up, Shift-Down
//   0x90 lo hi m     any key value lo | hi << 8, modifiers m & 3
//   0xA0 ... LF      a line from the server, through line assembly
//   anything else    ignored
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "commands/commands.h"
#include "core/client.h"
#include "fuzz/support.h"
#include "platform/keyboard.h"
#include "serial/serial.h"

namespace {

struct Tnamed_key {
    Key key;
    int mods;
};

const Tnamed_key named_keys[16] = {
    {KEY_ENTER, MODS_NONE}, {KEY_BACKSPACE, MODS_NONE}, {KEY_TAB, MODS_NONE},  {KEY_ALT_T, MODS_NONE},
    {KEY_ALT_R, MODS_NONE}, {KEY_UP, MODS_NONE},        {KEY_DOWN, MODS_NONE}, {KEY_LEFT, MODS_NONE},
    {KEY_RIGHT, MODS_NONE}, {KEY_HOME, MODS_NONE},      {KEY_END, MODS_NONE},  {KEY_PGUP, MODS_NONE},
    {KEY_PGDN, MODS_NONE},  {KEY_DEL, MODS_NONE},       {KEY_UP, MODS_SHIFT},  {KEY_DOWN, MODS_SHIFT},
};

// What get_mods reports for the shift flags of a key.
int mods_of(uint8_t shift) { return (shift & KB_SHIFT) ? MODS_SHIFT : MODS_NONE; }

void press(Key key, int mods) { key_actions(key, mods); }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    fuzz_setup(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_begin();
    Tfuzz_state s;
    fuzz_reset(s);
    size_t i = 0;
    while (i < size) {
        uint8_t b = data[i++];
        if (b >= 0x20 && b <= 0x7E) {
            uint8_t shift = 0;
            Key key = kb_ascii_key(b, &shift);
            press(key, mods_of(shift));
        } else if (b >= 0x80 && b <= 0x8F) {
            press(named_keys[b - 0x80].key, named_keys[b - 0x80].mods);
        } else if (b == 0x90 && size - i >= 3) {
            press(static_cast<Key>(data[i] | data[i + 1] << 8), data[i + 2] & 3);
            i += 3;
        } else if (b == 0xA0) {
            const void* nl = memchr(data + i, '\n', size - i);
            size_t n = nl ? static_cast<size_t>(static_cast<const uint8_t*>(nl) - (data + i)) + 1 : size - i;
            rx_bytes(reinterpret_cast<const char*>(data + i), static_cast<int>(n));
            i += n;
        }
    }
    fuzz_end();
    return 0;
}
