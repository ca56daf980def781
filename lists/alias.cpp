// Provisional.
#include "lists/alias.h"

Talias_list* alias_list;
Talias_list* init_alias() { return nullptr; }
void add_alias(Talias_list*, char*, const char*) {}
void new_alias(Talias_list*, char*, const char*) {}
void remove_alias(Talias_list*, const char*) {}
Talias_list* find_alias(const char*) { return nullptr; }
int check_alias(char*) { return -1; }
char* expand_alias(char* out, const char*, const char*, size_t) { out[0] = 0; return out; }
