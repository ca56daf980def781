// Files: text-mode reading as the original platform had it, the full-path
// service, the case-blind lookup of the program's own files, where those
// files live (the current directory, else the configuration directory
// under $XDG_CONFIG_HOME or ~/.config), and who may read a file. A name
// that begins with "~/" is taken from the home directory wherever a name
// is opened.
#pragma once
#include <cstddef>
#include <cstdio>

// Opens a file ("~/" is the home directory); mode as fopen. Reading through
// file_gets turns CR LF into LF. A file opened for reading must be a
// regular file: a FIFO or a device would hold the program up or never
// end, a directory holds no text.
FILE* file_open(const char* name, const char* mode);
// 1 when name is a regular file, 0 when it is something else (FIFO,
// directory, device), -1 when it cannot be looked at (missing, say).
int file_regular(const char* name);
// Standard output for the messages of start-up (before the screen starts)
// and of a failed start: formatted, and every control byte or malformed
// character of the result shown as "?" (line ends and tabs stay), so that
// no file's contents can reach the terminal as a control sequence.
int out_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
// fgets with text-mode reading: a CR that stands before the LF is dropped.
// Returns buf, or nullptr at the end of the file.
char* file_gets(char* buf, int size, FILE* f);
// Makes name absolute against the current directory, "." and ".." resolved.
// Returns 1 on success, 0 when it cannot (or the result would not fit).
int file_fullpath(char* out, const char* name, size_t size);
// Looks for name in the current directory ignoring letter case, then in the
// directory named by file_search_also; writes the name as it stands on disk
// to out (with its directory when found there). Returns 1 when found.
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

// "~/name" as a path under $HOME; any other name as it is. Returns 0 when
// the result would not fit (or there is no $HOME to take it from).
int file_home_name(char* out, const char* name, size_t size);
// The configuration directory: $XDG_CONFIG_HOME/darvi when that is an
// absolute path, else $HOME/.config/darvi. Returns 0 when there is none.
int file_config_home(char* out, size_t size);
// A directory as the user knows it: the home directory's part shown as "~".
void file_tilde_name(char* out, const char* path, size_t size);
// Whether dir holds name, in any letter case.
int file_exists_ci(const char* dir, const char* name);
// A second directory for file_find_ci (null or "" for none).
void file_search_also(const char* dir);
// Makes dir the current directory; 0 on failure (errno says why).
int file_set_dir(const char* dir);
// Makes dir and its parents that are missing, private to the user.
int file_make_dirs(const char* dir);
// Creates or empties a file that only its owner may read (mode 600).
FILE* file_create_private(const char* path);
// The serial devices present that open (USB, ACM, then the UARTs), at most
// max names of DEVICE_NAME_SIZE bytes. Returns the count.
constexpr size_t DEVICE_NAME_SIZE = 64;
int file_serial_devices(char (*names)[DEVICE_NAME_SIZE], int max);
// Whether a serial device opens for reading and writing now: 1, or 0 with
// the reason in why (no such file, in use, no permission, not a terminal).
int file_device_opens(const char* path, char* why, size_t size);
// Whether standard input is a terminal.
int file_stdin_is_terminal();
