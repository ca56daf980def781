// Handlers of the server lines that carry a command name.
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include "channels/channels.h"
#include "commands/settings.h"
#include "config/config.h"
#include "lists/ignore.h"
#include "lists/notify.h"
#include "screen/screen.h"
#include "serial/serial.h"
#include "server/server.h"
#include "session/session.h"

namespace {

int is_own_nick(const char* name) { return str_icmp(name, my_session.nick) == 0; }

// A user on the ignore list is neither shown nor answered.
bool ignored(const Tline& l) { return l.has_user && is_ignored(l.words[0]); }

int is_current_channel(const char* name) {
    return channels[0].name[0] && str_icmp(name, channels[0].name) == 0;
}

// dst becomes the pieces one after the other, cut at size.
void join_cut(char* dst, size_t size, std::initializer_list<const char*> parts) {
    dst[0] = 0;
    for (const char* p : parts) append_cut(dst, p, size);
}

}  // namespace

// ---- unprefixed lines ----

void srv_ping(Tline& l) {
    // Echo the server's token: servers that guard registration with a PING
    // cookie accept nothing else. With no token, answer with the own nick.
    const char* p = l.line + 4;
    while (*p == ' ') p++;
    size_t n = strcspn(p, "\r\n");
    char pong[TX_LINE_SIZE];
    if (n > 0)
        snprintf(pong, sizeof pong, "PONG %.*s\r", static_cast<int>(n < 493 ? n : 493), p);
    else
        snprintf(pong, sizeof pong, "PONG %s\r", my_session.nick);
    // The PONG goes out with its carriage return alone.
    tx_buf(TX_QUIET, pong, static_cast<int>(strlen(pong)));
}

// The reason in an ERROR's text. Most servers say "Closing Link: HOST
// (REASON)": the part in brackets is the reason; a text without a
// bracketed end past such a start gives none; any other text is the reason.
static void error_reason(const char* text, char* out, size_t size) {
    out[0] = 0;
    size_t n = strcspn(text, "\r\n");
    const bool closing =
        str_nicmp(text, "Closing Link", 12) == 0 || str_nicmp(text, "Closing connection", 18) == 0;
    if (!closing) {
        snprintf(out, size, "%.*s", static_cast<int>(n), text);
        return;
    }
    const char* open = static_cast<const char*>(memchr(text, '(', n));
    if (open && n > 0 && text[n - 1] == ')')
        snprintf(out, size, "%.*s", static_cast<int>(text + n - 1 - (open + 1)), open + 1);
}

void srv_error(Tline& l) {
    // Unprefixed: the text after the command, the trailing mark taken off.
    const char* text = l.line + strcspn(l.line, " \r\n");
    while (*text == ' ') text++;
    if (*text == ':') text++;
    char reason[400];
    error_reason(text, reason, sizeof reason);
    if (reason[0])
        mprintf(MSG_ALL, "*** ERROR! Closing link! (%s)\r\n", reason);
    else
        mprintf(MSG_ALL, "*** ERROR! Closing link!\r\n");
    set_irc_mode(0);
    irc_session_end();
    // The server ends the session: what was joined is joined again after
    // the next welcome.
    forget_channels();
    notify_hold();
    keepalive_reset();
    draw_status();
}

// ":server PONG server :darvi-3": the answer to our keepalive, not shown;
// another (to a PING the user sent) as before.
void srv_pong(Tline& l) {
    if (keepalive_pong(l.trailing ? l.trailing : l.words[3])) return;
    numeric_reply(l);
}

// A WALLOPS without a sender: its text after the command.
void srv_wallops_raw(Tline& l) {
    const char* text = l.line + 7;
    while (*text == ' ') text++;
    if (*text == ':') text++;
    char shown[512];
    copy_cut(shown, text, sizeof shown);
    shown[strcspn(shown, "\r\n")] = 0;
    mprintf(MSG_WALLS, "*** Wallops: %s\r\n", shown);
}

// ---- prefixed lines ----

void srv_invite(Tline& l) {
    if (ignored(l)) return;
    const char* chan = l.trailing ? l.trailing : l.words[3];
    set_own_colour(my_settings.me_col);
    mprintf(MSG_CRAP, "* %s invites you to channel %s\r\n", l.from_nick, chan);
    session_set_invite(chan);
}

