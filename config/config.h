// Configuration: DARVI.CFG into my_config.
//
// Principles of operation
// - my_config is the configuration read from DARVI.CFG: keys that SET does
//   not change. It is a read-only view; config.cpp alone holds the record.
//   Every field is zero at program load; read_config gives the fields their
//   start values before it reads the file.
// - Each other piece of state is declared beside its owner, as a read-only
//   view with verbs where others change it: the settings that SET changes
//   in my_settings (commands/settings.h), whose start values read_config
//   gives too (a key row names the record its field is in); the session in
//   my_session (session/session.h); the log in my_log (screen/screen.h);
//   /list's filter in list_filter (commands/commands.h). The line itself,
//   which the platform services write through, is line_port
//   (serial/serial.h).
// - Texts held by pointer are heap copies owned by the record: whoever
//   replaces one releases the old copy.
// - read_config writes its messages to standard output: the message window
//   does not exist yet when it runs.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include "platform/async.h"

constexpr int CMD_LINE_SIZE = 2048;  // every command line buffer, as long as the input line
constexpr int CFG_NICK_LEN = 19;  // the nick key is cut to this
constexpr int16_t CFG_RXBUF_MIN = 4096;  // the receive ring's least size, and its default
constexpr uint16_t CFG_COMPORT = 0x2f8;  // the default port, also what a 'comport' of 0 falls back to

// ---- connect scripts (connect.cpp) ----
// A connect script takes the line from power-on to IRC: lines of
//   send TEXT                      TEXT and a CR
//   expect TEXT [SECONDS]          wait until TEXT has come (30 s)
//   expect-any T1 | T2 ... [SECONDS]
//   on TEXT goto LABEL             after expect-any: where its TEXT leads
//   label NAME, pause SECONDS, register (as Alt-R), abort
// with "#" remarks. Texts take the escapes \r \n \t \\ and ^X (the control
// character of X) and may stand in double quotes (to begin or end with a
// blank, or end with a number).
enum : uint8_t { CS_SEND = 1, CS_EXPECT, CS_ON, CS_LABEL, CS_PAUSE, CS_REGISTER, CS_ABORT };
constexpr int CS_STEPS = 64;  // lines that are steps, labels included
constexpr int CS_ANY = 4;  // texts of one expect-any
constexpr int CS_TEXT = 80;  // bytes of a text, with its NUL
constexpr int CS_LINE = 300;
constexpr int CS_EXPECT_SECONDS = 30;
constexpr int CS_SECONDS_MAX = 3600;  // of a wait or a pause
constexpr const char* TELNET_TERM_DEFAULT = "VT100";
constexpr const char* TELNET_TERM_EMULATED = "XTERM";  // in terminal mode
constexpr int CS_REDIAL_MAX = 10;  // calls again after the first
// The keepalive: its default, and the longest silence it may wait for.
constexpr int KEEPALIVE_DEFAULT_S = 120;
constexpr int KEEPALIVE_MAX_S = 3600;
struct Tconnect_step {
    uint8_t op = 0;
    uint8_t ntexts = 0;
    int16_t seconds = 0;
    int16_t target = -1;  // on: the step of its label
    int16_t line = 0;
    char text[CS_ANY][CS_TEXT] = {};
    char label[20] = {};
};
struct Tconnect_script {
    Tconnect_step steps[CS_STEPS];
    int count = 0;
};
// Reads a script's text; 0, or the number of the line at fault with the
// reason in err.
int connect_read(const char* src, size_t size, Tconnect_script* script, char* err, size_t err_size);

