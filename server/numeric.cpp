// Numeric replies: what each shows and changes, the end of registration, and
// the server's half of /ban, /bank and /unban. Also the default for every
// command name that no handler knows.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include "channels/channels.h"
#include "commands/commands.h"
#include "config/config.h"
#include "lists/notify.h"
#include "screen/screen.h"
#include "serial/serial.h"
#include "server/server.h"

// A server time stamp as atol reads it, moved into local time; the sum wraps
// as 32-bit arithmetic does.
static int32_t stamp(const char* word) {
    long long t = strtoll(word, nullptr, 10);
    return static_cast<int32_t>(static_cast<uint32_t>(t) + static_cast<uint32_t>(my_config.time_offset));
}

static void dump(Tline& l, int kind) { dump_line(kind, l.words, l.trailing, 0); }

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
static void after_welcome() {
    if (my_config.autojoin && my_config.autojoin[0]) tx_printf("JOIN %s\r", my_config.autojoin);
    char said[400] = "";
    for (int i = MAX_CHANNELS - 1; i >= 0; i--) {
        const Tchannel& c = rejoin_list[i];
        if (!c.name[0]) continue;
        if (c.key[0])
            tx_printf("JOIN %s %s\r", c.name, c.key);
        else
            tx_printf("JOIN %s\r", c.name);
    }
    for (const Tchannel& c : rejoin_list) {
        if (!c.name[0]) continue;
        append_cut(said, " ", sizeof said);
        append_cut(said, c.name, sizeof said);
    }
    clear_rejoin();
    if (said[0]) {
        set_own_colour(my_config.me_col);
        mprintf(MSG_CRAP, "*** Rejoined%s\r\n", said);
    }
    if (my_config.welcome_script && my_config.welcome_script[0]) {
        // Copied: the script may set the key's field anew.
        char name[256];
        copy_cut(name, my_config.welcome_script, sizeof name);
        int report = tx_report;
        tx_report = 1;
        int16_t loaded = load_script(name);
        tx_report = report;
        if (!loaded) {
            set_colour(my_config.error_col);
            mprintf(MSG_ERRORS, " * Unable to load script '%s'\r\n", name);
        }
    }
}

// 001 after Alt-R: the server has the last word on our nick. The own host
// follows with the USERHOST reply, so pending_query stays QUERY_OWN_HOST.
static void registration(Tline& l) {
    notify_welcome();
    if (my_config.pending_query != QUERY_OWN_HOST) return;
    copy_cut(my_config.nick, l.words[2], sizeof my_config.nick);
    login_welcomed();
    tx_printf("USERHOST %s\r", my_config.nick);
    update_notify();
    draw_status();
    after_welcome();
}

