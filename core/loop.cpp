// The main loop: received bytes into lines, then keys, the notify poll and
// the idle wait. The watch on the link is in session.cpp.
#include <cstdio>
#include <cstring>
#include "commands/settings.h"
#include "config/config.h"
#include "core/client.h"
#include "lists/notify.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/idle.h"
#include "screen/screen.h"
#include "screen/vt.h"
#include "serial/serial.h"
#include "serial/transfer.h"
#include "server/server.h"
#include "session/session.h"

char rx_line[RX_LINE_SIZE];
int16_t rx_pos;
char input_line[INPUT_LINE_SIZE];
int16_t input_len;
int16_t cursor_back;
char history[HISTORY_SLOTS][INPUT_LINE_SIZE];
int8_t hist_head, hist_pos;
Key last_key;
int last_mods;
dostime_t last_poll;

// While bytes keep arriving the screen is drawn at most this often, so that a
// flood is drained quickly and still stays visible.
constexpr uint64_t PRESENT_EVERY_MS = 40;
static uint64_t last_present;

// A line at full speed hands on a few bytes every millisecond or two. Were
// each of those a wake-up, a read and a redraw, a 115200-baud stream would
// cost a few per cent of a processor for nothing anyone could see. So after
// a pass that took bytes from the line, the wait does not end for the line
// again before RX_BATCH_MS have passed since: then everything that came
// meanwhile is read in one go and drawn once. A line is on the screen at
// most RX_BATCH_MS (and a pass) after its LF came. Keys end the wait at once,
// and for RX_BATCH_MS after a key the line does too, so that the far end's
// echo of it is shown as soon as it comes.
// A batch of half the receive ring or more is no trickle but a flood, which
// is read on at once, as fast as it comes.
static uint64_t batch_read_at;  // when the last pass took bytes from the line
static uint64_t key_taken_at;
static int batching, keyed;
static int batch_bytes;  // taken from the line since the last wait

// How long the coming wait must not end for the line.
static int rx_hold_ms(const Tport* port) {
    const uint64_t now = clk_ms();
    if (!batching || (keyed && now - key_taken_at < RX_BATCH_MS)) return 0;
    if (batch_bytes >= port->rx_size / 2) return 0;
    const uint64_t since = now - batch_read_at;
    return since >= RX_BATCH_MS ? 0 : static_cast<int>(RX_BATCH_MS - since);
}

static void present() {
    // Terminal mode draws the host's screen as it stands now, once for
    // everything that came since the last present.
    vt_draw();
    con_present();
    last_present = clk_ms();
}

// The line in rx_line holds the local echo of a typed line: it is shown,
// but it is not the host's, so it is not handled as a received line.
static int rx_local;
// TTY mode: a line without its LF is shown once no byte has come for
// PROMPT_QUIET_MS (a "login: " prompt waits for its answer, not for an LF).
constexpr uint64_t PROMPT_QUIET_MS = 50;
static uint64_t last_rx_ms;
static int16_t prompt_shown_len;  // rx_pos when the pending part was shown
static int prompt_now;  // the local echo: shown without the quiet time

static void message_window() { con_window(1, 1, ti.screenwidth, ti.screenheight - 2); }
static void whole_screen() { con_window(1, 1, ti.screenwidth, ti.screenheight); }

// A complete line in rx_line (ending in LF) goes to the server-line handler
// inside the message window's rows, then the cursor returns to the input row.
static void hand_on_line() {
    rx_line[rx_pos] = 0;
    message_window();
    set_colour(my_settings.text_col);
    if (rx_local && !my_session.irc_mode)
        tty_line(rx_line, static_cast<size_t>(rx_pos));
    else
        process_line(rx_line);
    whole_screen();
    rx_pos = 0;
    rx_local = 0;
    update_cur(input_line, cursor_back);
}

void tty_echo_line(const char* text, int len) {
    rx_local = 1;
    rx_bytes(text, len);
    prompt_now = 1;
}

// The pending part of a TTY line, once the line has been quiet; again when
// more of it has come, or when a message in between took its place.
static void show_prompt() {
    if (my_session.irc_mode || rx_pos == 0) return;
    if (!prompt_now && clk_ms() - last_rx_ms < PROMPT_QUIET_MS) return;
    if (tentative_shown() && prompt_shown_len == rx_pos) return;
    prompt_now = 0;
    Ttext_info saved;
    con_textinfo(&saved);
    message_window();
    set_colour(my_settings.text_col);
    tty_partial(rx_line, static_cast<size_t>(rx_pos));
    whole_screen();
    con_textattr(saved.attribute);
    prompt_shown_len = rx_pos;
    update_cur(input_line, cursor_back);
}

// An idle wait ends when a pending prompt is due.
static int prompt_timeout(int ms) {
    if (my_session.irc_mode || rx_pos == 0 || (tentative_shown() && prompt_shown_len == rx_pos)) return ms;
    uint64_t quiet = clk_ms() - last_rx_ms;
    int left = prompt_now || quiet >= PROMPT_QUIET_MS ? 1 : static_cast<int>(PROMPT_QUIET_MS - quiet);
    return left < ms ? left : ms;
}

