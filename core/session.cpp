// The link and the session over it: registration, what a lost link ends,
// the calls that bring it back, and what the user's /quit leaves alone.
//
// A device that hangs up (the far end of a pseudo-terminal closes, a TCP
// connection is reset, a USB adapter is pulled) is said once; then the
// device is opened again after 2 s, then 4 s, 8 s, ... at most 60 s between
// attempts, quietly, until it comes back. While it is down the idle wait
// watches the keyboard alone and sleeps until the next attempt, so the
// program costs no processor time between attempts. A link that had stood
// a minute or more starts again from 2 s; one that falls again at once goes
// on waiting longer each time.
//
// A tcp: device connects in the background after a reopen: the link is back
// only once the connection is established (for tls:, once the handshake has
// passed). One that is still being tried when the next attempt is due is
// given up and tried afresh.
//
// A tls: certificate that is not trusted ends the attempt like any loss,
// and each attempt it ends says why in place of "Link lost", so that the
// user sees the retries are refused too.
//
// Output while the link is down still goes into the transmit ring, which
// refuses what does not fit as always; but the service drops what waits
// there when the device comes back (it was meant for the link that went),
// so a key that queued output is told at once that its line will not go.
#include "session/session.h"
#include <cstdio>
#include <cstring>
#include "channels/channels.h"
#include "commands/commands.h"
#include "commands/settings.h"
#include "config/config.h"
#include "core/client.h"
#include "lists/notify.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "screen/screen.h"
#include "serial/serial.h"
#include "server/server.h"

void link_note(int kind, int colour, const char* text) {
    con_window(1, 1, ti.screenwidth, ti.screenheight - 2);
    window_note(kind, colour, text);
    con_window(1, 1, ti.screenwidth, ti.screenheight);
    update_cur(input_line, cursor_back);
}

namespace {

enum Tlink {
    LINK_UP,
    LINK_DOWN,  // lost; the next attempt at link_next_try
    LINK_TRIAL,  // reopened, its connection still being made
    LINK_LEFT,  // ended after /quit: nothing is tried until Alt-R
};
constexpr uint64_t LINK_RETRY_MS = 2000;
constexpr uint64_t LINK_RETRY_MAX_MS = 60000;
constexpr uint64_t LINK_STEADY_MS = 60000;
Tlink link_state = LINK_UP;
uint64_t link_next_try;  // down or on trial: the next attempt
uint64_t link_delay;  // the wait before the next attempt; 0: none yet
uint64_t link_up_since;
int register_when_up;  // Alt-R asked for a registration while the link was down
unsigned tls_told;  // the TLS sessions told so far
int carrier_seen = -1;  // DCD as last looked at: 1, 0, or -1 not known
// Alt-H with carrier on: how far the hang-up has come, and when its next
// step is due.
enum Thang { HANG_NONE, HANG_DTR, HANG_GUARD, HANG_ESCAPED, HANG_WAIT };
constexpr uint64_t HANG_GUARD_MS = 1000;  // the silence around "+++"
constexpr uint64_t HANG_WAIT_MS = 3000;  // for the carrier to drop after ATH0
Thang hang_state = HANG_NONE;
uint64_t hang_at;

// A link that went down and is back, or a call that ended: the connect
// script can take it up again. (Not after a call that just went through:
// Alt-D then would dial into the host the call reached.)
void offer_alt_d() {
    if (connect_configured() && !connect_running() && !autoregister_on() && !register_when_up)
        link_note(MSG_ALL, my_settings.me_col, "*** Alt-D to connect again\r\n");
}

// Output that waited in the transmit ring goes with the link.
void note_dropped(const Tport* port) {
    int waiting = async_tx_pending(port);
    if (waiting <= 0) return;
    char text[80];
    snprintf(text, sizeof text, "** Output not sent: %d bytes were waiting\r\n", waiting);
    link_note(MSG_ALL, my_settings.error_col, text);
}

// The refusal of a certificate, said; false when the loss was another.
bool tls_refused(const Tport* port) {
    if (!port->tls_status.refused) return false;
    char text[800];
    snprintf(text, sizeof text, "*** %s\r\n", port->error);
    link_note(MSG_ALL, my_settings.error_col, text);
    // What a user checks before pinning it with tls_fingerprint.
    if (port->tls_status.cert[0]) {
        snprintf(text, sizeof text, "*** Its SHA-256 fingerprint: %s\r\n", port->tls_status.cert);
        link_note(MSG_ALL, my_settings.error_col, text);
    }
    return true;
}

void link_back(Tport* port) {
    // A handshake that finished within this very look is told first: the
    // session is known before the link counts as back.
    tls_watch(port);
    char text[400];
    snprintf(text, sizeof text, "*** Link back on %s\r\n", port->device);
    link_note(MSG_ALL, my_settings.error_col, text);
    link_state = LINK_UP;
    link_up_since = clk_ms();
    line_telnet_reset();  // a new call negotiates afresh
    status_link(1);
    draw_status();  // "--" goes at once
    offer_alt_d();
    link_came_up();
}

// One attempt to open the device again; the next is due a longer wait later.
void link_attempt(Tport* port, uint64_t now) {
    link_delay = link_delay * 2 < LINK_RETRY_MAX_MS ? link_delay * 2 : LINK_RETRY_MAX_MS;
    link_next_try = now + link_delay;
    link_state = LINK_DOWN;
    if (async_reopen(port) != 0) return;
    if (async_connecting(port)) {
        link_state = LINK_TRIAL;
        return;
    }
    if (port->lost) {  // a refusal from close by shows at once
        tls_refused(port);
        return;
    }
    link_back(port);
}

}  // namespace

