// The keys of characters as a US keyboard types them, shared by the backends
// that make keys out of characters.
#include <cctype>
#include <cstring>

#include "platform/keyboard.h"

Key kb_ascii_key(uint8_t c, uint8_t* shift) {
    *shift = 0;
    if (c == '\r' || c == '\b' || c == '\t' || c == 0x1B) return char_key(static_cast<char>(c));
    if (c >= 1 && c <= 26) {
        *shift = KB_CTRL;
    } else if (std::isupper(c) || (c && std::strchr("~!@#$%^&*()_+{}|:\"<>?", c))) {
        *shift = KB_SHIFT;
    }
    return static_cast<Key>(c);  // a byte beyond ASCII: a key nothing acts on
}

Key kb_alt_key(uint8_t c) {
    c = static_cast<uint8_t>(std::tolower(c));
    if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z')) return static_cast<Key>(KEY_ALT + c);
    return KEY_NONE;
}
