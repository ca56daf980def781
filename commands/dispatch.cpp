// Provisional.
#include "commands/input.h"

char buffer[500];
char tempbuf[300];
char irc_com[20];
int16_t buf_ptr;
char dest_nick[20];
Tinput_cmd input_cmds[] = {{nullptr, 0, nullptr}};
void process_input(char*) {}
void process_cmd(char*) {}
void no_target(char*) {}
void no_op(char*, const char*) {}
void i_about(char*) {}
void i_redraw(char*) {}
void i_sendline(char*) {}
