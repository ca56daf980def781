// The ignore list and its file.
#include "lists/ignore.h"
#include <cstdio>
#include <cstring>
#include "channels/strings.h"
#include "platform/files.h"

namespace {

const char IGNORE_FILE[] = "ignore.irc";
char masks[IGNORE_MAX][IGNORE_MASK_SIZE];
// Rows 0 to count - 1 are in use, each a full nick!user@host mask and no two equal ignoring case.
// Rows past count may hold old text.
int count;

// Expects a mask already completed by ignore_full_mask: a bare "bob" would not equal the stored
// "bob!*@*".
int find(const char* mask) {
    for (int i = 0; i < count; i++)
        if (str_icmp(masks[i], mask) == 0) return i;
    return -1;
}

// The file where it was found, else a new one in the current directory,
// private to the user like the other files.
void save() {
    char found[256];
    const char* name = file_find_ci(IGNORE_FILE, found, sizeof found) ? found : IGNORE_FILE;
    FILE* f = file_create_private(name);
    // The change then stays in memory only.
    if (!f) return;
    for (int i = 0; i < count; i++) fprintf(f, "%s\n", masks[i]);
    fclose(f);
}

}  // namespace

// A nick!user mask gets any host: "bob!~b" becomes "bob!~b@*". What exceeds size is cut.
void ignore_full_mask(char* dst, const char* mask, int size) {
    const bool bang = strchr(mask, '!') != nullptr, at = strchr(mask, '@') != nullptr;
    if (bang && at)
        snprintf(dst, static_cast<size_t>(size), "%s", mask);
    else if (bang)
        snprintf(dst, static_cast<size_t>(size), "%s@*", mask);
    else if (at)
        snprintf(dst, static_cast<size_t>(size), "*!%s", mask);
    else
        snprintf(dst, static_cast<size_t>(size), "%s!*@*", mask);
}

int read_ignores() {
    // A second read replaces the list instead of adding to it.
    count = 0;
    char found[256];
    if (!file_find_ci(IGNORE_FILE, found, sizeof found)) return 0;
    if (file_regular(found) == 0) return 1;
    FILE* f = file_open(found, "r");
    if (!f) return 1;
    // Holds the longest mask, 199 characters, with CR, LF and the NUL: 202 bytes.
    char line[IGNORE_MASK_SIZE + 2];
    while (file_gets(line, sizeof line, f)) {
        line[strcspn(line, "\r\n")] = 0;
        char word[IGNORE_MASK_SIZE];
        get_wordn(word, line + strspn(line, " \t"), sizeof word);
        // Lines starting with "#" are skipped, and since save writes only masks, they are gone
        // after the next change.
        if (!word[0] || word[0] == '#' || count >= IGNORE_MAX) continue;
        char full[IGNORE_MASK_SIZE];
        ignore_full_mask(full, word, sizeof full);
        // Compared in full form, so "bob" and "BOB!*@*" take one row.
        if (find(full) < 0) copy_cut(masks[count++], full, IGNORE_MASK_SIZE);
    }
    fclose(f);
    return 0;
}

// The file keeps its masks.
void ignore_release() { count = 0; }

int add_ignore(const char* mask) {
    char full[IGNORE_MASK_SIZE];
    ignore_full_mask(full, mask, sizeof full);
    // Tested before the limit, so a known mask gives 0 even when the list is full.
    if (find(full) >= 0) return 0;
    if (count >= IGNORE_MAX) return -1;
    copy_cut(masks[count++], full, IGNORE_MASK_SIZE);
    save();
    return 1;
}

int remove_ignore(const char* mask) {
    char full[IGNORE_MASK_SIZE];
    ignore_full_mask(full, mask, sizeof full);
    int i = find(full);
    if (i < 0) return 0;
    // Closes the gap and keeps the order: with count 5 and i 1, three rows (600 bytes) move down.
    // For the last row the size is 0.
    memmove(masks[i], masks[i + 1], static_cast<size_t>(count - i - 1) * IGNORE_MASK_SIZE);
    count--;
    save();
    return 1;
}

int ignore_count() { return count; }
// The pointer leads into the table itself, so a later removal can change the text behind it.
const char* ignore_mask(int i) { return i >= 0 && i < count ? masks[i] : ""; }

int is_ignored(const char* sender) {
    for (int i = 0; i < count; i++)
        if (match(sender, masks[i])) return 1;
    return 0;
}
