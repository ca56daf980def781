// Start-up and shut-down: the program's command line, the order in which the
// subsystems come up, the welcome banner and registration.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include "channels/channels.h"
#include "commands/commands.h"
#include "commands/settings.h"
#include "config/config.h"
#include "core/client.h"
#include "lists/alias.h"
#include "lists/ignore.h"
#include "lists/notify.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/idle.h"
#include "platform/keyboard.h"
#include "platform/memory.h"
#include "screen/screen.h"
#include "screen/vt.h"
#include "serial/serial.h"
#include "serial/transfer.h"
#include "server/server.h"
#include "session/session.h"

// The serial device: the configured one, else the usual device of a
// standard PC port address. Any other address names no device, and the open
// then fails with a reason naming the address.
static void choose_device() {
    Tport& port = line_port;
    port.crlf = my_config.crlf;
    port.tls = my_config.tls;
    port.watch_dcd = my_config.carrier;
    port.soft_flow = my_config.xon_xoff_flowctrl == 1;
    if (my_config.device[0]) {
        // "~/" is the home directory; a name that cannot be expanded is
        // opened as written, and its open fails naming it.
        if (!file_home_name(port.device, my_config.device, sizeof port.device))
            copy_cut(port.device, my_config.device, sizeof port.device);
        // A host's sts policy still in force: straight to TLS, never plain.
        char host[256];
        const int sts_port = net_device_host(port.device, host, sizeof host, nullptr) == 1
                                 ? sts_policy_port(host, clk_time())
                                 : 0;
        if (sts_port) {
            char device[sizeof port.device];
            sts_device(device, sizeof device, port.device, sts_port);
            copy_cut(port.device, device, sizeof port.device);
            out_printf("* sts: %s takes TLS only; connecting on port %d\n", host, sts_port);
        }
        return;
    }
    const Tstd_port* std_port = standard_port(my_config.comport);
    copy_cut(port.device, std_port ? std_port->device : "", sizeof port.device);
}

static void banner() {
    set_colour(my_settings.text_col);
    mprintf(MSG_ALL, "*********** Welcome to >-Darvi-< ***********\r\n");
    mprintf(MSG_ALL, "\n");
    if (autoregister_on())
        mprintf(MSG_ALL, " Darvi registers you once connected.\r\n");
    else
        mprintf(MSG_ALL, " Alt-R will register you, once connected.\r\n");
    mprintf(MSG_ALL, " Alt-T toggles TTY/IRC mode.\r\n");
    mprintf(MSG_ALL, " Alt-X to exit. (best to /quit first!!)\r\n");
    mprintf(MSG_ALL, "\n");
    mprintf(MSG_ALL, " /help lists the commands, the keys and the settings.\r\n");
    mprintf(MSG_ALL, "\n");

    set_own_colour(my_settings.me_col);
    mprintf(MSG_ALL, " *   Name: %s!%s@<server>\r\n", my_session.nick, text_or_empty(my_config.id));
    // The info text may be long; the line end must survive mprintf's bound.
    mprintf(MSG_ALL, " *   Info: %.300s\r\n", text_or_empty(my_config.info));
    // The line as the user named it: the device, a pseudo-terminal or tcp:;
    // a connection has no line speed, a TLS one says how it is trusted.
    if (is_tls(&line_port)) {
        char tls[300];
        tls_describe(&line_port, tls, sizeof tls);
        mprintf(MSG_ALL, " *  Comms: %.200s, %s\r\n", line_port.device, tls);
    } else if (is_network(&line_port)) {
        mprintf(MSG_ALL, " *  Comms: %.200s\r\n", line_port.device);
    } else {
        mprintf(MSG_ALL, " *  Comms: %.15s on %.200s\r\n", line_port.settings, line_port.device);
    }
    if (my_config.rts_cts_flowctrl == 1) mprintf(MSG_ALL, "           RTS/CTS flow control used.\r\n");
    mprintf(MSG_ALL, " *  RXbuf: %d bytes\r\n", my_config.rxbuf);
    mprintf(MSG_ALL, " * Memory: %lu KB resident\r\n", static_cast<unsigned long>(mem_resident() / 1024));
    mprintf(MSG_ALL, " * Capture: %d lines\r\n", my_config.capture_lines);
    mprintf(MSG_ALL, "\r\n");
    mprintf(MSG_ALL, " * Last compiled: %s %s\r\n", build_date, build_time);
}

