// The IRC session's one flag, behind its verbs.
#include "session/session.h"

namespace {

int in_session;

}  // namespace

int irc_session_active() { return in_session; }
void irc_session_begin() { in_session = 1; }
void irc_session_end() { in_session = 0; }
