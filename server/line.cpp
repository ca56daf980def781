// Provisional.
#include "server/output.h"

void process_line(char*) {}
char* get_words(char*, Twords) { return nullptr; }
int dump_line(int, Twords, const char*, int) { return 0; }
char* time_to_string(char* d) { d[0] = 0; return d; }
char* date_text(char* d, int32_t) { d[0] = 0; return d; }
int check_highlight(const char*, const char*) { return 0; }