// A password in a file that others may read is theirs too.
static void password_warning() {
    if (!my_config.password || !my_config.password[0]) return;
    const char* name = text_or_empty(my_config.cfg_file);
    char found[256];
    if (file_find_ci(name, found, sizeof found)) name = found;
    if (!file_others_read(name)) return;
    set_colour(my_settings.error_col);
    mprintf(MSG_ALL, "* %s can be read by other users; it holds a password\r\n",
            text_or_empty(my_config.cfg_file));
}

// Start-up in the order the subsystems depend on each other. Returns -1 when
// the main loop is to run, else the exit status of a start-up fault.
int startup() {
    notify_list = init_notify();
    notify_curr = init_notify();
    alias_list = init_alias();
    con_textinfo(&ti);
    input_reset();
    loop_reset();
    con_clrscr();

    cfg_screen_h = ti.screenheight;
    cfg_screen_w = ti.screenwidth;
    cfg_wait_key = 0;
    if (read_config("DARVI.CFG") != 0) {
        if (cfg_wait_key) kb_wait_any();
        return 1;
    }
    session_set_nick(my_config.nick);
    if (my_config.password && my_config.password[0]) keep_secrets_in();

    // Both rings in one block; when that fails the open reports the missing
    // buffer, so the result is not looked at here.
    AllocRingBuffer(&line_port, static_cast<unsigned>(my_config.rxbuf), TX_RING_SIZE);
    choose_device();
    // A connection may take a while: the user sees what it waits for.
    if (is_network(&line_port)) {
        out_printf("* Connecting to %s ...\n", line_port.device + 4);
        fflush(stdout);
    }
    int rc = async_open(&line_port, my_config.modem);
    if (rc != 0 && quit_requested()) return 1;  // given up by the user
    line_telnet_reset();
    if (rc != 0 && rc != ASYNC_LINK_DOWN) {
        set_colour(my_settings.error_col);
        mprintf(MSG_ALL, "Async_open failed, exit code = %d\r\n", rc);
        // The system's reason on the next line, naming the device (or the
        // port address that no standard device belongs to).
        const Tport& port = line_port;
        if (rc == ASYNC_NO_DEVICE && !port.device[0]) {
            mprintf(MSG_ALL, "No device for port 0x%x: name one with the key device in %s\r\n",
                    static_cast<unsigned>(my_config.comport), text_or_empty(my_config.cfg_file));
        } else if (port.error[0]) {
            if (port.device[0] && !strstr(port.error, port.device))
                mprintf(MSG_ALL, "%s: %s\r\n", port.device, port.error);
            else
                mprintf(MSG_ALL, "%s\r\n", port.error);
        }
        return 1;
    }

    // A secure channel is a link once its handshake has passed (tls_watch
    // tells); the open does not wait for it.
    status_link(!is_tls(&line_port));

    // From here on every exit closes the port first.
    if (!alloc_capture(my_config.capture_lines, ti.screenwidth)) {
        out_printf("** Out of memory to open capture! Reduce size of 'capture' or free more mem.\r\n");
        fflush(stdout);
        async_close(&line_port);
        return 3;
    }
    capture_ptr = 0;

    set_mode();
    update_time(&last_poll);
    set_irc_mode(0);
    tty_reset();
    init_channels();
    if (read_joins() != 0) {
        async_close(&line_port);
        return 1;
    }
    // The ignore list is no reason to stop: without it nobody is ignored.
    if (read_ignores() != 0) out_printf("*** ignore.irc cannot be read; nobody is ignored\n");
    platform_start_screen();

    srand(static_cast<unsigned>(clk_time()));
    if (my_config.rts_cts_flowctrl == 1) async_msrflow(&line_port, 0x10);

    banner();
    mprintf(MSG_ALL, "\r\n");
    password_warning();

    if (my_config.script[0]) {
        // script is a fixed field; a copy keeps the name whatever the script sets.
        char name[sizeof my_config.script];
        copy_cut(name, my_config.script, sizeof name);
        mprintf(MSG_ALL, " * Loading script '%s'\r\n", name);
        int16_t loaded = load_script(name);
        if (!loaded) {
            set_colour(my_settings.error_col);
            mprintf(MSG_ALL, " * Unable to load script '%s'", name);
        }
        mprintf(MSG_ALL, "\r\n");
    }

    input_line[0] = 0;
    input_len = cursor_back = 0;
    con_window(1, 1, ti.screenwidth, ti.screenheight);
    update_cur(input_line, 0);
    // The link is up: a tcp: server would drop a client that waits. A
    // server that was not there is tried again as after a loss.
    if (line_port.lost)
        link_down_at_start(line_port.error);
    else
        link_came_up();
    return -1;
}

