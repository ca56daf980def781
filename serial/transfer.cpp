// Files over the line: the ZMODEM start, the file-header names, and the
// relay between the transfer program and the link.
#include "serial/transfer.h"
#include "commands/settings.h"

#include <cstdio>
#include <cstring>

#include "config/config.h"
#include "platform/child.h"
#include "platform/clock.h"
#include "platform/download.h"
#include "platform/files.h"
#include "screen/screen.h"
#include "serial/serial.h"
#include "session/session.h"

// ---- the ZRQINIT header ----

int zrq_scan(Tzrq_scan* s, const char* buf, int n) {
    for (int i = 0; i < n; i++) {
        const char c = buf[i];
        if (c == ZRQINIT_HEAD[s->matched]) {
            if (++s->matched == ZRQINIT_LEN) {
                s->matched = 0;
                return i + 1;
            }
        } else {
            // Only a "*" can begin the header again: "***" keeps two of them.
            s->matched = c == '*' ? (s->matched == 2 ? 2 : 1) : 0;
        }
    }
    return -1;
}

// ---- CRCs ----

uint16_t zm_crc16(const uint8_t* p, int n, uint16_t crc) {
    for (int i = 0; i < n; i++) {
        crc = static_cast<uint16_t>(crc ^ (p[i] << 8));
        for (int b = 0; b < 8; b++)
            crc = static_cast<uint16_t>(crc & 0x8000 ? (crc << 1) ^ 0x1021 : crc << 1);
    }
    return crc;
}

uint32_t zm_crc32(const uint8_t* p, int n, uint32_t crc) {
    for (int i = 0; i < n; i++) {
        crc ^= p[i];
        for (int b = 0; b < 8; b++) crc = crc & 1 ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
    }
    return crc;
}

// ---- file-header names ----

