// Terminal mode's keys: every key to the host as an xterm sends it, but the
// client's own, and what the emulator sends back to the host.
#include <cstring>

#include "commands/settings.h"
#include "config/config.h"
#include "core/client.h"
#include "platform/keyboard.h"
#include "screen/screen.h"
#include "screen/vt.h"
#include "serial/serial.h"

void vt_to_host(const char* bytes, size_t n, bool typed) {
    static char out[TX_RING_SIZE];
    if (n == 0 || n > sizeof out) return;
    std::memcpy(out, bytes, n);
    // A key the ring refuses is said, as a typed line is; an answer is not.
    tx_buf(typed ? TX_REPORT : TX_QUIET, out, static_cast<int>(n));
}

namespace {

VTermModifier mods_of(uint8_t shift) {
    int m = VTERM_MOD_NONE;
    if (shift & KB_SHIFT) m |= VTERM_MOD_SHIFT;
    if (shift & KB_CTRL) m |= VTERM_MOD_CTRL;
    if (shift & KB_ALT) m |= VTERM_MOD_ALT;
    return static_cast<VTermModifier>(m);
}

// The keys that stay the client's in terminal mode.
bool client_key(Key key) {
    switch (key) {
    case KEY_ALT_T:
    case KEY_ALT_R:
    case KEY_ALT_X:
    case KEY_ALT_D:
    case KEY_ALT_H:
    case KEY_ALT_C:
    case KEY_ALT_K:
        return true;
    default:
        return false;
    }
}

// The keys without a character.
struct Tvt_key {
    Key key;
    VTermKey vt;
};
constexpr Tvt_key vt_keys[] = {
    {KEY_UP, VTERM_KEY_UP},       {KEY_DOWN, VTERM_KEY_DOWN},     {KEY_LEFT, VTERM_KEY_LEFT},
    {KEY_RIGHT, VTERM_KEY_RIGHT}, {KEY_HOME, VTERM_KEY_HOME},     {KEY_END, VTERM_KEY_END},
    {KEY_PGUP, VTERM_KEY_PAGEUP}, {KEY_PGDN, VTERM_KEY_PAGEDOWN}, {KEY_INS, VTERM_KEY_INS},
    {KEY_DEL, VTERM_KEY_DEL},     {KEY_ENTER, VTERM_KEY_ENTER},   {KEY_ESC, VTERM_KEY_ESCAPE},
};

// A paste's line ends go as CR, the LF of a CR LF with its CR.
bool pasting, after_cr;

void to_host(Key key, uint8_t shift) {
    const VTermModifier mods = mods_of(shift);
    if (key == KEY_CHAR) {
        vt_char(kb_char(), VTERM_MOD_NONE);
        return;
    }
    if (pasting && key == ctrl_key('j')) {
        if (!after_cr) vt_key(VTERM_KEY_ENTER, VTERM_MOD_NONE);
        return;
    }
    if (key == KEY_BACKSPACE) {
        // Alt-Backspace is ESC and the same byte, as xterm sends it.
        const char bs[2] = {0x1B, my_settings.terminal_bs ? '\b' : '\x7F'};
        const bool alt = shift & KB_ALT;
        vt_to_host(alt ? bs : bs + 1, alt ? 2 : 1, true);
        return;
    }
    if (key == KEY_TAB) {
        vt_key(VTERM_KEY_TAB, static_cast<VTermModifier>(mods & VTERM_MOD_SHIFT));
        return;
    }
    for (const Tvt_key& k : vt_keys)
        if (k.key == key) {
            // Enter and Esc go as they are, whatever is held with them.
            vt_key(k.vt, key == KEY_ENTER || key == KEY_ESC ? VTERM_MOD_NONE : mods);
            return;
        }
    if (key >= KEY_F1 && key <= KEY_F12) {
        vt_key(static_cast<VTermKey>(VTERM_KEY_FUNCTION(key - KEY_F1 + 1)), mods);
        return;
    }
    if (const int ascii = key_ascii(key)) {
        if (ascii >= 0x20) {
            // The character already says Shift; Ctrl and Alt are the emulator's.
            vt_char(static_cast<uint32_t>(ascii), static_cast<VTermModifier>(mods & ~VTERM_MOD_SHIFT));
        } else {
            const char c = static_cast<char>(ascii);  // a control character: its byte
            vt_to_host(&c, 1, true);
        }
        return;
    }
    if (key > KEY_ALT && key <= KEY_ALT_Z) {
        const char c = static_cast<char>(key - KEY_ALT);
        const bool upper = (shift & KB_SHIFT) && c >= 'a' && c <= 'z';
        vt_char(static_cast<uint32_t>(upper ? c - 'a' + 'A' : c), VTERM_MOD_ALT);
    }
}

}  // namespace

bool terminal_key(Key key) {
    const uint8_t shift = kb_shift_state();
    if (key == KEY_PASTE_START || key == KEY_PASTE_END) {
        pasting = key == KEY_PASTE_START;
        after_cr = false;
        vt_paste(pasting);
        return true;
    }
    if (client_key(key)) return false;
    // Esc stops a running connect script and goes no further.
    if (key == KEY_ESC && connect_running()) return false;
    if ((shift & KB_SHIFT) && key == KEY_PGUP) {
        vt_view_back();
        return true;
    }
    if ((shift & KB_SHIFT) && key == KEY_PGDN) {
        vt_view_fwd();
        return true;
    }
    to_host(key, shift);
    after_cr = pasting && key == KEY_ENTER;
    return true;
}

void terminal_reset() { pasting = after_cr = false; }
