// The way in: the password a registration begins with, as PASS or as a
// SASL PLAIN login negotiated with CAP (IRCv3 capability negotiation 302
// and SASL 3.1).
//
// With sasl_user set the registration begins with "CAP LS 302"; NICK and
// USER follow at once, and the server holds the registration until CAP
// END. The steps: LS (sasl offered, PLAIN among its mechanisms where it
// lists them) -> REQ :sasl -> ACK -> AUTHENTICATE PLAIN -> "AUTHENTICATE +"
// -> the credentials in base64 -> 903, or 904 to 906 -> CAP END. Each step
// answers only the reply it waits for, so a server cannot draw the password
// out of turn; anything off the road ends the negotiation with CAP END.
// With sasl_mechanism EXTERNAL the server takes the TLS client certificate
// (tls_cert) as the credentials: the same road with "AUTHENTICATE +".
// A tcp: or tls: server is sent "CAP LS 302" whatever the login, for the
// sts it may list (server/sts.cpp) and for multi-prefix, chghost,
// server-time and message-tags, asked for in the same REQ as sasl where
// offered (a NAK of them all asks for sasl alone); with nothing to ask for
// the list is answered with CAP END, and a plain server's sts ends the
// session for TLS instead.
//
// No password crosses a network in the clear: over a plain tcp: device to
// another machine neither PASS nor the SASL credentials go unless the user
// vouches for the path (allow_plaintext_password); serial lines and
// pseudo-terminals are the user's own link, and tls: is encrypted.
#include <arpa/inet.h>
#include <cstdio>
#include <cstring>
#include "channels/channels.h"
#include "commands/commands.h"
#include "commands/settings.h"
#include "config/config.h"
#include "platform/clock.h"
#include "screen/screen.h"
#include "serial/serial.h"
#include "server/numerics.h"
#include "server/server.h"
#include "session/session.h"

