// Files over the line, on the disk side. A receiving program writes into a
// private directory of its own inside the download directory; each file
// it leaves there is then moved out under a name that is a plain file
// name (no directory part, no hidden or special name, no control bytes),
// never over a file that is there already: "name.txt" becomes
// "name.1.txt", "name.2.txt" and so on. The move is a hard link and an
// unlink, so a name that comes into being meanwhile is not overwritten
// either. Also the file-name completion of the prompts.
#pragma once
#include <cstddef>

constexpr size_t DOWNLOAD_NAME_SIZE = 256;
constexpr int DOWNLOAD_TRIES = 1000;  // name, name.1 ... name.999

// A received name as a name inside the download directory: the part after
// the last "/" or "\", control bytes as "_", a leading "." as "_"; empty
// ("", ".", "..", a trailing "/") becomes "download".
void download_safe_name(const char* name, char* out, size_t size);
// The k-th name tried for name: name itself for 0, else the number before
// the last extension ("a.tar.gz" -> "a.tar.1.gz", "notes" -> "notes.1").
void download_candidate(const char* name, int k, char* out, size_t size);

// Makes a private directory inside dir for a receiving program; 1 with its
// path in out, 0 with the reason in out.
int download_begin(const char* dir, char* out, size_t size);
// The first regular file in the private directory, most recently written
// first (the one being received): its name and size. 0 when none.
int download_peek(const char* tmp, char* name, size_t size, long long* bytes);
// Moves the file entry of tmp into dir under the safe form of wanted (or
// of entry when wanted is null), renamed when the name is taken. 1 with
// the final name in out and its size in *bytes; 0 with the reason in out.
int download_move(const char* tmp, const char* entry, const char* dir, const char* wanted, char* out,
                  size_t size, long long* bytes);
// Removes the private directory and whatever is still in it.
void download_end(const char* tmp);

// A regular file's size, or -1 when name is not one.
long long file_size(const char* name);
// Completes the file name in text (of size bytes) as far as the names in
// its directory agree ("~/" is the home directory); a directory reached
// gets its "/". Returns the count of names that match; with more than one,
// list holds some of them, blank-separated.
int file_complete(char* text, size_t size, char* list, size_t list_size);