void link_reset() {
    link_state = LINK_UP;
    status_link(1);
    carrier_seen = -1;
    hang_state = HANG_NONE;
    link_delay = 0;
    link_up_since = clk_ms();
    register_when_up = 0;
    tls_told = line_port.tls_status.sessions;
}

void tls_watch(const Tport* port) {
    const Ttls_status& st = port->tls_status;
    if (st.sessions == tls_told) return;
    tls_told = st.sessions;
    status_link(1);
    draw_status();
    char text[300];
    if (st.unverified[0]) {
        snprintf(text, sizeof text, "* TLS certificate not verified: %s\r\n", st.unverified);
        link_note(MSG_ALL, my_settings.error_col, text);
    }
    snprintf(text, sizeof text, "* TLS: %s\r\n", st.info);
    link_note(MSG_ALL, my_settings.server_col, text);
}

int link_is_up() { return link_state == LINK_UP; }

void link_line_not_sent() { link_note(MSG_ERRORS, my_settings.error_col, "** Line not sent: link lost\r\n"); }

// The server no longer knows us: no channel, no registration, no poll.
static void session_ends() {
    forget_channels();
    notify_hold();
    keepalive_reset();
    set_pending_query(QUERY_NONE);
    set_ban_mode(BAN_NONE);
    login_reset();
    irc_session_end();
    draw_status();
}

void link_lost(const char* reason) {
    if (link_state != LINK_UP) return;
    Tport* port = &line_port;
    uint64_t now = clk_ms();
    bool refused = false;
    // The received text that had no line end yet is shown (and so logged)
    // as it stands: the rest of it will never come.
    rx_flush();
    if (my_session.leaving) {
        // The user chose to leave: the server's closing is no fault.
        link_state = LINK_LEFT;
        link_note(MSG_ALL, my_settings.error_col,
                  "*** Disconnected. Alt-R to connect again; Alt-X leaves Darvi\r\n");
    } else {
        refused = tls_refused(port);
        if (!refused) {
            char text[400];
            snprintf(text, sizeof text, "*** Link lost: %s\r\n",
                     reason && reason[0] ? reason : "no reason given");
            link_note(MSG_ALL, my_settings.error_col, text);
        }
        link_state = LINK_DOWN;
        status_link(0);
        if (link_delay == 0 || now - link_up_since >= LINK_STEADY_MS) link_delay = LINK_RETRY_MS;
        link_next_try = now + link_delay;
    }
    // A refused certificate ends a connection that never carried a line:
    // what waited was the client's own registration, not the user's.
    if (!refused) note_dropped(port);
    if (int n = tx_queue_drop()) {
        char text[80];
        snprintf(text, sizeof text, "** %d queued line%s not sent: link lost\r\n", n, n == 1 ? "" : "s");
        link_note(MSG_ALL, my_settings.error_col, text);
    }
    connect_stop("stopped: the link is lost");
    session_ends();
}