namespace {

enum Tlogin {
    LOGIN_NONE,  // no negotiation under way
    LOGIN_LS,  // CAP LS sent, the list of capabilities awaited
    LOGIN_REQ,  // CAP REQ sent, its ACK or NAK awaited
    LOGIN_MECH,  // AUTHENTICATE PLAIN (or EXTERNAL) sent, the server's "+" awaited
    LOGIN_RESULT,  // the credentials sent, 903 or a failure awaited
};
Tlogin login_state = LOGIN_NONE;
int sasl_wanted;  // the LS is for a SASL login, not only to read the server's sts
int sasl_offered;  // the LS lines so far offer sasl with our mechanism
// The capabilities asked for where offered, beside sasl: the client reads
// what each brings (every rank in NAMES, CHGHOST, the time and other tags).
const char* const extra_caps[] = {"multi-prefix", "chghost", "server-time", "message-tags"};
constexpr int EXTRA_CAPS = sizeof extra_caps / sizeof extra_caps[0];
unsigned extras_offered;  // bit i: the LS lines so far offer extra_caps[i]
int sasl_requested;  // the REQ waiting for its answer names sasl
int extras_requested;  // ... and capabilities beside it
// The sts the LS lines so far name: its port and duration, -1 when not given.
int sts_port;
long long sts_duration;
int welcome_due;  // a registration was sent and its welcome has not come
int welcomed_here;  // a welcome came over this link (login_reset at its end)

// The nicks asked for on this way in, the first the configured one, and
// those the server refused, in order.
constexpr int NICK_TRIES = 8;
char asked[NICK_TRIES][NICK_SIZE];
int asked_count;
char refused_nicks[NICK_TRIES][NICK_SIZE];
int refused_count;

bool in(const char (*list)[NICK_SIZE], int count, const char* nick) {
    for (int i = 0; i < count; i++)
        if (str_icmp(list[i], nick) == 0) return true;
    return false;
}

void note(char (*list)[NICK_SIZE], int* count, const char* nick) {
    if (*count < NICK_TRIES && !in(list, *count, nick)) copy_cut(list[(*count)++], nick, NICK_SIZE);
}

// base cut so that base + suffix fits the server's nick length.
void nick_form(char* dst, const char* base, const char* suffix) {
    const size_t limit = static_cast<size_t>(nick_limit());
    const size_t tail = strlen(suffix);
    size_t keep = strlen(base);
    if (keep + tail > limit) keep = limit > tail ? limit - tail : 1;
    snprintf(dst, NICK_SIZE, "%.*s%s", static_cast<int>(keep), base, suffix);
}

// localhost, 127.0.0.0/8 and ::1: the bytes never leave the machine.
int local_host(const char* host) {
    if (str_icmp(host, "localhost") == 0) return 1;
    in_addr v4;
    if (inet_pton(AF_INET, host, &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
    in6_addr v6;
    return inet_pton(AF_INET6, host, &v6) == 1 && memcmp(&v6, &in6addr_loopback, sizeof v6) == 0;
}

// The one gate in front of every way the password leaves: PASS and the
// SASL PLAIN credentials both ask here first. A refusal is said.
int password_may_go() {
    if (!my_config.password || !my_config.password[0]) return 0;
    char host[256];
    if (net_device_host(line_port.device, host, sizeof host, nullptr) != 1 || local_host(host) ||
        my_config.allow_plaintext_password)
        return 1;
    set_colour(my_settings.error_col);
    mprintf(
        MSG_ALL,
        "*** Not sending the password over plain TCP to %s; use tls: or set allow_plaintext_password on\r\n",
        host);
    return 0;
}

int sasl_external() { return my_config.sasl_mechanism == SASL_EXTERNAL; }
const char* sasl_name() { return sasl_external() ? "EXTERNAL" : "PLAIN"; }

void cap_end() {
    login_state = LOGIN_NONE;
    tx_printf(TX_QUIET, "CAP END\r");
}

// "sasl" or "sasl=MECH,MECH" with ours among them, in one LS line's list.
int offers_mechanism(const char* list) {
    const char* ours = sasl_name();
    size_t ours_len = strlen(ours);
    char cap[WORD_SIZE];
    int pos = 0;
    for (;;) {
        pos = get_wordn1(cap, list, pos, sizeof cap);
        if (!cap[0]) return 0;
        if (str_icmp(cap, "sasl") == 0) return 1;
        if (str_nicmp(cap, "sasl=", 5) != 0) continue;
        // The mechanisms, a comma-separated list.
        for (const char* m = cap + 5; *m;) {
            size_t n = strcspn(m, ",");
            if (n == ours_len && str_nicmp(m, ours, n) == 0) return 1;
            m += n + (m[n] == ',');
        }
    }
}

// The extra capabilities one LS line's list offers ("name" or "name=value").
unsigned offers_extras(const char* list) {
    unsigned found = 0;
    char cap[WORD_SIZE];
    int pos = 0;
    for (;;) {
        pos = get_wordn1(cap, list, pos, sizeof cap);
        if (!cap[0]) return found;
        cap[strcspn(cap, "=")] = 0;
        for (int i = 0; i < EXTRA_CAPS; i++)
            if (str_icmp(cap, extra_caps[i]) == 0) found |= 1u << i;
    }
}

// CAP REQ with the extras offered and, when wanted, sasl; CAP END when
// there is nothing to ask for.
void cap_request(bool extras, bool with_sasl) {
    char list[128] = "";
    for (int i = 0; extras && i < EXTRA_CAPS; i++) {
        if (!(extras_offered & (1u << i))) continue;
        if (list[0]) append_cut(list, " ", sizeof list);
        append_cut(list, extra_caps[i], sizeof list);
    }
    extras_requested = list[0] != 0;
    sasl_requested = with_sasl;
    if (with_sasl) append_cut(list, list[0] ? " sasl" : "sasl", sizeof list);
    if (!list[0]) {
        cap_end();
        return;
    }
    login_state = LOGIN_REQ;
    tx_printf(TX_QUIET, "CAP REQ :%s\r", list);
}

// Whether a CAP ACK's list grants cap ("-cap" takes it away).
int lists_cap(const char* list, const char* cap) {
    char word[WORD_SIZE];
    int pos = 0;
    for (;;) {
        pos = get_wordn1(word, list, pos, sizeof word);
        if (!word[0]) return 0;
        if (str_icmp(word, cap) == 0) return 1;
    }
}

const char b64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Base64 of n bytes into out (room for 4 * ((n + 2) / 3) + 1); returns its length.
size_t base64(char* out, const unsigned char* in, size_t n) {
    size_t o = 0;
    for (size_t i = 0; i < n; i += 3) {
        unsigned v = in[i] << 16 | (i + 1 < n ? in[i + 1] << 8 : 0) | (i + 2 < n ? in[i + 2] : 0);
        out[o++] = b64[v >> 18 & 63];
        out[o++] = b64[v >> 12 & 63];
        out[o++] = i + 1 < n ? b64[v >> 6 & 63] : '=';
        out[o++] = i + 2 < n ? b64[v & 63] : '=';
    }
    out[o] = 0;
    return o;
}

// "user NUL user NUL password" in base64, sent in pieces of 400 bytes; a
// last piece of exactly 400 is followed by a lone "+" so that the server
// knows the credentials end there. The texts are wiped after use.
void send_credentials() {
    unsigned char plain[3 * 256 + 2];
    char coded[4 * sizeof plain / 3 + 8];
    const char* user = my_config.sasl_user;
    const char* pass = my_config.password;
    size_t ul = strlen(user), pl = strlen(pass);
    if (2 * ul + pl + 2 > sizeof plain) {
        // Both come from one configuration word each, so this never happens.
        cap_end();
        return;
    }
    memcpy(plain, user, ul);
    plain[ul] = 0;
    memcpy(plain + ul + 1, user, ul);
    plain[2 * ul + 1] = 0;
    memcpy(plain + 2 * ul + 2, pass, pl);
    size_t len = base64(coded, plain, 2 * ul + 2 + pl);
    size_t at = 0, piece = 0;
    do {
        piece = len - at < 400 ? len - at : 400;
        tx_printf(TX_QUIET, "AUTHENTICATE %.*s\r", static_cast<int>(piece), coded + at);
        at += piece;
    } while (at < len);
    if (piece == 400) tx_printf(TX_QUIET, "AUTHENTICATE +\r");
    memset(plain, 0, sizeof plain);
    memset(coded, 0, sizeof coded);
    login_state = LOGIN_RESULT;
}

}  // namespace

void login_reset() {
    login_state = LOGIN_NONE;
    sasl_wanted = sasl_offered = welcome_due = welcomed_here = 0;
    extras_offered = 0;
    sasl_requested = extras_requested = 0;
    sts_port = -1;
    sts_duration = -1;
    asked_count = refused_count = 0;
}

void login_begin() {
    // A registration sent again over the same link is refused (462): the
    // session it would begin is the one already there.
    const int welcomed = welcomed_here;
    login_reset();
    welcomed_here = welcomed;
    welcome_due = 1;
    note(asked, &asked_count, my_session.nick);
    // The certificate is no secret on the line: EXTERNAL needs no gate.
    bool sasl_user = my_config.sasl_user && my_config.sasl_user[0];
    sasl_wanted = sasl_external() || (sasl_user && password_may_go());
    if (!sasl_wanted && !sasl_user && password_may_go()) {
        tx_printf(TX_REPORT, "PASS %s\r", my_config.password);
    }
    // A server reached over the network is asked for its capabilities
    // whatever the login: its sts may send the next connection to TLS.
    if (sasl_wanted || net_device_host(line_port.device, nullptr, 0, nullptr)) {
        login_state = LOGIN_LS;
        tx_printf(TX_REPORT, "CAP LS 302\r");
    }
}

int login_nick_refused(const char* refused, const char* reason) {
    if (!welcome_due || !refused[0]) return 0;
    // A server that cuts a nick to its length names the cut nick: so its
    // NICKLEN is known before its 005 comes.
    const char* mine = my_session.nick;
    const size_t n = strlen(refused);
    if (n < strlen(mine) && str_nicmp(mine, refused, n) == 0) learn_nicklen(static_cast<int>(n));
    note(asked, &asked_count, mine);
    note(refused_nicks, &refused_count, refused);
    static const char* const suffixes[] = {"_", "_1", "_2"};
    for (const char* suffix : suffixes) {
        char next[NICK_SIZE];
        nick_form(next, asked[0], suffix);
        if (in(asked, asked_count, next) || in(refused_nicks, refused_count, next)) continue;
        note(asked, &asked_count, next);
        session_set_nick(next);
        tx_printf(TX_QUIET, "NICK %s\r", my_session.nick);
        set_colour(my_settings.error_col);
        mprintf(MSG_ERRORS, "*** %s: %s; registering as %s\r\n", refused,
                reason && reason[0] ? reason : "Nickname is already in use", my_session.nick);
        draw_status();
        return 1;
    }
    char list[NICK_TRIES * (NICK_SIZE + 2)] = "";
    for (int i = 0; i < refused_count; i++) {
        if (i) append_cut(list, ", ", sizeof list);
        append_cut(list, refused_nicks[i], sizeof list);
    }
    set_colour(my_settings.error_col);
    mprintf(MSG_ERRORS, "*** Nicks in use: %s; type /nick <another>\r\n", list);
    return 1;
}

int login_pending() { return login_state != LOGIN_NONE; }
int login_on_the_way_in() { return welcome_due; }
void login_welcomed() {
    welcome_due = 0;
    welcomed_here = 1;
}
int login_welcomed_here() { return welcomed_here; }

// ":server CAP <nick> LS [*] :caps", ":server CAP <nick> ACK :sasl", ...
void srv_cap(Tline& l) {
    const char* sub = l.words[3];
    if (login_state == LOGIN_LS && str_icmp(sub, "LS") == 0) {
        // "*" before the list: more LS lines follow.
        int more = l.trailing && strcmp(l.words[4], "*") == 0;
        const char* list = l.trailing ? l.trailing : l.words[4];
        if (offers_mechanism(list)) sasl_offered = 1;
        extras_offered |= offers_extras(list);
        int port;
        long long duration;
        if (sts_parse(list, &port, &duration)) {
            sts_port = port;
            sts_duration = duration;
        }
        if (more) return;
        char host[256];
        int own_port = 0;
        const int kind = net_device_host(line_port.device, host, sizeof host, &own_port);
        if (kind == 1 && sts_port > 0) {
            // Nothing more goes over the plain link, not even CAP END.
            login_state = LOGIN_NONE;
            sts_move(sts_port);
            return;
        }
        // Over TLS the policy is for the port this session came by.
        if (kind == 2 && sts_duration >= 0) sts_keep(host, own_port, sts_duration, clk_time());
        if (sasl_wanted && !sasl_offered) {
            // Registering without the login the user asked for is said.
            set_colour(my_settings.error_col);
            mprintf(MSG_ALL, "*** SASL not offered by the server: not logged in\r\n");
        }
        cap_request(true, sasl_wanted && sasl_offered);
    } else if (login_state == LOGIN_REQ && str_icmp(sub, "ACK") == 0) {
        // An ACK of something else grants no SASL: no credentials for it.
        if (!sasl_requested || !lists_cap(l.trailing ? l.trailing : l.words[4], "sasl")) {
            cap_end();
            return;
        }
        login_state = LOGIN_MECH;
        tx_printf(TX_QUIET, "AUTHENTICATE %s\r", sasl_name());
    } else if (login_state == LOGIN_REQ && str_icmp(sub, "NAK") == 0) {
        // A REQ is granted whole or not at all: the login is not to fail
        // for a capability beside it, so sasl is asked for again alone.
        if (sasl_requested && extras_requested)
            cap_request(false, true);
        else
            cap_end();
    }
}

// "AUTHENTICATE +": the server is ready for the credentials.
void srv_authenticate(Tline& l) {
    if (login_state != LOGIN_MECH) return;
    if (strcmp(l.words[2], "+") != 0 && !(l.trailing && strcmp(l.trailing, "+") == 0)) {
        cap_end();
    } else if (sasl_external()) {
        // No authorization identity: the account the certificate names.
        login_state = LOGIN_RESULT;
        tx_printf(TX_QUIET, "AUTHENTICATE +\r");
    } else {
        send_credentials();
    }
}

void login_numeric(Tline& l) {
    switch (l.numeric) {
    case ERR_UNKNOWNCOMMAND:
        // A server that does not know CAP registers without it.
        if (login_state == LOGIN_LS && str_icmp(l.words[3], "CAP") == 0) login_state = LOGIN_NONE;
        break;
    case RPL_SASLSUCCESS:
        if (login_state != LOGIN_NONE) cap_end();
        break;
    case ERR_SASLFAIL:
    case ERR_SASLTOOLONG:
    case ERR_SASLABORTED:
        set_colour(my_settings.error_col);
        mprintf(MSG_ERRORS, "*** SASL login failed: %s\r\n", text_or_empty(l.trailing));
        if (login_state != LOGIN_NONE) cap_end();
        break;
    default:
        break;
    }
}
