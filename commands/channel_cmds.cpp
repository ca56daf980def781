// Channel and operator commands. All of them act on the current channel, row
// 0 of the channel table; /ban, /bank and /unban only start what the
// server's replies finish.
#include <cstdlib>
#include <cstring>
#include "channels/channels.h"
#include "commands/commands.h"
#include "commands/settings.h"
#include "config/config.h"
#include "screen/screen.h"
#include "serial/serial.h"
#include "session/session.h"

static const char* current() { return channels[0].name; }

// The prefixes that begin a channel's name are the server's (CHANTYPES).
static bool is_channel(const char* name) { return name[0] && strchr(chantypes(), name[0]); }

static bool not_in_channel() {
    if (current()[0]) return false;
    set_colour(my_settings.error_col);
    mprintf(MSG_ERRORS, "** You are not in any channel!!\r\n");
    return true;
}

// A channel list whose names lack a prefix get the first of the server's,
// as "/join darvi" means #darvi; the keys after it go along as typed. "0"
// stays: JOIN 0 leaves every channel.
static void with_prefixes(char* dst, size_t size, const char* args) {
    char list[CMD_LINE_SIZE];
    const char* rest = args + get_wordn(list, args, sizeof list);
    const char prefix[2] = {chantypes()[0] ? chantypes()[0] : '#', 0};
    size_t n = 0;
    dst[0] = 0;
    for (char* name = strtok(list, ","); name && n < size; name = strtok(nullptr, ",")) {
        int w = snprintf(dst + n, size - n, "%s%s%s", n ? "," : "",
                         is_channel(name) || !strcmp(name, "0") ? "" : prefix, name);
        if (w > 0) n += (size_t)w;
    }
    if (rest[0] && rest[0] != '\r' && n + 1 < size) {
        dst[n++] = ' ';
        get_eol(dst + n, rest, size - n);
    }
}

void i_join(Targs& args) {
    char* a = cmd_args(args);
    char chans[CMD_LINE_SIZE];
    get_wordn(chans, a, sizeof chans);
    if (!chans[0]) {
        no_target(irc_com);
        return;
    }
    if (str_icmp(chans, "-i") == 0)
        // Before any invitation the server is left to answer the word.
        copy_cut(chans, my_session.invite_chan[0] ? my_session.invite_chan : "-i", sizeof chans);
    else
        with_prefixes(chans, sizeof chans, a);  // a key or a channel list goes along
    if (find_channel(chans) >= 0) {
        add_channel(chans);
        draw_status();
        return;
    }
    // The table takes the channel when the server confirms the join.
    tx_printf(TX_REPORT, "JOIN %s\r", chans);
}

// A first word that is no channel (nor "*") begins the reason: the current
// channel is left.
void i_part(Targs& args) {
    const char* a = cmd_args(args);
    char chan[CMD_LINE_SIZE];
    get_wordn(chan, a, sizeof chan);
    if (is_channel(chan)) {
        next_word(args, chan, sizeof chan);
    } else {
        if (strcmp(chan, "*") == 0) next_word(args, chan, sizeof chan);
        if (not_in_channel()) return;
        copy_cut(chan, current(), sizeof chan);
    }
    const char* reason = args.line + args.at;
    if (reason[0])
        tx_printf(TX_REPORT, "PART %s %s%s\r", chan, text_mark(reason), reason);
    else
        tx_printf(TX_REPORT, "PART %s\r", chan);
    draw_status();
}

// The channel word of KICK and MODE; "*" is the current channel.
static bool channel_word(Targs& args, char (&chan)[CMD_LINE_SIZE]) {
    next_word(args, chan, sizeof chan);
    if (!chan[0]) return false;
    if (strcmp(chan, "*") == 0) copy_cut(chan, current(), sizeof chan);
    return true;
}

void i_kick(Targs& args) {
    char chan[CMD_LINE_SIZE];
    if (!channel_word(args, chan)) return;
    char nick[CMD_LINE_SIZE];
    next_word(args, nick, sizeof nick);
    const char* reason = args.line + args.at;
    if (reason[0])
        line_printf(TX_REPORT, "KICK %s %s %s%s", chan, nick, text_mark(reason), reason);
    else
        line_printf(TX_REPORT, "KICK %s %s", chan, nick);
}

// The modes and their parameters go as typed.
void i_mode(Targs& args) {
    char chan[CMD_LINE_SIZE];
    if (channel_word(args, chan)) line_printf(TX_REPORT, "MODE %s %s", chan, args.line + args.at);
}

void i_topic(Targs& args) {
    const char* chan = current();
    char named[CMD_LINE_SIZE];
    if (is_channel(cmd_args(args))) {
        next_word(args, named, sizeof named);
        chan = named;
    } else if (not_in_channel()) {
        return;
    }
    // No text asks for the topic, whether a channel was named or not:
    // clearing a topic takes a typed ":".
    const char* text = args.line + args.at;
    if (!text[0]) {
        tx_printf(TX_REPORT, "TOPIC %s\r", chan);
        return;
    }
    tx_printf(TX_REPORT, "TOPIC %s %s%s\r", chan, text_mark(text), text);
}