namespace {

constexpr uint8_t ZPAD = '*', ZDLE = 0x18;
constexpr uint8_t ZBIN = 'A', ZBIN32 = 'C';
constexpr uint8_t ZFILE = 4;
constexpr uint8_t ZCRCE = 'h', ZCRCW = 'k', ZRUB0 = 'l', ZRUB1 = 'm';
constexpr int HEADER_BYTES = 5;  // the type and four flag bytes

enum : uint8_t {
    ZF_SCAN,  // outside a header
    ZF_PAD,  // after a "*"
    ZF_PAD_ZDLE,  // after "*" ZDLE: the header's kind next
    ZF_HEADER,  // a binary header's bytes and CRC
    ZF_DATA,  // a ZFILE header's subpacket, held
    ZF_DATA_CRC,  // its CRC
};

// An escaped byte as the receiver takes it.
uint8_t unescape(uint8_t c) { return c == ZRUB0 ? 0x7F : c == ZRUB1 ? 0xFF : static_cast<uint8_t>(c ^ 0x40); }

// Escapes every control byte, either half, and the two DELs: more than the
// sender may have, which any receiver takes.
int escape_into(char* out, uint8_t c) {
    if ((c & 0x7F) < 0x20) {
        out[0] = static_cast<char>(ZDLE);
        out[1] = static_cast<char>(c ^ 0x40);
        return 2;
    }
    if (c == 0x7F || c == 0xFF) {
        out[0] = static_cast<char>(ZDLE);
        out[1] = static_cast<char>(c == 0x7F ? ZRUB0 : ZRUB1);
        return 2;
    }
    out[0] = static_cast<char>(c);
    return 1;
}

// The held subpacket is whole: out with it, made again when its name is
// not a plain one and its CRC checks.
int zfile_release(Tzfile_filter* f, char* out) {
    uint8_t buf[ZFILE_MAX + 1];
    std::memcpy(buf, f->data, static_cast<size_t>(f->data_len));
    buf[f->data_len] = f->frame_end;
    bool ok;
    if (f->crc32) {
        uint32_t c = ~zm_crc32(buf, f->data_len + 1);
        ok = f->crc[0] == (c & 0xFF) && f->crc[1] == ((c >> 8) & 0xFF) && f->crc[2] == ((c >> 16) & 0xFF) &&
             f->crc[3] == (c >> 24);
    } else {
        uint16_t c = zm_crc16(buf, f->data_len + 1);
        ok = f->crc[0] == (c >> 8) && f->crc[1] == (c & 0xFF);
    }
    const uint8_t* nul =
        static_cast<const uint8_t*>(std::memchr(f->data, 0, static_cast<size_t>(f->data_len)));
    // A file header's subpacket is the name, a NUL, then the length in
    // digits (or nothing), ended by ZCRCW: bytes that only happened to look
    // like a header's are not taken for one.
    const uint8_t* const end = f->data + f->data_len;
    if (nul && (f->frame_end != ZCRCW || (nul + 1 < end && nul[1] != 0 && (nul[1] < '0' || nul[1] > '9'))))
        nul = nullptr;
    char name[DOWNLOAD_NAME_SIZE], safe[DOWNLOAD_NAME_SIZE];
    const int name_len = nul ? static_cast<int>(nul - f->data) : 0;
    if (ok && nul && name_len < static_cast<int>(sizeof name)) {
        std::memcpy(name, f->data, static_cast<size_t>(name_len));
        name[name_len] = 0;
        download_safe_name(name, safe, sizeof safe);
    }
    if (!ok || !nul || name_len >= static_cast<int>(sizeof name) || std::strcmp(name, safe) == 0) {
        std::memcpy(out, f->raw, static_cast<size_t>(f->raw_len));
        return f->raw_len;
    }
    // The plain name in place of the given one, the rest of the header as it was.
    const int safe_len = static_cast<int>(std::strlen(safe));
    const int rest = f->data_len - name_len;
    std::memcpy(buf, safe, static_cast<size_t>(safe_len));
    std::memcpy(buf + safe_len, f->data + name_len, static_cast<size_t>(rest));
    const int len = safe_len + rest;
    buf[len] = f->frame_end;
    int o = 0;
    for (int i = 0; i < len; i++) o += escape_into(out + o, buf[i]);
    out[o++] = static_cast<char>(ZDLE);
    out[o++] = static_cast<char>(f->frame_end);
    uint8_t crc[4];
    int crc_len;
    if (f->crc32) {
        uint32_t c = ~zm_crc32(buf, len + 1);
        for (int i = 0; i < 4; i++) crc[i] = static_cast<uint8_t>(c >> (8 * i));
        crc_len = 4;
    } else {
        uint16_t c = zm_crc16(buf, len + 1);
        crc[0] = static_cast<uint8_t>(c >> 8);
        crc[1] = static_cast<uint8_t>(c);
        crc_len = 2;
    }
    for (int i = 0; i < crc_len; i++) o += escape_into(out + o, crc[i]);
    return o;
}

}  // namespace

int zfile_filter(Tzfile_filter* f, const char* in, int n, char* out) {
    int o = 0;
    for (int i = 0; i < n; i++) {
        const uint8_t c = static_cast<uint8_t>(in[i]);
        if (f->state == ZF_DATA || f->state == ZF_DATA_CRC) {
            f->raw[f->raw_len++] = static_cast<char>(c);
            bool escaped = f->escape;
            f->escape = 0;
            if (c == ZDLE && !escaped) {
                f->escape = 1;
            } else if (f->state == ZF_DATA && escaped && c >= ZCRCE && c <= ZCRCW) {
                f->frame_end = c;
                f->state = ZF_DATA_CRC;
                f->count = 0;
            } else if (f->state == ZF_DATA) {
                if (f->data_len < ZFILE_MAX) f->data[f->data_len++] = escaped ? unescape(c) : c;
            } else {
                f->crc[f->count++] = escaped ? unescape(c) : c;
                if (f->count == (f->crc32 ? 4 : 2)) {
                    o += zfile_release(f, out + o);
                    f->state = ZF_SCAN;
                    f->raw_len = f->data_len = 0;
                }
            }
            // Too long for a file header: what it was, as it came.
            if (f->state != ZF_SCAN && f->raw_len >= ZFILE_MAX) {
                std::memcpy(out + o, f->raw, static_cast<size_t>(f->raw_len));
                o += f->raw_len;
                f->state = ZF_SCAN;
                f->raw_len = f->data_len = 0;
                f->escape = 0;
            }
            continue;
        }
        out[o++] = static_cast<char>(c);
        switch (f->state) {
        case ZF_SCAN:
            if (c == ZPAD) f->state = ZF_PAD;
            break;
        case ZF_PAD:
            f->state = c == ZDLE ? ZF_PAD_ZDLE : c == ZPAD ? ZF_PAD : ZF_SCAN;
            break;
        case ZF_PAD_ZDLE:
            if (c == ZBIN || c == ZBIN32) {
                f->crc32 = c == ZBIN32;
                f->state = ZF_HEADER;
                f->count = 0;
                f->escape = 0;
            } else {
                f->state = c == ZPAD ? ZF_PAD : ZF_SCAN;
            }
            break;
        case ZF_HEADER:
            if (c == ZDLE && !f->escape) {
                f->escape = 1;
                break;
            }
            if (f->count == 0) f->type = f->escape ? unescape(c) : c;
            f->escape = 0;
            if (++f->count == HEADER_BYTES + (f->crc32 ? 4 : 2)) {
                f->state = f->type == ZFILE ? ZF_DATA : ZF_SCAN;
                f->raw_len = f->data_len = 0;
            }
            break;
        }
    }
    return o;
}

