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
    char list[sizeof tempbuf];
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

void i_join(char* line) {
    char* a = cmd_args(line);
    get_wordn(tempbuf, a, sizeof tempbuf);
    if (!tempbuf[0]) {
        no_target(irc_com);
        return;
    }
    if (str_icmp(tempbuf, "-i") == 0)
        // Before any invitation the server is left to answer the word.
        copy_cut(tempbuf, my_session.invite_chan[0] ? my_session.invite_chan : "-i", sizeof tempbuf);
    else
        with_prefixes(tempbuf, sizeof tempbuf, a);  // a key or a channel list goes along
    if (find_channel(tempbuf) >= 0) {
        add_channel(tempbuf);
        draw_status();
        return;
    }
    // The table takes the channel when the server confirms the join.
    tx_printf("JOIN %s\r", tempbuf);
}

// A first word that is no channel (nor "*") begins the reason: the current
// channel is left.
void i_part(char* line) {
    const char* a = cmd_args(line);
    get_wordn(tempbuf, a, sizeof tempbuf);
    if (is_channel(tempbuf)) {
        next_word(line, tempbuf, sizeof tempbuf);
    } else {
        if (strcmp(tempbuf, "*") == 0) next_word(line, tempbuf, sizeof tempbuf);
        if (not_in_channel()) return;
        copy_cut(tempbuf, current(), sizeof tempbuf);
    }
    const char* reason = line + buf_ptr;
    if (reason[0])
        tx_printf("PART %s %s%s\r", tempbuf, text_mark(reason), reason);
    else
        tx_printf("PART %s\r", tempbuf);
    draw_status();
}

// The channel word of KICK and MODE; "*" is the current channel.
static bool channel_word(char* line) {
    next_word(line, tempbuf, sizeof tempbuf);
    if (!tempbuf[0]) return false;
    if (strcmp(tempbuf, "*") == 0) copy_cut(tempbuf, current(), sizeof tempbuf);
    return true;
}

void i_kick(char* line) {
    if (!channel_word(line)) return;
    char nick[sizeof tempbuf];
    next_word(line, nick, sizeof nick);
    const char* reason = line + buf_ptr;
    if (reason[0])
        line_printf("KICK %s %s %s%s", tempbuf, nick, text_mark(reason), reason);
    else
        line_printf("KICK %s %s", tempbuf, nick);
}

// The modes and their parameters go as typed.
void i_mode(char* line) {
    if (channel_word(line)) line_printf("MODE %s %s", tempbuf, line + buf_ptr);
}

void i_topic(char* line) {
    const char* chan = current();
    if (is_channel(cmd_args(line))) {
        next_word(line, tempbuf, sizeof tempbuf);
        chan = tempbuf;
    } else if (not_in_channel()) {
        return;
    }
    // No text asks for the topic, whether a channel was named or not:
    // clearing a topic takes a typed ":".
    const char* text = line + buf_ptr;
    if (!text[0]) {
        tx_printf("TOPIC %s\r", chan);
        return;
    }
    tx_printf("TOPIC %s %s%s\r", chan, text_mark(text), text);
}

void i_invite(char* line) {
    next_word(line, dest_nick, sizeof dest_nick);
    const char* chan = current();
    if (line[buf_ptr]) {
        get_wordn(tempbuf, line + buf_ptr, sizeof tempbuf);
        chan = tempbuf;
    }
    line_printf("INVITE %s %s", dest_nick, chan);
}

static void give_op(char* line, const char* sign) {
    next_word(line, tempbuf, sizeof tempbuf);
    if (!tempbuf[0]) {
        no_target(irc_com);
        return;
    }
    if (!channel_is_op(0)) {
        no_op(irc_com, tempbuf);
        return;
    }
    tx_printf("MODE %s %so %s\r", current(), sign, tempbuf);
}

void i_op(char* line) { give_op(line, "+"); }
void i_deop(char* line) { give_op(line, "-"); }

// The USERHOST reply carries the address the masks are made of; mode
// says what its handler finishes.
static void ask_address(int mode, const char* doing) {
    tx_printf("USERHOST %s\r", tempbuf);
    set_ban_mode(static_cast<int16_t>(mode));
    set_own_colour(my_settings.me_col);
    mprintf(MSG_CRAP, "* %s %s\r\n", doing, tempbuf);
}

void i_ban(char* line) {
    get_wordn(tempbuf, cmd_args(line), sizeof tempbuf);
    if (!channel_is_op(0)) {
        set_colour(my_settings.error_col);
        mprintf(MSG_CRAP, "** Cannot ban %s on %s without op\r\n", tempbuf, current());
        return;
    }
    ask_address(BAN_BAN, "Banning");
}

void i_bank(char* line) {
    get_wordn(tempbuf, cmd_args(line), sizeof tempbuf);
    if (!channel_is_op(0)) {
        no_op(irc_com, tempbuf);
        return;
    }
    ask_address(BAN_KICKBAN, "Kick/Banning");
}

void i_unban(char* line) {
    get_wordn(tempbuf, cmd_args(line), sizeof tempbuf);
    if (!tempbuf[0]) {
        no_target(irc_com);
        return;
    }
    if (!channel_is_op(0)) {
        no_op(irc_com, tempbuf);
        return;
    }
    // The user's address, then the channel's ban list, in one write: on the
    // wire "USERHOST <nick>" CR, then "MODE <channel> +b" CR LF.
    tx_printf("USERHOST %s\rMODE %s +b\r", tempbuf, current());
    set_ban_mode(BAN_UNBAN);
    unban_line[0] = 0;
    set_own_colour(my_settings.me_col);
    mprintf(MSG_CRAP, "* Unbanning %s\r\n", tempbuf);
}

namespace {

Tlist_filter filter = LIST_ALL;

}  // namespace

const Tlist_filter& list_filter = filter;

void set_list_filter(const Tlist_filter& f) { filter = f; }

void i_list(char* line) {
    filter = LIST_ALL;
    cmd_args(line);
    while (line[buf_ptr] == '-') {
        char option[20];
        buf_ptr = get_wordn1(option, line, buf_ptr + 1, sizeof option);
        str_upper(option);
        if (strcmp(option, "MIN") == 0 || strcmp(option, "MAX") == 0) {
            char number[20];
            buf_ptr = get_wordn1(number, line, buf_ptr, sizeof number);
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
    line_printf("%s %s", irc_com, line + buf_ptr);
}

void i_listc(char*) {
    set_colour(my_settings.whois_col);
    mprintf(MSG_CRAP, "*** Channels joined\r\n");
    for (int i = 0; i < MAX_CHANNELS && channels[i].name[0]; i++)
        mprintf(MSG_CRAP, "*** %d. %s %s\r\n", i, channels[i].name, channels[i].modes);
    mprintf(MSG_CRAP, "*** End of /listc\r\n");
}

void i_listj(char*) {
    set_colour(my_settings.whois_col);
    print_joins();
}