struct Tconfig {
    char* cfg_file;
    char* info;
    char nick[64];  // the nick key: the first nick of each start, HIGHLIGHT's first value
    char* id;
    char* modem;
    uint8_t rts_cts_flowctrl;
    int16_t rxbuf;
    uint16_t comport;
    uint16_t comirq;
    uint16_t comvctr;
    int16_t capture_lines;
    char script[14];
    int32_t time_offset;
    char device[256];  // key "device": serial device, pseudo-terminal or tcp:HOST:PORT
    int16_t crlf;  // key "crlf": -1 by device kind, 0 off, 1 on
    // The way in. The password is a secret: it goes to the server in the
    // registration and nowhere else (not the screen, the log, nor /set).
    int16_t autoregister;  // key "autoregister": -1 by device kind (on for tcp:), 0 off, 1 on
    char* password;  // key "password": PASS, or the SASL password with sasl_user
    char* sasl_user;  // key "sasl_user": log in with SASL PLAIN as this account
    int16_t
        sasl_mechanism;  // key "sasl_mechanism": SASL_PLAIN, or SASL_EXTERNAL (the TLS client certificate)
    int16_t
        allow_plaintext_password;  // key "allow_plaintext_password": PASS or SASL over plain tcp: to another host
    char* autojoin;  // key "autojoin": "#a,#b key", joined after each welcome
    char* welcome_script;  // key "welcome_script": run after each welcome
    int16_t tty_echo;  // key "tty_echo": TTY mode shows the typed line (1) or the host does (0)
    Ttls_settings tls;  // keys tls_verify, tls_ca, tls_cert, tls_fingerprint
    int16_t telnet;  // key "telnet": the line speaks telnet (1) or carries bytes as they are (0)
    char telnet_term[41];  // key "telnet_term": the terminal type told to a telnet host; empty: VT100
    int16_t carrier;  // key "carrier": DCD is watched (1) or the line is local (0)
    char connect[256];  // key "connect": the connect script Alt-D runs
    char dial[CS_TEXT];  // key "dial": the modem's dial command (the short form)
    int16_t redial;  // key "redial": calls again after BUSY, NO CARRIER or NO ANSWER
    int16_t redial_delay;  // key "redial_delay": seconds before each of them
    uint8_t xon_xoff_flowctrl;  // key "xon_xoff_flowctrl": 1 for XON/XOFF flow control
};

extern const Tconfig& my_config;
// The record itself, for tests and fuzz targets that arrange a
// configuration; the program never uses it.
Tconfig& config_edit();

// A standard PC serial port: its address, interrupt line and vector, and
// the Linux device that usually stands for it.
struct Tstd_port {
    uint16_t base;
    uint16_t irq;
    uint16_t vector;
    const char* device;
};
// The standard port at base, or null for any other address.
const Tstd_port* standard_port(unsigned base);

// ---- the keys of DARVI.CFG (keys.cpp) ----
// One row a key: how its value is read, the field it goes to, its start
// value and limits, and its help. read_config, config_defaults, /help config
// and the manual page all work from these rows.
enum : uint8_t {
    CK_WORD,  // first word into a text field, at most `most` characters (0: as the field holds)
    CK_LINE,  // the value up to its line end into a text field
    CK_HEAP_WORD,  // first word, at most `most` characters, as an owned heap text
    CK_HEAP_LINE,  // the value up to its line end, at most `most` characters, as a heap text
    CK_HEAP_VALUE,  // the whole value, blanks and all, as a heap text
    CK_BITS,  // decimal number, its low bits kept as the field's size holds them
    CK_NUMBER,  // decimal number from `least` to `most`, refused outside
    CK_ON_OFF,  // on or off: 1 or 0
    CK_CHOICE,  // one of the form's words (A|B|...), stored as its place among them
    CK_HOURS,  // decimal hours, stored as seconds
    CK_CAPTURE,  // kilobytes of scroll-back, stored as its lines
    CK_COMPORT,  // hexadecimal PC port address; also sets comirq and comvctr
    CK_NONZERO_HEX,  // hexadecimal number, 0 refused
    CK_NONZERO_DEC,  // decimal number, 0 refused
    CK_PIN,  // a certificate's SHA-256 fingerprint, one more each line
};
// The record a row's field is in: the configuration, or the settings that
// SET changes afterwards (their start values come from the file).
enum : uint8_t { CR_CONFIG, CR_SETTINGS };
struct Tconfig_key {
    const char* name;
    uint8_t type;  // CK_
    uint8_t record;  // CR_
    uint16_t offset;  // of the field in its record
    uint16_t size;  // of the field
    int32_t start;  // numbers: the value before the file is read
    int32_t least, most;
    const char* start_text;  // the value without the key, as the README and the manual page show it
    const char* form;  // the value's form, as help shows it
    const char* text;  // what it does, for help
};
// Ends with a row whose name is null.
extern const Tconfig_key config_keys[];

// Reads the configuration from path, which it keeps as cfg_file; 0, or 1
// after saying what was wrong on standard output.
int16_t read_config(const char* path);
// The start values read_config gives the configured fields before it reads
// the file (the SET colours among them); the screen size comes from
// cfg_screen_h.
void config_defaults();
// The record as at program load: its heap texts released, every field zero.
void config_release();
// Screen size read_config works with (set by start-up before it runs).
extern int cfg_screen_h, cfg_screen_w;
// Set when read_config's fault asks for a key press before the exit.
extern int cfg_wait_key;
enum : int16_t { SASL_PLAIN, SASL_EXTERNAL };

// Whether autoregister is on, its default following the device kind.
int autoregister_on();
