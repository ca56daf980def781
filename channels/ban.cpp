// Ban and unban: the unban target and its covering test, the collection of
// covering masks, and the check of every ban set on a channel we are in.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include "channels/channels.h"
#include "config/config.h"
#include "screen/screen.h"
#include "serial/serial.h"
#include "session/session.h"

int8_t unban_count;
Tunban_state unban_state;
char unban_line[200];
char unban_nick[NICK_SIZE], unban_user[USER_SIZE], unban_host[HOST_SIZE];

void unban_reset() {
    unban_count = 0;
    unban_state = UNBAN_GATHERING;
    unban_line[0] = unban_nick[0] = unban_user[0] = unban_host[0] = 0;
}

int16_t unban(const char* mask, int save) {
    char nick[NICK_SIZE], user[USER_SIZE], host[HOST_SIZE];
    if (!get_user(mask, nick, user, host)) {
        mprintf(MSG_ALL, "*** BUG! Unable to process unban %s\r\n", mask);
        return 0;
    }
    if (save) {
        copy_cut(unban_nick, nick, sizeof unban_nick);
        copy_cut(unban_user, user, sizeof unban_user);
        copy_cut(unban_host, host, sizeof unban_host);
        return 0;
    }
    // The target's parts are the texts, the mask's parts the patterns.
    return match(unban_nick, nick) && match(unban_user, user) && match(unban_host, host);
}

// "MODE <current channel> -<n b's> <masks>\r"; tx_buf adds the line feed,
// so the server gets the text and CR LF.
static void send_unbans(int n, const char* masks) {
    char letters[8];
    if (n > static_cast<int>(sizeof letters) - 1) n = sizeof letters - 1;
    for (int i = 0; i < n; i++) letters[i] = 'b';
    letters[n] = 0;
    tx_printf(TX_QUIET, "MODE %s -%s %s\r", channels[0].name, letters, masks);
}

void unban_collect(const char* mask) {
    // Masks already asked for are sent before a new collection begins.
    if (unban_state == UNBAN_SEND) pending_unban();
    size_t held = unban_count > 0 ? strlen(unban_line) + 1 : 0;
    if (held + strlen(mask) >= sizeof unban_line) {
        // The line is full: what is held goes out now, so that no mask is
        // cut or lost.
        if (unban_count > 0) send_unbans(unban_count, unban_line);
        unban_count = 0;
        unban_line[0] = 0;
        if (strlen(mask) >= sizeof unban_line) {
            // A mask longer than the line itself is removed on its own.
            send_unbans(1, mask);
            return;
        }
    }
    if (unban_count == 0) {
        copy_cut(unban_line, mask, sizeof unban_line);
    } else {
        append_cut(unban_line, " ", sizeof unban_line);
        append_cut(unban_line, mask, sizeof unban_line);
    }
    unban_count++;
}

void unban_send_held() {
    if (unban_count != 0) unban_state = UNBAN_SEND;
}

void pending_unban() {
    if (unban_count != 3 && unban_state != UNBAN_SEND) return;
    send_unbans(unban_count, unban_line);
    unban_count = 0;
    unban_state = UNBAN_GATHERING;
    unban_line[0] = 0;
}

int covers_me(const char* mask) {
    char nick[NICK_SIZE], user[USER_SIZE], host[HOST_SIZE];
    if (!get_user(mask, nick, user, host)) return 0;
    // Without ident the server knows us as "~" + id: the name it reported
    // at registration is the one its bans are made of.
    const char* own_user = my_session.host_user && my_session.host_user[0] ? my_session.host_user
                           : my_config.id                                  ? my_config.id
                                                                           : "";
    if (!match(my_session.nick, nick)) return 0;
    if (!match(own_user, user)) return 0;
    // Until registration has reported our host, only a bare "*" is known
    // to cover it.
    return my_session.host ? match(my_session.host, host) : strcmp(host, "*") == 0;
}

void ban_check(int slot, const char* mask, const char* setter) {
    if (slot < 0 || slot >= MAX_CHANNELS) return;
    if (!covers_me(mask)) return;
    Tchannel& c = channels[slot];
    if (channel_is_op(slot)) {
        // On the wire: "MODE <channel> -b <mask>" CR LF.
        tx_printf(TX_QUIET, "MODE %s -b %s\r", c.name, mask);
        mprintf(MSG_CRAP, "* Removed ban %s from %s\r\n", mask, setter);
    } else {
        mprintf(MSG_CRAP, "* You have been banned by %s\r\n", setter);
    }
}
