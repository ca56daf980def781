// The configuration file DARVI.CFG and the record my_config.
#include "config/config.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

#include "channels/channels.h"
#include "commands/commands.h"
#include "commands/settings.h"
#include "platform/files.h"
#include "serial/serial.h"

namespace {

Tconfig config;

}  // namespace

const Tconfig& my_config = config;
Tconfig& config_edit() { return config; }
int cfg_screen_h = 25, cfg_screen_w = 80;
int cfg_wait_key;

namespace {

constexpr int KEY_LIMIT = 30;  // a key this long stops the reading
constexpr int CFG_LINE_SIZE = 500;  // a longer line is read as several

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

void clear_text(char** field) {
    std::free(*field);
    *field = nullptr;
}

// The interrupt line that belongs to a standard port address.
void port_defaults(uint16_t port) {
    // Non-standard: later comirq and comvctr lines must name them.
    const Tstd_port* std_port = standard_port(port);
    config.comirq = std_port ? std_port->irq : 0;
    config.comvctr = std_port ? std_port->vector : 0;
}

// The field a row names, in its record.
void* field_of(const Tconfig_key& k) {
    char* record = k.record == CR_SETTINGS ? reinterpret_cast<char*>(&settings_edit())
                                           : reinterpret_cast<char*>(&config);
    return record + k.offset;
}

// An integer field of 1, 2 or 4 bytes, its value cut to its size as a
// narrowing conversion does.
void put_int(const Tconfig_key& k, long value) {
    void* field = field_of(k);
    if (k.size == 1)
        *static_cast<uint8_t*>(field) = (uint8_t)value;
    else if (k.size == 2)
        *static_cast<uint16_t*>(field) = (uint16_t)value;
    else
        *static_cast<uint32_t*>(field) = (uint32_t)value;
}

// A text row's bytes with their NUL: what the row allows, within the field.
size_t text_size(const Tconfig_key& k, size_t field_size) {
    return k.most > 0 && (size_t)k.most < field_size ? (size_t)k.most + 1 : field_size;
}

// An on/off key; returns 1 when the value is neither.
int on_off(const Tconfig_key& k, const char* value) {
    char word[8];
    get_wordn(word, value, sizeof word);
    if (!str_icmp(word, "on")) {
        put_int(k, 1);
    } else if (!str_icmp(word, "off")) {
        put_int(k, 0);
    } else {
        out_printf("*** Error in '%s'! Should be on or off.\n", k.name);
        return 1;
    }
    return 0;
}

// One of the words of the row's form, stored as its place among them.
int choice(const Tconfig_key& k, const char* value) {
    char word[64];
    get_wordn(word, value, sizeof word);
    int place = 0;
    for (const char* c = k.form; *c; place++) {
        const char* bar = std::strchr(c, '|');
        size_t len = bar ? (size_t)(bar - c) : std::strlen(c);
        if (len == std::strlen(word) && !str_nicmp(word, c, len)) {
            put_int(k, place);
            return 0;
        }
        c += len + (bar ? 1 : 0);
    }
    char names[128];
    size_t n = 0;
    for (const char* c = k.form; *c && n + 5 < sizeof names; c++) {
        if (*c != '|') {
            names[n++] = *c;
        } else {
            std::memcpy(names + n, " or ", 4);
            n += 4;
        }
    }
    names[n] = 0;
    out_printf("*** Error in '%s'! Should be %s.\n", k.name, names);
    return 1;
}

// A SHA-256 fingerprint as other programs print it: 64 hex digits of
// either case, with or without colons between the pairs.
int add_pin(const char* value) {
    Ttls_settings& tls = config.tls;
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

int capture(const char* value) {
    // The value is read whole, never narrowed first: a 16-bit value
    // wrapped 40000 to a negative size and 65600 to 64.
    long long kb = dec_value(value);
    // The ring's line count is a 16-bit field: refuse what would wrap.
    // k KB give more than 32767 lines exactly from k = 32 * (W + 1); the
    // size is checked before it is multiplied, so no value can overflow.
    const long long most_kb = 32LL * (cfg_screen_w + 1) - 1;
    if (kb > most_kb) {
        out_printf("*** Error in 'capture'. Must be at most %lld\r\n", most_kb);
        config.capture_lines = (int16_t)cfg_screen_h;
        return 1;
    }
    long long lines = kb > 0 ? kb * 1024 / (cfg_screen_w + 1) : 0;
    if (cfg_screen_h > lines) {
        out_printf("*** Error in 'capture'. Must be >%d\r\n", cfg_screen_h * cfg_screen_w / 1024 + 1);
        config.capture_lines = (int16_t)cfg_screen_h;
        return 1;
    }
    config.capture_lines = (int16_t)lines;
    return 0;
}

// One "key value" line as its row says; returns 1 when the value is refused.
int config_line(const Tconfig_key& k, const char* value) {
    char* text = static_cast<char*>(field_of(k));
    char** heap = static_cast<char**>(field_of(k));
    char word[256];
    switch (k.type) {
    case CK_WORD:
        get_wordn(text, value, (int)text_size(k, k.size));
        break;
    case CK_LINE:
        get_eol(text, value, text_size(k, k.size));
        break;
    case CK_HEAP_WORD:
        get_wordn(word, value, (int)text_size(k, sizeof word));
        set_text(heap, word);
        break;
    case CK_HEAP_LINE:
        get_eol(word, value, text_size(k, sizeof word));
        set_text(heap, word);
        break;
    case CK_HEAP_VALUE:
        set_text(heap, value);
        break;
    case CK_BITS:
        put_int(k, dec_value(value));
        break;
    case CK_NUMBER: {
        long n = dec_value(value);
        if (n < k.least || n > k.most) {
            out_printf("*** Error in '%s'! Should be %d to %d.\n", k.name, (int)k.least, (int)k.most);
            return 1;
        }
        put_int(k, n);
        break;
    }
    case CK_ON_OFF:
        return on_off(k, value);
    case CK_CHOICE:
        return choice(k, value);
    case CK_HOURS:
        // Hours times 3600 in 32-bit arithmetic, wrapping as it would there.
        put_int(k, (long)(int32_t)(uint32_t)((uint64_t)dec_value(value) * 3600u));
        break;
    case CK_CAPTURE:
        return capture(value);
    case CK_COMPORT: {
        uint16_t port = (uint16_t)hex_value(value);
        if (port == 0) {
            out_printf("*** Error in 'comport'! Defaulting to %x\n", CFG_COMPORT);
            port = CFG_COMPORT;
        }
        put_int(k, port);
        port_defaults(port);
        break;
    }
    case CK_NONZERO_HEX:
    case CK_NONZERO_DEC: {
        long n = k.type == CK_NONZERO_HEX ? hex_value(value) : dec_value(value);
        put_int(k, n);
        if ((uint16_t)n == 0) {
            out_printf("** Error in '%s'! Should be a %s value.\n", k.name,
                       k.type == CK_NONZERO_HEX ? "hex" : "decimal");
            return 1;
        }
        break;
    }
    case CK_PIN:
        return add_pin(value);
    }
    return 0;
}

const Tconfig_key* find_key(const char* name) {
    for (const Tconfig_key* k = config_keys; k->name; k++)
        if (!str_icmp(name, k->name)) return k;
    return nullptr;
}

// Keys whose values are secrets: a message about a faulty line names the
// key and never shows what follows it.
const char* const secret_keys[] = {"password", nullptr};

// How much of a faulty line a message may show: its key, up to a blank or
// a tab, and no more than a secret key's name.
int shown_key_len(const char* line) {
    for (const char* const* k = secret_keys; *k; k++) {
        const size_t n = std::strlen(*k);
        if (str_nicmp(line, *k, n) == 0) return static_cast<int>(n);
    }
    return static_cast<int>(std::strcspn(line, " \t"));
}

// The heap texts the record owns.
char* Tconfig::*const owned_texts[] = {
    &Tconfig::cfg_file, &Tconfig::info,      &Tconfig::id,       &Tconfig::modem,
    &Tconfig::password, &Tconfig::sasl_user, &Tconfig::autojoin, &Tconfig::welcome_script,
};

}  // namespace

const Tstd_port* standard_port(unsigned base) {
    for (const Tstd_port& p : standard_ports)
        if (p.base == base) return &p;
    return nullptr;
}

void config_release() {
    for (char* Tconfig::*text : owned_texts) std::free(config.*text);
    config = Tconfig{};
}

void config_defaults() {
    settings_defaults();
    set_list_filter(LIST_ALL);
    // Every owned text but the name of the file being read starts unset.
    for (char* Tconfig::*text : owned_texts)
        if (text != &Tconfig::cfg_file) clear_text(&(config.*text));
    for (const Tconfig_key* k = config_keys; k->name; k++) {
        switch (k->type) {
        case CK_WORD:
        case CK_LINE:
            static_cast<char*>(field_of(*k))[0] = 0;
            break;
        case CK_HEAP_WORD:
        case CK_HEAP_LINE:
        case CK_HEAP_VALUE:
            break;  // released above
        case CK_CAPTURE:
            // A screen's worth: the least the scroll-back may hold.
            config.capture_lines = (int16_t)cfg_screen_h;
            break;
        case CK_PIN:
            config.tls.pin_count = 0;
            break;
        default:
            put_int(*k, k->start);
        }
    }
}

int autoregister_on() {
    // A tcp: or tls: device is the server itself; on a serial line or a
    // pseudo-terminal the user usually logs in to a host first.
    if (config.autoregister >= 0) return config.autoregister;
    return is_network(&line_port);
}

int16_t read_config(const char* path) {
    if (path != config.cfg_file) set_text(&config.cfg_file, path);
    // The name is looked up without regard to case: files written for the
    // upper-case name are found whatever case they were saved in.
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

    // The rest of a line longer than the buffer is no line of its own: it
    // is the end of a value (perhaps a password), never read as a key.
    bool rest_of_line = false;
    while (file_gets(line, sizeof line, f)) {
        size_t len = std::strlen(line);
        const bool whole = len > 0 && line[len - 1] == '\n';
        if (whole) line[len - 1] = 0;
        const bool piece = rest_of_line;
        rest_of_line = !whole;
        if (piece) continue;

        char* space = std::strchr(line, ' ');
        if (!space || error) continue;

        size_t key_len = (size_t)(space - line);
        if (key_len >= (size_t)KEY_LIMIT) {
            // The key alone: what follows it may be a secret ("password"
            // and its value parted by a tab, say).
            out_printf("*** Command overflow in %s \"%.*s\"\n", path, shown_key_len(line), line);
            std::fclose(f);
            fflush(stdout);
            return 1;
        }
        char key[KEY_LIMIT];
        std::memcpy(key, line, key_len);
        key[key_len] = 0;
        const Tconfig_key* k = find_key(key);
        if (k && config_line(*k, space + 1)) error = 1;
    }
    std::fclose(f);

    if (!config.id) {
        out_printf("*** Error: no id was read\r\n");
        error = 1;
    }
    if (!config.info) {
        out_printf("*** Error: no info was read\r\n");
        error = 1;
    }
    if (!config.nick[0]) {
        out_printf("*** Error: no nick was read\r\n");
        error = 1;
    }
    if (!config.comirq || !config.comvctr) {
        out_printf("*** Please enter a 'comirq' & 'comvctr' in config file as ports are non-standard\r\n");
        error = 1;
    }

    set_text(&settings_edit().highlight, config.nick);
    if (config.rxbuf <= CFG_RXBUF_MIN) config.rxbuf = CFG_RXBUF_MIN;

    if (error) {
        out_printf("Failed to read %s. Hit any key.\n", path);
        cfg_wait_key = 1;
    }
    fflush(stdout);
    return (int16_t)error;
}