void srv_join(Tline& l) {
    const char* chan = l.trailing ? l.trailing : l.words[2];
    if (is_own_nick(l.from_nick)) {
        // A channel the table has no row for is not followed, and saying
        // so beats claiming the join of the current one.
        if (add_channel(chan) < 0) {
            if (!chan[0]) return;
            set_colour(my_settings.error_col);
            mprintf(MSG_ERRORS, "*** Channel table full: %s is not followed; /part a channel first\r\n",
                    chan);
            return;
        }
        members_join(channels[0].name, l.from_nick, 1);
        rejoin_answered(chan);
        // A channel of a type without modes ("+") has none to ask for.
        if (channel_has_modes(channels[0].name)) {
            snprintf(l.reply, sizeof l.reply, "MODE %s \r", channels[0].name);
            tx_buf(TX_QUIET, l.reply, -1);
            set_pending_query(QUERY_JOIN_MODE);
        }
        set_own_colour(my_settings.me_col);
        mprintf(MSG_ALL, "* You have joined %s\r\n", channels[0].name);
        draw_status();
        return;
    }
    members_join(chan, l.from_nick, 0);
    set_colour(my_settings.other_col);
    mprintf(MSG_PUBLIC, "* %s (%s@%s) has joined %s\r\n", l.from_nick, l.from_user, l.from_host, chan);
    // Only an operator may give operator status: anything else earns the
    // server's refusal.
    int slot = find_channel(chan);
    if (slot >= 0 && channel_is_op(slot) && join_check(l.from_nick, l.from_user, l.from_host)) {
        snprintf(l.reply, sizeof l.reply, "MODE %s +o %s\r", chan, l.from_nick);
        tx_buf(TX_QUIET, l.reply, -1);
    }
}

void srv_kick(Tline& l) {
    const char* chan = l.words[2];
    const char* who = l.words[3];
    members_part(chan, who, is_own_nick(who));
    if (is_own_nick(who)) {
        set_own_colour(my_settings.me_col);
        if (l.trailing)
            mprintf(MSG_PUBLIC, "* You have been kicked off %s by %s (%s)\r\n", chan, l.from_nick,
                    l.trailing);
        else
            mprintf(MSG_PUBLIC, "* You have been kicked off %s by %s\r\n", chan, l.from_nick);
        part_channel(chan);
        draw_status();
        return;
    }
    set_colour(my_settings.other_col);
    if (l.trailing)
        mprintf(MSG_PUBLIC, "* %s has been kicked off %s by %s (%s) \r\n", who, chan, l.from_nick,
                l.trailing);
    else
        mprintf(MSG_PUBLIC, "* %s has been kicked off %s by %s\r\n", who, chan, l.from_nick);
}

void srv_mode(Tline& l) {
    // Room for the line end is kept back so a long line is cut, not its end.
    char text[SHOWN_LINE_SIZE];
    const size_t room = sizeof text - 2;
    // Servers may send the last parameter as trailing text (":n!u@h MODE #c
    // +o :joe"); it is read as a word like the others. Only a server's mode
    // line with no mode word shows its trailing text as the modes.
    if (l.has_user || l.words[3][0]) trailing_as_word(l);
    set_colour(my_settings.other_col);
    if (l.has_user) {
        if (is_own_nick(l.from_nick)) set_own_colour(my_settings.me_col);
        join_cut(text, room, {"* Mode change on ", l.words[2], " by ", l.from_nick, " ", l.words[3], " "});
    } else if (l.trailing) {
        join_cut(text, room, {"* Mode change for ", l.words[2], " by ", l.words[0], " ", l.trailing, " "});
    } else {
        join_cut(text, room, {"* Mode change for ", l.words[2], " ", l.words[3], " by ", l.words[0], " "});
    }
    for (int i = 4; i < WORDS && l.words[i][0]; i++) {
        append_cut(text, l.words[i], room);
        append_cut(text, " ", room);
    }
    append_cut(text, "\r\n", sizeof text);
    print_lines(MSG_MODE, text);
    trailing_as_word(l);
    update_modes(l.words, l.trailing);
    draw_status();
}

void srv_nick(Tline& l) {
    copy_cut(l.new_nick, l.trailing ? l.trailing : l.words[2], sizeof l.new_nick);
    members_nick(l.from_nick, l.new_nick);
    if (is_own_nick(l.from_nick)) {
        set_own_colour(my_settings.me_col);
        session_set_nick(l.new_nick);
        mprintf(MSG_ALL, "** You are now known as %s\r\n", my_session.nick);
        draw_status();
        return;
    }
    set_colour(my_settings.nick_col);
    mprintf(MSG_PUBLIC, "** %s is now known as %s\r\n", l.from_nick, l.new_nick);
    // Kicking from no channel at all would only earn an error reply.
    if (my_settings.stop_nickc && channels[0].name[0]) {
        snprintf(l.reply, sizeof l.reply, "KICK %s %s :bye bye..\r", channels[0].name, l.new_nick);
        tx_buf(TX_QUIET, l.reply, -1);
    }
}

