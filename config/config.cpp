// The configuration file DARVI.CFG and the record my_config.
#include "config/config.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

#include "channels/channels.h"
#include "platform/files.h"

Tconfig my_config;
int cfg_screen_h = 25, cfg_screen_w = 80;
int cfg_wait_key;

namespace {

constexpr int KEY_LIMIT = 30;  // a key this long stops the reading
constexpr int CFG_LINE_SIZE = 500;  // a longer line is read as several
constexpr int16_t RXBUF_MIN = 4096;  // the receive ring's least size, and its default
constexpr uint16_t DEFAULT_COMPORT = 0x2f8;  // also what a 'comport' of 0 falls back to

const Tstd_port standard_ports[] = {
    {0x3f8, 0x10, 12, "/dev/ttyS0"},
    {0x2f8, 8, 11, "/dev/ttyS1"},
    {0x3e8, 0x10, 12, "/dev/ttyS2"},
    {0x2e8, 8, 11, "/dev/ttyS3"},
};

// The standard conversions: leading blanks and a sign, then digits; text
// without a number gives 0. strtol saturates instead of overflowing.
long dec_value(const char* s) { return std::strtol(s, nullptr, 10); }
long hex_value(const char* s) { return std::strtol(s, nullptr, 16); }

// Replaces an owned heap text by a copy of text (null when memory runs out).
void set_text(char** field, const char* text) {
    std::free(*field);
    *field = strdup(text);
}

void clear_text(char** field) {
    std::free(*field);
    *field = nullptr;
}

// The interrupt line that belongs to a standard port address.
void port_defaults(uint16_t port) {
    // Non-standard: later comirq and comvctr lines must name them.
    const Tstd_port* std_port = standard_port(port);
    my_config.comirq = std_port ? std_port->irq : 0;
    my_config.comvctr = std_port ? std_port->vector : 0;
}

// An on/off key; returns 1 when the value is neither.
int on_off(int16_t* field, const char* value, const char* key) {
    char word[8];
    get_wordn(word, value, sizeof word);
    if (!str_icmp(word, "on")) {
        *field = 1;
    } else if (!str_icmp(word, "off")) {
        *field = 0;
    } else {
        out_printf("*** Error in '%s'! Should be on or off.\n", key);
        return 1;
    }
    return 0;
}

// A SHA-256 fingerprint as other programs print it: 64 hex digits of
// either case, with or without colons between the pairs.
int add_pin(const char* value) {
    Ttls_settings& tls = my_config.tls;
    char word[200];
    get_wordn(word, value, sizeof word);
    uint8_t pin[32];
    int digits = 0;
    for (const char* c = word; *c; c++) {
        if (*c == ':') continue;
        int v = std::isdigit((unsigned char)*c)    ? *c - '0'
                : std::isxdigit((unsigned char)*c) ? std::tolower((unsigned char)*c) - 'a' + 10
                                                   : -1;
        if (v < 0 || digits == 64) {
            digits = -1;
            break;
        }
        if (digits % 2 == 0)
            pin[digits / 2] = (uint8_t)(v << 4);
        else
            pin[digits / 2] |= (uint8_t)v;
        digits++;
    }
    if (digits != 64) {
        out_printf("*** Error in 'tls_fingerprint'! Should be a SHA-256 fingerprint: 64 hex digits.\n");
        return 1;
    }
    if (tls.pin_count == TLS_MAX_PINS) {
        out_printf("*** Error in 'tls_fingerprint'! At most %d may be given.\n", TLS_MAX_PINS);
        return 1;
    }
    std::memcpy(tls.pins[tls.pin_count++], pin, sizeof pin);
    return 0;
}

// One "key value" line; returns 1 when the value is refused.
int config_line(const char* key, const char* value) {
    char word[256];

    if (!str_icmp(key, "nick")) {
        get_wordn(my_config.nick, value, CFG_NICK_LEN + 1);
    } else if (!str_icmp(key, "id")) {
        get_wordn(word, value, 50);
        set_text(&my_config.id, word);
    } else if (!str_icmp(key, "info")) {
        set_text(&my_config.info, value);
    } else if (!str_icmp(key, "modem")) {
        get_wordn(word, value, 20);
        set_text(&my_config.modem, word);
    } else if (!str_icmp(key, "rts_cts_flowctrl")) {
        my_config.rts_cts_flowctrl = (uint8_t)dec_value(value);
    } else if (!str_icmp(key, "rxbuf")) {
        my_config.rxbuf = (int16_t)(uint16_t)dec_value(value);
    } else if (!str_icmp(key, "script")) {
        // Eleven characters, one short of a full 8.3 name: kept as it was.
        get_wordn(my_config.script, value, 12);
    } else if (!str_icmp(key, "comport")) {
        uint16_t port = (uint16_t)hex_value(value);
        if (port == 0) {
            out_printf("*** Error in 'comport'! Defaulting to %x\n", DEFAULT_COMPORT);
            port = DEFAULT_COMPORT;
        }
        my_config.comport = port;
        port_defaults(port);
    } else if (!str_icmp(key, "comirq")) {
        my_config.comirq = (uint16_t)hex_value(value);
        if (my_config.comirq == 0) {
            out_printf("** Error in 'comirq'! Should be a hex value.\n");
            return 1;
        }
    } else if (!str_icmp(key, "comvctr")) {
        my_config.comvctr = (uint16_t)dec_value(value);
        if (my_config.comvctr == 0) {
            out_printf("** Error in 'comvctr'! Should be a decimal value.\n");
            return 1;
        }
    } else if (!str_icmp(key, "capture")) {
        // The value is read whole, never narrowed first: a 16-bit value
        // wrapped 40000 to a negative size and 65600 to 64.
        long long kb = dec_value(value);
        // The ring's line count is a 16-bit field: refuse what would wrap.
        // k KB give more than 32767 lines exactly from k = 32 * (W + 1); the
        // size is checked before it is multiplied, so no value can overflow.
        const long long most_kb = 32LL * (cfg_screen_w + 1) - 1;
        if (kb > most_kb) {
            out_printf("*** Error in 'capture'. Must be at most %lld\r\n", most_kb);
            my_config.capture_lines = (int16_t)cfg_screen_h;
            return 1;
        }
        long long lines = kb > 0 ? kb * 1024 / (cfg_screen_w + 1) : 0;
        if (cfg_screen_h > lines) {
            out_printf("*** Error in 'capture'. Must be >%d\r\n", cfg_screen_h * cfg_screen_w / 1024 + 1);
            my_config.capture_lines = (int16_t)cfg_screen_h;
            return 1;
        }
        my_config.capture_lines = (int16_t)lines;
    } else if (!str_icmp(key, "time")) {
        // Hours times 3600 in 32-bit arithmetic, wrapping as it would there.
        my_config.time_offset = (int32_t)(uint32_t)((uint64_t)dec_value(value) * 3600u);
    } else if (!str_icmp(key, "device")) {
        get_wordn(my_config.device, value, sizeof my_config.device);
    } else if (!str_icmp(key, "crlf")) {
        return on_off(&my_config.crlf, value, "crlf");
    } else if (!str_icmp(key, "autoregister")) {
        return on_off(&my_config.autoregister, value, "autoregister");
    } else if (!str_icmp(key, "password")) {
        // One word: PASS takes no spaces. Never echoed, not even in an error.
        get_wordn(word, value, sizeof word);
        set_text(&my_config.password, word);
    } else if (!str_icmp(key, "sasl_mechanism")) {
        get_wordn(word, value, sizeof word);
        if (!str_icmp(word, "PLAIN")) {
            my_config.sasl_mechanism = SASL_PLAIN;
        } else if (!str_icmp(word, "EXTERNAL")) {
            my_config.sasl_mechanism = SASL_EXTERNAL;
        } else {
            printf("*** Error in 'sasl_mechanism'! Should be PLAIN or EXTERNAL.\n");
            return 1;
        }
    } else if (!str_icmp(key, "allow_plaintext_password")) {
        return on_off(&my_config.allow_plaintext_password, value, "allow_plaintext_password");
    } else if (!str_icmp(key, "sasl_user")) {
        get_wordn(word, value, sizeof word);
        set_text(&my_config.sasl_user, word);
    } else if (!str_icmp(key, "autojoin")) {
        get_eol(word, value, sizeof word);
        set_text(&my_config.autojoin, word);
    } else if (!str_icmp(key, "welcome_script")) {
        get_wordn(word, value, sizeof word);
        set_text(&my_config.welcome_script, word);
    } else if (!str_icmp(key, "tty_echo")) {
        return on_off(&my_config.tty_echo, value, "tty_echo");
    } else if (!str_icmp(key, "tls_verify")) {
        int16_t on;
        if (on_off(&on, value, "tls_verify")) return 1;
        my_config.tls.verify = on;
    } else if (!str_icmp(key, "tls_ca")) {
        get_wordn(my_config.tls.ca, value, sizeof my_config.tls.ca);
    } else if (!str_icmp(key, "tls_cert")) {
        get_wordn(my_config.tls.cert, value, sizeof my_config.tls.cert);
    } else if (!str_icmp(key, "tls_fingerprint")) {
        return add_pin(value);
    } else if (!str_icmp(key, "telnet")) {
        return on_off(&my_config.telnet, value, "telnet");
    } else if (!str_icmp(key, "carrier")) {
        return on_off(&my_config.carrier, value, "carrier");
    } else if (!str_icmp(key, "connect")) {
        get_wordn(my_config.connect, value, sizeof my_config.connect);
    } else if (!str_icmp(key, "dial")) {
        get_eol(my_config.dial, value, sizeof my_config.dial);
    } else if (!str_icmp(key, "redial")) {
        long n = dec_value(value);
        if (n < 0 || n > CS_REDIAL_MAX) {
            printf("*** Error in 'redial'! Should be 0 to %d.\n", CS_REDIAL_MAX);
            return 1;
        }
        my_config.redial = (int16_t)n;
    } else if (!str_icmp(key, "xon_xoff_flowctrl")) {
        my_config.xon_xoff_flowctrl = (uint8_t)dec_value(value);
    }
    return 0;
}

// The heap texts the record owns; the log's name belongs to the log.
char* Tconfig::*const owned_texts[] = {
    &Tconfig::cfg_file,
    &Tconfig::info,
    &Tconfig::id,
    &Tconfig::host,
    &Tconfig::host_user,
    &Tconfig::modem,
    &Tconfig::help_server,
    &Tconfig::highlight,
    &Tconfig::ctcp_finger_reply,
    &Tconfig::ctcp_userinfo_reply,
    &Tconfig::password,
    &Tconfig::sasl_user,
    &Tconfig::autojoin,
    &Tconfig::welcome_script,
};

}  // namespace

