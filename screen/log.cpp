// The writing side of the log file: every screen line the window shows.
#include <cstring>

#include "config/file.h"
#include "platform/files.h"
#include "screen/screen.h"

// The line's last character goes: the LF of its "\r\n", so that each line in
// the file ends in a lone CR. A text without a line end loses its last
// character instead; a multi-byte character goes whole, never half.
void log_text(char* text) {
    if (my_config.log_state != 2 || !my_config.log_fp || !text) return;
    const size_t len = strlen(text);
    if (len < 2) return;
    // Found from the end: the last character is a well-formed sequence that
    // ends the text (its lead byte at most three continuation bytes back;
    // no character before it can reach over a lead byte), or the last byte.
    size_t lead = len - 1;
    while (lead > 0 && len - lead < 4 && (static_cast<unsigned char>(text[lead]) & 0xC0) == 0x80) lead--;
    size_t last = static_cast<size_t>(char_bytes(text + lead)) == len - lead ? lead : len - 1;
    text[last] = 0;
    file_puts_text(text, my_config.log_fp);
}
