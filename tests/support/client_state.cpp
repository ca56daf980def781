#include "tests/support/client_state.h"
#include <cstdlib>
#include <cstring>
#include "channels/strings.h"
#include "commands/input.h"
#include "config/file.h"
#include "core/client.h"
#include "lists/alias.h"
#include "lists/notify.h"
#include "screen/screen.h"
#include "serial/serial.h"
#include "server/output.h"

void clear_config() {
    for (char* text : {my_config.cfg_file, my_config.info, my_config.id, my_config.host,
                       my_config.host_user, my_config.modem, my_config.help_server,
                       my_config.highlight, my_config.ctcp_finger_reply,
                       my_config.ctcp_userinfo_reply, my_config.log_file})
        free(text);
    std::memset(static_cast<void*>(&my_config), 0, sizeof my_config);
    my_config.port = Tport{};
}

// Each test starts from fresh lists; the old ones go, so that a leak
// checker sees only what the client itself loses.
void clear_lists() {
    for (Tnotify_list* head : {notify_list, notify_curr}) {
        while (head) {
            Tnotify_list* next = head->next;
            free(head->name);
            free(head);
            head = next;
        }
    }
    for (Talias_list* a = alias_list; a;) {
        Talias_list* next = a->next;
        free(a->name);
        free(a->text);
        free(a);
        a = next;
    }
    notify_list = notify_curr = nullptr;
    alias_list = nullptr;
}

void client_reset(int h, int w) {
    tb_reset(h, w);
    if (my_config.log_fp) fclose(my_config.log_fp);
    my_config.log_fp = nullptr;
    shutdown_client();
    capture_ptr = capture_offset = scroll_ok = 0;
    clear_config();
    cfg_screen_h = h;
    cfg_screen_w = w;
    config_defaults();
    copy_cut(my_config.nick, "joe", sizeof my_config.nick);
    my_config.id = strdup("j");
    my_config.info = strdup("Joe Tester");
    my_config.highlight = strdup("joe");
    copy_cut(my_config.port.device, "test", sizeof my_config.port.device);
    AllocRingBuffer(&my_config.port, 4096, 2048, 1);
    async_open(&my_config.port, 0x2f8, 8, 11, nullptr);
    con_textinfo(&ti);
    alloc_capture(my_config.capture_lines, w);
    capture_ptr = 0;
    clear_lists();
    notify_list = init_notify();
    notify_curr = init_notify();
    notify_hold();
    alias_list = init_alias();
    init_channels();
    while (join_base) {
        Tjoin_list* next = join_base->next;
        free(join_base->nick);
        free(join_base->user);
        free(join_base->host);
        free(join_base);
        join_base = next;
    }
    ctcp_flood_reset();
    unban_count = 0;
    unban_line[0] = 0;
    rx_pos = 0;
    input_line[0] = 0;
    input_len = cursor_back = 0;
    std::memset(history, 0, sizeof history);
    hist_head = hist_pos = 0;
    last_key = 0;
    set_mode();
    my_config.irc_mode = 1;
    set_colour(my_config.text_col);
    tb_sent_clear();
}

void feed_line(const std::string& text) {
    static char line[RX_LINE_SIZE];
    copy_cut(line, text.c_str(), sizeof line);
    set_colour(my_config.text_col);
    process_line(line);
}

void type_input(const std::string& text) {
    static char line[CMD_LINE_SIZE];
    copy_cut(line, text.c_str(), sizeof line);
    set_colour(my_config.text_col);
    process_input(line);
}

void run_cmd(const std::string& text) {
    static char line[CMD_LINE_SIZE];
    copy_cut(line, text.c_str(), sizeof line);
    set_colour(my_config.text_col);
    process_cmd(line);
}

std::vector<std::string> window_rows() {
    std::vector<std::string> rows;
    for (int y = 1; y <= ti.screenheight - 3; y++) {
        std::string r = tb_row(y);
        if (!r.empty()) rows.push_back(r);
    }
    return rows;
}

std::string last_row() {
    auto rows = window_rows();
    return rows.empty() ? std::string() : rows.back();
}

void join_channel(const std::string& name, bool op) {
    add_channel(name.c_str());
    if (op) copy_cut(channels[0].modes, "@", sizeof channels[0].modes);
}
