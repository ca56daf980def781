// Keyboard: our stand-in for the BIOS keyboard service.
//
// Keys arrive as BIOS codes: the low byte is the ASCII code, the high byte
// the scan code (Alt-R 0x1300, Up 0x4800, Enter 0x1C0D, ...). Each key comes
// with the shift state that was in force for it; kb_shift_state() reports the
// state of the key read last, in the BIOS flag bits below.
#pragma once
#include <cstdint>

enum : uint8_t {
    KB_RSHIFT = 0x01,
    KB_LSHIFT = 0x02,
    KB_CTRL = 0x04,
    KB_ALT = 0x08,
};

// A typed character beyond ASCII (from a terminal whose locale is UTF-8):
// it has no BIOS code, so it comes as this code and kb_char() tells which.
constexpr uint16_t KB_CHAR = 0xFF00;
// The start and end of a paste, where the terminal marks them (bracketed
// paste): the keys between are the pasted text.
constexpr uint16_t KB_PASTE_START = 0xFE00;
constexpr uint16_t KB_PASTE_END = 0xFD00;

// Alt-X, the key that ends the program: looked for even while a script runs.
constexpr uint16_t KB_ALT_X = 0x2D00;

bool kb_hit();  // a key is waiting
bool kb_waiting(uint16_t key);  // key is among the keys waiting (they stay)
uint16_t kb_read();  // removes and returns the next key, 0 when none
uint8_t kb_shift_state();  // flags of the key read last
char32_t kb_char();  // the character of the key read last, if it was KB_CHAR
void kb_wait_any();  // blocks until any key is pressed (start-up faults)

// The BIOS code of an ASCII character as a US keyboard produces it, and in
// *shift the shift flag it needs (capitals and the upper symbols). Control
// characters 1-26 come as Ctrl with the letter's scan code, except Enter,
// Backspace, Tab and Esc, which have keys of their own.
uint16_t kb_ascii_key(uint8_t c, uint8_t* shift);
// Alt with a letter or digit: ASCII 0 and the key's Alt scan code (Alt-R
// 0x1300); 0 for other characters.
uint16_t kb_alt_key(uint8_t c);