// ---- the transfer ----

namespace {

constexpr int HOLD_SIZE = 16384;  // received bytes the program has not taken yet
// Room kept free in the hold for what the name filter may release at once.
constexpr int HOLD_SPARE = 2 * ZFILE_MAX + 64;
constexpr uint64_t STATUS_EVERY_MS = 500;
constexpr uint64_t CANCEL_GRACE_MS = 3000;  // then the program is stopped
constexpr int CANCEL_BYTES = 8;

struct Ttransfer {
    Txfer_kind kind = XFER_NONE;
    char file[4096] = {};  // the file sent, or XMODEM's name
    char dir[4096] = {};  // download_dir, absolute
    char tmp[4096] = {};  // the receiving program's own directory
    char hold[HOLD_SIZE];
    int hold_len = 0;
    char last_err[160] = {};  // the program's last line of complaint
    int err_len = 0;
    char err_line[160] = {};
    long long moved_in = 0, moved_out = 0, size = 0;
    uint64_t started = 0, shown = 0;
    bool cancelled = false;
    uint64_t cancelled_at = 0;  // and when the program was last asked to end
    const char* failure = nullptr;  // our own reason, before the program's
    int saved_crlf = 0;
    bool out_ended = false;
    Tzfile_filter names;
    Tzrq_scan zrq;
};
Ttransfer xfer;

const char* kind_name(Txfer_kind k) {
    switch (k) {
    case XFER_YMODEM_RECEIVE:
        return "YMODEM";
    case XFER_XMODEM_RECEIVE:
        return "XMODEM";
    default:
        return "ZMODEM";
    }
}

bool receiving(Txfer_kind k) { return k != XFER_ZMODEM_SEND && k != XFER_NONE; }

void note(int colour, const char* text) {
    char line[600];
    std::snprintf(line, sizeof line, "%s\r\n", text);
    con_window(1, 1, ti.screenwidth, ti.screenheight - 2);
    window_note(MSG_ALL, colour, line);
    con_window(1, 1, ti.screenwidth, ti.screenheight);
}

void fail_note(const char* reason) {
    char text[400];
    std::snprintf(text, sizeof text, "*** Transfer failed: %.300s", reason);
    note(my_settings.error_col, text);
}

const char* base_name(const char* path) {
    const char* slash = std::strrchr(path, '/');
    return slash ? slash + 1 : path;
}

// The program's complaints, a line at a time; the last one that says
// something is the reason given when it fails. Its progress lines (ending
// in CR) are taken the same way and replaced by the next.
void take_err(const char* buf, int n) {
    for (int i = 0; i < n; i++) {
        unsigned char c = static_cast<unsigned char>(buf[i]);
        if (c == '\r' || c == '\n') {
            xfer.last_err[xfer.err_len] = 0;
            int start = 0;
            while (xfer.last_err[start] == ' ' || xfer.last_err[start] == '\t') start++;
            if (xfer.last_err[start] && std::strncmp(xfer.last_err + start, "Bytes ", 6) != 0)
                std::snprintf(xfer.err_line, sizeof xfer.err_line, "%s", xfer.last_err + start);
            xfer.err_len = 0;
        } else if (xfer.err_len + 1 < static_cast<int>(sizeof xfer.last_err)) {
            xfer.last_err[xfer.err_len++] = c < 0x20 || c == 0x7F ? ' ' : static_cast<char>(c);
        }
    }
}

void show_progress(bool now) {
    const uint64_t t = clk_ms();
    if (!now && t - xfer.shown < STATUS_EVERY_MS) return;
    xfer.shown = t;
    char name[DOWNLOAD_NAME_SIZE] = {};
    long long bytes = receiving(xfer.kind) ? xfer.moved_in : xfer.moved_out;
    if (xfer.kind == XFER_ZMODEM_SEND) {
        std::snprintf(name, sizeof name, "%.255s", base_name(xfer.file));
        if (bytes > xfer.size) bytes = xfer.size;
    } else {
        // The name the file will have: a YMODEM sender's reaches the disk as it came.
        char entry[DOWNLOAD_NAME_SIZE];
        long long on_disk = 0;
        if (download_peek(xfer.tmp, entry, sizeof entry, &on_disk)) {
            download_safe_name(entry, name, sizeof name);
            bytes = on_disk;
        }
    }
    const uint64_t ms = t - xfer.started;
    const long long rate = ms > 0 ? bytes * 1000 / static_cast<long long>(ms) : 0;
    char text[400];
    std::snprintf(text, sizeof text, "%s %s %s %lld bytes %lld B/s%s", kind_name(xfer.kind),
                  xfer.kind == XFER_ZMODEM_SEND ? "send" : "receive", name[0] ? name : "...", bytes, rate,
                  xfer.cancelled ? " (cancelling)" : "");
    status_note(text);
    draw_status();
}

void finish(int status) {
    line_port.crlf = static_cast<int>(xfer.saved_crlf);
    const bool good = status == 0 && !xfer.failure && !xfer.cancelled;
    char text[600];
    if (good && xfer.kind == XFER_ZMODEM_SEND) {
        std::snprintf(text, sizeof text, "*** Sent %.255s (%lld bytes)", base_name(xfer.file), xfer.size);
        note(my_settings.me_col, text);
    } else if (good) {
        int moved = 0;
        char entry[DOWNLOAD_NAME_SIZE], name[DOWNLOAD_NAME_SIZE];
        long long bytes = 0;
        // Bounded: a file that could not be taken out would be found again.
        while (moved < DOWNLOAD_TRIES && download_peek(xfer.tmp, entry, sizeof entry, &bytes)) {
            const char* wanted = xfer.kind == XFER_XMODEM_RECEIVE ? xfer.file : nullptr;
            if (!download_move(xfer.tmp, entry, xfer.dir, wanted, name, sizeof name, &bytes)) {
                fail_note(name);
                break;
            }
            std::snprintf(text, sizeof text, "*** Received %.255s (%lld bytes)", name, bytes);
            note(my_settings.me_col, text);
            moved++;
        }
        if (moved == 0) fail_note("nothing was received");
    } else {
        char reason[200];
        if (xfer.failure)
            std::snprintf(reason, sizeof reason, "%s", xfer.failure);
        else if (xfer.cancelled)
            std::snprintf(reason, sizeof reason, "cancelled");
        else if (xfer.err_line[0])
            std::snprintf(reason, sizeof reason, "%s", xfer.err_line);
        else
            std::snprintf(reason, sizeof reason, "%s ended with status %d", kind_name(xfer.kind), status);
        fail_note(reason);
    }
    if (xfer.tmp[0]) download_end(xfer.tmp);
    xfer.kind = XFER_NONE;
    status_note(nullptr);
    draw_status();
}

// The cancel the programs know, eight CANs: to the far one over the line
// and, with ours too, to ours on its input.
void send_cancel(bool ours_too) {
    char can[CANCEL_BYTES];
    std::memset(can, 0x18, sizeof can);
    tx_buf(TX_QUIET, can, CANCEL_BYTES);
    if (ours_too) child_write(can, CANCEL_BYTES);
    xfer.hold_len = 0;
}

}  // namespace

