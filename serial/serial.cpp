// Outgoing lines: the framing of every line that leaves the program, and the
// memory of the serial service's two rings.
#include "serial/serial.h"
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include "commands/settings.h"
#include "config/config.h"
#include "platform/clock.h"
#include "screen/screen.h"
#include "session/session.h"

int tx_paced;

// ---- the send queue ----
// The user's lines leave as irssi and most clients pace them: up to
// TX_BURST at once, then one every TX_PACE_MS, so that a paste of forty
// lines is never an "Excess Flood". A bucket: each line sent moves
// budget_at TX_PACE_MS on (from now at the earliest); a line may go while
// budget_at is at most TX_BURST - 1 lines ahead. The lines wait as they will
// be written (framed), one after another, in a buffer as large as the
// transmit ring, which bounds them the same way.
namespace {
constexpr int TX_BURST = 5;
constexpr uint64_t TX_PACE_MS = 2000;
char queued[TX_RING_SIZE];
int queued_len;  // bytes waiting in queued
int queued_lines;
uint64_t budget_at;

bool pacing = true;

bool may_send(uint64_t now) { return !pacing || budget_at <= now + (TX_BURST - 1) * TX_PACE_MS; }
void spend(uint64_t now) { budget_at = (budget_at > now ? budget_at : now) + TX_PACE_MS; }

// Drawn between a handler's colour and its message: the colour is kept.
void show_queued() {
    const uint8_t attr = ti.attribute;
    status_queued(queued_lines);
    draw_status();
    con_textattr(attr);
}
}  // namespace

// Every framed line is assembled here so that the caller's buffer is never
// written past its end: a text that fills its buffer to the last byte has no
// room for the LF or CR the framing adds. A line that does not fit in the
// transmit ring could never be queued, so the scratch is as large as the ring.
static char tx_scratch[TX_RING_SIZE];

// A telnet line takes a data byte 0xFF as IAC IAC.
static int tx_block(const char* text, int n) {
    if (!my_config.telnet || n <= 0 || !memchr(text, TN_IAC_BYTE, static_cast<size_t>(n)))
        return async_txblk(&line_port, text, n);
    static char doubled[2 * sizeof tx_scratch];
    int len = telnet_escape(text, n, doubled, sizeof doubled);
    return len < 0 ? -1 : async_txblk(&line_port, doubled, len);
}

static int16_t tx_result(Treport report, int r) {
    if (r < 0 && report == TX_REPORT) tx_refused();
    return static_cast<int16_t>(r);
}

// A line of the user's in IRC mode: at once while the bucket allows and
// nothing waits before it, else at the back of the queue.
static int tx_line(const char* text, int n) {
    if (!tx_paced || !my_session.irc_mode) return tx_block(text, n);
    const uint64_t now = clk_ms();
    if (queued_lines == 0 && may_send(now)) {
        int r = tx_block(text, n);
        if (r >= 0) spend(now);
        return r;
    }
    if (n + static_cast<int>(sizeof(uint16_t)) > static_cast<int>(sizeof queued) - queued_len) return -1;
    const uint16_t len = static_cast<uint16_t>(n);
    memcpy(queued + queued_len, &len, sizeof len);
    memcpy(queued + queued_len + sizeof len, text, static_cast<size_t>(n));
    queued_len += n + static_cast<int>(sizeof len);
    queued_lines++;
    show_queued();
    return async_txblk(&line_port, "", 0);
}

void tx_queue_pump() {
    if (queued_lines == 0) return;
    const uint64_t now = clk_ms();
    int moved = 0;
    while (queued_lines > 0 && may_send(now)) {
        uint16_t len;
        memcpy(&len, queued, sizeof len);
        // A line the ring has no room for yet waits for it, in its turn.
        if (tx_block(queued + sizeof len, len) < 0) break;
        spend(now);
        const int used = len + static_cast<int>(sizeof len);
        memmove(queued, queued + used, static_cast<size_t>(queued_len - used));
        queued_len -= used;
        queued_lines--;
        moved = 1;
    }
    if (moved) show_queued();
}

int tx_queue_drop() {
    const int n = queued_lines;
    memset(queued, 0, sizeof queued);
    queued_len = queued_lines = 0;
    if (n) show_queued();
    return n;
}

