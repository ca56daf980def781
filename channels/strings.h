// The string helpers with the wildcard match that every subsystem uses.
//
// Principles of operation
// - Every text lives in a fixed buffer whose size includes the NUL; the
//   helpers here never write past the size they are given, they cut.
// - Names are compared as stricmp does: a-z folded to A-Z, then unsigned bytes.
#pragma once
#include <cstddef>
#include <cstdint>

// One server line split into words (see server/server.h).
constexpr int WORDS = 20;
constexpr int WORD_SIZE = 300;
typedef char Twords[WORDS][WORD_SIZE];

// Widths of the parts of an address nick!user@host, NUL included. Servers
// say their NICKLEN in 005 (30 on many networks, 32 on Ergo); a nick of 63
// bytes fits.
constexpr int NICK_SIZE = 64;
constexpr int USER_SIZE = 50;
constexpr int HOST_SIZE = 80;

// ---- string helpers ----
int16_t get_wordn(char* dst, const char* src, int size);
int16_t get_wordn1(char* dst, const char* src, int pos, int size);
void get_eol(char* dst, const char* src, size_t size);
int get_user(const char* str, char* nick, char* user, char* host);
int match(const char* text, const char* pattern);
const char* match_scan(const char* text, const char* segment);
void scramble(char* text);
// A text that may be missing (a null pointer) as "" when it is.
inline const char* text_or_empty(const char* s) { return s ? s : ""; }
// stricmp as this program has it.
int str_icmp(const char* a, const char* b);
int str_nicmp(const char* a, const char* b, size_t n);
char* str_upper(char* s);
char* str_lower(char* s);
// Bounded copy and append: never past size, always terminated. They return
// dst. copy_cut copies at most size-1 bytes of src.
char* copy_cut(char* dst, const char* src, size_t size);
char* append_cut(char* dst, const char* src, size_t size);
// Replaces the owned heap text at *field by a copy of text (null when
// memory runs out).
void set_text(char** field, const char* text);
