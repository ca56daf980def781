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
    if (strlen(text) < 2) return;
    size_t last = 0;
    for (size_t i = 0; text[i];) {
        last = i;
        i += static_cast<size_t>(char_bytes(text + i));
    }
    text[last] = 0;
    file_puts_text(text, my_config.log_fp);
}