void srv_notice(Tline& l) {
    if (ignored(l)) return;
    const char* text = text_or_empty(l.trailing);
    if (!l.has_user) {
        // Servers begin many of their notices with "*** " themselves.
        set_colour(my_settings.server_col);
        mprintf(MSG_NOTICES, "%s%s\r\n", strncmp(text, "*** ", 4) == 0 ? "" : "*** ", text);
        return;
    }
    if (text[0] == '\001') {
        ctcp_reply(l);
        return;
    }
    set_colour(my_settings.notice_col);
    if (is_own_nick(l.words[2]))
        mprintf(MSG_NOTICES, "-%s- %s\r\n", l.from_nick, text);
    else
        mprintf(MSG_NOTICES, "-%s:%s- %s\r\n", l.from_nick, l.words[2], text);
}

void srv_part(Tline& l) {
    // Some servers send the channel of a PART as its trailing text.
    const char* chan = l.words[2][0] || !l.trailing ? l.words[2] : l.trailing;
    members_part(chan, l.from_nick, is_own_nick(l.from_nick));
    if (is_own_nick(l.from_nick)) {
        set_own_colour(my_settings.me_col);
        mprintf(MSG_ALL, "* You have left %s\r\n", chan);
        part_channel(chan);
        draw_status();
        return;
    }
    set_colour(my_settings.other_col);
    // The reason follows the channel, as trailing text or as a word.
    const char* reason = chan == l.words[2] ? text_or_empty(l.trailing) : l.words[3];
    if (!reason[0]) reason = l.words[3];
    if (reason[0])
        mprintf(MSG_PUBLIC, "* %s has left %s (%s)\r\n", l.from_nick, chan, reason);
    else
        mprintf(MSG_PUBLIC, "* %s has left %s\r\n", l.from_nick, chan);
}

void srv_privmsg(Tline& l) {
    if (ignored(l)) return;
    const char* text = text_or_empty(l.trailing);
    if (is_highlight(l.trailing)) set_own_colour(my_settings.highlight_col);
    if (!l.has_user) return;
    if (text[0] == '\001') {
        ctcp_request(l);
        return;
    }
    if (is_own_nick(l.words[2])) {
        set_colour(my_settings.prvmsg_col);
        snprintf(l.reply, sizeof l.reply, "*%s* %s", l.from_nick, text);
        if (my_session.away) {
            char now[26];
            // A long message is cut so that the time still fits the shown line.
            const size_t keep = 370;
            if (strlen(l.reply) > keep) l.reply[keep] = 0;
            append_cut(l.reply, " [", sizeof l.reply);
            append_cut(l.reply, time_to_string(now), sizeof l.reply);
            append_cut(l.reply, "]", sizeof l.reply);
        }
        mprintf(MSG_MSGS, "%s\r\n", l.reply);
        return;
    }
    members_spoke(l.words[2], l.from_nick);
    if (is_current_channel(l.words[2]))
        mprintf(MSG_PUBLIC, "(%s) %s\r\n", l.from_nick, text);
    else
        mprintf(MSG_PUBLIC, "(%s:%s) %s\r\n", l.from_nick, l.words[2], text);
}

void srv_quit(Tline& l) {
    members_quit(l.from_nick);
    set_colour(my_settings.other_col);
    // A one-word reason may come without the colon.
    mprintf(MSG_PUBLIC, "** Signoff %s (%s)\r\n", l.from_nick, l.trailing ? l.trailing : l.words[2]);
}

void srv_topic(Tline& l) {
    set_colour(my_settings.other_col);
    mprintf(MSG_PUBLIC, "* Topic change on %s by %s to %s\r\n", l.words[2], l.from_nick,
            text_or_empty(l.trailing));
}

void srv_wallops(Tline& l) {
    const char* from = l.has_user ? l.from_nick : l.words[0];
    mprintf(MSG_WALLS, "*** Wallops from %s: %s\r\n", from, text_or_empty(l.trailing));
}

// ":joe!old@old.host CHGHOST newuser new.host": a user's address changed;
// ours is what the ban check compares.
void srv_chghost(Tline& l) {
    const char* host = l.words[3][0] ? l.words[3] : text_or_empty(l.trailing);
    if (!is_own_nick(l.from_nick) || !l.words[2][0] || !host[0]) return;
    set_own_address(l.words[2], host);
    set_own_colour(my_settings.me_col);
    mprintf(MSG_CRAP, "* Your displayed host is now %s@%s\r\n", l.words[2], host);
}

void srv_standard_reply(Tline& l) {
    char kind[8];
    str_upper(copy_cut(kind, l.words[1], sizeof kind));
    const bool note = strcmp(kind, "NOTE") == 0;
    set_colour(note ? my_settings.server_col : my_settings.error_col);
    mprintf(note ? MSG_CRAP : MSG_ERRORS, "*** %s %s %s: %s\r\n", kind, l.words[2], l.words[3],
            text_or_empty(l.trailing));
}
