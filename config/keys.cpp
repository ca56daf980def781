// The keys of DARVI.CFG: one row each, read by read_config, given their
// start values by config_defaults, and listed by /help config and the manual
// page. A new key is one row here. This file is data alone (the fields are
// offsets into Tconfig and Tsettings), so that the manual page generator can be built with
// it and nothing else of the program.
#include <cstddef>
#include "commands/settings.h"
#include "config/config.h"

// The field a row stores into: its record, its place there and its size.
#define FIELD(f) CR_CONFIG, offsetof(Tconfig, f), sizeof(Tconfig::f)
// For a field inside the nested tls member: the row still names the Tconfig record, so the place
// is counted from the start of Tconfig, the offset of tls plus the field's own offset within
// Ttls_settings. With tls at 200 and a field 8 bytes into it, the row holds 208; the inner offset
// alone would point at some unrelated field near the start of Tconfig. This holds only while tls
// is a Ttls_settings object embedded in Tconfig: were it a pointer, the sum would still compile
// but land on the wrong bytes. The size is that of the whole member, so an array counts in full.
#define TLS_FIELD(f) CR_CONFIG, offsetof(Tconfig, tls) + offsetof(Ttls_settings, f), sizeof(Ttls_settings::f)
#define SETTING(f) CR_SETTINGS, offsetof(Tsettings, f), sizeof(Tsettings::f)