int download_dir_path(char* out, size_t size) {
    const char* dir =
        my_settings.download_dir && my_settings.download_dir[0] ? my_settings.download_dir : ".";
    char home[4096];
    if (!file_home_name(home, dir, sizeof home)) return 0;
    return file_fullpath(out, home, size);
}

int transfer_active() { return xfer.kind != XFER_NONE; }

int transfer_start(Txfer_kind kind, const char* file) {
    if (xfer.kind != XFER_NONE || kind == XFER_NONE) return -1;
    Ttransfer fresh;
    fresh.zrq = xfer.zrq;
    xfer = fresh;
    char reason[4096 + 64];
    const char* argv[8] = {};
    int argc = 0;
    const char* dir = nullptr;
    // Over telnet a bare CR may reach the far program as CR NUL: ZMODEM is
    // then told to escape every control byte, which its peer follows.
    const char* escape_controls = my_config.telnet ? "-e" : nullptr;
    if (kind == XFER_ZMODEM_SEND) {
        char path[4096];
        if (!file_home_name(path, file, sizeof path) || !file_fullpath(xfer.file, path, sizeof xfer.file) ||
            (xfer.size = file_size(xfer.file)) < 0) {
            std::snprintf(reason, sizeof reason, "%.300s: no such file", file);
            fail_note(reason);
            return -1;
        }
        argv[argc++] = "sz";
        argv[argc++] = "-b";
        if (escape_controls) argv[argc++] = escape_controls;
        argv[argc++] = xfer.file;
    } else {
        // A download directory that is not there yet is made.
        if (!download_dir_path(xfer.dir, sizeof xfer.dir) || !file_make_dirs(xfer.dir)) {
            fail_note("download_dir cannot be made");
            return -1;
        }
        if (!download_begin(xfer.dir, xfer.tmp, sizeof xfer.tmp)) {
            fail_note(xfer.tmp);
            xfer.tmp[0] = 0;
            return -1;
        }
        dir = xfer.tmp;
        argv[argc++] = kind == XFER_ZMODEM_RECEIVE ? "rz" : kind == XFER_YMODEM_RECEIVE ? "rb" : "rx";
        // Restricted: no path outside its directory, nothing run.
        argv[argc++] = "-R";
        argv[argc++] = "-b";
        if (kind == XFER_ZMODEM_RECEIVE && escape_controls) argv[argc++] = escape_controls;
        if (kind == XFER_XMODEM_RECEIVE) {
            download_safe_name(file ? file : "", xfer.file, sizeof xfer.file);
            argv[argc++] = "-c";
            argv[argc++] = xfer.file;
        }
    }
    if (child_start(argv, dir, reason, sizeof reason) != 0) {
        fail_note(reason);
        if (xfer.tmp[0]) download_end(xfer.tmp);
        xfer = Ttransfer{};
        return -1;
    }
    xfer.kind = kind;
    xfer.started = xfer.shown = clk_ms();
    // Binary from here on: a CR is a CR.
    xfer.saved_crlf = line_port.crlf;
    line_port.crlf = 0;
    show_progress(true);
    return 0;
}