int tx_queue_lines() { return queued_lines; }

int tx_queue_due_ms(int ms) {
    if (queued_lines == 0) return ms;
    const uint64_t now = clk_ms(), open_at = budget_at - (TX_BURST - 1) * TX_PACE_MS;
    const uint64_t left = open_at > now ? open_at - now : 1;
    return left < static_cast<uint64_t>(ms) ? static_cast<int>(left) : ms;
}

void tx_pacing(int on) { pacing = on != 0; }

void tx_queue_reset() {
    tx_queue_drop();
    budget_at = 0;
    tx_paced = 0;
}

// Hands out text followed by one framing byte, whole or not at all.
static int16_t tx_framed(Treport report, const char* text, char tail) {
    size_t len = strnlen(text, sizeof tx_scratch);
    if (len + 1 > sizeof tx_scratch) return tx_result(report, -1);
    memcpy(tx_scratch, text, len);
    tx_scratch[len] = tail;
    return tx_result(report, tx_line(tx_scratch, static_cast<int>(len + 1)));
}

int16_t tx_buf(Treport report, char* bytes, int length) {
    if (length == -1) return tx_framed(report, bytes, '\n');
    if (length < 0) return tx_result(report, -1);
    return tx_result(report, tx_line(bytes, length));
}

int16_t send_line(Treport report, char* text) { return tx_framed(report, text, '\r'); }

int16_t send_msg(Treport report, const char* target, const char* text, int kind) {
    // A text too long for a line is cut, never its line end. The CR ends
    // the text; tx_buf adds the LF, as for every other line.
    char line[TX_LINE_SIZE];
    int head = snprintf(line, sizeof line - 2, kind == 0 ? "PRIVMSG %s :" : "NOTICE %s ", target);
    if (head < 0) head = 0;
    if (head > static_cast<int>(sizeof line) - 2) head = static_cast<int>(sizeof line) - 2;
    size_t room = sizeof line - 2 - static_cast<size_t>(head);
    size_t len = strnlen(text, room);
    memcpy(line + head, text, len);
    memcpy(line + head + len, "\r", 2);
    return tx_buf(report, line, -1);
}

// ---- messages longer than a line ----
// A server passes a PRIVMSG on with the sender's prefix in front; 512 bytes
// with the CR LF are all any server takes. What the prefix will be is what
// the server last said of us: the nick, the user (a "~" before an id that
// ident did not confirm) and the host from USERHOST, or the longest a host
// may be while it is not known yet.
constexpr size_t IRC_LINE_MAX = 512;
constexpr size_t HOST_UNKNOWN_LEN = 63;
// A blank within this many bytes of the cut is where the cut goes.
constexpr size_t SPLIT_BLANK_REACH = 40;

static size_t prefix_len() {
    const size_t user = my_session.host_user ? strlen(my_session.host_user)
                        : my_config.id       ? strlen(my_config.id) + 1
                                             : 10;
    const size_t host = my_session.host ? strlen(my_session.host) : HOST_UNKNOWN_LEN;
    return 1 + strlen(my_session.nick) + 1 + user + 1 + host + 1;
}

size_t split_point(const char* text, size_t len, size_t room) {
    if (len <= room) return len;
    size_t cut = room;
    // Never inside a character of several bytes.
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) cut--;
    // Nor between a colour code's ^C and its digits ("^C04,12").
    for (size_t back = 1; back <= 6 && back <= cut; back++) {
        const char c = text[cut - back];
        if (c == '\x03') {
            cut -= back;
            break;
        }
        if (!((c >= '0' && c <= '9') || c == ',')) break;
    }
    for (size_t i = cut; i > 0 && cut - i < SPLIT_BLANK_REACH; i--)
        if (text[i - 1] == ' ') return i - 1 > 0 ? i - 1 : cut;
    return cut > 0 ? cut : room;
}

