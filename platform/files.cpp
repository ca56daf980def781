// Provisional.
#include "platform/files.h"

FILE* file_open(const char* name, const char* mode) { return fopen(name, mode); }
char* file_gets(char* buf, int size, FILE* f) { return fgets(buf, size, f); }
void file_puts_text(const char* text, FILE* f) { fputs(text, f); }
int file_fullpath(char*, const char*, size_t) { return 0; }
int file_find_ci(const char*, char*, size_t) { return 0; }
