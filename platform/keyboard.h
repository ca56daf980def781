// Keyboard: the keys the terminal's bytes make.
//
// A key is a Key. A character key is its ASCII code (Ctrl-A 1 ... Ctrl-Z 26,
// Enter 13, Tab 9, Esc 27, Backspace 8 whichever byte the terminal sends for
// it); every other key has a name from 0x100 on. Each key comes with the
// modifier flags that were in force for it; kb_shift_state() reports those
// of the key read last.
#pragma once
#include <cstdint>

enum Key : uint16_t {
    KEY_NONE = 0,
    KEY_BACKSPACE = 8,
    KEY_TAB = 9,
    KEY_ENTER = 13,
    KEY_ESC = 27,
    KEY_UP = 0x100,
    KEY_DOWN,
    KEY_LEFT,
    KEY_RIGHT,
    KEY_HOME,
    KEY_END,
    KEY_PGUP,
    KEY_PGDN,
    KEY_INS,
    KEY_DEL,
    // A typed character beyond ASCII (from a terminal whose locale is
    // UTF-8): kb_char() tells which.
    KEY_CHAR,
    // The start and end of a paste, where the terminal marks them (bracketed
    // paste): the keys between are the pasted text.
    KEY_PASTE_START,
    KEY_PASTE_END,
    // The function keys (terminal mode sends them to the host).
    KEY_F1,
    KEY_F2,
    KEY_F3,
    KEY_F4,
    KEY_F5,
    KEY_F6,
    KEY_F7,
    KEY_F8,
    KEY_F9,
    KEY_F10,
    KEY_F11,
    KEY_F12,
    // Alt with a letter or digit: KEY_ALT and the lower-case character.
    KEY_ALT = 0x200,
    KEY_ALT_0 = KEY_ALT + '0',
    KEY_ALT_1,
    KEY_ALT_2,
    KEY_ALT_3,
    KEY_ALT_4,
    KEY_ALT_5,
    KEY_ALT_6,
    KEY_ALT_7,
    KEY_ALT_8,
    KEY_ALT_9,
    KEY_ALT_A = KEY_ALT + 'a',
    KEY_ALT_B,
    KEY_ALT_C,
    KEY_ALT_D,
    KEY_ALT_E,
    KEY_ALT_F,
    KEY_ALT_G,
    KEY_ALT_H,
    KEY_ALT_I,
    KEY_ALT_J,
    KEY_ALT_K,
    KEY_ALT_L,
    KEY_ALT_M,
    KEY_ALT_N,
    KEY_ALT_O,
    KEY_ALT_P,
    KEY_ALT_Q,
    KEY_ALT_R,
    KEY_ALT_S,
    KEY_ALT_T,
    KEY_ALT_U,
    KEY_ALT_V,
    KEY_ALT_W,
    KEY_ALT_X,
    KEY_ALT_Y,
    KEY_ALT_Z,
};

// The character key of c (ASCII 1 to 126).
constexpr Key char_key(char c) { return static_cast<Key>(static_cast<unsigned char>(c)); }
// Ctrl with a letter (or one of @[\]^_): the control character's key.
constexpr Key ctrl_key(char c) { return static_cast<Key>(c & 0x1F); }
// The ASCII code of a character key, 0 for a key of another kind.
constexpr int key_ascii(Key k) { return k < 0x80 ? static_cast<int>(k) : 0; }

// Modifier flags.
enum : uint8_t {
    KB_SHIFT = 0x01,
    KB_CTRL = 0x04,
    KB_ALT = 0x08,
};

bool kb_hit();  // a key is waiting
bool kb_waiting(Key key);  // key is among the keys waiting (they stay)
Key kb_read();  // removes and returns the next key, KEY_NONE when none
uint8_t kb_shift_state();  // flags of the key read last
char32_t kb_char();  // the character of the key read last, if it was KEY_CHAR
void kb_wait_any();  // blocks until any key is pressed (start-up faults)

// The key of an ASCII character, and in *shift the modifier a US keyboard
// needs for it: Shift for capitals and the upper symbols, Ctrl for the
// control characters but Enter, Backspace, Tab and Esc, which have keys of
// their own.
Key kb_ascii_key(uint8_t c, uint8_t* shift);
// Alt with a letter or digit (either case); KEY_NONE for other characters.
Key kb_alt_key(uint8_t c);
