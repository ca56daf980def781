// Test backend's serial device: a line in memory. What tests feed is read
// as the ring has room; what leaves the transmit ring is kept for tb_sent.
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "platform/async.h"
#include "platform/clock.h"
#include "tests/support/backend.h"

namespace {

// One line serves every port: the dev_ functions use their Tport only for its settings and error
// text, so two open ports would share these bytes and flags.
struct {
    std::string incoming, sent, fail_reason, hangup_reason;
    bool hold, fail_next, hung, open, cts, pending;
    int chunk, breaks;
    bool dtr, dcd;
    std::vector<std::pair<uint64_t, bool>> dtr_changes;
} line;

void set_error(Tport* port, const char* reason) { snprintf(port->error, sizeof port->error, "%s", reason); }

}  // namespace

// hangup_reason keeps its old text, which does no harm: it is read only while hung is set, and
// tb_hangup sets both.
void tb_reset_serial() {
    line.incoming.clear();
    line.sent.clear();
    line.fail_reason.clear();
    line.hold = line.fail_next = line.hung = line.open = line.cts = line.pending = false;
    line.chunk = 0;
    line.breaks = 0;
    // Set directly, not through set_dtr, so a reset adds no entry to the list of changes.
    line.dtr = false;
    line.dcd = true;
    line.dtr_changes.clear();
}

void tb_feed(const std::string& bytes) { line.incoming += bytes; }
// Bytes fed before the open, or while a connection is pending, wait in incoming but do not count
// as input yet.
bool tb_line_has_input() { return !line.incoming.empty() && !line.pending && line.open; }
std::string tb_sent() { return line.sent; }
void tb_sent_clear() { line.sent.clear(); }
void tb_hold_tx(bool hold) { line.hold = hold; }
void tb_tx_chunk(int n) { line.chunk = n; }

// Holds for one dev_open only, and goes before a hang-up: with both set, the first open reports
// this reason and the next "no carrier".
void tb_fail_open(const std::string& reason) {
    line.fail_next = true;
    line.fail_reason = reason;
}

void tb_hangup(const std::string& reason) {
    line.hung = true;
    line.hangup_reason = reason;
}
void tb_reconnect() { line.hung = false; }
bool tb_cts_flow() { return line.cts; }
bool tb_device_open() { return line.open; }
void tb_connect_pending(bool pending) { line.pending = pending; }
int tb_breaks() { return line.breaks; }
bool tb_dtr() { return line.dtr; }
std::vector<std::pair<uint64_t, bool>> tb_dtr_changes() { return line.dtr_changes; }
void tb_dcd(bool up) { line.dcd = up; }

// Records real changes only: raising a raised line adds nothing, so a drop and a rise always show
// as two entries.
static void set_dtr(bool on) {
    if (on == line.dtr) return;
    line.dtr = on;
    line.dtr_changes.emplace_back(clk_ms(), on);
}

// A failed open returns before the port's settings or line.open are touched.
int dev_open(Tport* port) {
    if (line.fail_next) {
        line.fail_next = false;
        set_error(port, line.fail_reason.c_str());
        return ASYNC_NO_DEVICE;
    }
    if (line.hung) {
        set_error(port, "no carrier");
        return ASYNC_NO_DEVICE;
    }
    // The UART's settings as the machine was left: 2400 bits/s, 8N1.
    port->divisor = 48;
    port->parity = 'N';
    port->data_bits = 8;
    port->stop_bits = 1;
    line.open = true;
    line.cts = false;
    return 0;
}

int dev_apply(Tport*) {
    set_dtr(true);  // as the UART's open raises it
    return 0;
}

// Returns -1 for a lost link, with the reason in port->error, and 0 when nothing can be read now.
// The hang-up is tested first, so bytes not yet read stay in incoming and can be read after
// tb_reconnect. With 10 bytes waiting and max 4, it hands over 4 and keeps 6.
int dev_read(Tport* port, uint8_t* buf, int max) {
    if (line.hung) {
        set_error(port, line.hangup_reason.c_str());
        return -1;
    }
    if (line.pending) return 0;
    int n = static_cast<int>(line.incoming.size());
    if (n > max) n = max;
    if (n <= 0) return 0;
    line.incoming.copy(reinterpret_cast<char*>(buf), static_cast<size_t>(n));
    line.incoming.erase(0, static_cast<size_t>(n));
    return n;
}

// Returns how many bytes the line took, which may be fewer than n: with a chunk of 3, a write of 8
// returns 3 and the other 5 are not recorded as sent.
int dev_write(Tport* port, const uint8_t* buf, int n) {
    if (line.hung) {
        set_error(port, line.hangup_reason.c_str());
        return -1;
    }
    if (line.hold || line.pending) return 0;
    if (line.chunk > 0 && n > line.chunk) n = line.chunk;
    line.sent.append(reinterpret_cast<const char*>(buf), static_cast<size_t>(n));
    return n;
}

void dev_cts_flow(Tport*, int on) { line.cts = on != 0; }
void dev_break(Tport*) { line.breaks++; }
void dev_dtr(Tport*, int on) { set_dtr(on != 0); }
// Follows tb_dcd alone; tb_hangup does not lower it.
int dev_carrier(Tport*) { return line.dcd ? 1 : 0; }

int dev_connecting(Tport*) { return line.pending ? 1 : 0; }

// Bytes in incoming and sent outlive the close, so a test can still look at what was sent.
void dev_close(Tport*) {
    line.open = false;
    line.cts = false;
    set_dtr(false);
}
