// Server traffic: every received line, split into words and dispatched to
// the handler of its command, its CTCP request or reply, or its numeric.
//
// Principles of operation
// - process_line splits the line in place: a words array of 20 words of at
//   most 299 characters, the trailing text as a position inside the line
//   with its line end cut off, and the sender's nick, user and host. All of
//   it lives in one Tline on the stack; nothing is allocated per line.
// - Received text is shown only through our own formats; it is never a
//   format itself, and nothing is written past a field's width.
// - After every line, whatever it was, the pending-unban step runs.
#pragma once
#include <cstdint>
#include "channels/channels.h"

struct Tline {
    char* line = nullptr;  // the line as received, written into
    Twords words;
    char* trailing = nullptr;  // the trailing parameter, or null
    char from_nick[NICK_SIZE];
    char from_user[USER_SIZE];
    char from_host[HOST_SIZE];
    int has_user = 0;
    int16_t numeric = 0;
    char reply[1024];
    char new_nick[NICK_SIZE];
    char date[26];
    int64_t tag_time = 0;  // server-time's tag, seconds since 1970; 0 for none
};

void process_line(char* line);
// The context of a prefixed line (from its leading colon): the words, the
// trailing text without its line end, the sender's parts, the numeric value.
void parse_line(Tline& l, char* line);
char* get_words(char* src, Twords words);
int dump_line(int kind, Twords words, const char* trailing, int with_from);
char* time_to_string(char* dst);
// The 24-character date text of a calendar time (ctime's form, no line feed).
char* date_text(char* dst, int64_t t);
int check_highlight(const char* message, const char* pattern);
// Whether a received text is the user's to notice: the own nick as a word,
// whatever it is now, or HIGHLIGHT's own words.
int is_highlight(const char* message);
// Moves the trailing text into the words, after the last one, for replies
// whose parameters are read from the words.
void trailing_as_word(Tline& l);

// Handlers of named commands (server/commands.cpp).
void srv_ping(Tline& l);
void srv_error(Tline& l);
void srv_wallops_raw(Tline& l);
void srv_invite(Tline& l);
void srv_join(Tline& l);
void srv_kick(Tline& l);
void srv_mode(Tline& l);
void srv_nick(Tline& l);
void srv_notice(Tline& l);
void srv_part(Tline& l);
void srv_privmsg(Tline& l);
void srv_quit(Tline& l);
void srv_topic(Tline& l);
void srv_wallops(Tline& l);
void srv_chghost(Tline& l);
// FAIL, WARN and NOTE: "*** FAIL NICK NICKNAME_RESERVED: <text>".
void srv_standard_reply(Tline& l);

// CTCP inside PRIVMSG and NOTICE (server/ctcp.cpp).
void ctcp_request(Tline& l);
void ctcp_reply(Tline& l);
// Forgets the replies counted against the CTCP flood limit (5 in any 30 s).
void ctcp_flood_reset();
extern const char darvi_version[];  // the project's version, from CMake
extern const char build_date[];  // "May 23 1994"
extern const char build_time[];  // "15:12:52"

// The way in (server/login.cpp): login_begin starts a registration with
// PASS or with the CAP negotiation for SASL PLAIN, before USER and NICK;
// srv_cap, srv_authenticate and login_numeric (421, 903 to 906) carry the
// negotiation on. login_pending: a negotiation is under way;
// login_on_the_way_in: a registration was sent and no welcome (001) has
// come since, which login_welcomed records.
void login_begin();
void login_reset();
int login_pending();
int login_on_the_way_in();
void login_welcomed();
// A welcome came over this link, before any registration sent again.
int login_welcomed_here();
void srv_cap(Tline& l);
void srv_authenticate(Tline& l);
void login_numeric(Tline& l);
// A 432 or 433 for refused (reason: the server's text) while registering:
// the next of three other nicks is tried (nick_, then two with a digit,
// each cut to the server's nick length), none twice; after them the user
// is asked for one. 0 when no registration is on the way in.
int login_nick_refused(const char* refused, const char* reason);

// Strict transport security (server/sts.cpp). sts_parse finds "sts=..." in
// one CAP LS line's list: 1 with its port and duration (-1 each when not
// given). The policies live in sts.irc: sts_policy_port is the TLS port a
// host's unexpired policy names (0: none), sts_keep makes, refreshes or
// (duration 0) removes one; now and the expiry are seconds since 1970.
// net_device_host: the host (and port) of a tcp: (1) or tls: (2) device, 0
// for any other; sts_device: that device as tls: on another port.
int sts_parse(const char* caps, int* port, long long* duration);
int sts_policy_port(const char* host, long long now);
void sts_keep(const char* host, int port, long long duration, long long now);
int net_device_host(const char* device, char* host, size_t size, int* port);
void sts_device(char* out, size_t size, const char* device, int port);
// Provided above: a plain session whose server asks for TLS on port is
// left, and reached again on tls: with the same settings.
void sts_move(int port);

// The client's own PING on a silent session (server/keepalive.cpp), from
// the welcome (keepalive_welcome) to the session's end (keepalive_reset).
// The loop tells it of every received byte (keepalive_heard) and asks it once
// a pass (keepalive_tick, with whether an IRC session is up), which sends
// the PING when due and returns 1 once the reply is KEEPALIVE_REPLY_MS
// late: the link is then lost. keepalive_pong takes a PONG's token and
// returns 1 when it was one of ours (not shown).
constexpr uint64_t KEEPALIVE_REPLY_MS = 60000;
void keepalive_reset();
void keepalive_welcome();
void keepalive_heard();
int keepalive_tick(int session);
int keepalive_pong(const char* token);
// The idle wait, shortened to the next thing keepalive_tick would do.
int keepalive_due_ms(int session, int ms);
void srv_pong(Tline& l);

// Numeric replies and unknown command names (server/numeric.cpp).
void numeric_reply(Tline& l);
// The own JOIN of a channel being rejoined after a loss: no longer waited for.
void rejoin_answered(const char* channel);