// 433 on the way in: the nick followed by "_" (its last character made "_"
// when the nick is full), so that the registration goes through unattended.
// Returns 0 when no other nick can be made.
static int nick_in_use_on_the_way_in(const char* taken) {
    if (!login_on_the_way_in()) return 0;
    char next[sizeof my_config.nick];
    copy_cut(next, taken, sizeof next);
    size_t n = strlen(next);
    if (n + 1 < sizeof next) {
        next[n] = '_';
        next[n + 1] = 0;
    } else if (n > 0) {
        next[n - 1] = '_';
    }
    if (n == 0 || str_icmp(next, taken) == 0) return 0;
    copy_cut(my_config.nick, next, sizeof my_config.nick);
    tx_printf("NICK %s\r", my_config.nick);
    set_colour(my_config.error_col);
    mprintf(MSG_ERRORS, "*** %s is already in use; registering as %s\r\n", taken, my_config.nick);
    draw_status();
    return 1;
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

static void userhost_reply(Tline& l) {
    if (!l.trailing || !l.trailing[0]) {
        // The nick is not on the server: whatever waited for it is off.
        set_colour(my_config.error_col);
        mprintf(MSG_CRAP, "*** Sorry! Not here\r\n");
        my_config.ban_mode = BAN_NONE;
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

    switch (my_config.ban_mode) {
    case BAN_BAN:
        scramble(l.from_host);
        scramble(l.from_user);
        // The text ends CR LF and tx_buf adds a line feed: on the wire the
        // line ends CR LF LF.
        tx_printf("MODE %s +bb *!%s@%s *!%s@*\r\n", chan, l.from_user, l.from_host, l.from_user);
        my_config.ban_mode = BAN_NONE;
        return;
    case BAN_KICKBAN:
        scramble(l.from_host);
        scramble(l.from_user);
        // On the wire: the MODE line ends CR LF LF, the KICK line LF LF.
        tx_printf("MODE %s -o+bb %s *!%s@%s *!%s@*\r\n", chan, target, l.from_user, l.from_host, l.from_user);
        tx_printf("KICK %s %s\n", chan, target);
        my_config.ban_mode = BAN_NONE;
        return;
    case BAN_UNBAN:
        snprintf(l.reply, sizeof l.reply, "%s!%s@%s", target, l.from_user, l.from_host);
        unban(l.reply, 1);
        return;
    default:
        break;
    }
    if (my_config.pending_query == QUERY_OWN_HOST) {
        set_own_colour(my_config.me_col);
        mprintf(MSG_CRAP, "* Your host is %s\r\n", l.from_host);
        free(my_config.host);
        my_config.host = strdup(l.from_host);
        // Servers without an ident answer call us "~" + id: the ban check
        // needs the name they really use.
        free(my_config.host_user);
        my_config.host_user = strdup(l.from_user);
        my_config.pending_query = QUERY_NONE;
        return;
    }
    mprintf(MSG_CRAP, "*** (%s!%s@%s)\r\n", l.from_nick, l.from_user, l.from_host);
}

// 353: a name "@" + own nick in a channel we are in makes us its operator.
static void names_reply(Tline& l) {
    dump(l, MSG_CRAP);
    int slot = find_channel(l.words[4]);
    if (slot < 0 || !l.trailing) return;
    members_names(l.words[4], l.trailing);
    char mine[NICK_SIZE + 1];
    snprintf(mine, sizeof mine, "@%s", my_config.nick);
    // Room for one character more than "@" and the longest nick, so that a
    // longer name is never cut down to equal ours.
    char name[NICK_SIZE + 2];
    int pos = 0;
    for (;;) {
        int next = get_wordn1(name, l.trailing, pos, sizeof name);
        if (!name[0]) break;
        Tchannel& c = channels[slot];
        if (str_icmp(name, mine) == 0 && c.modes[0] != '@') {
            char modes[sizeof c.modes];
            modes[0] = '@';
            copy_cut(modes + 1, c.modes, sizeof modes - 1);
            copy_cut(c.modes, modes, sizeof c.modes);
            draw_status();
        }
        pos = next;
    }
}

// 471 to 476: the reason goes after the server's text, in a copy of our own
// so that the received line is never written past.
static void join_refused(Tline& l, const char* reason) {
    char text[1024];
    snprintf(text, sizeof text, "%s%s", text_or_empty(l.trailing), reason);
    dump_line(MSG_ERRORS, l.words, text, 0);
}

void numeric_reply(Tline& l) {
    Twords& w = l.words;
    const char* tr = text_or_empty(l.trailing);
    switch (l.numeric) {
    case 1:
        registration(l);
        set_colour(my_config.server_col);
        dump(l, MSG_CRAP);
        break;
    case 2:
    case 3:
    case 251:
    case 252:
    case 253:
    case 254:
    case 255:
        set_colour(my_config.server_col);
        dump(l, MSG_CRAP);
        break;
    case 265:
    case 266:
        // Today's servers put both counts before the text that repeats them.
        if (!is_number(w[3]) || !is_number(w[4])) {
            dump(l, MSG_ERRORS);
            break;
        }
        set_colour(my_config.server_col);
        mprintf(MSG_CRAP, "* %s users: %s, max %s\r\n", l.numeric == 265 ? "Local" : "Global", w[3], w[4]);
        break;
    case 366:
        members_names_end(w[3]);
        break;
    case 4:
        break;
    case 5:
        for (int i = 3; i < WORDS && w[i][0]; i++)
            if (strncmp(w[i], "PREFIX=", 7) == 0) set_prefix_modes(w[i] + 7);
        dump(l, MSG_ERRORS);
        break;
    case 221:
        set_own_colour(my_config.me_col);
        mprintf(MSG_CRAP, "*** %s mode is %s\r\n", w[2], w[3]);
        break;
    case 301:
        mprintf(MSG_CRAP, "*** %s is away (%s)\r\n", w[3], tr);
        break;
    case 302:
        userhost_reply(l);
        break;
    case 303:
        ison_reply(tr);
        break;
    case 305:
        set_own_colour(my_config.me_col);
        dump(l, MSG_CRAP);
        my_config.away = 0;
        break;
    case 306:
        my_config.away = 1;
        break;
    case 311:
        mprintf(MSG_CRAP, "*** %s is %s@%s (%s)\r\n", w[3], w[4], w[5], tr);
        break;
    case 312:
        mprintf(MSG_CRAP, "*** Server %s (%s)\r\n", w[4], tr);
        break;
    case 313:
    case 315:
    case 318:
    case 321:
    case 323:
    case 351:
    case 364:
    case 365:
    case 369:
    case 371:
    case 372:
    case 373:
    case 374:
    case 375:
    case 376:
        dump(l, MSG_CRAP);
        break;
    case 314:
        mprintf(MSG_CRAP, "*** %s was %s@%s (%s)\r\n", w[3], w[4], w[5], tr);
        break;
    case 317:
        if (!is_number(w[4])) {
            dump(l, MSG_CRAP);
        } else if (is_number(w[5])) {
            date_text(l.date, stamp(w[5]));
            mprintf(MSG_CRAP, "* %s has been idle %s seconds, signed on %s\r\n", w[3], w[4], l.date);
        } else {
            mprintf(MSG_CRAP, "* %s has been idle %s seconds\r\n", w[3], w[4]);
        }
        break;
    case 319:
        mprintf(MSG_CRAP, "*** On %s\r\n", tr);
        break;
    case 322:
        // Only the minimum filters; /list records the other options unused.
        if (my_config.list_min != 0 && strtol(w[4], nullptr, 10) < my_config.list_min) break;
        mprintf(MSG_CRAP, "*** %-11.11s   %-5s %s\r\n", w[3], w[4], tr);
        break;
    case 324:
        // Some servers send the mode word as trailing text (":s 324 me #c :+nt").
        trailing_as_word(l);
        // The reply to the mode query sent after our own JOIN only feeds the
        // channel table.
        if (my_config.pending_query == QUERY_JOIN_MODE)
            my_config.pending_query = QUERY_NONE;
        else
            mprintf(MSG_CRAP, "*** Mode on %s is %s %s %s\r\n", w[3], w[4], w[5], w[6]);
        setchannel_mode(w);
        draw_status();
        break;
    case 331:
        mprintf(MSG_CRAP, "*** No topic set on %s\r\n", w[3]);
        break;
    case 332:
        mprintf(MSG_CRAP, "*** Topic is %s\r\n", tr);
        break;
    case 329:
        if (!is_number(w[4])) {
            dump(l, MSG_ERRORS);
            break;
        }
        date_text(l.date, stamp(w[4]));
        mprintf(MSG_CRAP, "* %s created %s\r\n", w[3], l.date);
        break;
    case 333: {
        // Servers name the setter as a nick or as nick!user@host.
        char setter[sizeof w[4]];
        copy_piece(setter, w[4], strcspn(w[4], "!"), sizeof setter);
        date_text(l.date, stamp(w[5]));
        mprintf(MSG_CRAP, "* Topic set by %s on %s\r\n", setter, l.date);
        break;
    }
    case 341:
        mprintf(MSG_CRAP, "*** Inviting %s to %s\r\n", w[3], w[4]);
        break;
    case 352:
        mprintf(MSG_CRAP, "*** %-*.*s %-10s %-4s %s@%s (%s)\r\n", 10, 10, w[3], w[7], w[8], w[4], w[5], tr);
        break;
    case 353:
        names_reply(l);
        break;
    case 367:
        // During /unban the list is read, not shown: covering masks are
        // collected and pending_unban sends them.
        if (my_config.ban_mode == BAN_UNBAN) {
            if (unban(w[4], 0)) unban_collect(w[4]);
        } else {
            mprintf(MSG_CRAP, "*** Ban: %s %s\r\n", w[3], w[4]);
        }
        break;
    case 368:
        if (my_config.ban_mode == BAN_UNBAN) {
            char done[] = "* Finished /unban\r\n";
            set_own_colour(my_config.me_col);
            print_lines(MSG_CRAP, done);
            my_config.ban_mode = BAN_NONE;
        } else {
            dump(l, MSG_CRAP);
        }
        // The end of the list sends what is left, whatever its number.
        if (unban_count != 0) unban_count = static_cast<int8_t>(-unban_count);
        break;
    case 391:
        mprintf(MSG_CRAP, "*** Time from %s is %s\r\n", w[3], tr);
        break;
    case 401:
        mprintf(MSG_CRAP, "*** %s %s\r\n", w[3], tr);
        break;
    case 402:
    case 404:
    case 462:
    case 472:
    case 482:
        dump_line(MSG_ERRORS, w, l.trailing, 1);
        break;
    case 433:
        if (nick_in_use_on_the_way_in(w[3])) break;
        mprintf(MSG_ERRORS, "*** %s is already in use. Type /nick <new nick>\r\n", w[3]);
        break;
    case 451:
        mprintf(MSG_ALL, "*** Hey, you are not registered! Press Alt-R\r\n");
        break;
    case 421:
        login_numeric(l);
        dump(l, MSG_ERRORS);
        break;
    case 900:
    case 903:
        login_numeric(l);
        set_colour(my_config.server_col);
        dump(l, MSG_CRAP);
        break;
    case 904:
    case 905:
    case 906:
        login_numeric(l);
        break;
    case 471:
        join_refused(l, " (Channel is full)");
        break;
    case 473:
        join_refused(l, " (Invite only)");
        break;
    case 474:
        join_refused(l, " (Banned)");
        break;
    case 475:
        join_refused(l, " (Bad channel key)");
        break;
    case 476:
        join_refused(l, " (Bad channel mask)");
        break;
    default:
        dump(l, MSG_ERRORS);
        break;
    }
}
