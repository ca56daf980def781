// Numeric replies: what each shows and changes, the end of registration, and
// the server's half of /ban, /bank and /unban. Also the default for every
// command name that no handler knows.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include "channels/channels.h"
#include "commands/commands.h"
#include "commands/settings.h"
#include "config/config.h"
#include "lists/notify.h"
#include "screen/screen.h"
#include "serial/serial.h"
#include "server/numerics.h"
#include "server/server.h"
#include "session/session.h"

// A server time stamp, moved into local time; 64 bits, so that a time after
// 2038 keeps its year.
static int64_t stamp(const char* word) { return strtoll(word, nullptr, 10) + my_config.time_offset; }

static bool is_number(const char* word) { return word[0] && strspn(word, "0123456789") == strlen(word); }

// Copies the first n characters of src, cut to the destination.
static void copy_piece(char* dst, const char* src, size_t n, size_t size) {
    if (n > size - 1) n = size - 1;
    memcpy(dst, src, n);
    dst[n] = 0;
}

// After each welcome: the autojoin channels, then those that were joined
// when the last session ended, then the welcome script. The rejoin list is
// joined from its last row up, so that the channel that was current is the
// current one again (each own JOIN puts its channel in front).
// The channels of a rejoin still unanswered: a refusal of one of them is
// said as such, with the server's reason.
static char rejoining[MAX_CHANNELS][sizeof Tchannel::name];

void rejoin_answered(const char* channel) {
    for (auto& r : rejoining)
        if (r[0] && str_icmp(r, channel) == 0) r[0] = 0;
}

// A refusal to join (471 to 477, 403, 405, 437, 489) of a channel being
// rejoined: "Could not rejoin", and 1; else 0.
static int rejoin_refused(Tline& l) {
    for (auto& r : rejoining) {
        if (!r[0] || str_icmp(r, l.words[3]) != 0) continue;
        r[0] = 0;
        set_colour(my_settings.error_col);
        mprintf(MSG_ERRORS, "*** Could not rejoin %s: %s\r\n", l.words[3], text_or_empty(l.trailing));
        return 1;
    }
    return 0;
}

// Whether the autojoin key names channel among its channels.
static bool in_autojoin(const char* channel) {
    if (!my_config.autojoin) return false;
    const char* p = my_config.autojoin;
    const size_t end = strcspn(p, " ");
    for (size_t at = 0; at < end;) {
        size_t n = strcspn(p + at, ", ");
        if (n == strlen(channel) && str_nicmp(p + at, channel, n) == 0) return true;
        at += n + 1;
    }
    return false;
}

static void after_welcome() {
    if (my_config.autojoin && my_config.autojoin[0]) tx_printf(TX_QUIET, "JOIN %s\r", my_config.autojoin);
    char said[400] = "";
    for (auto& r : rejoining) r[0] = 0;
    int k = 0;
    for (int i = MAX_CHANNELS - 1; i >= 0; i--) {
        const Tchannel& c = rejoin_list[i];
        // A channel the autojoin list names is joined by it, once.
        if (!c.name[0] || in_autojoin(c.name)) continue;
        if (c.key[0])
            tx_printf(TX_QUIET, "JOIN %s %s\r", c.name, c.key);
        else
            tx_printf(TX_QUIET, "JOIN %s\r", c.name);
        copy_cut(rejoining[k++], c.name, sizeof rejoining[0]);
    }
    for (const Tchannel& c : rejoin_list) {
        if (!c.name[0] || in_autojoin(c.name)) continue;
        append_cut(said, " ", sizeof said);
        append_cut(said, c.name, sizeof said);
    }
    clear_rejoin();
    if (said[0]) {
        set_own_colour(my_settings.me_col);
        mprintf(MSG_CRAP, "*** Rejoining%s\r\n", said);
    }
    if (my_config.welcome_script && my_config.welcome_script[0]) {
        // Copied: the script may set the key's field anew.
        char name[256];
        copy_cut(name, my_config.welcome_script, sizeof name);
        int16_t loaded = load_script(name);
        if (!loaded) {
            set_colour(my_settings.error_col);
            mprintf(MSG_ERRORS, " * Unable to load script '%s'\r\n", name);
        }
    }
}

// 001 after Alt-R: the server has the last word on our nick. The own host
// follows with the USERHOST reply, so pending_query stays QUERY_OWN_HOST.
static void registration(Tline& l) {
    if (login_on_the_way_in()) irc_session_begin();
    notify_welcome();
    keepalive_welcome();
    if (my_session.pending_query != QUERY_OWN_HOST) return;
    session_set_nick(l.words[2]);
    login_welcomed();
    tx_printf(TX_QUIET, "USERHOST %s\r", my_session.nick);
    update_notify();
    draw_status();
    after_welcome();
}

