// CTCP requests inside PRIVMSG (answered by NOTICE) and replies inside NOTICE.
#include <cstdio>
#include <cstring>
#include "channels/channels.h"
#include "commands/settings.h"
#include "config/config.h"
#include "platform/clock.h"
#include "screen/screen.h"
#include "serial/serial.h"
#include "server/server.h"
#include "session/session.h"

const char darvi_version[] = DARVI_VERSION;
// As the compiler writes them: a one-digit day is padded with a space.
const char build_date[] = __DATE__;
const char build_time[] = __TIME__;

namespace {

// Automatic replies are rationed, so that a flood of requests from the
// channel cannot flood us off the server: at most CTCP_BURST replies in any
// CTCP_WINDOW seconds. Requests beyond that are still reported.
constexpr int CTCP_BURST = 5;
constexpr int32_t CTCP_WINDOW = 30;
int32_t reply_times[CTCP_BURST];
int reply_used = 0;  // entries of reply_times in use

int reply_allowed() {
    int32_t now = clk_time();
    int free_slot = reply_used < CTCP_BURST ? reply_used : -1;
    for (int i = 0; i < reply_used; i++) {
        int32_t age = now - reply_times[i];
        // An entry from before the window, or from the "future" of a clock
        // that was set back, no longer counts.
        if (age < 0 || age >= CTCP_WINDOW) free_slot = i;
    }
    if (free_slot < 0) return 0;
    reply_times[free_slot] = now;
    if (free_slot == reply_used) reply_used++;
    return 1;
}

// The text between the opening \001 and the next one, which is cut off
// there; without a closing \001 the body runs to the end.
char* ctcp_body(char* trailing) {
    char* body = trailing + 1;
    char* end = strchr(body, '\001');
    if (end) *end = 0;
    return body;
}

int is_dcc(const char* keyword) {
    static const char* const names[] = {"DCC", "GDCC", "IDCC", "XDCC", nullptr};
    for (int i = 0; names[i]; i++)
        if (str_icmp(keyword, names[i]) == 0) return 1;
    return 0;
}

// A decimal number as atol reads it, in 32 bits.
int32_t read_number(const char* s) {
    while (*s == ' ' || *s == '\t') s++;
    int neg = 0;
    if (*s == '+' || *s == '-') neg = *s++ == '-';
    uint32_t v = 0;
    while (*s >= '0' && *s <= '9') v = v * 10 + static_cast<uint32_t>(*s++ - '0');
    return static_cast<int32_t>(neg ? 0u - v : v);
}

void show_action(Tline& l, const char* body) {
    const char* text = body + 6;  // past "ACTION"
    if (*text == ' ') text++;
    set_colour(my_settings.action_col);
    if (str_icmp(l.words[2], my_session.nick) == 0)
        mprintf(MSG_ACTIONS, "* -> Action: %s %s\r\n", l.from_nick, text);
    else if (channels[0].name[0] && str_icmp(l.words[2], channels[0].name) == 0)
        mprintf(MSG_ACTIONS, "* Action: %s %s\r\n", l.from_nick, text);
    else
        mprintf(MSG_ACTIONS, "* Action:%s %s %s\r\n", l.words[2], l.from_nick, text);
}

// Builds the reply to a request in l.reply; 0 when the keyword gets none.
int build_reply(Tline& l, const char* body) {
    const char* kw = l.reply;
    if (str_icmp(kw, "VERSION") == 0) {
        snprintf(l.reply, sizeof l.reply,
                 ":\001VERSION Darvi %s Dos/modem/telnet IRC client. (Last compiled: %s %s)\001",
                 darvi_version, build_date, build_time);
    } else if (str_icmp(kw, "FINGER") == 0) {
        const char* r = text_or_empty(my_settings.ctcp_finger_reply);
        snprintf(l.reply, sizeof l.reply, ":\001FINGER %.400s\001", r);
    } else if (str_icmp(kw, "USERINFO") == 0) {
        const char* r = text_or_empty(my_settings.ctcp_userinfo_reply);
        snprintf(l.reply, sizeof l.reply, ":\001USERINFO %.400s\001", r);
    } else if (str_icmp(kw, "CLIENTINFO") == 0) {
        snprintf(l.reply, sizeof l.reply, "%s",
                 ":\001CLIENTINFO VERSION FINGER USERINFO TIME "
                 "(I do not have any online help nor DCC)\001");
    } else if (str_icmp(kw, "TIME") == 0) {
        char now[26];
        snprintf(l.reply, sizeof l.reply, ":\001TIME %s\001", time_to_string(now));
    } else if (str_icmp(kw, "PING") == 0) {
        // The request comes back as it came, keyword case and all; a body
        // too long for one NOTICE line is cut.
        snprintf(l.reply, sizeof l.reply, ":\001%.400s\001", body);
    } else if (is_dcc(kw)) {
        snprintf(l.reply, sizeof l.reply, "%s", ":\001ERROR *Looks for DCC*. Whats that? :)\001");
    } else {
        return 0;
    }
    return 1;
}

}  // namespace

void ctcp_flood_reset() { reply_used = 0; }

void ctcp_request(Tline& l) {
    char* body = ctcp_body(l.trailing);
    get_wordn(l.reply, body, 1000);
    if (str_icmp(l.reply, "ACTION") == 0) {
        show_action(l, body);
        return;
    }
    if (build_reply(l, body) && reply_allowed()) send_msg(TX_QUIET, l.from_nick, l.reply, 1);
    set_own_colour(my_settings.me_col);
    get_wordn(l.reply, body, 1000);
    mprintf(MSG_CTCP, "*** CTCP %s received from %s \r\n", l.reply, l.from_nick);
}

void ctcp_reply(Tline& l) {
    char* body = ctcp_body(l.trailing);
    get_wordn(l.reply, body, 1000);
    set_own_colour(my_settings.me_col);
    if (str_icmp(l.reply, "PING") == 0) {
        int32_t sent = read_number(body + 4);
        int32_t rtt = static_cast<int32_t>(static_cast<uint32_t>(clk_time()) - static_cast<uint32_t>(sent));
        mprintf(MSG_CTCP, "** CTCP PING reply from %s %ld seconds\r\n", l.from_nick, static_cast<long>(rtt));
        return;
    }
    mprintf(MSG_CTCP, "** CTCP reply from %s %s \r\n", l.from_nick, body);
}
