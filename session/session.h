// The IRC session: whether the line carries a registration of our own that
// the server has welcomed.
//
// A session begins with the welcome (001) that answers the client's own
// registration (Alt-R, autoregister, the connect script's register) and
// ends with the server's ERROR, the user's /quit, a lost link, a carrier
// loss or a hang-up. Outside one, TTY mode is a terminal and nothing more:
// what a host prints (a file with PING or CTCP lines in it, a modem's
// ERROR) is shown and never answered, so nothing received can make the
// client type into a shell. Inside one, the lines are handled in either
// mode, so that a session looked at in TTY mode stays alive and current.
//
// The session's state (who we are on the server, the line's mode, the
// replies awaited) is my_session, a read-only view: session.cpp alone
// holds the record, and everyone else changes it through the verbs below.
#pragma once
#include <cstdint>
#include "channels/strings.h"

struct Tsession {
    char nick[NICK_SIZE];  // the own nick as the server knows it, whole
    char* host;  // own host as the USERHOST reply reports it (a heap text)
    char* host_user;  // own user name as the USERHOST reply reports it (a heap text)
    char invite_chan[300];  // the channel of the last INVITE, /join's default
    int16_t irc_mode;  // IRC mode (1) or TTY mode (0)
    int16_t away;  // the server counts us away
    int16_t ban_mode;  // BAN_: what the next USERHOST reply finishes
    int16_t pending_query;  // QUERY_: the reply that is read, not shown
    int16_t leaving;  // /quit was sent: the link that ends is not reopened
};
extern const Tsession& my_session;

// ban_mode: the command whose USERHOST reply (or ban list) is awaited.
enum : int16_t {
    BAN_NONE = 0,
    BAN_BAN = 1,  // /ban: set the bans
    BAN_UNBAN = 2,  // /unban: read the ban list for covering masks
    BAN_KICKBAN = 3,  // /bank: deop, set the bans, kick
};
// pending_query: a query the client sent itself, whose reply feeds its state.
enum : int16_t {
    QUERY_NONE = 0,
    QUERY_JOIN_MODE = 1,  // the MODE query after our own JOIN: the 324 is not shown
    QUERY_OWN_HOST = 2,  // registration: 001, then the USERHOST reply gives our host
};

int irc_session_active();
void irc_session_begin();
void irc_session_end();

void set_irc_mode(int on);
// The nick is cut to what the record holds.
void session_set_nick(const char* nick);
// Our own address as others see it (the USERHOST reply, 396, CHGHOST), for
// the ban check; a null user leaves the user name as it was.
void set_own_address(const char* user, const char* host);
void session_set_away(int away);
void set_ban_mode(int16_t mode);
void set_pending_query(int16_t query);
void session_set_invite(const char* chan);
void session_set_leaving(int leaving);
// The record as at program load, its heap texts released.
void session_release();
// The record itself, for tests and fuzz targets that arrange a state the
// verbs do not reach (no address known, say); the program never uses it.
Tsession& session_edit();
