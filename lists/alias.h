// Aliases: short names for command lines, with $C, $N, $$ and $* expanded.
//
// A sorted singly linked list that ends in an empty end node; the head,
// alias_list, never changes. Names are stored in upper case.
#pragma once
#include <cstddef>

struct Talias_list {
    char* name;
    char* text;
    Talias_list* next;
};

extern Talias_list* alias_list;

Talias_list* init_alias();
// Frees the whole list, end node included (alias_list is then null).
void alias_release();
void add_alias(Talias_list* list, char* name, const char* text);
void new_alias(Talias_list* node, char* name, const char* text);
void remove_alias(Talias_list* list, const char* name);
Talias_list* find_alias(const char* name);
// line is a command line buffer of CMD_LINE_SIZE bytes. 1: line is now the
// expansion; -1: no alias; ALIAS_TOO_LONG: the expansion does not fit and
// line is left as it was.
constexpr int ALIAS_TOO_LONG = -2;
int check_alias(char* line);
// cut, when given, tells whether the expansion was cut to size.
char* expand_alias(char* out, const char* text, const char* args, size_t size, bool* cut = nullptr);
