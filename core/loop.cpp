// The main loop: received bytes into lines, then keys, the notify poll and
// the idle wait; and the watch on the link, which reopens a lost device.
#include <cstdio>
#include <cstring>
#include "config/file.h"
#include "core/client.h"
#include "lists/notify.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/idle.h"
#include "screen/screen.h"
#include "serial/serial.h"
#include "server/output.h"

char rx_line[RX_LINE_SIZE];
int16_t rx_pos;
char input_line[300];
int16_t input_len;
int16_t cursor_back;
char history[HISTORY_SLOTS][300];
int8_t hist_head, hist_pos;
uint16_t last_key;
int last_mods;
dostime_t last_poll;

// While bytes keep arriving the screen is drawn at most this often, so that a
// flood is drained quickly and still stays visible.
constexpr uint64_t PRESENT_EVERY_MS = 40;
static uint64_t last_present;

static void present() {
    con_present();
    last_present = clk_ms();
}

// A complete line in rx_line (ending in LF) goes to the server-line handler
// inside the message window's rows, then the cursor returns to the input row.
static void hand_on_line() {
    rx_line[rx_pos] = 0;
    con_window(1, 1, ti.screenwidth, ti.screenheight - 2);
    set_colour(my_config.text_col);
    process_line(rx_line);
    con_window(1, 1, ti.screenwidth, ti.screenheight);
    rx_pos = 0;
    update_cur(input_line, cursor_back);
}

// Line assembly. Two rules keep rx_line sane whatever the line sends:
// - A NUL byte is dropped: it would end the line as C text, hiding the rest
//   of it and its LF from process_line. (Modems and hosts send NULs as fill.)
// - A line that reaches 998 bytes without an LF is handed on as it stands,
//   with an LF added so that it ends like every other line, and the bytes
//   that follow start the next line. So nothing received is lost and
//   rx_line (998 bytes, the LF and the NUL) is never overrun; a line of
//   exactly 998 bytes and its own LF still arrives as one line.
void rx_bytes(const char* buf, int n) {
    const char* p = buf;
    const char* const end = buf + (n > 0 ? n : 0);
    while (p < end) {
        const char* lf = static_cast<const char*>(memchr(p, '\n', static_cast<size_t>(end - p)));
        const char* stop = lf ? lf : end;
        // The text before the line feed, in runs between NULs, each cut
        // where the line is full.
        while (p < stop) {
            const char* nul = static_cast<const char*>(memchr(p, 0, static_cast<size_t>(stop - p)));
            const char* run_end = nul ? nul : stop;
            while (p < run_end) {
                if (rx_pos >= RX_LINE_SIZE - 2) {
                    rx_line[rx_pos++] = '\n';
                    hand_on_line();
                }
                size_t k = static_cast<size_t>(run_end - p);
                size_t room = static_cast<size_t>(RX_LINE_SIZE - 2 - rx_pos);
                if (k > room) k = room;
                memcpy(rx_line + rx_pos, p, k);
                rx_pos = static_cast<int16_t>(rx_pos + static_cast<int16_t>(k));
                p += k;
            }
            if (nul) p = nul + 1;
        }
        if (lf) {
            rx_line[rx_pos++] = '\n';
            hand_on_line();
            p = lf + 1;
        }
    }
}

// Milliseconds until the clock's minute changes: the moment of the next
// notify poll, so an idle wait never delays it.
static int ms_to_next_minute() {
    dostime_t t;
    clk_gettime(&t);
    int ms = (59 - t.second) * 1000 + (100 - t.hsecond) * 10;
    if (ms < 1) ms = 1;
    if (ms > 60000) ms = 60000;
    return ms;
}

// ---- the link ----
// A device that hangs up (the far end of a pseudo-terminal closes, a TCP
// connection is reset, a USB adapter is pulled) is said once; then the
// device is opened again every LINK_RETRY_MS, quietly, until it comes back.
// While it is down the idle wait watches the keyboard alone, so the program
// sleeps instead of spinning on a dead descriptor.
//
// Output while the link is down still goes into the transmit ring, which
// refuses what does not fit as always; but the service drops what waits
// there when the device comes back (it was meant for the link that went),
// so a key that queued output is told at once that its line will not go.
//
// A tcp: device connects in the background after a reopen, and a refusal
// may come a round trip later; it is taken as back only once the connection
// has stood for LINK_SETTLE_MS or bytes have come in, so that a modem that
// refuses calls does not make the window flap between "back" and "lost".
enum { LINK_UP, LINK_DOWN, LINK_TRIAL };
constexpr uint64_t LINK_RETRY_MS = 2000;
constexpr uint64_t LINK_SETTLE_MS = 1000;
static int link_state = LINK_UP;
static uint64_t link_next_try;   // down: the next reopen
static uint64_t link_settled;    // on trial: the moment it counts as back

void link_reset() { link_state = LINK_UP; }

void input_reset() {
    input_line[0] = 0;
    input_len = cursor_back = 0;
    for (auto& slot : history) slot[0] = 0;
    hist_head = hist_pos = 0;
}

