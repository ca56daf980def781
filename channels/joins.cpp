// Provisional.
#include "channels/strings.h"

Tjoin_list* join_base;
int16_t read_joins() { return 0; }
int join_check(const char*, const char*, const char*) { return 0; }
void print_joins() {}
