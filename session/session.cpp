// The IRC session's flag and its state, behind their verbs.
#include "session/session.h"

#include <cstdlib>
#include <cstring>

namespace {

int in_session;
Tsession session;

}  // namespace

// A reference to the one record, so a change made through a verb shows here at once, and a pointer
// read from it is stale once that text is replaced.
const Tsession& my_session = session;

int irc_session_active() { return in_session; }
void irc_session_begin() { in_session = 1; }
void irc_session_end() { in_session = 0; }

// Reduced to 0 or 1 before it is stored: narrowed straight to int16_t, 65536 would become 0.
void set_irc_mode(int on) { session.irc_mode = on ? 1 : 0; }
void session_set_nick(const char* nick) { copy_cut(session.nick, nick, sizeof session.nick); }

void set_own_address(const char* user, const char* host) {
    if (user) set_text(&session.host_user, user);
    set_text(&session.host, host);
}

void session_set_away(int away) { session.away = away ? 1 : 0; }
void set_ban_mode(int16_t mode) { session.ban_mode = mode; }
void set_pending_query(int16_t query) { session.pending_query = query; }
void session_set_invite(const char* chan) { copy_cut(session.invite_chan, chan, sizeof session.invite_chan); }
void session_set_leaving(int leaving) { session.leaving = leaving ? 1 : 0; }

void session_release() {
    free(session.host);
    free(session.host_user);
    // The texts are freed first, as this overwrites their pointers. The nulls it leaves make a
    // second release harmless. in_session is not touched.
    session = Tsession{};
}

Tsession& session_edit() { return session; }
