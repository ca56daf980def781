// The serial port service's own part, the same for every backend: the line
// settings text, the two rings, the all-or-nothing transmit rule and the
// outgoing CR LF rule. The device under it belongs to the backend.
#include "platform/async.h"

#include "platform/clock.h"

#include <cctype>
#include <cstdio>
#include <cstring>

namespace {

uint8_t* tx_ring(Tport* p) { return p->ring; }
uint8_t* rx_ring(Tport* p) { return p->ring + p->tx_size; }

// Device -> receive ring. The device is asked only once the ring is at
// least half empty, and then for the room from the ring's head up to its
// end (one read, never two; what did not fit comes at the next call, at
// the ring's start). So a flood comes in a few large reads instead of a
// small one for every block the loop takes out, and the ring is refilled
// long before it runs dry. An empty ring starts again at its start, so
// that a burst's first read may fill all of it. The rest waits in the
// device (the kernel's buffer, or the test line).
void service_rx(Tport* p) {
    if (p->rx_size == 0 || p->rx_free < p->rx_size - p->rx_free) return;
    if (p->rx_free == p->rx_size) p->rx_head = p->rx_tail = 0;
    int room = p->rx_size - p->rx_head;
    if (room > p->rx_free) room = p->rx_free;
    uint8_t* at = rx_ring(p) + p->rx_head;
    int n = dev_read(p, at, room);
    if (n < 0) {
        p->lost = 1;
        return;
    }
    if (n == 0) return;
    if (p->data_bits == 7)
        for (int i = 0; i < n; i++) at[i] &= 0x7F;
    p->rx_head = static_cast<uint16_t>((p->rx_head + n) % p->rx_size);
    p->rx_free = static_cast<uint16_t>(p->rx_free - n);
}

// Transmit ring -> device. The bytes stay in the ring until the device has
// taken them, so the ring's free space is always what is really waiting.
// With the CR LF rule on, each CR leaves as CR LF and an LF right after a
// CR is dropped, so lines that already end in CR LF are not doubled.
void service_tx(Tport* p) {
    const bool crlf = p->crlf == 1;
    while (p->tx_count > 0 || p->tx_owe_lf) {
        // An owed LF, then up to 256 ring bytes of which every one may be a
        // CR that leaves as CR LF.
        uint8_t out[1 + 2 * 256];
        uint16_t end[256];  // output length once ring byte i has gone out
        int len = 0, taken = 0;
        if (p->tx_owe_lf) out[len++] = '\n';
        bool last_cr = p->tx_last_cr;
        uint16_t pos = p->tx_tail;
        while (taken < p->tx_count && taken < 256) {
            uint8_t b = tx_ring(p)[pos];
            if (crlf && b == '\r') {
                out[len++] = '\r';
                out[len++] = '\n';
            } else if (!(crlf && b == '\n' && last_cr)) {
                out[len++] = b;
            }
            last_cr = b == '\r';
            end[taken++] = static_cast<uint16_t>(len);
            pos = static_cast<uint16_t>((pos + 1) % p->tx_size);
        }
        int w = len ? dev_write(p, out, len) : len;
        if (w < 0) {
            p->lost = 1;
            return;
        }
        int done = 0;
        if (p->tx_owe_lf && w > 0) p->tx_owe_lf = 0;
        for (int i = 0; i < taken; i++) {
            uint8_t b = tx_ring(p)[(p->tx_tail + i) % p->tx_size];
            if (end[i] <= w) {
                done++;
                p->tx_last_cr = b == '\r';
            } else {
                // A CR that went out without its LF: the LF is owed.
                if (crlf && b == '\r' && end[i] - 1 == w) {
                    done++;
                    p->tx_last_cr = 1;
                    p->tx_owe_lf = 1;
                }
                break;
            }
        }
        // What went out is wiped: PASS and the SASL credentials pass
        // through here, and must not stay in memory (a core file, a swap
        // page) once sent. Cheaper than telling them apart.
        for (int i = 0; i < done; i++) tx_ring(p)[(p->tx_tail + i) % p->tx_size] = 0;
        std::memset(out, 0, static_cast<size_t>(len));
        p->tx_tail = static_cast<uint16_t>((p->tx_tail + done) % p->tx_size);
        p->tx_count = static_cast<uint16_t>(p->tx_count - done);
        if (w < len || done == 0) return;
    }
}

void reset_rings(Tport* p) {
    p->rx_head = p->rx_tail = 0;
    p->rx_free = p->rx_size;
    // Bytes dropped unsent may hold a password too.
    if (p->ring) std::memset(tx_ring(p), 0, p->tx_size);
    p->tx_head = p->tx_tail = p->tx_count = 0;
    p->tx_last_cr = p->tx_owe_lf = 0;
}

// The line settings a port has in force.
struct Tline_settings {
    uint16_t divisor;
    uint32_t speed;
    char parity;
    uint8_t data_bits, stop_bits;
};

void save_line(const Tport* p, Tline_settings* l) {
    *l = Tline_settings{p->divisor, p->speed, p->parity, p->data_bits, p->stop_bits};
}

void load_line(Tport* p, const Tline_settings& l) {
    p->divisor = l.divisor;
    p->speed = l.speed;
    p->parity = l.parity;
    p->data_bits = l.data_bits;
    p->stop_bits = l.stop_bits;
}

}  // namespace

