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
#pragma once

int irc_session_active();
void irc_session_begin();
void irc_session_end();
