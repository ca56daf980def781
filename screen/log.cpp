// The log file: every screen line the window shows. This file alone opens,
// closes and writes it; the others ask.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "channels/channels.h"
#include "commands/settings.h"
#include "config/config.h"
#include "platform/files.h"
#include "screen/screen.h"

namespace {

Tlog logged_to;
int write_failed;  // the errno of a failed write, not yet said

bool put(const char* p, size_t n) { return n == 0 || fwrite(p, 1, n, logged_to.fp) == n; }

enum Tlog_state : uint8_t {
    LOG_TEXT,
    LOG_ESC,  // after ESC
    LOG_ESC_INTER,  // ESC and intermediates, up to a final byte
    LOG_CSI,  // up to a final byte
    LOG_STRING,  // OSC, DCS, SOS, PM, APC: up to BEL or ST
    LOG_STRING_ESC,  // ESC inside a string: ST when a backslash follows
};

// The C1 control of an 8-bit byte (0x80-0x9F) as a terminal that takes them
// reads it: the state it enters.
Tlog_state c1_state(unsigned char c) {
    if (c == 0x9B) return LOG_CSI;
    if (c == 0x90 || c == 0x98 || c == 0x9D || c == 0x9E || c == 0x9F) return LOG_STRING;
    return LOG_TEXT;
}

}  // namespace

const Tlog& my_log = logged_to;

// The log is read with cat, less and tail -f, in a terminal: a received
// escape sequence written to it as it came would work there (OSC 52 sets
// the clipboard, OSC 0 the title, DCS and CSI reprogram the terminal).
// So the text keeps its characters and loses every control but the tab:
// ESC, C0 and C1 controls in either form (a byte 0x80-0x9F or its UTF-8
// encoding) and the whole of each sequence they begin. A sequence still
// open at the end of the row ends with it.
size_t log_clean(const char* text, size_t len, char* out) {
    Tlog_state st = LOG_TEXT;
    size_t o = 0;
    for (size_t i = 0; i < len;) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c >= 0xC2) {
            // A character of several bytes is kept whole (its bytes from 0x80
            // on are no C1 controls); inside a sequence it is dropped.
            char one[5] = {};
            for (size_t k = 0; k < 4 && i + k < len; k++) one[k] = text[i + k];
            char32_t cp;
            const size_t n = static_cast<size_t>(con_utf8(one, &cp));
            if (n) {
                if (st == LOG_TEXT) {
                    std::memcpy(out + o, text + i, n);
                    o += n;
                } else if (st != LOG_STRING && st != LOG_STRING_ESC) {
                    st = LOG_TEXT;
                }
                i += n;
                continue;
            }
        }
        // A C1 control, as one byte or as its two UTF-8 bytes.
        int c1 = 0;
        if (c >= 0x80 && c <= 0x9F)
            c1 = 1;
        else if (c == 0xC2 && i + 1 < len && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
                 static_cast<unsigned char>(text[i + 1]) <= 0x9F)
            c1 = 2;
        if (c1) {
            const unsigned char code = static_cast<unsigned char>(text[i + c1 - 1]);
            if (st == LOG_TEXT || st == LOG_ESC || st == LOG_ESC_INTER || st == LOG_CSI)
                st = c1_state(code);
            else if (code == 0x9C)
                st = LOG_TEXT;  // ST
            i += static_cast<size_t>(c1);
            continue;
        }
        i++;
        switch (st) {
        case LOG_TEXT:
            if (c == 0x1B)
                st = LOG_ESC;
            else if ((c >= 0x20 && c != 0x7F) || c == '\t')
                out[o++] = static_cast<char>(c);
            break;
        case LOG_ESC:
            if (c == '[')
                st = LOG_CSI;
            else if (c == ']' || c == 'P' || c == 'X' || c == '^' || c == '_')
                st = LOG_STRING;
            else if (c >= 0x20 && c <= 0x2F)
                st = LOG_ESC_INTER;
            else if (c != 0x1B && c >= 0x20)
                st = LOG_TEXT;  // a two-byte escape (ESC c, ESC 7)
            break;
        case LOG_ESC_INTER:
            if (c < 0x20 || c > 0x2F) st = c == 0x1B ? LOG_ESC : LOG_TEXT;
            break;
        case LOG_CSI:
            if (c == 0x1B)
                st = LOG_ESC;
            else if (c < 0x20 || c > 0x3F)
                st = LOG_TEXT;  // its final byte, or a byte that breaks it off
            break;
        case LOG_STRING:
            if (c == 0x07)
                st = LOG_TEXT;
            else if (c == 0x1B)
                st = LOG_STRING_ESC;
            break;
        case LOG_STRING_ESC:
            st = c == '\\' ? LOG_TEXT : c == 0x1B ? LOG_STRING_ESC : LOG_STRING;
            break;
        }
    }
    return o;
}

// Each screen line is one line of the file: its text (the window took the
// IRC formatting codes out), a "+" before a continuation row as on the
// screen, and an LF. It is flushed at once, so that a crash or a cut in
// the power loses nothing that was shown and tail -f follows the file. A
// write that fails closes the log; print_lines then says so
// (log_report_failure), as no message may be shown from inside the one
// being written.
void log_text(const char* text, const char* lead) {
    if (logged_to.state != LOG_WRITING || !logged_to.fp || !text) return;
    size_t len = strlen(text);
    while (len > 0 && (text[len - 1] == '\n' || text[len - 1] == '\r')) len--;
    // A screen row is short; a longer text is cleaned in pieces, a sequence
    // split between them ending at the cut.
    char clean[1024];
    bool ok = put(lead, strlen(lead));
    for (size_t at = 0; ok && at < len; at += sizeof clean) {
        size_t piece = len - at < sizeof clean ? len - at : sizeof clean;
        ok = put(clean, log_clean(text + at, piece, clean));
    }
    ok = ok && put("\n", 1) && fflush(logged_to.fp) == 0;
    if (ok) return;
    write_failed = errno ? errno : EIO;
    log_close();
    status_log_failed(1);
}

void log_report_failure() {
    if (!write_failed) return;
    char reason[200];
    copy_cut(reason, strerror(write_failed), sizeof reason);
    write_failed = 0;
    const uint8_t attr = ti.attribute;
    set_colour(my_settings.error_col);
    mprintf(MSG_ALL, "*** Log file write failed: %s; log closed\r\n", reason);
    draw_status();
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
    logged_to.file = name;
    logged_to.fp = f;
    logged_to.state = LOG_WRITING;
    status_log_failed(0);
    return 1;
}

int log_close() {
    const int was_open = logged_to.fp != nullptr;
    if (was_open) fclose(logged_to.fp);
    free(logged_to.file);
    logged_to.fp = nullptr;
    logged_to.file = nullptr;
    logged_to.state = LOG_CLOSED;
    return was_open;
}

int log_is_open() { return logged_to.fp != nullptr; }

int log_is_file(const Tfile_id& id) {
    Tfile_id log{};
    return logged_to.fp && file_id(logged_to.fp, &log) && log.dev == id.dev && log.ino == id.ino;
}