bool is_tls(const Tport* port) { return std::strncmp(port->device, "tls:", 4) == 0; }
bool is_network(const Tport* port) { return std::strncmp(port->device, "tcp:", 4) == 0 || is_tls(port); }

// The most digits a speed may have: 99,999,999 bits/s is beyond any UART.
constexpr int SPEED_DIGITS = 8;

int async_parse_settings(Tport* port, const char* settings) {
    // Up to 115200 only the first 9 characters count, as stored files were
    // read; a speed above it is set exactly, and its text may be longer.
    char text[sizeof port->settings];
    std::snprintf(text, sizeof text, "%s", settings ? settings : "");
    long speed = 0;
    int digits = 0;
    while (std::isdigit(static_cast<unsigned char>(text[digits])) && digits <= SPEED_DIGITS)
        speed = speed * 10 + (text[digits++] - '0');
    if (digits > SPEED_DIGITS) return ASYNC_BAD_SPEED;
    if (speed <= 115200) text[9] = 0;
    const char* s = text + digits;
    if (digits == 0 || speed == 0) return ASYNC_BAD_SPEED;
    long divisor = speed > 115200 ? 1 : 115200 / speed;
    if (divisor > 0xFFFF) return ASYNC_BAD_SPEED;  // the UART's divisor latch is 16 bits
    // A speed the divisor cannot give (12345: 115200 / 9 is 12800) is asked
    // for exactly, as one above 115200 is.
    const bool exact = speed > 115200 || 115200 % speed != 0;
    char parity = static_cast<char>(std::toupper(static_cast<unsigned char>(*s)));
    if (parity != 'N' && parity != 'E' && parity != 'O') return ASYNC_BAD_PARITY;
    s++;
    if (*s != '7' && *s != '8') return ASYNC_BAD_DATA;
    uint8_t data = static_cast<uint8_t>(*s++ - '0');
    if (*s != '1' && *s != '2') return ASYNC_BAD_STOP;
    uint8_t stop = static_cast<uint8_t>(*s - '0');
    load_line(port, Tline_settings{static_cast<uint16_t>(divisor), exact ? static_cast<uint32_t>(speed) : 0,
                                   parity, data, stop});
    return 0;
}

// "tcp:HOST:PORT" with both parts there: a name that is not is a fault of
// the configuration, which no second try mends.
static bool network_name_ok(const char* device) {
    const char* rest = std::strchr(device, ':');
    const char* colon = rest ? std::strrchr(rest + 1, ':') : nullptr;
    return colon && colon > rest + 1 && colon[1];
}

int async_open(Tport* port, const char* settings) {
    if (port->open) async_close(port);
    Tline_settings wanted{};
    if (settings) {
        int rc = async_parse_settings(port, settings);
        if (rc) return rc;
        save_line(port, &wanted);
    }
    if (!port->ring) return ASYNC_NO_BUFFER;
    port->error[0] = 0;
    port->lost = 0;
    port->cts_flow = 0;
    // A server that cannot be reached yet is a link down, not a fault: the
    // record stands open with its link lost, and async_reopen tries again.
    bool down = false;
    if (dev_open(port)) {
        if (!is_network(port) || !network_name_ok(port->device)) return ASYNC_NO_DEVICE;
        down = true;
    }
    if (settings) {
        load_line(port, wanted);
        // The record keeps 9 characters, as it always did, or a longer speed's text.
        std::snprintf(port->settings, sizeof port->settings, "%.*s", port->speed ? 15 : 9, settings);
    } else {
        if (port->divisor == 0) port->divisor = 48;
        std::snprintf(port->settings, sizeof port->settings, "%u%c%c%c", 2u * (57600u / port->divisor),
                      port->parity, static_cast<char>('0' + port->data_bits % 10),
                      static_cast<char>('0' + port->stop_bits % 10));
    }
    int rc = down ? 0 : dev_apply(port);
    if (rc) {
        dev_close(port);
        return rc;
    }
    // The banner shows the speed the line runs at: a device that took no
    // exact speed runs at its divisor's.
    if (settings && port->speed != wanted.speed)
        std::snprintf(port->settings, sizeof port->settings, "%u%c%c%c", 2u * (57600u / port->divisor),
                      port->parity, static_cast<char>('0' + port->data_bits % 10),
                      static_cast<char>('0' + port->stop_bits % 10));
    if (port->crlf == -1) port->crlf = is_network(port) ? 1 : 0;
    reset_rings(port);
    port->open = 1;
    port->lost = down ? 1 : 0;
    return down ? ASYNC_LINK_DOWN : 0;
}