void i_invite(Targs& args) {
    next_word(args, dest_nick, sizeof dest_nick);
    const char* chan = current();
    char named[CMD_LINE_SIZE];
    if (args.line[args.at]) {
        get_wordn(named, args.line + args.at, sizeof named);
        chan = named;
    }
    line_printf(TX_REPORT, "INVITE %s %s", dest_nick, chan);
}

// An operator's command needs a nick and our op on the channel; false,
// with the reason shown, when either is missing.
static bool may_act_on(const char* nick) {
    if (!nick[0]) {
        no_target(irc_com);
        return false;
    }
    if (!channel_is_op(0)) {
        no_op(irc_com, nick);
        return false;
    }
    return true;
}

static void give_op(Targs& args, const char* sign) {
    char nick[CMD_LINE_SIZE];
    next_word(args, nick, sizeof nick);
    if (!may_act_on(nick)) return;
    tx_printf(TX_REPORT, "MODE %s %so %s\r", current(), sign, nick);
}

void i_op(Targs& args) { give_op(args, "+"); }
void i_deop(Targs& args) { give_op(args, "-"); }

// The USERHOST reply carries the address the masks are made of; mode
// says what its handler finishes.
static void ask_address(const char* nick, int mode, const char* doing) {
    tx_printf(TX_REPORT, "USERHOST %s\r", nick);
    set_ban_mode(static_cast<int16_t>(mode));
    set_own_colour(my_settings.me_col);
    mprintf(MSG_CRAP, "* %s %s\r\n", doing, nick);
}

void i_ban(Targs& args) {
    char nick[CMD_LINE_SIZE];
    get_wordn(nick, cmd_args(args), sizeof nick);
    if (!channel_is_op(0)) {
        set_colour(my_settings.error_col);
        mprintf(MSG_CRAP, "** Cannot ban %s on %s without op\r\n", nick, current());
        return;
    }
    ask_address(nick, BAN_BAN, "Banning");
}

void i_bank(Targs& args) {
    char nick[CMD_LINE_SIZE];
    get_wordn(nick, cmd_args(args), sizeof nick);
    if (!channel_is_op(0)) {
        no_op(irc_com, nick);
        return;
    }
    ask_address(nick, BAN_KICKBAN, "Kick/Banning");
}

void i_unban(Targs& args) {
    char nick[CMD_LINE_SIZE];
    get_wordn(nick, cmd_args(args), sizeof nick);
    if (!may_act_on(nick)) return;
    // The user's address, then the channel's ban list, in one write: on the
    // wire "USERHOST <nick>" CR, then "MODE <channel> +b" CR LF.
    tx_printf(TX_REPORT, "USERHOST %s\rMODE %s +b\r", nick, current());
    set_ban_mode(BAN_UNBAN);
    unban_line[0] = 0;
    set_own_colour(my_settings.me_col);
    mprintf(MSG_CRAP, "* Unbanning %s\r\n", nick);
}

namespace {

Tlist_filter filter = LIST_ALL;

}  // namespace

const Tlist_filter& list_filter = filter;

void set_list_filter(const Tlist_filter& f) { filter = f; }

void i_list(Targs& args) {
    filter = LIST_ALL;
    cmd_args(args);
    while (args.line[args.at] == '-') {
        char option[20];
        args.at = get_wordn1(option, args.line, args.at + 1, sizeof option);
        str_upper(option);
        if (strcmp(option, "MIN") == 0 || strcmp(option, "MAX") == 0) {
            char number[20];
            args.at = get_wordn1(number, args.line, args.at, sizeof number);
            // A 16-bit number, of which the counts keep the low 8 bits.
            int16_t value = static_cast<int16_t>(strtol(number, nullptr, 10));
            if (value < 1) {
                set_colour(my_settings.error_col);
                mprintf(MSG_ERRORS, "** Must be a number > 0\r\n");
                continue;
            }
            int8_t count = static_cast<int8_t>(value & 0xFF);
            if (option[2] == 'N')
                filter.min = count;
            else
                filter.max = count;
        } else if (strcmp(option, "PUBLIC") == 0) {
            filter.pub = 0;
        } else if (strcmp(option, "PRIVATE") == 0) {
            filter.priv = 0;
        } else {
            set_colour(my_settings.error_col);
            mprintf(MSG_ERRORS, "** Unknown option '%s'\r\n", option);
            return;
        }
    }
    line_printf(TX_REPORT, "%s %s", irc_com, args.line + args.at);
}

void i_listc(Targs&) {
    set_colour(my_settings.whois_col);
    mprintf(MSG_CRAP, "*** Channels joined\r\n");
    for (int i = 0; i < MAX_CHANNELS && channels[i].name[0]; i++)
        mprintf(MSG_CRAP, "*** %d. %s %s\r\n", i, channels[i].name, channels[i].modes);
    mprintf(MSG_CRAP, "*** End of /listc\r\n");
}

void i_listj(Targs&) {
    set_colour(my_settings.whois_col);
    print_joins();
}
