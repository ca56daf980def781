/*
 * Sets the client up afresh for a test, then drives it and reads back what it shows. client_reset
 * must come first, since it fills the configuration, the open line, the lists and the screen size
 * that the rest rely on. Input goes in as a received line, a typed line, a command, or queued keys
 * worked off by run_passes. The results are read from the in-memory screen, without its bottom
 * three rows.
 */
#include "tests/support/client_state.h"
#include <cstdlib>
#include <cstring>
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

void client_reset(int h, int w) {
    client_release();
    tb_reset(h, w);
    // Each test of a command looks at its line at once, however many came
    // before on the unmoving test clock; the pacing's tests turn it on.
    tx_pacing(0);
    cfg_screen_h = h;
    cfg_screen_w = w;
    // The defaults go in before the test's own nick, id, info and highlight, which are laid over
    // them.
    config_defaults();
    session_set_nick("joe");
    config_edit().id = strdup("j");
    config_edit().info = strdup("Joe Tester");
    settings_edit().highlight = strdup("joe");
    copy_cut(line_port.device, "test", sizeof line_port.device);
    AllocRingBuffer(&line_port, 4096, TX_RING_SIZE);
    async_open(&line_port, nullptr);
    // Taken after tb_reset has set the screen size, because window_rows and last_row_y count from
    // ti.screenheight.
    con_textinfo(&ti);
    alloc_capture(my_config.capture_lines, w);
    capture_ptr = 0;
    notify_list = init_notify();
    notify_curr = init_notify();
    alias_list = init_alias();
    set_mode();
    set_irc_mode(1);
    set_colour(my_settings.text_col);
    // Comes last, so that nothing sent during the setup turns up in a test's tb_sent.
    tb_sent_clear();
}

void run_passes(int n) {
    // The guard ends the loop after 2000 passes if the client stops taking keys, so a test fails
    // instead of hanging.
    for (int guard = 0; tb_keys_waiting() > 0 && guard < 2000; guard++) main_pass();
    for (int i = 0; i < n; i++) main_pass();
}

void feed_line(const std::string& text) {
    // A writable copy for process_line; being static, it stays valid after the return, until the
    // next call overwrites it.
    static char line[RX_LINE_SIZE];
    copy_cut(line, text.c_str(), sizeof line);
    set_colour(my_settings.text_col);
    process_line(line);
}

void type_input(const std::string& text) {
    static char line[CMD_LINE_SIZE];
    copy_cut(line, text.c_str(), sizeof line);
    set_colour(my_settings.text_col);
    process_input(line);
}

void run_cmd(const std::string& text) {
    static char line[CMD_LINE_SIZE];
    copy_cut(line, text.c_str(), sizeof line);
    set_colour(my_settings.text_col);
    process_cmd(line);
}

std::vector<std::string> window_rows() {
    std::vector<std::string> rows;
    // On a 25-row screen this reads rows 1 to 22. Blank rows are left out, so an index in the
    // result is not a screen row.
    for (int y = 1; y <= ti.screenheight - 3; y++) {
        std::string r = tb_row(y);
        if (!r.empty()) rows.push_back(r);
    }
    return rows;
}

int window_count(const std::string& text) {
    int n = 0;
    // Counts rows equal to the whole text; a row that merely contains it adds nothing.
    for (const auto& r : window_rows()) n += r == text;
    return n;
}

std::string last_row() {
    auto rows = window_rows();
    return rows.empty() ? std::string() : rows.back();
}

int last_row_y() {
    for (int y = ti.screenheight - 3; y >= 1; y--)
        if (!tb_row(y).empty()) return y;
    // Rows start at 1, so 0 can stand for an empty window.
    return 0;
}

uint8_t last_row_attr() {
    int y = last_row_y();
    return y ? tb_attr(1, y) : 0;
}

int last_row_colour() { return last_row_attr() & 0x0F; }

uint8_t attr_of(int colour) {
    // The colour stays set after the return.
    set_colour(colour);
    Ttext_info t;
    con_textinfo(&t);
    return t.attribute;
}

void join_channel(const std::string& name, bool op) {
    add_channel(name.c_str());
    // Relies on add_channel having put the new channel at index 0.
    if (op) copy_cut(channels[0].modes, "@", sizeof channels[0].modes);
}