int async_reopen(Tport* port) {
    if (!port->open) return ASYNC_NO_DEVICE;
    Tline_settings kept;
    save_line(port, &kept);
    dev_close(port);
    port->error[0] = 0;
    if (dev_open(port)) return ASYNC_NO_DEVICE;
    load_line(port, kept);
    int rc = dev_apply(port);
    if (rc) {
        dev_close(port);
        return rc;
    }
    if (port->cts_flow) dev_cts_flow(port, 1);
    port->dtr_raise_at = 0;  // the open raised it
    if (port->ring) std::memset(tx_ring(port), 0, port->tx_size);
    port->tx_head = port->tx_tail = port->tx_count = 0;
    port->tx_last_cr = port->tx_owe_lf = 0;
    port->lost = 0;
    return 0;
}

void async_service(Tport* port) {
    if (port->open && port->dtr_raise_at && clk_ms() >= port->dtr_raise_at) {
        port->dtr_raise_at = 0;
        if (!port->lost) dev_dtr(port, 1);
    }
    if (!port->open || port->lost || !port->ring) return;
    service_rx(port);
    if (!port->lost) service_tx(port);
}

int async_rxblk(Tport* port, char* buf, int max) {
    async_service(port);
    if (!port->open || !port->ring || port->rx_size == 0) return 0;
    int count = port->rx_size - port->rx_free;
    int n = max < count ? max : count;
    if (n <= 0) return 0;
    // The bytes up to the ring's end, then those from its start.
    int first = port->rx_size - port->rx_tail;
    if (first > n) first = n;
    std::memcpy(buf, rx_ring(port) + port->rx_tail, static_cast<size_t>(first));
    std::memcpy(buf + first, rx_ring(port), static_cast<size_t>(n - first));
    port->rx_tail = static_cast<uint16_t>((port->rx_tail + n) % port->rx_size);
    port->rx_free = static_cast<uint16_t>(port->rx_free + n);
    return n;
}

int async_txblk(Tport* port, const char* buf, int n) {
    async_service(port);
    if (!port->open || !port->ring || n < 0) return -1;
    int free_space = port->tx_size - port->tx_count;
    if (n > free_space) return -1;
    for (int i = 0; i < n; i++) {
        tx_ring(port)[port->tx_head] = static_cast<uint8_t>(buf[i]);
        port->tx_head = static_cast<uint16_t>((port->tx_head + 1) % port->tx_size);
    }
    port->tx_count = static_cast<uint16_t>(port->tx_count + n);
    int left = free_space - n;
    async_service(port);  // start sending if the line was idle
    return left;
}

void async_msrflow(Tport* port, int mask) {
    if (!port->open || !(mask & 0x10)) return;
    port->cts_flow = 1;
    dev_cts_flow(port, 1);
}

void async_close(Tport* port) {
    port->dtr_raise_at = 0;
    port->carrier = -1;
    if (!port->open) return;
    dev_close(port);
    port->open = 0;
    port->lost = 0;
    port->cts_flow = 0;
}

void async_break(Tport* port) {
    if (!port->open || port->lost) return;
    async_service(port);  // what was typed before it goes first
    dev_break(port);
}

void async_hangup(Tport* port) {
    if (!port->open || port->lost) return;
    if (is_network(port)) {
        dev_close(port);
        port->lost = 1;
        std::snprintf(port->error, sizeof port->error, "hung up");
        return;
    }
    dev_dtr(port, 0);
    port->dtr_raise_at = clk_ms() + HANGUP_MS;
}

int async_carrier(Tport* port) {
    port->carrier = port->watch_dcd && port->open && !port->lost ? dev_carrier(port) : -1;
    return port->carrier;
}

int async_due_ms(const Tport* port) {
    if (!port->open || !port->dtr_raise_at) return -1;
    uint64_t now = clk_ms();
    return port->dtr_raise_at > now ? static_cast<int>(port->dtr_raise_at - now) : 0;
}

int async_tx_pending(const Tport* port) { return port->tx_count + port->tx_owe_lf; }

int async_connecting(Tport* port) {
    if (!port->open || port->lost) return 0;
    async_service(port);  // an answer that came meanwhile finishes the connect
    return port->lost ? 0 : dev_connecting(port);
}
