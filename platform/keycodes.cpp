// BIOS key codes of the US keyboard layout, shared by the backends that have
// to make keys out of characters.
#include "platform/keyboard.h"

#include <cctype>

namespace {

// Scan code of each key, by its unshifted and shifted character.
struct Tkey_row {
    char plain, shifted;
    uint8_t scan;
};

// The row with plain 0 ends the search. Every letter a to z must keep a row, because the Ctrl and
// Alt paths use the row found without a null check.
constexpr Tkey_row key_rows[] = {
    {'1', '!', 0x02}, {'2', '@', 0x03},  {'3', '#', 0x04}, {'4', '$', 0x05}, {'5', '%', 0x06},
    {'6', '^', 0x07}, {'7', '&', 0x08},  {'8', '*', 0x09}, {'9', '(', 0x0A}, {'0', ')', 0x0B},
    {'-', '_', 0x0C}, {'=', '+', 0x0D},  {'q', 'Q', 0x10}, {'w', 'W', 0x11}, {'e', 'E', 0x12},
    {'r', 'R', 0x13}, {'t', 'T', 0x14},  {'y', 'Y', 0x15}, {'u', 'U', 0x16}, {'i', 'I', 0x17},
    {'o', 'O', 0x18}, {'p', 'P', 0x19},  {'[', '{', 0x1A}, {']', '}', 0x1B}, {'a', 'A', 0x1E},
    {'s', 'S', 0x1F}, {'d', 'D', 0x20},  {'f', 'F', 0x21}, {'g', 'G', 0x22}, {'h', 'H', 0x23},
    {'j', 'J', 0x24}, {'k', 'K', 0x25},  {'l', 'L', 0x26}, {';', ':', 0x27}, {'\'', '"', 0x28},
    {'`', '~', 0x29}, {'\\', '|', 0x2B}, {'z', 'Z', 0x2C}, {'x', 'X', 0x2D}, {'c', 'C', 0x2E},
    {'v', 'V', 0x2F}, {'b', 'B', 0x30},  {'n', 'N', 0x31}, {'m', 'M', 0x32}, {',', '<', 0x33},
    {'.', '>', 0x34}, {'/', '?', 0x35},  {' ', ' ', 0x39}, {0, 0, 0},
};

// Sets *shifted only on a match. Space has the same character in both columns, so it matches as
// unshifted.
const Tkey_row* find_key(char c, bool* shifted) {
    for (const Tkey_row* r = key_rows; r->plain; r++) {
        if (r->plain == c) {
            *shifted = false;
            return r;
        }
        if (r->shifted == c) {
            *shifted = true;
            return r;
        }
    }
    return nullptr;
}

}  // namespace

uint16_t kb_ascii_key(uint8_t c, uint8_t* shift) {
    *shift = 0;
    // These four go before the Ctrl range: Backspace, Tab and Enter are 8, 9 and 13, and would
    // otherwise come out as Ctrl-H, Ctrl-I and Ctrl-M.
    switch (c) {
    case '\r':
        return 0x1C0D;
    case '\b':
        return 0x0E08;
    case '\t':
        return 0x0F09;
    case 0x1B:
        return 0x011B;
    default:
        break;
    }
    // Code 3 becomes 'c', scan code 0x2E, so the result is 0x2E03 with KB_CTRL.
    if (c >= 1 && c <= 26) {
        bool sh;
        const Tkey_row* r = find_key(static_cast<char>('a' + c - 1), &sh);
        *shift = KB_CTRL;
        return static_cast<uint16_t>(r->scan << 8 | c);
    }
    bool sh = false;
    const Tkey_row* r = c < 0x80 ? find_key(static_cast<char>(c), &sh) : nullptr;
    if (!r) return c;  // no key of its own: the code alone, as the BIOS gives Alt-keypad input
    if (sh) *shift = KB_LSHIFT;
    // 'A' is found in the shifted column of scan code 0x1E: 0x1E41 with KB_LSHIFT.
    return static_cast<uint16_t>(r->scan << 8 | c);
}

uint16_t kb_alt_key(uint8_t c) {
    c = static_cast<uint8_t>(std::tolower(c));
    // Alt digits have codes apart from the table's: '1' gives 0x7800, '9' 0x8000, and '0' follows
    // at 0x8100.
    if (c >= '1' && c <= '9') return static_cast<uint16_t>((0x78 + c - '1') << 8);
    if (c == '0') return 0x8100;
    if (c < 'a' || c > 'z') return 0;
    bool sh;
    const Tkey_row* r = find_key(static_cast<char>(c), &sh);
    return static_cast<uint16_t>(r->scan << 8);
}