// The first entry of a USERHOST reply: nick['*']=(+|-)user@host. Entries are
// separated by spaces; a missing "=" or "@" leaves what follows it empty.
static void split_entry(const char* t, char* nick, char* user, char* host) {
    nick[0] = user[0] = host[0] = 0;
    const char* end = t + strcspn(t, " ");
    const char* eq = static_cast<const char*>(memchr(t, '=', end - t));
    copy_piece(nick, t, (eq ? eq : end) - t, NICK_SIZE);
    if (!eq) return;
    const char* u = eq + 1;
    if (u < end) u++;  // the away sign
    const char* at = static_cast<const char*>(memchr(u, '@', end - u));
    copy_piece(user, u, (at ? at : end) - u, USER_SIZE);
    if (at) copy_piece(host, at + 1, end - (at + 1), HOST_SIZE);
}

// The two masks of /ban and /bank, *!user@host and *!user@*, into dst,
// each only when it leaves us out: on servers that give every user the
// same user name (Ergo's "~u") the second would ban us too. Returns how
// many went in.
static int ban_masks(Tline& l, char* dst, size_t size) {
    char mask[2][WORD_SIZE];
    snprintf(mask[0], sizeof mask[0], "*!%s@%s", l.from_user, l.from_host);
    snprintf(mask[1], sizeof mask[1], "*!%s@*", l.from_user);
    int n = 0;
    dst[0] = 0;
    for (const auto& m : mask) {
        if (covers_me(m)) {
            set_colour(my_settings.error_col);
            mprintf(MSG_ERRORS, "** Not banning %s: it covers you\r\n", m);
            continue;
        }
        if (n++) append_cut(dst, " ", size);
        append_cut(dst, m, size);
    }
    return n;
}

static void userhost_reply(Tline& l) {
    if (!l.trailing || !l.trailing[0]) {
        // The nick is not on the server: whatever waited for it is off.
        set_colour(my_settings.error_col);
        mprintf(MSG_CRAP, "*** Sorry! Not here\r\n");
        set_ban_mode(BAN_NONE);
        return;
    }
    split_entry(l.trailing, l.from_nick, l.from_user, l.from_host);
    // A "*" after the nick marks an IRC operator; the nick that -o, KICK and
    // the unban target name is the one without it.
    char target[NICK_SIZE];
    copy_cut(target, l.from_nick, sizeof target);
    size_t n = strlen(target);
    if (n > 0 && target[n - 1] == '*') target[n - 1] = 0;
    const char* chan = channels[0].name;

    switch (my_session.ban_mode) {
    case BAN_BAN:
    case BAN_KICKBAN: {
        const bool kick = my_session.ban_mode == BAN_KICKBAN;
        set_ban_mode(BAN_NONE);
        scramble(l.from_host);
        scramble(l.from_user);
        char masks[WORD_SIZE], letters[4] = "";
        const int n = ban_masks(l, masks, sizeof masks);
        for (int i = 0; i < n; i++) append_cut(letters, "b", sizeof letters);
        // The text ends CR LF and tx_buf adds a line feed: on the wire the
        // MODE line ends CR LF LF, the KICK line LF LF.
        if (kick) {
            tx_printf(TX_QUIET, "MODE %s -o%s%s %s%s%s\r\n", chan, n ? "+" : "", letters, target,
                      n ? " " : "", masks);
            tx_printf(TX_QUIET, "KICK %s %s\n", chan, target);
        } else if (n) {
            tx_printf(TX_QUIET, "MODE %s +%s %s\r\n", chan, letters, masks);
        }
        return;
    }
    case BAN_UNBAN:
        snprintf(l.reply, sizeof l.reply, "%s!%s@%s", target, l.from_user, l.from_host);
        unban(l.reply, 1);
        return;
    default:
        break;
    }
    if (my_session.pending_query == QUERY_OWN_HOST) {
        set_own_colour(my_settings.me_col);
        mprintf(MSG_CRAP, "* Your host is %s\r\n", l.from_host);
        // Servers without an ident answer call us "~" + id: the ban check
        // needs the name they really use.
        set_own_address(l.from_user, l.from_host);
        set_pending_query(QUERY_NONE);
        return;
    }
    mprintf(MSG_CRAP, "*** (%s!%s@%s)\r\n", l.from_nick, l.from_user, l.from_host);
}

