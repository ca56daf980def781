// Provisional.
#include "commands/input.h"

const Tvariable variables[] = {{nullptr, 0, nullptr}};
const Tcolor colors[] = {{nullptr, 0}};
const Tmsg_string msg_strings[] = {{nullptr, 0xffff}};
void i_set(char*) {}
int16_t set_modify(char*) { return 0; }
void set_display(int) {}
void set_error(int) {}
int16_t set_col(const char*) { return -1; }
