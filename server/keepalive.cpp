// The client's own PING. A link that dies without a reset (a relay that
// stops forwarding, a NAT box that forgets the connection, a modem that
// hangs without dropping carrier) brings no end of file: only silence. So
// an IRC session that has been silent for `keepalive` seconds is sent
// "PING :darvi-<n>"; any line that comes back shows the link alive, and
// none within KEEPALIVE_REPLY_MS makes the link count as lost. The PONG
// to our token measures the lag, shown on the status line while it is
// KEEPALIVE_LAG_SHOWN_S or more; while the reply is awaited the wait so far
// is the lag.
#include <cstdio>
#include <cstring>
#include "commands/settings.h"
#include "config/config.h"
#include "platform/clock.h"
#include "screen/screen.h"
#include "serial/serial.h"
#include "server/server.h"

namespace {

constexpr int KEEPALIVE_LAG_SHOWN_S = 5;
bool welcomed;  // the session has had its welcome: a server that answers PING
uint64_t heard_at;  // the last byte received
uint64_t ping_at;  // our PING that no line has answered yet; 0 none
uint64_t lag_ping_at;  // our PING whose PONG is awaited; 0 none
unsigned ping_count;
int lag_s;  // the lag the last PONG measured
int shown_lag = -1;

void show_lag(int s) {
    const int shown = s >= KEEPALIVE_LAG_SHOWN_S ? s : 0;
    if (shown == shown_lag) return;
    shown_lag = shown;
    const uint8_t attr = ti.attribute;
    status_lag(shown);
    draw_status();
    con_textattr(attr);
}

}  // namespace

void keepalive_reset() {
    welcomed = false;
    heard_at = clk_ms();
    ping_at = lag_ping_at = 0;
    ping_count = 0;
    lag_s = 0;
    shown_lag = -1;
    status_lag(0);
}

void keepalive_welcome() {
    welcomed = true;
    heard_at = clk_ms();
}

void keepalive_heard() {
    heard_at = clk_ms();
    ping_at = 0;
}

int keepalive_tick(int session) {
    if (!session || !welcomed || my_settings.keepalive <= 0) {
        ping_at = lag_ping_at = 0;
        heard_at = clk_ms();
        if (shown_lag > 0) show_lag(0);
        return 0;
    }
    const uint64_t now = clk_ms();
    if (ping_at && now - ping_at >= KEEPALIVE_REPLY_MS) {
        ping_at = lag_ping_at = 0;
        heard_at = now;
        show_lag(0);
        return 1;
    }
    if (!ping_at && now - heard_at >= static_cast<uint64_t>(my_settings.keepalive) * 1000) {
        // The client's own line: it goes at once, never behind the user's.
        tx_printf(TX_QUIET, "PING :darvi-%u\r", ++ping_count);
        ping_at = lag_ping_at = now;
    }
    show_lag(lag_ping_at ? static_cast<int>((now - lag_ping_at) / 1000) : lag_s);
    return 0;
}

int keepalive_pong(const char* token) {
    char ours[32];
    snprintf(ours, sizeof ours, "darvi-%u", ping_count);
    if (!token || strncmp(token, "darvi-", 6) != 0) return 0;
    if (lag_ping_at && strcmp(token, ours) == 0) {
        lag_s = static_cast<int>((clk_ms() - lag_ping_at) / 1000);
        lag_ping_at = 0;
        show_lag(lag_s);
    }
    return 1;
}

int keepalive_due_ms(int session, int ms) {
    if (!session || !welcomed || my_settings.keepalive <= 0) return ms;
    const uint64_t now = clk_ms();
    uint64_t due;
    if (ping_at) {
        due = ping_at + KEEPALIVE_REPLY_MS;
        // The lag shown counts up a second at a time.
        if (lag_ping_at) {
            const uint64_t next = lag_ping_at + ((now - lag_ping_at) / 1000 + 1) * 1000;
            if (now - lag_ping_at + 1000 >= KEEPALIVE_LAG_SHOWN_S * 1000 && next < due) due = next;
        }
    } else {
        due = heard_at + static_cast<uint64_t>(my_settings.keepalive) * 1000;
    }
    const uint64_t left = due > now ? due - now : 1;
    return left < static_cast<uint64_t>(ms) ? static_cast<int>(left) : ms;
}