void shutdown_client() {
    if (log_is_open()) mprintf(MSG_ALL, "*** Closing log file %s", text_or_empty(my_log.file));
    log_close();
    transfer_reset();  // a transfer program still running is stopped
    port_release(&line_port);
    capture_release();
}

void client_release() {
    log_close();
    status_reset();
    transfer_reset();
    transfer_keys_reset();
    port_release(&line_port);
    line_port = Tport{};
    capture_release();
    tty_reset();
    vt_release();
    terminal_reset();
    line_telnet_reset();
    config_release();
    settings_release();
    session_release();
    notify_release();
    alias_release();
    free_joins();
    ignore_release();
    init_channels();
    clear_rejoin();
    login_reset();
    irc_session_end();
    unban_reset();
    input_reset();
    loop_reset();
    ctcp_flood_reset();
}

static void usage(FILE* to) {
    fputs(
        "Usage: darvi [-c DIR] [--setup] | -h | -V\n"
        "An IRC client for a serial line (modem, serial adapter, pseudo-terminal) or\n"
        "a connection to a server (tcp:HOST:PORT, tls:HOST:PORT).\n"
        "  -c, --config DIR  read DARVI.CFG and join.irc from DIR\n"
        "      --setup       ask for the nick, the real name and the line, write DARVI.CFG\n"
        "  -h, --help        show this text\n"
        "  -V, --version     show the version\n"
        "DARVI.CFG and join.irc are looked for in the current directory, then in\n"
        "$XDG_CONFIG_HOME/darvi (~/.config/darvi). Alt-R registers with the server,\n"
        "Alt-T toggles TTY/IRC mode, Alt-X exits, /help lists the commands. See darvi(1).\n",
        to);
}

int darvi_main(int argc, char** argv) {
    bool help = false, version = false, setup = false;
    const char* dir = nullptr;
    for (int i = 1; i < argc; i++) {
        const char* arg = argv[i];
        if (!strcmp(arg, "-h") || !strcmp(arg, "--help")) {
            help = true;
        } else if (!strcmp(arg, "-V") || !strcmp(arg, "--version")) {
            version = true;
        } else if (!strcmp(arg, "--setup")) {
            setup = true;
        } else if (!strcmp(arg, "-c") || !strcmp(arg, "--config")) {
            if (i + 1 == argc) {
                fprintf(stderr, "darvi: option '%s' needs a directory\n", arg);
                usage(stderr);
                return 2;
            }
            dir = argv[++i];
        } else if (!strncmp(arg, "--config=", 9)) {
            dir = arg + 9;
        } else {
            fprintf(stderr, "darvi: unknown option '%s'\n", arg);
            usage(stderr);
            return 2;
        }
    }
    if (help) {
        usage(stdout);
        return 0;
    }
    if (version) {
        printf("darvi %s\n", darvi_version);
        return 0;
    }
    int located = locate_config(dir, setup);
    if (located >= 0) return located;

    int h = 0, w = 0;
    if (platform_begin(&h, &w) != 0) return 1;
    con_init(h, w);
    int status = startup();
    if (status >= 0) {
        // The messages of a failed start stay readable on the terminal.
        platform_end(true);
        return status;
    }
    while (!main_pass()) {}
    shutdown_client();
    platform_end(false);
    return 0;
}