// In the order of the listing: identity, the line, the way in, the rest.
const Tconfig_key config_keys[] = {
    {"nick", CK_WORD, FIELD(nick), 0, 0, CFG_NICK_LEN, "required", "nick",
     "Your nick, at most 19 characters (required)."},
    {"id", CK_HEAP_WORD, FIELD(id), 0, 0, 49, "required", "user",
     "Your user id for the USER line (required)."},
    {"info", CK_HEAP_VALUE, FIELD(info), 0, 0, 0, "required", "text", "Your real-name text (required)."},
    {"device", CK_WORD, FIELD(device), 0, 0, 0,
     "by comport: 3f8 /dev/ttyS0, 2f8 /dev/ttyS1, 3e8 /dev/ttyS2, 2e8 /dev/ttyS3",
     "path | tcp:HOST:PORT | tls:HOST:PORT",
     "The line: a serial device, a pseudo-terminal, or a TCP connection that stands for a modem "
     "already connected (tls: with TLS: the certificate must be valid for HOST and verify against "
     "the system's store); \"~/\" is the home directory. A tcp: server that asks for TLS (CAP sts) "
     "is reached again on tls: at the port it names; the policy a tls: server gives is kept in "
     "sts.irc and sends tcp: to that host straight to TLS until it expires. Without it comport "
     "chooses /dev/ttyS0 to "
     "/dev/ttyS3. A serial device is locked with a UUCP lock file in /run/lock, as other serial "
     "programs lock it."},
    {"modem", CK_HEAP_WORD, FIELD(modem), 0, 0, 19, "the device's present settings", "speed parity data stop",
     "Line settings, for example 115200N81; without it the device keeps its settings. The speed "
     "is set exactly: a standard one (up to 4000000) with its termios constant, any other "
     "through the arbitrary-speed interface; one below 115200 that the device refuses runs at "
     "115200 divided by a whole number, and the banner says so; one above it that the driver "
     "refuses fails the open with its reason."},
    {"rts_cts_flowctrl", CK_BITS, FIELD(rts_cts_flowctrl), 0, 0, 0, "0", "0|1",
     "1 for RTS/CTS hardware flow control."},
    {"xon_xoff_flowctrl", CK_BITS, FIELD(xon_xoff_flowctrl), 0, 0, 0, "0", "0|1",
     "1 for XON/XOFF software flow control on the line."},
    {"carrier", CK_ON_OFF, FIELD(carrier), 0, 0, 0, "off", "on|off",
     "on: the DCD line is watched: its drop shows \"*** Carrier lost\", switches to TTY mode "
     "and ends the session as a lost link does; its rise shows \"*** Carrier detected\". The "
     "status line ends with CD while it is up, -- while the link is down. Off by default (the "
     "line is local)."},
    {"crlf", CK_ON_OFF, FIELD(crlf), -1, 0, 0, "on for tcp: and tls:, off otherwise", "on|off",
     "on: every carriage return goes out as CR LF; off: a lone CR. On for tcp: and tls: devices, "
     "off otherwise."},
    {"tty_echo", CK_ON_OFF, FIELD(tty_echo), 0, 0, 0, "off", "on|off",
     "on: TTY mode shows the typed line after the prompt (local echo), for hosts that do not "
     "echo; a telnet host's WILL ECHO turns it off for the call. Off by default: hosts and "
     "modems echo what they receive."},
    {"tls_verify", CK_ON_OFF, TLS_FIELD(verify), 1, 0, 0, "on", "on|off",
     "off: a tls: device takes any certificate, and says so at each connection. On by default."},
    {"tls_ca", CK_WORD, TLS_FIELD(ca), 0, 0, 0, "the system's store", "file",
     "CA certificates, or a single server certificate, trusted instead of the system's store."},
    {"tls_fingerprint", CK_PIN, TLS_FIELD(pins), 0, 0, 0, "none", "SHA-256",
     "A certificate to accept by its fingerprint (64 hex digits, either case, colons allowed); up "
     "to 8 lines. With a pin only the fingerprint is checked: no CA, date or host name."},
    {"tls_cert", CK_WORD, TLS_FIELD(cert), 0, 0, 0, "none", "file",
     "A PEM file with a client certificate and its key, offered to the server."},
    {"telnet", CK_ON_OFF, FIELD(telnet), 0, 0, 0, "off", "on|off",
     "on: the line speaks telnet (a WiFi modem that dials in telnet mode): the far end's "
     "commands are answered and not shown, a 0xFF byte is sent doubled. Off by default."},
    {"telnet_term", CK_WORD, FIELD(telnet_term), 0, 0, 40, "VT100", "type",
     "The terminal type a telnet host is told when it asks (TTYPE); VT100 by default, XTERM with "
     "terminal on. The window "
     "size (NAWS) is the message window's, told again after every resize."},
    {"terminal", CK_ON_OFF, SETTING(terminal), 0, 0, 0, "off", "on|off",
     "on: TTY mode starts in terminal mode, the host's whole screen in the message window "
     "(SET TERMINAL, Alt-K). Off by default: a line terminal."},
    {"terminal_bs", CK_ON_OFF, SETTING(terminal_bs), 0, 0, 0, "off", "on|off",
     "on: Backspace sends BS (^H) in terminal mode instead of DEL. Off by default."},
    {"connect", CK_WORD, FIELD(connect), 0, 0, 0, "none", "file",
     "A connect script that Alt-D runs: lines of send TEXT, expect TEXT [SECONDS], expect-any "
     "T1 | T2 ... with on TEXT goto LABEL, label NAME, pause SECONDS, register and abort."},
    {"dial", CK_LINE, FIELD(dial), 0, 0, 0, "none", "command",
     "The modem's dial command (ATDT5551234): Alt-D sends it and waits 60 s for the modem's "
     "result: CONNECT goes on to the connect script; BUSY, NO CARRIER and NO ANSWER call again "
     "(redial, redial_delay); ERROR, NO DIALTONE, VOICE, DELAYED and BLACKLISTED end the dial, "
     "said by name. Esc or Alt-D during the call sends a CR, which abandons it."},
    {"redial", CK_NUMBER, FIELD(redial), 3, 0, CS_REDIAL_MAX, "3", "count",
     "Calls again after BUSY, NO CARRIER or NO ANSWER, 0 to 10 (3)."},
    {"redial_delay", CK_NUMBER, FIELD(redial_delay), 5, 0, CS_SECONDS_MAX, "5", "seconds",
     "The wait before each call again, 0 to 3600 seconds (5)."},
    {"autoregister", CK_ON_OFF, FIELD(autoregister), -1, 0, 0, "on for tcp: and tls:, off otherwise",
     "on|off",
     "on: register by itself, as Alt-R does, whenever the link comes up (at start-up and after a "
     "loss). On for tcp: and tls: devices, off otherwise."},
    {"keepalive", CK_NUMBER, SETTING(keepalive), KEEPALIVE_DEFAULT_S, 0, KEEPALIVE_MAX_S, "120", "seconds",
     "On an IRC session silent this long the client sends a PING of its own; with no reply in a "
     "further 60 s the link counts as lost (and is made again). 0 sends none (120)."},
    // One word: PASS takes no spaces. Never echoed, not even in an error.
    {"password", CK_HEAP_WORD, FIELD(password), 0, 0, 255, "none", "word",
     "Sent as PASS before the registration, or the SASL password with sasl_user; never shown. "
     "Keep DARVI.CFG readable by you alone."},
    {"sasl_user", CK_HEAP_WORD, FIELD(sasl_user), 0, 0, 255, "none", "name",
     "Log in with SASL PLAIN as this user and password; no PASS is sent."},
    // The choices in the order of their values, SASL_PLAIN first.
    {"sasl_mechanism", CK_CHOICE, FIELD(sasl_mechanism), SASL_PLAIN, 0, 0, "PLAIN", "PLAIN|EXTERNAL",
     "PLAIN logs in with sasl_user and password; EXTERNAL by the client certificate of tls_cert."},
    {"allow_plaintext_password", CK_ON_OFF, FIELD(allow_plaintext_password), 0, 0, 0, "off", "on|off",
     "on: the password may go over a plain tcp: connection to another machine (a private network, "
     "a tunnel). Off by default: it is held back, and the client says why."},
    {"autojoin", CK_HEAP_LINE, FIELD(autojoin), 0, 0, 255, "none", "#a,#b [keys]",
     "Channels (with their keys) joined after each welcome."},
    {"welcome_script", CK_HEAP_WORD, FIELD(welcome_script), 0, 0, 255, "none", "file",
     "A command script run after each welcome."},
    {"download_dir", CK_HEAP_WORD, SETTING(download_dir), 0, 0, 255, "the directory of DARVI.CFG",
     "directory",
     "Where files received over the line go (ZMODEM, YMODEM, XMODEM), by plain names only and "
     "never over a file already there (\"name.1.txt\" then); the directory of DARVI.CFG by "
     "default."},
    {"rxbuf", CK_BITS, FIELD(rxbuf), CFG_RXBUF_MIN, 0, 0, "4096", "bytes", "Receive buffer (at least 4096)."},
    {"capture", CK_CAPTURE, FIELD(capture_lines), 0, 0, 0, "one screen", "kilobytes", "Scroll-back buffer."},
    {"time", CK_HOURS, FIELD(time_offset), 0, 0, 0, "0", "hours",
     "Hours added to the times in server replies."},
    // Eleven characters, one short of a full 8.3 name: kept as it was.
    {"script", CK_WORD, FIELD(script), 0, 0, 11, "none", "file",
     "Start-up script, run after the welcome text."},
    {"comport", CK_COMPORT, FIELD(comport), CFG_COMPORT, 0, 0, "2f8", "hex",
     "The PC port address (3f8, 2f8, 3e8, 2e8) that chooses the default device."},
    {"comirq", CK_NONZERO_HEX, FIELD(comirq), 8, 0, 0, "8", "hex",
     "The PC port's interrupt mask bit; kept, not used."},
    {"comvctr", CK_NONZERO_DEC, FIELD(comvctr), 11, 0, 0, "11", "decimal",
     "The PC port's interrupt vector; kept, not used."},
    {nullptr, 0, 0, 0, 0, 0, 0, 0, nullptr, nullptr, nullptr},
};
