// Provisional.
#include "commands/input.h"

void i_msg(char*) {}
void i_me(char*) {}
void i_describe(char*) {}
void i_ctcp(char*) {}
void i_ping(char*) {}
void i_away(char*) {}
void i_quit(char*) {}
void i_notify(char*) {}
void i_alias(char*) {}
void i_load(char*) {}
void i_logclose(char*) {}
