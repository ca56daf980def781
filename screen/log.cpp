// The log file: every screen line the window shows. This file alone opens,
// closes and writes it; the others ask.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "channels/channels.h"
#include "config/config.h"
#include "platform/files.h"
#include "screen/screen.h"

namespace {

int write_failed;  // the errno of a failed write, not yet said

bool put(const char* p, size_t n) { return n == 0 || fwrite(p, 1, n, my_config.log_fp) == n; }

}  // namespace

// Each screen line is one line of the file: its text (the window took the
// IRC formatting codes out), a "+" before a continuation row as on the
// screen, and an LF. It is flushed at once, so that a crash or a cut in
// the power loses nothing that was shown and tail -f follows the file. A
// write that fails closes the log; print_lines then says so
// (log_report_failure), as no message may be shown from inside the one
// being written.
void log_text(const char* text, const char* lead) {
    if (my_config.log_state != LOG_WRITING || !my_config.log_fp || !text) return;
    size_t len = strlen(text);
    while (len > 0 && (text[len - 1] == '\n' || text[len - 1] == '\r')) len--;
    bool ok = put(lead, strlen(lead)) && put(text, len) && put("\n", 1) && fflush(my_config.log_fp) == 0;
    if (ok) return;
    write_failed = errno ? errno : EIO;
    log_close();
}

void log_report_failure() {
    if (!write_failed) return;
    char reason[200];
    copy_cut(reason, strerror(write_failed), sizeof reason);
    write_failed = 0;
    const uint8_t attr = ti.attribute;
    set_colour(my_config.error_col);
    mprintf(MSG_ALL, "*** Log file write failed: %s; log closed\r\n", reason);
    con_textattr(attr);
}

int log_open(const char* path) {
    log_close();
    write_failed = 0;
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
