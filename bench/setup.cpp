// Benchmark set-up: the same start state for every run, so that a figure
// measures the code and not what an earlier run left behind.
#include "bench/setup.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "bench/stream.h"
#include "channels/channels.h"
#include "commands/commands.h"
#include "commands/settings.h"
#include "config/config.h"
#include "core/client.h"
#include "lists/alias.h"
#include "lists/notify.h"
#include "screen/screen.h"
#include "serial/serial.h"
#include "server/server.h"
#include "session/session.h"

void bench_client(int h, int w) {
    client_release();
    con_init(h, w);
    cfg_screen_h = h;
    cfg_screen_w = w;
    config_defaults();
    session_set_nick(BENCH_NICK);
    config_edit().id = strdup("j");
    config_edit().info = strdup("Joe Tester");
    settings_edit().highlight = strdup(BENCH_NICK);

    AllocRingBuffer(&line_port, 4096, TX_RING_SIZE);
    con_textinfo(&ti);
    alloc_capture(my_config.capture_lines, w);
    capture_ptr = 0;
    notify_list = init_notify();
    notify_curr = init_notify();
    alias_list = init_alias();
    set_mode();
    set_irc_mode(1);
    con_window(1, 1, ti.screenwidth, ti.screenheight);
    set_colour(my_settings.text_col);
}

void bench_join_channels() {
    // A joined channel moves to row 0, so the current one is joined last.
    int n = 0;
    while (BENCH_CHANNELS[n]) n++;
    for (int i = n - 1; i >= 0; i--) add_channel(BENCH_CHANNELS[i]);
    draw_status();
    con_window(1, 1, ti.screenwidth, ti.screenheight);
    set_colour(my_settings.text_col);
}

void bench_capture(int lines) {
    capture_release();
    config_edit().capture_lines = static_cast<int16_t>(lines);
    alloc_capture(lines, ti.screenwidth);
}

bool bench_log_open(const char* path) {
    char line[CMD_LINE_SIZE];
    std::snprintf(line, sizeof line, "set LOG_FILE %s", path);
    process_cmd(line);
    return log_is_open();
}

void bench_feed(const char* bytes, long n, int chunk) {
    // The main loop reads into a buffer of its own; rx_bytes never writes to it.
    static char block[200];
    if (chunk > static_cast<int>(sizeof block)) chunk = sizeof block;
    for (long at = 0; at < n; at += chunk) {
        int k = n - at < chunk ? static_cast<int>(n - at) : chunk;
        std::memcpy(block, bytes + at, static_cast<size_t>(k));
        rx_bytes(block, k);
    }
}