const Tstd_port* standard_port(unsigned base) {
    for (const Tstd_port& p : standard_ports)
        if (p.base == base) return &p;
    return nullptr;
}

void config_release() {
    for (char* Tconfig::*text : owned_texts) std::free(my_config.*text);
    my_config = Tconfig{};
}

void config_defaults() {
    // Every owned text but the name of the file being read starts unset.
    for (char* Tconfig::*text : owned_texts)
        if (text != &Tconfig::cfg_file) clear_text(&(my_config.*text));
    my_config.nick[0] = 0;
    my_config.script[0] = 0;
    my_config.device[0] = 0;
    my_config.crlf = -1;
    my_config.autoregister = -1;
    my_config.sasl_mechanism = SASL_PLAIN;
    my_config.allow_plaintext_password = 0;
    my_config.tty_echo = 1;
    my_config.tls = Ttls_settings{};
    my_config.telnet = 0;
    my_config.carrier = 0;
    my_config.connect[0] = 0;
    my_config.dial[0] = 0;
    my_config.redial = 3;
    my_config.xon_xoff_flowctrl = 0;
    my_config.rts_cts_flowctrl = 0;
    my_config.rxbuf = RXBUF_MIN;
    my_config.comport = DEFAULT_COMPORT;
    port_defaults(DEFAULT_COMPORT);

    my_config.action_col = 7;
    my_config.bg_col = 1;
    my_config.error_col = 2;
    my_config.highlight_col = 10;
    my_config.input_col = 14;
    my_config.me_col = 12;
    my_config.nick_col = 13;
    my_config.notice_col = 10;
    my_config.other_col = 3;
    my_config.prvmsg_col = 11;
    my_config.server_col = 9;
    my_config.slbg_col = 3;
    my_config.slchan_col = 1;
    my_config.slfill_col = 5;
    my_config.slmode_col = 15;
    my_config.slnick_col = 2;
    my_config.text_col = 15;
    my_config.who_col = 14;
    my_config.whois_col = 14;

    my_config.capture_lines = (int16_t)cfg_screen_h;
    my_config.ignore_msgs = 0;
    my_config.vax_flag = 0;
    my_config.stop_nickc = 0;
    my_config.timestamp = 0;
    my_config.colours = 1;
    my_config.time_offset = 0;
    my_config.list_private = 1;
    my_config.list_public = 1;
}

