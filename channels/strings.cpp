// Provisional.
#include "channels/strings.h"

int16_t get_wordn(char* d, const char*, int) { d[0] = 0; return 0; }
int16_t get_wordn1(char* d, const char*, int pos, int) { d[0] = 0; return pos; }
void get_eol(char* d, const char*, size_t) { d[0] = 0; }
void copy_str(char* d, const char*, int, int) { d[0] = 0; }
int get_user(const char*, char* n, char* u, char* h) { n[0] = u[0] = h[0] = 0; return 0; }
int match(const char*, const char*) { return 0; }
const char* match_scan(const char*, const char*) { return nullptr; }
void scramble(char*) {}
int str_icmp(const char*, const char*) { return 0; }
int str_nicmp(const char*, const char*, size_t) { return 0; }
char* str_upper(char* s) { return s; }
char* str_lower(char* s) { return s; }
char* copy_cut(char* d, const char*, size_t) { d[0] = 0; return d; }
char* append_cut(char* d, const char*, size_t) { return d; }
