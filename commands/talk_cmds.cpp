// Conversation commands: messages, actions, CTCP, away and quit, the notify
// list, aliases, scripts and closing the log.
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include "channels/channels.h"
#include "commands/commands.h"
#include "commands/settings.h"
#include "config/config.h"
#include "lists/alias.h"
#include "lists/ignore.h"
#include "lists/notify.h"
#include "platform/clock.h"
#include "screen/screen.h"
#include "serial/serial.h"
#include "session/session.h"

namespace {

// Shows one list of notify names after its label. A list too long for one
// line goes on in further lines under the same label rather than being cut.
void show_names(const char* label, const Tnotify_list* list) {
    char text[SHOWN_LINE_SIZE];
    constexpr size_t room = sizeof text - 2;  // the line end always fits
    copy_cut(text, label, sizeof text);
    size_t label_len = strlen(text);
    for (const Tnotify_list* n = list; n && n->name; n = n->next) {
        size_t len = strlen(text);
        if (len > label_len && len + 1 + strlen(n->name) >= room) {
            append_cut(text, "\r\n", sizeof text);
            print_lines(MSG_CRAP, text);
            copy_cut(text, label, sizeof text);
        }
        append_cut(text, " ", room);
        append_cut(text, n->name, room);
    }
    append_cut(text, "\r\n", sizeof text);
    print_lines(MSG_CRAP, text);
}

}  // namespace

void i_msg(Targs& args) {
    next_word(args, dest_nick, sizeof dest_nick);
    if (dest_nick[0] == 0) {
        no_target(irc_com);
        return;
    }
    const char* rest = args.line + args.at;
    // A ":" typed before the text is the trailing mark already.
    send_text(TX_REPORT, dest_nick, rest[0] == ':' ? rest + 1 : rest, 0);
    set_own_colour(my_settings.prvmsg_col);
    mprintf(MSG_MSGS, "-> *%s* %s\r\n", dest_nick, rest);
}

void i_me(Targs& args) {
    if (channels[0].name[0] == 0) return;
    const char* rest = args.line + args.at;
    // The channel's name and the text may pass the line together; a line
    // never sent is not shown as done.
    if (send_text(TX_REPORT, channels[0].name, rest, 1) == TX_TOO_LONG) return;
    set_own_colour(my_settings.action_col);
    char text[SHOWN_LINE_SIZE];
    snprintf(text, sizeof text, "* Action: %s %s\r\n", my_session.nick, rest);
    print_lines(MSG_ACTIONS, text);
}

// The first word into target, and the rest of the line in capitals; null,
// with the reason shown, when there is no target.
static char* target_and_upper_text(Targs& args, char* target, int size) {
    next_word(args, target, size);
    if (target[0] == 0) {
        no_target(irc_com);
        return nullptr;
    }
    return str_upper(args.line + args.at);
}

void i_describe(Targs& args) {
    char target[CMD_LINE_SIZE];
    // Unlike /me, the action text goes out in capitals.
    char* text = target_and_upper_text(args, target, sizeof target);
    if (!text) return;
    tx_printf(TX_REPORT, "PRIVMSG %s :\001ACTION %s\001\r", target, text);
    set_own_colour(my_settings.action_col);
    mprintf(MSG_CRAP, "* Action -> %s: %s %s\r\n", target, my_session.nick, text);
}

void i_ctcp(Targs& args) {
    char target[CMD_LINE_SIZE];
    // CTCP command names are upper case on the wire; the arguments go along.
    char* text = target_and_upper_text(args, target, sizeof target);
    if (!text) return;
    tx_printf(TX_REPORT, "PRIVMSG %s :\001%s\001\r", target, text);
    set_colour(my_settings.prvmsg_col);
    mprintf(MSG_CRAP, "* CTCP: %s %s\r\n", target, text);
}

void i_ping(Targs& args) {
    char target[CMD_LINE_SIZE];
    get_wordn(target, args.line + args.at, sizeof target);
    if (target[0] == 0) {
        no_target(irc_com);
        return;
    }
    // The reply carries the number back; its handler shows the round trip.
    char stamp[16];
    snprintf(stamp, sizeof stamp, "%" PRId32, clk_time());
    tx_printf(TX_REPORT, "PRIVMSG %s :\001PING %s\001\r", target, stamp);
}

void i_away(Targs& args) {
    char text[CMD_LINE_SIZE];
    get_eol(text, args.line + args.at, sizeof text);
    // An empty text tells the server the user is back.
    tx_printf(TX_REPORT, "AWAY %s%s\r", text_mark(text), text);
    if (text[0] == 0) return;
    set_own_colour(my_settings.me_col);
    mprintf(MSG_CRAP, "** You are now marked as away\r\n");
}