int autoregister_on() {
    // A tcp: or tls: device is the server itself; on a serial line or a
    // pseudo-terminal the user usually logs in to a host first.
    if (my_config.autoregister >= 0) return my_config.autoregister;
    return is_network(&my_config.port);
}

int16_t read_config(const char* path) {
    // The name is looked up without regard to case, as DOS did.
    char found[256];
    const char* name = file_find_ci(path, found, sizeof found) ? found : path;
    if (file_regular(name) == 0) {
        out_printf("*** %s is not a regular file\n", path);
        fflush(stdout);
        return 1;
    }
    FILE* f = file_open(name, "r");
    if (!f) {
        out_printf("*** Sorry, cant open file %s\n", path);
        fflush(stdout);
        return 1;
    }

    config_defaults();
    int error = 0;
    char line[CFG_LINE_SIZE];

    while (file_gets(line, sizeof line, f)) {
        size_t len = std::strlen(line);
        if (len > 0 && line[len - 1] == '\n') line[len - 1] = 0;

        char* space = std::strchr(line, ' ');
        if (!space || error) continue;

        size_t key_len = (size_t)(space - line);
        if (key_len >= (size_t)KEY_LIMIT) {
            out_printf("*** Command overflow in %s \"%s\"\n", path, line);
            std::fclose(f);
            fflush(stdout);
            return 1;
        }
        char key[KEY_LIMIT];
        std::memcpy(key, line, key_len);
        key[key_len] = 0;
        if (config_line(key, space + 1)) error = 1;
    }
    std::fclose(f);

    if (!my_config.id) {
        out_printf("*** Error: no id was read\r\n");
        error = 1;
    }
    if (!my_config.info) {
        out_printf("*** Error: no info was read\r\n");
        error = 1;
    }
    if (!my_config.nick[0]) {
        out_printf("*** Error: no nick was read\r\n");
        error = 1;
    }
    if (!my_config.comirq || !my_config.comvctr) {
        out_printf("*** Please enter a 'comirq' & 'comvctr' in config file as ports are non-standard\r\n");
        error = 1;
    }

    set_text(&my_config.highlight, my_config.nick);
    if (my_config.rxbuf <= RXBUF_MIN) my_config.rxbuf = RXBUF_MIN;

    if (error) {
        out_printf("Failed to read %s. Hit any key.\n", path);
        cfg_wait_key = 1;
    }
    fflush(stdout);
    return (int16_t)error;
}
