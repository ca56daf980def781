// The log file: every screen line the window shows. This file alone opens,
// closes and writes it; the others ask.
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "config/file.h"
#include "platform/files.h"
#include "screen/screen.h"

// The line's last character goes: the LF of its "\r\n", so that each line in
// the file ends in a lone CR. A text without a line end loses its last
// character instead; a multi-byte character goes whole, never half.
void log_text(char* text) {
    if (my_config.log_state != LOG_WRITING || !my_config.log_fp || !text) return;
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

int log_open(const char* path) {
    log_close();
    char* name = path ? strdup(path) : nullptr;
    if (!name) {
        errno = ENOMEM;
        return 0;
    }
    // The writer frames the lines itself: no text-mode translation.
    FILE* f = file_open(name, "a+");
    if (!f) {
        int e = errno;
        free(name);
        errno = e;
        return 0;
    }
    my_config.log_file = name;
    my_config.log_fp = f;
    my_config.log_state = LOG_WRITING;
    return 1;
}

int log_close() {
    const int was_open = my_config.log_fp != nullptr;
    if (was_open) fclose(my_config.log_fp);
    free(my_config.log_file);
    my_config.log_fp = nullptr;
    my_config.log_file = nullptr;
    my_config.log_state = LOG_CLOSED;
    return was_open;
}

int log_is_open() { return my_config.log_fp != nullptr; }