void i_quit(Targs& args) {
    // The program goes on until the server closes the link, which is then
    // not opened again: the user chose to leave.
    const char* text = args.line + args.at;
    tx_printf(TX_REPORT, "QUIT %s%s\r", text_mark(text), text);
    session_set_leaving(1);
    // Whatever the server sends before it closes is no longer ours to answer.
    irc_session_end();
}

void i_notify(Targs& args) {
    char name[CMD_LINE_SIZE];
    next_word(args, name, sizeof name);
    if (name[0] == 0) {
        set_colour(my_settings.whois_col);
        show_names("***  Notify:", notify_list);
        show_names("*** Present:", notify_curr);
        return;
    }
    // An empty word (the end, or two spaces in a row) ends the list of names.
    while (name[0]) {
        if (name[0] == '-') {
            notify_unwatch(name + 1);
            mprintf(MSG_CRAP, "*** Removing %s from notify list\r\n", name + 1);
        } else {
            notify_watch(name);
            mprintf(MSG_CRAP, "*** Adding %s to notify list\r\n", name);
        }
        notify_unpolled();
        next_word(args, name, sizeof name);
    }
}

void i_alias(Targs& args) {
    set_colour(my_settings.whois_col);
    char name[20];
    next_word(args, name, sizeof name);
    char text[CMD_LINE_SIZE];
    get_eol(text, args.line + args.at, sizeof text);
    if (name[0] == 0) {
        for (const Talias_list* a = alias_list; a && a->name; a = a->next)
            mprintf(MSG_CRAP, "* %s %s \r\n", a->name, a->text);
        mprintf(MSG_CRAP, "*** End of /ALIAS\r\n");
    } else if (name[0] == '-') {
        remove_alias(alias_list, name + 1);
    } else {
        add_alias(alias_list, name, text);
    }
}

void i_load(Targs& args) {
    char name[CMD_LINE_SIZE];
    get_wordn(name, args.line + args.at, sizeof name);
    if (name[0] == 0) {
        set_colour(my_settings.error_col);
        char text[] = "* Error: No /load file specified";
        print_lines(MSG_CRAP, text);
        return;
    }
    if (load_script(name) == 0) {
        set_colour(my_settings.error_col);
        mprintf(MSG_CRAP, "* Error: Unable to /load '%s.'\r\n", name);
    } else {
        set_own_colour(my_settings.me_col);
        mprintf(MSG_CRAP, "* Script '%s' loaded!\r\n", name);
    }
}

void i_logclose(Targs&) {
    if (!log_is_open()) {
        mprintf(MSG_CRAP, "*** No log file open!\r\n");
        return;
    }
    // Shown while the file is still open, so it is the log's last line.
    mprintf(MSG_CRAP, "*** Closing log file %s\r\n", text_or_empty(my_log.file));
    log_close();
}

void i_ignore(Targs& args) {
    char mask[IGNORE_MASK_SIZE];
    next_word(args, mask, sizeof mask);
    set_colour(my_settings.whois_col);
    if (!mask[0]) {
        if (ignore_count() == 0) {
            mprintf(MSG_CRAP, "*** Nobody is ignored\r\n");
            return;
        }
        mprintf(MSG_CRAP, "*** Ignored:\r\n");
        for (int i = 0; i < ignore_count(); i++) mprintf(MSG_CRAP, "*** %s\r\n", ignore_mask(i));
        mprintf(MSG_CRAP, "*** End of /ignore\r\n");
        return;
    }
    char full[IGNORE_MASK_SIZE];
    ignore_full_mask(full, mask, sizeof full);
    const int added = add_ignore(mask);
    if (added < 0) {
        set_colour(my_settings.error_col);
        mprintf(MSG_ERRORS, "** Ignore list full (%d masks)\r\n", IGNORE_MAX);
        return;
    }
    set_own_colour(my_settings.me_col);
    mprintf(MSG_CRAP, added ? "*** Ignoring %s\r\n" : "*** %s is ignored already\r\n", full);
}

void i_unignore(Targs& args) {
    char mask[IGNORE_MASK_SIZE];
    next_word(args, mask, sizeof mask);
    if (!mask[0]) {
        no_target(irc_com);
        return;
    }
    char full[IGNORE_MASK_SIZE];
    ignore_full_mask(full, mask, sizeof full);
    set_own_colour(my_settings.me_col);
    mprintf(MSG_CRAP, remove_ignore(mask) ? "*** No longer ignoring %s\r\n" : "*** %s is not ignored\r\n",
            full);
}