int16_t send_text(Treport report, const char* target, const char* text, int action) {
    const char* head = action ? "\001ACTION " : "";
    const char* tail = action ? "\001" : "";
    const size_t frame = strlen("PRIVMSG ") + strlen(target) + strlen(" :") + strlen(head) + strlen(tail);
    // The room on the wire, and in a built line with the CR and LF the
    // senders add.
    size_t room = IRC_LINE_MAX - 2;
    room = room > prefix_len() + frame ? room - prefix_len() - frame : 0;
    const size_t in_buffer = TX_LINE_SIZE - 3 > frame ? TX_LINE_SIZE - 3 - frame : 0;
    if (room > in_buffer) room = in_buffer;
    if (room < 2 * SPLIT_BLANK_REACH)
        return tx_printf(report, "PRIVMSG %s :%s%s%s\r", target, head, text, tail);
    size_t len = strlen(text);
    int16_t r = 0;
    do {
        const size_t n = split_point(text, len, room);
        r = tx_printf(report, "PRIVMSG %s :%s%.*s%s\r", target, head, static_cast<int>(n), text, tail);
        if (r < 0) return r;
        // The blank the cut was made at goes with it.
        const size_t skip = n < len && text[n] == ' ' ? n + 1 : n;
        text += skip;
        len -= skip;
    } while (len > 0);
    return r;
}

void send_break() {
    if (my_config.telnet) {
        const char brk[2] = {static_cast<char>(TN_IAC_BYTE), static_cast<char>(TN_BRK)};
        async_txblk(&line_port, brk, 2);
    } else {
        async_break(&line_port);
    }
}

Tport line_port;

int AllocRingBuffer(Tport* port, unsigned rx_size, unsigned tx_size) {
    unsigned long total = static_cast<unsigned long>(rx_size) + tx_size;
    port->rx_size = static_cast<uint16_t>(rx_size);
    port->tx_size = static_cast<uint16_t>(tx_size);
    port->ring = nullptr;
    if (total == 0 || total > RING_BLOCK_MAX) return 0;
    port->ring = static_cast<uint8_t*>(calloc(total, 1));
    return port->ring != nullptr;
}

void port_release(Tport* port) {
    async_close(port);
    free(port->ring);
    port->ring = nullptr;
}

// A report in ERROR_COL that leaves the caller's colour as it was.
static void tx_note(const char* text) { window_note(MSG_ERRORS, my_settings.error_col, text); }

void tx_refused() { tx_note("** Line not sent: transmit buffer full\r\n"); }

// Both senders add one byte to the text (a line feed or a carriage return),
// so the text may fill the line only up to one byte short of its NUL. A line
// that would be cut is dropped whole: a cut MODE or KICK line would act on
// the wrong mask or nick. The line is wiped once sent: it may carry a
// password.
static int16_t build_and_send(Treport report, int16_t (*send)(Treport, char*), const char* format,
                              va_list ap) {
    char line[TX_LINE_SIZE];
    int n = vsnprintf(line, sizeof line, format, ap);
    int16_t r;
    if (n < 0 || n > static_cast<int>(sizeof line) - 2) {
        if (report == TX_REPORT) tx_note("** Line too long, not sent\r\n");
        r = TX_TOO_LONG;
    } else {
        r = send(report, line);
    }
    explicit_bzero(line, sizeof line);
    return r;
}

static int16_t send_framed_lf(Treport report, char* line) { return tx_buf(report, line, -1); }

int16_t tx_printf(Treport report, const char* format, ...) {
    va_list ap;
    va_start(ap, format);
    int16_t r = build_and_send(report, send_framed_lf, format, ap);
    va_end(ap);
    return r;
}

int16_t line_printf(Treport report, const char* format, ...) {
    va_list ap;
    va_start(ap, format);
    int16_t r = build_and_send(report, send_line, format, ap);
    va_end(ap);
    return r;
}

void tls_describe(const Tport* port, char* out, size_t size) {
    const Ttls_settings& tls = port->tls;
    if (port->open && !port->lost && port->tls_status.info[0])
        snprintf(out, size, "%s", port->tls_status.info);
    else if (tls.pin_count)
        snprintf(out, size, "certificate pinned (%d fingerprint%s)", tls.pin_count,
                 tls.pin_count > 1 ? "s" : "");
    else if (!tls.verify)
        snprintf(out, size, "certificate not verified (tls_verify off)");
    else
        snprintf(out, size, "certificate verified against %s", tls.ca[0] ? tls.ca : "the system store");
}