// 353: our own name's marks are our ranks on a channel we are in.
static void names_reply(Tline& l) {
    int slot = find_channel(l.words[4]);
    if (slot < 0 || !l.trailing) return;
    members_names(l.words[4], l.trailing);
    // Room for the marks of every rank and one character more than the
    // longest nick, so that a longer name is never cut down to equal ours.
    char name[NICK_SIZE + 16];
    for (int pos = 0;;) {
        int next = get_wordn1(name, l.trailing, pos, sizeof name);
        if (!name[0]) break;
        const char* nick = name;
        while (rank_of_mark(*nick) >= 0) nick++;
        if (str_icmp(nick, my_session.nick) == 0) {
            set_own_ranks(slot, name);
            draw_status();
        }
        pos = next;
    }
}

namespace {

// The colour a row's reply is shown in: the one its range chose (300 to
// 399 WHOIS_COL, 400 to 499 ERROR_COL, else TEXT_COL), or its own.
enum Tshade : uint8_t { SHADE_RANGE, SHADE_SERVER, SHADE_ME };

struct Tnumeric {
    int16_t numeric;
    const char* name;
    uint16_t kind;  // what the reply is shown under
    Tshade colour;
    void (*handler)(Tline& l, const Tnumeric& row);
};

void shade(const Tnumeric& row) {
    if (row.colour == SHADE_SERVER) set_colour(my_settings.server_col);
    if (row.colour == SHADE_ME) set_own_colour(my_settings.me_col);
}

// The generic form: the parameters after our nick, then the text.
void show(Tline& l, const Tnumeric& row) {
    shade(row);
    dump_line(row.kind, l.words, l.trailing, 0);
}

// The same, naming the server that said it.
void show_from(Tline& l, const Tnumeric& row) {
    shade(row);
    dump_line(row.kind, l.words, l.trailing, 1);
}

void hide(Tline&, const Tnumeric&) {}

// A reply's text: its trailing parameter, or, where the server wrote the
// last one without a ":" (Ergo's "303 joe bob"), that last word when it
// comes at or after word first.
const char* reply_text(const Tline& l, int first) {
    if (l.trailing) return l.trailing;
    int last = WORDS - 1;
    while (last > 0 && !l.words[last][0]) last--;
    return last >= first ? l.words[last] : "";
}

// "1 day 2 h 3 min 4 s": the parts that are not 0, seconds when all are.
void idle_text(char* dst, size_t size, long long secs) {
    const long long days = secs / 86400, h = secs / 3600 % 24, min = secs / 60 % 60, s = secs % 60;
    dst[0] = 0;
    char part[32];
    if (days) {
        snprintf(part, sizeof part, "%lld day%s ", days, days == 1 ? "" : "s");
        append_cut(dst, part, size);
    }
    if (h) {
        snprintf(part, sizeof part, "%lld h ", h);
        append_cut(dst, part, size);
    }
    if (min) {
        snprintf(part, sizeof part, "%lld min ", min);
        append_cut(dst, part, size);
    }
    if (s || !dst[0]) {
        snprintf(part, sizeof part, "%lld s ", s);
        append_cut(dst, part, size);
    }
    dst[strlen(dst) - 1] = 0;
}

void rpl_welcome(Tline& l, const Tnumeric& row) {
    registration(l);
    show(l, row);
}

void rpl_isupport(Tline& l, const Tnumeric& row) {
    for (int i = 3; i < WORDS && l.words[i][0]; i++) support_token(l.words[i]);
    show(l, row);
    notify_support();
}

void rpl_umodeis(Tline& l, const Tnumeric& row) {
    shade(row);
    mprintf(row.kind, "*** %s mode is %s\r\n", l.words[2], l.words[3]);
}

// 265 and 266: today's servers put both counts before the text that
// repeats them.
void rpl_user_counts(Tline& l, const Tnumeric& row) {
    const Twords& w = l.words;
    if (!is_number(w[3]) || !is_number(w[4])) {
        dump_line(MSG_ERRORS, l.words, l.trailing, 0);
        return;
    }
    shade(row);
    mprintf(row.kind, "* %s users: %s, max %s\r\n", l.numeric == RPL_LOCALUSERS ? "Local" : "Global", w[3],
            w[4]);
}

void rpl_away(Tline& l, const Tnumeric& row) {
    mprintf(row.kind, "*** %s is away (%s)\r\n", l.words[3], reply_text(l, 4));
}

void rpl_userhost(Tline& l, const Tnumeric&) { userhost_reply(l); }
void rpl_ison(Tline& l, const Tnumeric&) { ison_reply(reply_text(l, 3)); }

void rpl_unaway(Tline& l, const Tnumeric& row) {
    show(l, row);
    session_set_away(0);
}

void rpl_nowaway(Tline&, const Tnumeric&) { session_set_away(1); }

void rpl_whoisuser(Tline& l, const Tnumeric& row) {
    mprintf(row.kind, "*** %s is %s@%s (%s)\r\n", l.words[3], l.words[4], l.words[5],
            text_or_empty(l.trailing));
}

void rpl_whoisserver(Tline& l, const Tnumeric& row) {
    mprintf(row.kind, "*** Server %s (%s)\r\n", l.words[4], reply_text(l, 5));
}

void rpl_whowasuser(Tline& l, const Tnumeric& row) {
    mprintf(row.kind, "*** %s was %s@%s (%s)\r\n", l.words[3], l.words[4], l.words[5],
            text_or_empty(l.trailing));
}

void rpl_whoisidle(Tline& l, const Tnumeric& row) {
    const Twords& w = l.words;
    if (!is_number(w[4])) {
        show(l, row);
        return;
    }
    char idle[80];
    idle_text(idle, sizeof idle, strtoll(w[4], nullptr, 10));
    if (is_number(w[5])) {
        date_text(l.date, stamp(w[5]));
        mprintf(row.kind, "* %s has been idle %s, signed on %s\r\n", w[3], idle, l.date);
    } else {
        mprintf(row.kind, "* %s has been idle %s\r\n", w[3], idle);
    }
}

void rpl_whoisaccount(Tline& l, const Tnumeric& row) {
    mprintf(row.kind, "* %s is logged in as %s\r\n", l.words[3], l.words[4]);
}

// Servers give the real user@host and address, or the address alone.
void rpl_whoisactually(Tline& l, const Tnumeric& row) {
    const Twords& w = l.words;
    if (w[5][0])
        mprintf(row.kind, "* %s's actual host is %s (%s)\r\n", w[3], w[4], w[5]);
    else
        mprintf(row.kind, "* %s's actual host is %s\r\n", w[3], w[4][0] ? w[4] : reply_text(l, 4));
}

void rpl_whoischannels(Tline& l, const Tnumeric& row) {
    mprintf(row.kind, "*** On %s\r\n", reply_text(l, 4));
}

void rpl_list(Tline& l, const Tnumeric& row) {
    // Only the minimum filters; /list records the other options unused.
    if (list_filter.min != 0 && strtol(l.words[4], nullptr, 10) < list_filter.min) return;
    mprintf(row.kind, "*** %-11.11s   %-5s %s\r\n", l.words[3], l.words[4], reply_text(l, 5));
}

void rpl_channelmodeis(Tline& l, const Tnumeric& row) {
    Twords& w = l.words;
    // Some servers send the mode word as trailing text (":s 324 me #c :+nt").
    trailing_as_word(l);
    // The reply to the mode query sent after our own JOIN only feeds the
    // channel table.
    if (my_session.pending_query == QUERY_JOIN_MODE)
        set_pending_query(QUERY_NONE);
    else
        mprintf(row.kind, "*** Mode on %s is %s %s %s\r\n", w[3], w[4], w[5], w[6]);
    setchannel_mode(w);
    draw_status();
}

void rpl_creationtime(Tline& l, const Tnumeric& row) {
    if (!is_number(l.words[4])) {
        dump_line(MSG_ERRORS, l.words, l.trailing, 0);
        return;
    }
    date_text(l.date, stamp(l.words[4]));
    mprintf(row.kind, "* %s created %s\r\n", l.words[3], l.date);
}

void rpl_notopic(Tline& l, const Tnumeric& row) {
    mprintf(row.kind, "*** No topic set on %s\r\n", l.words[3]);
}

void rpl_topic(Tline& l, const Tnumeric& row) { mprintf(row.kind, "*** Topic is %s\r\n", reply_text(l, 4)); }

void rpl_topicwhotime(Tline& l, const Tnumeric& row) {
    const Twords& w = l.words;
    // Servers name the setter as a nick or as nick!user@host.
    char setter[sizeof w[4]];
    copy_piece(setter, w[4], strcspn(w[4], "!"), sizeof setter);
    date_text(l.date, stamp(w[5]));
    mprintf(row.kind, "* Topic set by %s on %s\r\n", setter, l.date);
}

void rpl_inviting(Tline& l, const Tnumeric& row) {
    mprintf(row.kind, "*** Inviting %s to %s\r\n", l.words[3], l.words[4]);
}

void rpl_whoreply(Tline& l, const Tnumeric& row) {
    const Twords& w = l.words;
    mprintf(row.kind, "*** %-*.*s %-10s %-4s %s@%s (%s)\r\n", 10, 10, w[3], w[7], w[8], w[4], w[5],
            reply_text(l, 9));
}

void rpl_namreply(Tline& l, const Tnumeric& row) {
    show(l, row);
    names_reply(l);
}

void rpl_endofnames(Tline& l, const Tnumeric&) { members_names_end(l.words[3]); }

void rpl_banlist(Tline& l, const Tnumeric& row) {
    const Twords& w = l.words;
    // During /unban the list is read, not shown: covering masks are
    // collected and pending_unban sends them.
    if (my_session.ban_mode == BAN_UNBAN) {
        if (unban(w[4], 0)) unban_collect(w[4]);
    } else if (w[5][0] && is_number(w[6])) {
        // Today's servers add who set the ban and when.
        char setter[sizeof w[5]];
        copy_piece(setter, w[5], strcspn(w[5], "!"), sizeof setter);
        date_text(l.date, stamp(w[6]));
        mprintf(row.kind, "*** Ban: %s %s by %s on %s\r\n", w[3], w[4], setter, l.date);
    } else {
        mprintf(row.kind, "*** Ban: %s %s\r\n", w[3], w[4]);
    }
}

void rpl_endofbanlist(Tline& l, const Tnumeric& row) {
    if (my_session.ban_mode == BAN_UNBAN) {
        char done[] = "* Finished /unban\r\n";
        set_own_colour(my_settings.me_col);
        print_lines(row.kind, done);
        set_ban_mode(BAN_NONE);
    } else {
        show(l, row);
    }
    // The end of the list sends what is left, whatever its number.
    unban_send_held();
}

void rpl_time(Tline& l, const Tnumeric& row) {
    mprintf(row.kind, "*** Time from %s is %s\r\n", l.words[3], reply_text(l, 4));
}

void err_nosuchnick(Tline& l, const Tnumeric& row) {
    mprintf(row.kind, "*** %s %s\r\n", l.words[3], reply_text(l, 4));
}

// 396: the host others see now (a cloak, a vhost); the ban check uses it.
void rpl_visiblehost(Tline& l, const Tnumeric& row) {
    const char* host = l.words[3];
    if (!host[0]) return;
    set_own_address(nullptr, host);
    shade(row);
    mprintf(row.kind, "* Your displayed host is now %s\r\n", host);
}

// 432 and 433: on the way in the registration tries other nicks by itself.
void err_nicknameinuse(Tline& l, const Tnumeric& row) {
    if (login_nick_refused(l.words[3], l.trailing)) return;
    if (l.numeric == ERR_ERRONEUSNICKNAME)
        show(l, row);
    else
        mprintf(row.kind, "*** %s is already in use. Type /nick <new nick>\r\n", l.words[3]);
}

void err_notregistered(Tline&, const Tnumeric& row) {
    mprintf(row.kind, "*** Hey, you are not registered! Press Alt-R\r\n");
}

// 462: a registration sent again (Alt-R while registered) is refused, and
// the session it would have begun is the one already there: the notify
// poll held for its welcome goes on.
void err_alreadyregistered(Tline& l, const Tnumeric& row) {
    if (login_on_the_way_in() && login_welcomed_here()) {
        login_welcomed();
        notify_welcome();
        if (my_session.pending_query == QUERY_OWN_HOST) set_pending_query(QUERY_NONE);
    }
    show_from(l, row);
}

// 421 also tells the login that the server knows no CAP.
void err_unknowncommand(Tline& l, const Tnumeric& row) {
    login_numeric(l);
    show(l, row);
}

// 471 to 476: the reason goes after the server's text, in a copy of our own
// so that the received line is never written past.
void err_cannot_join(Tline& l, const Tnumeric& row) {
    const char* reason = l.numeric == ERR_CHANNELISFULL    ? " (Channel is full)"
                         : l.numeric == ERR_INVITEONLYCHAN ? " (Invite only)"
                         : l.numeric == ERR_BANNEDFROMCHAN ? " (Banned)"
                         : l.numeric == ERR_BADCHANNELKEY  ? " (Bad channel key)"
                                                           : " (Bad channel mask)";
    char text[1024];
    snprintf(text, sizeof text, "%s%s", text_or_empty(l.trailing), reason);
    dump_line(row.kind, l.words, text, 0);
}

void rpl_loggedin(Tline& l, const Tnumeric& row) {
    login_numeric(l);
    shade(row);
    mprintf(row.kind, "* You are now logged in as %s\r\n", l.words[4]);
}

void rpl_loggedout(Tline&, const Tnumeric& row) {
    shade(row);
    mprintf(row.kind, "* You are now logged out\r\n");
}

void rpl_saslsuccess(Tline& l, const Tnumeric& row) {
    login_numeric(l);
    shade(row);
    mprintf(row.kind, "* SASL login succeeded\r\n");
}

void rpl_saslmechs(Tline& l, const Tnumeric& row) {
    shade(row);
    mprintf(row.kind, "*** SASL mechanisms offered: %s\r\n", l.words[3]);
}

// 902 and 907: the server's own words, as an error of the login.
void sasl_refused(Tline& l, const Tnumeric& row) {
    set_colour(my_settings.error_col);
    mprintf(row.kind, "*** SASL: %s\r\n", reply_text(l, 3));
}

void sasl_failed(Tline& l, const Tnumeric&) { login_numeric(l); }

void rpl_mononline(Tline& l, const Tnumeric&) { monitor_online(reply_text(l, 3)); }
void rpl_monoffline(Tline& l, const Tnumeric&) { monitor_offline(reply_text(l, 3)); }

// "joe,bob": the server's MONITOR list, as a listing.
void rpl_monlist(Tline& l, const Tnumeric& row) {
    char names[400];
    size_t o = 0;
    for (const char* t = reply_text(l, 3); *t && o + 2 < sizeof names; t++) {
        names[o++] = *t;
        if (*t == ',') names[o++] = ' ';
    }
    names[o] = 0;
    mprintf(row.kind, "*** MONITOR list: %s\r\n", names);
}

// ":irc.x 734 joe 100 bob,amy :Monitor list is full.": those go back to ISON.
void err_monlistfull(Tline& l, const Tnumeric&) {
    set_colour(my_settings.error_col);
    monitor_full(l.words[4][0] ? l.words[4] : reply_text(l, 4));
}

// In the order of the numerics, for the search; a numeric not here, and
// every command name that no handler knows, takes the generic form under
// MSG_ERRORS.
constexpr Tnumeric numerics[] = {
    {RPL_WELCOME, "RPL_WELCOME", MSG_CRAP, SHADE_SERVER, rpl_welcome},
    {RPL_YOURHOST, "RPL_YOURHOST", MSG_CRAP, SHADE_SERVER, show},
    {RPL_CREATED, "RPL_CREATED", MSG_CRAP, SHADE_SERVER, show},
    {RPL_MYINFO, "RPL_MYINFO", MSG_CRAP, SHADE_RANGE, hide},
    {RPL_ISUPPORT, "RPL_ISUPPORT", MSG_ERRORS, SHADE_RANGE, rpl_isupport},
    {RPL_UMODEIS, "RPL_UMODEIS", MSG_CRAP, SHADE_ME, rpl_umodeis},
    {RPL_LUSERCLIENT, "RPL_LUSERCLIENT", MSG_CRAP, SHADE_SERVER, show},
    {RPL_LUSEROP, "RPL_LUSEROP", MSG_CRAP, SHADE_SERVER, show},
    {RPL_LUSERUNKNOWN, "RPL_LUSERUNKNOWN", MSG_CRAP, SHADE_SERVER, show},
    {RPL_LUSERCHANNELS, "RPL_LUSERCHANNELS", MSG_CRAP, SHADE_SERVER, show},
    {RPL_LUSERME, "RPL_LUSERME", MSG_CRAP, SHADE_SERVER, show},
    {RPL_LOCALUSERS, "RPL_LOCALUSERS", MSG_CRAP, SHADE_SERVER, rpl_user_counts},
    {RPL_GLOBALUSERS, "RPL_GLOBALUSERS", MSG_CRAP, SHADE_SERVER, rpl_user_counts},
    {RPL_AWAY, "RPL_AWAY", MSG_CRAP, SHADE_RANGE, rpl_away},
    {RPL_USERHOST, "RPL_USERHOST", MSG_CRAP, SHADE_RANGE, rpl_userhost},
    {RPL_ISON, "RPL_ISON", MSG_NOTIFY, SHADE_RANGE, rpl_ison},
    {RPL_UNAWAY, "RPL_UNAWAY", MSG_CRAP, SHADE_ME, rpl_unaway},
    {RPL_NOWAWAY, "RPL_NOWAWAY", MSG_CRAP, SHADE_RANGE, rpl_nowaway},
    {RPL_WHOISUSER, "RPL_WHOISUSER", MSG_CRAP, SHADE_RANGE, rpl_whoisuser},
    {RPL_WHOISSERVER, "RPL_WHOISSERVER", MSG_CRAP, SHADE_RANGE, rpl_whoisserver},
    {RPL_WHOISOPERATOR, "RPL_WHOISOPERATOR", MSG_CRAP, SHADE_RANGE, show},
    {RPL_WHOWASUSER, "RPL_WHOWASUSER", MSG_CRAP, SHADE_RANGE, rpl_whowasuser},
    {RPL_ENDOFWHO, "RPL_ENDOFWHO", MSG_CRAP, SHADE_RANGE, show},
    {RPL_WHOISIDLE, "RPL_WHOISIDLE", MSG_CRAP, SHADE_RANGE, rpl_whoisidle},
    {RPL_ENDOFWHOIS, "RPL_ENDOFWHOIS", MSG_CRAP, SHADE_RANGE, show},
    {RPL_WHOISCHANNELS, "RPL_WHOISCHANNELS", MSG_CRAP, SHADE_RANGE, rpl_whoischannels},
    {RPL_LISTSTART, "RPL_LISTSTART", MSG_CRAP, SHADE_RANGE, show},
    {RPL_LIST, "RPL_LIST", MSG_CRAP, SHADE_RANGE, rpl_list},
    {RPL_LISTEND, "RPL_LISTEND", MSG_CRAP, SHADE_RANGE, show},
    {RPL_CHANNELMODEIS, "RPL_CHANNELMODEIS", MSG_CRAP, SHADE_RANGE, rpl_channelmodeis},
    {RPL_CREATIONTIME, "RPL_CREATIONTIME", MSG_CRAP, SHADE_RANGE, rpl_creationtime},
    {RPL_WHOISACCOUNT, "RPL_WHOISACCOUNT", MSG_CRAP, SHADE_RANGE, rpl_whoisaccount},
    {RPL_NOTOPIC, "RPL_NOTOPIC", MSG_CRAP, SHADE_RANGE, rpl_notopic},
    {RPL_TOPIC, "RPL_TOPIC", MSG_CRAP, SHADE_RANGE, rpl_topic},
    {RPL_TOPICWHOTIME, "RPL_TOPICWHOTIME", MSG_CRAP, SHADE_RANGE, rpl_topicwhotime},
    {RPL_WHOISACTUALLY, "RPL_WHOISACTUALLY", MSG_CRAP, SHADE_RANGE, rpl_whoisactually},
    {RPL_INVITING, "RPL_INVITING", MSG_CRAP, SHADE_RANGE, rpl_inviting},
    {RPL_VERSION, "RPL_VERSION", MSG_CRAP, SHADE_RANGE, show},
    {RPL_WHOREPLY, "RPL_WHOREPLY", MSG_CRAP, SHADE_RANGE, rpl_whoreply},
    {RPL_NAMREPLY, "RPL_NAMREPLY", MSG_CRAP, SHADE_RANGE, rpl_namreply},
    {RPL_LINKS, "RPL_LINKS", MSG_CRAP, SHADE_RANGE, show},
    {RPL_ENDOFLINKS, "RPL_ENDOFLINKS", MSG_CRAP, SHADE_RANGE, show},
    {RPL_ENDOFNAMES, "RPL_ENDOFNAMES", MSG_CRAP, SHADE_RANGE, rpl_endofnames},
    {RPL_BANLIST, "RPL_BANLIST", MSG_CRAP, SHADE_RANGE, rpl_banlist},
    {RPL_ENDOFBANLIST, "RPL_ENDOFBANLIST", MSG_CRAP, SHADE_RANGE, rpl_endofbanlist},
    {RPL_ENDOFWHOWAS, "RPL_ENDOFWHOWAS", MSG_CRAP, SHADE_RANGE, show},
    {RPL_INFO, "RPL_INFO", MSG_CRAP, SHADE_RANGE, show},
    {RPL_MOTD, "RPL_MOTD", MSG_CRAP, SHADE_RANGE, show},
    {RPL_INFOSTART, "RPL_INFOSTART", MSG_CRAP, SHADE_RANGE, show},
    {RPL_ENDOFINFO, "RPL_ENDOFINFO", MSG_CRAP, SHADE_RANGE, show},
    {RPL_MOTDSTART, "RPL_MOTDSTART", MSG_CRAP, SHADE_RANGE, show},
    {RPL_ENDOFMOTD, "RPL_ENDOFMOTD", MSG_CRAP, SHADE_RANGE, show},
    {RPL_TIME, "RPL_TIME", MSG_CRAP, SHADE_RANGE, rpl_time},
    {RPL_VISIBLEHOST, "RPL_VISIBLEHOST", MSG_CRAP, SHADE_ME, rpl_visiblehost},
    {ERR_NOSUCHNICK, "ERR_NOSUCHNICK", MSG_CRAP, SHADE_RANGE, err_nosuchnick},
    {ERR_NOSUCHSERVER, "ERR_NOSUCHSERVER", MSG_ERRORS, SHADE_RANGE, show_from},
    {ERR_CANNOTSENDTOCHAN, "ERR_CANNOTSENDTOCHAN", MSG_ERRORS, SHADE_RANGE, show_from},
    {ERR_UNKNOWNCOMMAND, "ERR_UNKNOWNCOMMAND", MSG_ERRORS, SHADE_RANGE, err_unknowncommand},
    {ERR_ERRONEUSNICKNAME, "ERR_ERRONEUSNICKNAME", MSG_ERRORS, SHADE_RANGE, err_nicknameinuse},
    {ERR_NICKNAMEINUSE, "ERR_NICKNAMEINUSE", MSG_ERRORS, SHADE_RANGE, err_nicknameinuse},
    {ERR_NOTREGISTERED, "ERR_NOTREGISTERED", MSG_ALL, SHADE_RANGE, err_notregistered},
    {ERR_ALREADYREGISTERED, "ERR_ALREADYREGISTERED", MSG_ERRORS, SHADE_RANGE, err_alreadyregistered},
    {ERR_CHANNELISFULL, "ERR_CHANNELISFULL", MSG_ERRORS, SHADE_RANGE, err_cannot_join},
    {ERR_UNKNOWNMODE, "ERR_UNKNOWNMODE", MSG_ERRORS, SHADE_RANGE, show_from},
    {ERR_INVITEONLYCHAN, "ERR_INVITEONLYCHAN", MSG_ERRORS, SHADE_RANGE, err_cannot_join},
    {ERR_BANNEDFROMCHAN, "ERR_BANNEDFROMCHAN", MSG_ERRORS, SHADE_RANGE, err_cannot_join},
    {ERR_BADCHANNELKEY, "ERR_BADCHANNELKEY", MSG_ERRORS, SHADE_RANGE, err_cannot_join},
    {ERR_BADCHANMASK, "ERR_BADCHANMASK", MSG_ERRORS, SHADE_RANGE, err_cannot_join},
    {ERR_CHANOPRIVSNEEDED, "ERR_CHANOPRIVSNEEDED", MSG_ERRORS, SHADE_RANGE, show_from},
    {RPL_MONONLINE, "RPL_MONONLINE", MSG_NOTIFY, SHADE_RANGE, rpl_mononline},
    {RPL_MONOFFLINE, "RPL_MONOFFLINE", MSG_NOTIFY, SHADE_RANGE, rpl_monoffline},
    {RPL_MONLIST, "RPL_MONLIST", MSG_CRAP, SHADE_RANGE, rpl_monlist},
    {RPL_ENDOFMONLIST, "RPL_ENDOFMONLIST", MSG_CRAP, SHADE_RANGE, show},
    {ERR_MONLISTFULL, "ERR_MONLISTFULL", MSG_ERRORS, SHADE_RANGE, err_monlistfull},
    {RPL_LOGGEDIN, "RPL_LOGGEDIN", MSG_CRAP, SHADE_ME, rpl_loggedin},
    {RPL_LOGGEDOUT, "RPL_LOGGEDOUT", MSG_CRAP, SHADE_ME, rpl_loggedout},
    {ERR_NICKLOCKED, "ERR_NICKLOCKED", MSG_ERRORS, SHADE_RANGE, sasl_refused},
    {RPL_SASLSUCCESS, "RPL_SASLSUCCESS", MSG_CRAP, SHADE_ME, rpl_saslsuccess},
    {ERR_SASLFAIL, "ERR_SASLFAIL", MSG_ERRORS, SHADE_RANGE, sasl_failed},
    {ERR_SASLTOOLONG, "ERR_SASLTOOLONG", MSG_ERRORS, SHADE_RANGE, sasl_failed},
    {ERR_SASLABORTED, "ERR_SASLABORTED", MSG_ERRORS, SHADE_RANGE, sasl_failed},
    {ERR_SASLALREADY, "ERR_SASLALREADY", MSG_ERRORS, SHADE_RANGE, sasl_refused},
    {RPL_SASLMECHS, "RPL_SASLMECHS", MSG_CRAP, SHADE_SERVER, rpl_saslmechs},
};
constexpr Tnumeric unknown_numeric = {0, "", MSG_ERRORS, SHADE_RANGE, show};

constexpr bool in_order() {
    for (size_t i = 1; i < std::size(numerics); i++)
        if (numerics[i - 1].numeric >= numerics[i].numeric) return false;
    return true;
}
static_assert(in_order(), "the numerics are searched by halves: keep them in order");

const Tnumeric& numeric_row(int16_t numeric) {
    const Tnumeric* end = std::end(numerics);
    const Tnumeric* at = std::lower_bound(std::begin(numerics), end, numeric,
                                          [](const Tnumeric& r, int16_t n) { return r.numeric < n; });
    return at != end && at->numeric == numeric && numeric != 0 ? *at : unknown_numeric;
}

}  // namespace

void numeric_reply(Tline& l) {
    switch (l.numeric) {
    case 403:
    case 405:
    case 437:
    case 471:
    case 473:
    case 474:
    case 475:
    case 476:
    case 477:
    case 489:
        if (rejoin_refused(l)) return;
        break;
    default:
        break;
    }
    const Tnumeric& row = numeric_row(l.numeric);
    row.handler(l, row);
}
