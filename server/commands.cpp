// Provisional.
#include "server/output.h"

void srv_ping(Tline&) {}
void srv_error(Tline&) {}
void srv_wallops_raw(Tline&) {}
void srv_invite(Tline&) {}
void srv_join(Tline&) {}
void srv_kick(Tline&) {}
void srv_mode(Tline&) {}
void srv_nick(Tline&) {}
void srv_notice(Tline&) {}
void srv_part(Tline&) {}
void srv_privmsg(Tline&) {}
void srv_quit(Tline&) {}
void srv_topic(Tline&) {}
void srv_wallops(Tline&) {}
