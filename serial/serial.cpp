// Outgoing lines: the framing of every line that leaves the program, and the
// memory of the serial service's two rings.
#include "serial/serial.h"
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include "config/config.h"
#include "screen/screen.h"

char buffer[500];
int tx_report;

// Every framed line is assembled here so that the caller's buffer is never
// written past its end: a text that fills its buffer to the last byte has no
// room for the LF or CR the framing adds. A line that does not fit in the
// transmit ring could never be queued, so the scratch is as large as the ring.
static char tx_scratch[TX_RING_SIZE];

// A telnet line takes a data byte 0xFF as IAC IAC.
static int tx_block(const char* text, int n) {
    if (!my_config.telnet || n <= 0 || !memchr(text, TN_IAC_BYTE, static_cast<size_t>(n)))
        return async_txblk(&my_config.port, text, n);
    static char doubled[2 * sizeof tx_scratch];
    int len = telnet_escape(text, n, doubled, sizeof doubled);
    return len < 0 ? -1 : async_txblk(&my_config.port, doubled, len);
}

static int16_t tx_result(int r) {
    if (r < 0 && tx_report) tx_refused();
    return static_cast<int16_t>(r);
}

// Hands out text followed by one framing byte, whole or not at all.
static int16_t tx_framed(const char* text, char tail) {
    size_t len = strnlen(text, sizeof tx_scratch);
    if (len + 1 > sizeof tx_scratch) return tx_result(-1);
    memcpy(tx_scratch, text, len);
    tx_scratch[len] = tail;
    return tx_result(tx_block(tx_scratch, static_cast<int>(len + 1)));
}

int16_t tx_buf(char* buffer, int length) {
    if (length == -1) return tx_framed(buffer, '\n');
    if (length < 0) return tx_result(-1);
    return tx_result(tx_block(buffer, length));
}

int16_t send_line(char* text) { return tx_framed(text, '\r'); }

int16_t send_msg(const char* target, const char* text, int kind) {
    // The text may itself live in buffer, so the line is built aside first.
    // A text too long for the 500-byte buffer is cut, never its line end.
    // The CR ends the text; tx_buf adds the LF, as for every other line.
    char line[sizeof buffer];
    int head = snprintf(line, sizeof line - 2, kind == 0 ? "PRIVMSG %s :" : "NOTICE %s ", target);
    if (head < 0) head = 0;
    if (head > static_cast<int>(sizeof line) - 2) head = static_cast<int>(sizeof line) - 2;
    size_t room = sizeof line - 2 - static_cast<size_t>(head);
    size_t len = strnlen(text, room);
    memcpy(line + head, text, len);
    memcpy(line + head + len, "\r", 2);
    memcpy(buffer, line, sizeof line);
    return tx_buf(buffer, -1);
}

void send_break() {
    if (my_config.telnet) {
        const char brk[2] = {static_cast<char>(TN_IAC_BYTE), static_cast<char>(TN_BRK)};
        async_txblk(&my_config.port, brk, 2);
    } else {
        async_break(&my_config.port);
    }
}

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
static void tx_note(const char* text) {
    Ttext_info saved;
    con_textinfo(&saved);
    set_colour(my_config.error_col);
    mprintf(MSG_ERRORS, "%s", text);
    con_textattr(saved.attribute);
}

void tx_refused() { tx_note("** Line not sent: transmit buffer full\r\n"); }

// Both senders add one byte to the text (a line feed or a carriage return),
// so the text may fill buffer only up to one byte short of its NUL. A line
// that would be cut is dropped whole: a cut MODE or KICK line would act on
// the wrong mask or nick.
static int16_t build_line(const char* format, va_list ap) {
    int n = vsnprintf(buffer, sizeof buffer, format, ap);
    if (n < 0 || n > static_cast<int>(sizeof buffer) - 2) {
        buffer[0] = 0;
        if (tx_report) tx_note("** Line too long, not sent\r\n");
        return TX_TOO_LONG;
    }
    return static_cast<int16_t>(n);
}

int16_t tx_printf(const char* format, ...) {
    va_list ap;
    va_start(ap, format);
    int16_t n = build_line(format, ap);
    va_end(ap);
    if (n < 0) return n;
    return tx_buf(buffer, -1);
}

int16_t line_printf(const char* format, ...) {
    va_list ap;
    va_start(ap, format);
    int16_t n = build_line(format, ap);
    va_end(ap);
    if (n < 0) return n;
    return send_line(buffer);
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
