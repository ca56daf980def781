// The ignore list: senders whose messages, notices, CTCPs and invites are
// neither shown nor answered.
//
// Masks are nick!user@host with the wildcards of match; a bare nick stands
// for nick!*@* and user@host for *!user@host. The list is kept in
// "ignore.irc" beside join.irc, one mask a line, read at start-up and
// written after each change.
#pragma once

constexpr int IGNORE_MAX = 100;  // masks kept
constexpr int IGNORE_MASK_SIZE = 200;

// Reads ignore.irc (a missing file is an empty list); 0, or 1 when the
// file is there but cannot be read.
int read_ignores();
void ignore_release();
// 1 when added, 0 when it was there already, -1 when the list is full.
int add_ignore(const char* mask);
// 1 when removed, 0 when it was not there.
int remove_ignore(const char* mask);
int ignore_count();
const char* ignore_mask(int i);
// Whether a sender (nick!user@host) is ignored.
int is_ignored(const char* sender);
// The full mask a typed one stands for, into dst.
void ignore_full_mask(char* dst, const char* mask, int size);