void rx_flush() {
    if (rx_pos <= 0) return;
    Ttext_info saved;
    con_textinfo(&saved);
    message_window();
    set_colour(my_settings.text_col);
    if (my_session.irc_mode) {
        char text[RX_LINE_SIZE + 4];
        snprintf(text, sizeof text, "%.*s\r\n", static_cast<int>(rx_pos), rx_line);
        text_read_as(text);
        print_lines(MSG_ALL, text);
        text_read_as(nullptr);
    } else {
        tty_line(rx_line, static_cast<size_t>(rx_pos));
    }
    whole_screen();
    con_textattr(saved.attribute);
    rx_pos = 0;
    rx_local = 0;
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

void input_reset() {
    input_line[0] = 0;
    input_len = cursor_back = 0;
    for (auto& slot : history) slot[0] = 0;
    hist_head = hist_pos = 0;
    paste_reset();
    keys_reset();
}

void loop_reset() {
    rx_pos = 0;
    rx_local = 0;
    prompt_shown_len = 0;
    prompt_now = 0;
    batching = keyed = batch_bytes = 0;
    connect_reset();
    last_key = KEY_NONE;
    last_mods = 0;
    link_reset();
    keepalive_reset();
    tx_queue_reset();
}

// A stop and continue (or a new size) leaves the terminal's contents
// unknown: it is painted afresh. Looked at on every pass, so that a flood
// does not hold it up.
static void watch_terminal() {
    int h, w;
    switch (term_changed(&h, &w)) {
    case TERM_RESUMED:
        repaint_screen();
        break;
    case TERM_RESIZED:
        screen_resize(h, w);
        repaint_screen();
        line_window_changed();
        break;
    default:
        break;
    }
}

int main_pass() {
    static char rx_chunk[RX_BATCH_BYTES];
    Tport* port = &line_port;
    watch_terminal();
    terminal_sync();

    // A file transfer takes the received bytes as fast as its program
    // does: while it is behind, the line waits.
    transfer_pump(port);
    // A connect script's sends would break into the transfer's bytes.
    if (transfer_active()) connect_stop("stopped: a file transfer started");
    const int room = transfer_rx_room(RX_BATCH_BYTES);
    int n = room > 0 ? async_rxblk(port, rx_chunk, room < RX_READ_MAX ? room : RX_READ_MAX) : 0;
    const int left = port->rx_size - port->rx_free;
    if (n == RX_READ_MAX && left > 0 && left <= RX_BATCH_BYTES - RX_READ_MAX && n + left <= room)
        n += async_rxblk(port, rx_chunk + n, left);
    tls_watch(port);
    n = line_rx(rx_chunk, n);
    // Bytes from a reopened connection prove it is there.
    if (n > 0) {
        keepalive_heard();
        link_bytes_came(port);
        const int was_transfer = transfer_active();
        const int shown = transfer_rx(rx_chunk, n);
        // Terminal mode: the host's bytes are its screen, never lines to handle.
        if (vt_on()) {
            rx_flush();
            vt_rx(rx_chunk, static_cast<size_t>(shown));
        } else {
            rx_bytes(rx_chunk, shown);
            // The text before a transfer that starts (sz's "rz") is all there is of its line.
            if (!was_transfer && transfer_active()) rx_flush();
        }
        connect_rx(rx_chunk, shown);
        last_rx_ms = clk_ms();
        batch_read_at = last_rx_ms;
        batching = 1;
        if (batch_bytes < port->rx_size) batch_bytes += n;
    }

    // Received data has priority: keys wait until the receive ring is empty.
    if (port->rx_free < port->rx_size && room > 0) {
        if (clk_ms() - last_present >= PRESENT_EVERY_MS) present();
        return quit_requested() ? 1 : 0;
    }

    link_watch(port);
    tx_queue_pump();
    if (keepalive_tick(my_session.irc_mode && link_is_up())) link_lost("no reply from the server in 60 s");
    carrier_watch(port);
    connect_tick();
    show_prompt();

    if (!transfer_active()) paste_pump();  // a paste waits while a transfer has the line
    int waiting = async_tx_pending(port);
    last_key = getkey();
    last_mods = get_mods();
    if (last_key) {
        key_actions(last_key, last_mods);
        key_taken_at = clk_ms();
        keyed = 1;
    }
    if (!link_is_up() && async_tx_pending(port) > waiting) link_line_not_sent();

    dostime_t now;
    update_time(&now);
    // No poll for a link that is not there; nor for a session that is not
    // (notify_hold): the next welcome polls at once.
    if (my_session.irc_mode && rx_pos == 0 && link_is_up() && notify_check(&now, &last_poll, 1))
        update_notify();

    present();
    if (last_key == KEY_ALT_X || quit_requested()) return 1;
    // The link checks of this pass may have taken bytes into the receive
    // ring (a reopened connection that answered at once): those are read on
    // the next pass, not after a wait that only the device could end.
    // A transfer that is behind waits for its program, not for the line.
    if (n == 0 && last_key == 0 && (port->rx_free == port->rx_size || room == 0)) {
        const int timeout = transfer_idle_timeout(
            paste_idle_timeout(connect_idle_timeout(prompt_timeout(tx_queue_due_ms(keepalive_due_ms(
                my_session.irc_mode && link_is_up(), link_idle_timeout(ms_to_next_minute())))))));
        const int hold = room == 0 ? timeout : rx_hold_ms(port);
        batch_bytes = 0;
        idle_wait(port, timeout, hold);
    }
    return 0;
}
