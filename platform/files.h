// Files: text-mode reading and writing as the original platform had it, the
// full-path service, and the case-blind lookup of the program's own files.
#pragma once
#include <cstddef>
#include <cstdio>

// Opens a file; mode as fopen. Reading through file_gets turns CR LF into LF.
FILE* file_open(const char* name, const char* mode);
// fgets with text-mode reading: a CR that stands before the LF is dropped.
// Returns buf, or nullptr at the end of the file.
char* file_gets(char* buf, int size, FILE* f);
// Writes text in text mode: every LF becomes CR LF.
void file_puts_text(const char* text, FILE* f);
// Makes name absolute against the current directory, "." and ".." resolved.
// Returns 1 on success, 0 when it cannot (or the result would not fit).
int file_fullpath(char* out, const char* name, size_t size);
// Looks for name in the current directory ignoring letter case; writes the
// name as it stands on disk to out. Returns 1 when found.
int file_find_ci(const char* name, char* out, size_t size);
// Which file an open stream is, to tell one file from another whatever
// name reached it. Returns 1 when known.
struct Tfile_id {
    unsigned long long dev, ino;
};
int file_id(FILE* f, Tfile_id* id);
// Whether users other than the file's owner may read it (its group or
// anyone). 0 when they may not, or the file cannot be looked at.
int file_others_read(const char* name);