int transfer_rx_room(int max) {
    if (xfer.kind == XFER_NONE) return max;
    int room = HOLD_SIZE - HOLD_SPARE - xfer.hold_len;
    if (room < 0) room = 0;
    return room < max ? room : max;
}

int transfer_rx(const char* buf, int n) {
    if (n <= 0) return 0;
    int skip = 0;
    if (xfer.kind == XFER_NONE) {
        if (my_session.irc_mode) return n;
        int end = zrq_scan(&xfer.zrq, buf, n);
        if (end < 0 || transfer_start(XFER_ZMODEM_RECEIVE, nullptr) != 0) return n;
        // rz is given the whole header, however much of it came before.
        zfile_filter(&xfer.names, ZRQINIT_HEAD, ZRQINIT_LEN, xfer.hold);
        xfer.hold_len = ZRQINIT_LEN;
        skip = end;
        xfer.moved_in = ZRQINIT_LEN;
    }
    if (xfer.cancelled) return skip > ZRQINIT_LEN ? skip - ZRQINIT_LEN : 0;
    const char* in = buf + skip;
    const int count = n - skip;
    xfer.moved_in += count;
    if (xfer.kind == XFER_ZMODEM_RECEIVE) {
        // The caller reads no more than transfer_rx_room allows.
        xfer.hold_len += zfile_filter(&xfer.names, in, count, xfer.hold + xfer.hold_len);
    } else {
        int k = count < HOLD_SIZE - xfer.hold_len ? count : HOLD_SIZE - xfer.hold_len;
        std::memcpy(xfer.hold + xfer.hold_len, in, static_cast<size_t>(k));
        xfer.hold_len += k;
    }
    return skip > ZRQINIT_LEN ? skip - ZRQINIT_LEN : 0;
}