// A plain server's sts: the link is closed at once and opened again on
// tls: with the same tls_* settings; the registration follows the new link,
// and every later attempt (after a loss too) stays on TLS.
void sts_move(int port) {
    Tport* p = &line_port;
    char host[256], text[400];
    net_device_host(p->device, host, sizeof host, nullptr);
    snprintf(text, sizeof text, "* sts: %.250s asks for TLS on port %d\r\n", host, port);
    link_note(MSG_ALL, my_settings.server_col, text);
    char device[sizeof p->device];
    sts_device(device, sizeof device, p->device, port);
    copy_cut(p->device, device, sizeof p->device);
    async_hangup(p);
    tx_queue_drop();
    session_ends();
    link_state = LINK_DOWN;
    status_link(0);
    link_delay = LINK_RETRY_MS / 2;  // the attempt doubles it
    link_next_try = clk_ms();
    register_when_up = 1;
}

// ---- the modem's own lines ----
// With carrier on, DCD is looked at on every idle pass (and at least every
// CARRIER_POLL_MS while idle). Its drop ends the call: the session is lost
// as with a lost link, and TTY mode talks to the modem again; the device
// stays open for the next call. Its rise is the link coming up. What DCD
// is at start-up is only shown on the status line.
constexpr int CARRIER_POLL_MS = 250;

// Alt-H on a modem line with carrier on: DTR is dropped for a second; a
// modem set to ignore DTR (AT&D0) still holds the carrier after it, and is
// given the escape "+++" between two seconds of silence, then "ATH0". The
// call is over once DCD drops.
namespace {

void hang_step(Tport* port) {
    const int cd = async_carrier(port);
    carrier_seen = cd;
    if (cd != 1) {
        hang_state = HANG_NONE;
        link_note(MSG_ALL, my_settings.me_col, "*** Hung up\r\n");
        draw_status();
        return;
    }
    const uint64_t now = clk_ms();
    if (now < hang_at) return;
    switch (hang_state) {
    case HANG_DTR:
        hang_state = HANG_GUARD;
        hang_at = now + HANG_GUARD_MS;
        break;
    case HANG_GUARD: {
        char escape[] = "+++";
        tx_buf(TX_QUIET, escape, 3);
        hang_state = HANG_ESCAPED;
        hang_at = now + HANG_GUARD_MS;
        break;
    }
    case HANG_ESCAPED: {
        char hang_up[] = "ATH0\r";
        tx_buf(TX_QUIET, hang_up, 5);
        hang_state = HANG_WAIT;
        hang_at = now + HANG_WAIT_MS;
        break;
    }
    default:
        hang_state = HANG_NONE;
        link_note(MSG_ALL, my_settings.error_col, "*** Hang-up failed: carrier still up\r\n");
        break;
    }
}

}  // namespace

void carrier_watch(Tport* port) {
    if (!port->watch_dcd) return;
    if (hang_state != HANG_NONE) {
        hang_step(port);
        return;
    }
    int was = carrier_seen;
    int cd = link_state == LINK_UP ? async_carrier(port) : -1;
    if (cd == was) return;
    carrier_seen = cd;
    if (cd == 0 && was == 1) {
        rx_flush();
        link_note(MSG_ALL, my_settings.error_col, "*** Carrier lost\r\n");
        connect_stop("stopped: the carrier is lost");
        set_irc_mode(0);
        session_ends();
        offer_alt_d();
    } else if (cd == 1 && was == 0) {
        link_note(MSG_ALL, my_settings.error_col, "*** Carrier detected\r\n");
        draw_status();
        link_came_up();
    } else {
        draw_status();
    }
}

void link_hang_up() {
    Tport* port = &line_port;
    const bool tcp = is_network(port);
    if (hang_state != HANG_NONE) return;
    rx_flush();
    async_hangup(port);
    // With carrier on, the carrier's drop says when the call is over.
    if (!tcp && port->watch_dcd && link_state == LINK_UP) {
        hang_state = HANG_DTR;
        hang_at = clk_ms() + HANGUP_MS;
    } else {
        link_note(MSG_ALL, my_settings.me_col, "*** Hung up\r\n");
    }
    connect_stop("stopped: hung up");
    // A tcp: or tls: call is over: nothing calls again until Alt-R or Alt-D.
    if (tcp) link_state = LINK_LEFT;
    set_irc_mode(0);
    session_ends();
}