void loop_reset() {
    rx_pos = 0;
    last_key = 0;
    last_mods = 0;
    link_reset();
}

// A message of the link in ERROR_COL, inside the message window like a
// received line, leaving the colour and the cursor as they were.
static void link_note(int kind, const char* text) {
    Ttext_info saved;
    con_textinfo(&saved);
    con_window(1, 1, ti.screenwidth, ti.screenheight - 2);
    set_colour(my_config.error_col);
    mprintf(kind, "%s", text);
    con_window(1, 1, ti.screenwidth, ti.screenheight);
    con_textattr(saved.attribute);
    update_cur(input_line, cursor_back);
}

// Output that waited in the transmit ring goes with the link.
static void note_dropped(const Tport* port) {
    int waiting = async_tx_pending(port);
    if (waiting <= 0) return;
    char text[80];
    snprintf(text, sizeof text, "** Output not sent: %d bytes were waiting\r\n", waiting);
    link_note(MSG_ALL, text);
}

static void link_lost(Tport* port) {
    char text[400];
    snprintf(text, sizeof text, "*** Link lost: %s\r\n", port->error[0] ? port->error : "no reason given");
    link_note(MSG_ALL, text);
    note_dropped(port);
    // The rest of that line will never come; the next link starts afresh.
    rx_pos = 0;
    link_state = LINK_DOWN;
    link_next_try = clk_ms() + LINK_RETRY_MS;
}

static void link_back(const Tport* port) {
    char text[400];
    snprintf(text, sizeof text, "*** Link back on %s\r\n", port->device);
    link_note(MSG_ALL, text);
    link_state = LINK_UP;
}

// Runs once the receive ring is empty, so that every byte that came before
// the loss is shown first.
static void link_watch(Tport* port) {
    uint64_t now = clk_ms();
    switch (link_state) {
    case LINK_UP:
        if (port->lost) link_lost(port);
        return;
    case LINK_DOWN:
        if (!port->lost) {   // opened afresh meanwhile
            link_state = LINK_UP;
            return;
        }
        if (now < link_next_try) return;
        link_next_try = now + LINK_RETRY_MS;
        if (async_reopen(port) != 0) return;
        async_service(port);   // a refusal from close by shows at once
        if (port->lost) return;
        if (strncmp(port->device, "tcp:", 4) == 0) {
            link_state = LINK_TRIAL;
            link_settled = now + LINK_SETTLE_MS;
            return;
        }
        link_back(port);
        return;
    case LINK_TRIAL:
        if (port->lost) {
            // The call did not go through: still the same loss.
            note_dropped(port);
            link_state = LINK_DOWN;
            return;
        }
        if (now >= link_settled) link_back(port);
        return;
    }
}

// How long an idle wait may last: to the next notify poll, and while the
// link is down to the next reopen or the end of its trial.
static int idle_timeout() {
    int ms = ms_to_next_minute();
    if (link_state == LINK_UP) return ms;
    uint64_t due = link_state == LINK_DOWN ? link_next_try : link_settled;
    uint64_t now = clk_ms();
    uint64_t left = due > now ? due - now : 1;
    if (left < static_cast<uint64_t>(ms)) ms = static_cast<int>(left);
    return ms;
}

// A stop and continue (or a new size) leaves the terminal's contents
// unknown: it is painted afresh. Looked at on every pass, so that a flood
// does not hold it up.
static void watch_terminal() {
    int h, w;
    switch (term_changed(&h, &w)) {
    case TERM_RESUMED: repaint_screen(); break;
    default: break;
    }
}

int main_pass() {
    static char rx_chunk[200];
    Tport* port = &my_config.port;
    watch_terminal();

    int n = async_rxblk(port, rx_chunk, 199);
    // Bytes from a reopened connection prove it is there.
    if (n > 0 && link_state == LINK_TRIAL) link_back(port);
    if (n > 0) rx_bytes(rx_chunk, n);

    // Received data has priority: keys wait until the receive ring is empty.
    if (port->rx_free < port->rx_size) {
        if (clk_ms() - last_present >= PRESENT_EVERY_MS) present();
        return quit_requested() ? 1 : 0;
    }

    link_watch(port);

    int waiting = async_tx_pending(port);
    last_key = getkey();
    last_mods = get_mods();
    if (last_key) key_actions(last_key, last_mods);
    if (link_state == LINK_DOWN && async_tx_pending(port) > waiting)
        link_note(MSG_ERRORS, "** Line not sent: link lost\r\n");

    dostime_t now;
    update_time(&now);
    // No poll for a link that is not there; the first idle pass after it is
    // back polls at once when a minute has gone by meanwhile.
    if (my_config.irc_mode && rx_pos == 0 && link_state != LINK_DOWN && notify_check(&now, &last_poll, 1))
        update_notify();

    if (my_config.mswin) waste_time();

    present();
    if (last_key == KEY_ALT_X || quit_requested()) return 1;
    if (n == 0 && last_key == 0) idle_wait(port, idle_timeout());
    return 0;
}