void transfer_pump(Tport* port) {
    if (xfer.kind == XFER_NONE) return;
    if (xfer.hold_len > 0) {
        int w = child_write(xfer.hold, xfer.hold_len);
        if (w < 0) {
            xfer.hold_len = 0;
        } else if (w > 0) {
            std::memmove(xfer.hold, xfer.hold + w, static_cast<size_t>(xfer.hold_len - w));
            xfer.hold_len -= w;
        }
    }
    // Its output to the line, as much as the transmit ring takes whole
    // (with telnet each byte may go out doubled).
    int room = 0;
    for (;;) {
        room = port->tx_size - async_tx_pending(port);
        if (my_config.telnet) room /= 2;
        char out[TX_RING_SIZE];
        if (room > static_cast<int>(sizeof out)) room = sizeof out;
        if (room <= 0 || xfer.out_ended) break;
        int r = child_read(out, room);
        if (r < 0) xfer.out_ended = true;
        if (r <= 0) break;
        // After a cancel the program's last words are its own cancel; the
        // line hears it, nothing else.
        if (tx_buf(TX_QUIET, out, r) >= 0) xfer.moved_out += r;
    }
    // The wait wakes for its output only while the ring can take it.
    child_want(room > 0, xfer.hold_len > 0);
    char err[512];
    int e;
    while ((e = child_read_err(err, sizeof err)) > 0) take_err(err, e);
    if ((port->lost || !port->open) && !xfer.failure) {
        xfer.failure = "link lost";
        child_stop();
    }
    if (xfer.cancelled && clk_ms() - xfer.cancelled_at >= CANCEL_GRACE_MS) {
        child_stop();
        xfer.cancelled_at = clk_ms();  // and again, harder, if it still does not end
    }
    int status;
    if ((xfer.out_ended || xfer.failure) && child_reap(&status)) {
        finish(status);
        return;
    }
    show_progress(false);
}

int transfer_idle_timeout(int ms) {
    if (xfer.kind == XFER_NONE) return ms;
    int due = static_cast<int>(STATUS_EVERY_MS);
    if (xfer.cancelled) {
        uint64_t gone = clk_ms() - xfer.cancelled_at;
        int left = gone >= CANCEL_GRACE_MS ? 0 : static_cast<int>(CANCEL_GRACE_MS - gone);
        if (left < due) due = left;
    }
    return due < ms || ms < 0 ? due : ms;
}

void transfer_cancel() {
    if (xfer.kind == XFER_NONE || xfer.cancelled) return;
    xfer.cancelled = true;
    xfer.cancelled_at = clk_ms();
    send_cancel(true);
    show_progress(true);
}

void transfer_reset() {
    // Leaving with a transfer under way: the far program is told to stop too.
    if (xfer.kind != XFER_NONE && !xfer.cancelled && line_port.open && !line_port.lost) send_cancel(false);
    if (child_running()) {
        child_stop();
        child_stop();
    }
    if (xfer.kind != XFER_NONE) line_port.crlf = xfer.saved_crlf;
    if (xfer.tmp[0]) download_end(xfer.tmp);
    xfer = Ttransfer{};
}