void link_came_up() {
    // A running connect script logs in first and registers by its own line.
    if (connect_running()) return;
    if (!autoregister_on() && !register_when_up) return;
    register_when_up = 0;
    init_irc();
    draw_status();
}

void link_down_at_start(const char* reason) {
    link_state = LINK_DOWN;
    link_delay = LINK_RETRY_MS;
    link_next_try = clk_ms() + link_delay;
    status_link(0);
    draw_status();
    // Alt-R meanwhile is not needed: the registration follows the link.
    char text[400];
    snprintf(text, sizeof text, "*** Link down: %s; trying again in %llu s\r\n",
             reason && reason[0] ? reason : "no reason given",
             static_cast<unsigned long long>(LINK_RETRY_MS / 1000));
    link_note(MSG_ALL, my_settings.error_col, text);
}

void link_call_again() {
    if (link_state == LINK_UP) return;
    if (link_state == LINK_LEFT) link_delay = LINK_RETRY_MS / 2;  // the attempt doubles it
    if (link_state != LINK_TRIAL) link_attempt(&line_port, clk_ms());
}

void link_connect_again() {
    if (link_state == LINK_UP) return;
    register_when_up = 1;
    link_call_again();
}

// Runs once the receive ring is empty, so that every byte that came before
// the loss is shown first.
void link_watch(Tport* port) {
    uint64_t now = clk_ms();
    switch (link_state) {
    case LINK_UP:
        if (port->lost) link_lost(port->error);
        return;
    case LINK_LEFT:
        return;
    case LINK_TRIAL:
        if (port->lost) {
            // The call did not go through: still the same loss. What the
            // user typed meanwhile was told at once ("Line not sent").
            tls_refused(port);
            link_state = LINK_DOWN;
            draw_status();
            return;
        }
        if (!async_connecting(port)) {
            link_back(port);
            return;
        }
        if (now < link_next_try) return;
        link_attempt(port, now);  // no answer in time: call afresh
        return;
    case LINK_DOWN:
        if (now >= link_next_try) link_attempt(port, now);
        return;
    }
}

int link_bytes_came(Tport* port) {
    if (link_state != LINK_TRIAL) return 0;
    link_back(port);
    return 1;
}

int link_idle_timeout(int ms) {
    // DTR to raise after a hang-up; DCD to look at.
    int due = async_due_ms(&line_port);
    if (due >= 0 && due < ms) ms = due > 0 ? due : 1;
    if (line_port.watch_dcd && CARRIER_POLL_MS < ms) ms = CARRIER_POLL_MS;
    if (hang_state != HANG_NONE) {
        const uint64_t now = clk_ms();
        const int left = hang_at > now ? static_cast<int>(hang_at - now) : 1;
        if (left < ms) ms = left;
    }
    if (link_state != LINK_DOWN && link_state != LINK_TRIAL) return ms;
    uint64_t now = clk_ms();
    // A connection on trial wakes the wait when it is answered.
    uint64_t left = link_next_try > now ? link_next_try - now : 1;
    return left < static_cast<uint64_t>(ms) ? static_cast<int>(left) : ms;
}

// Registration: PASS or the CAP negotiation first (login_begin), then USER
// and NICK in one block; the cuts only bite on texts no server takes, and
// keep the NICK line whole.
void init_irc() {
    session_set_leaving(0);
    keepalive_reset();  // until this registration's welcome
    // The registration never waits behind the user's lines.
    const int paced = tx_paced;
    tx_paced = 0;
    login_begin();
    char line[TX_LINE_SIZE];
    snprintf(line, sizeof line, "USER %.49s PC VER :%.300s\rNICK %.31s\r", text_or_empty(my_config.id),
             text_or_empty(my_config.info), my_session.nick);
    tx_buf(TX_REPORT, line, -1);
    tx_paced = paced;
    notify_hold();
    set_pending_query(QUERY_OWN_HOST);
    set_irc_mode(1);
}
