// Provisional.
#include "commands/input.h"

void i_join(char*) {}
void i_part(char*) {}
void i_kick(char*) {}
void i_mode(char*) {}
void i_topic(char*) {}
void i_invite(char*) {}
void i_op(char*) {}
void i_deop(char*) {}
void i_ban(char*) {}
void i_bank(char*) {}
void i_unban(char*) {}
void i_list(char*) {}
void i_listc(char*) {}
void i_listj(char*) {}
