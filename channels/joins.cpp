// The auto-op list, read once from join.irc.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "channels/channels.h"
#include "platform/files.h"
#include "screen/screen.h"
#include "serial/serial.h"

// Reads words of the form nick!user@host from a file into a singly linked heap list, then tests
// addresses against that list and prints it. The list head is the state all the functions share:
// reading appends at the tail, the check and the listing walk from the head, and freeing empties
// it. A second read without a free in between therefore adds its entries after the old ones.
Tjoin_list* join_base;

namespace {

const char JOIN_FILE[] = "join.irc";

// An entry of the file, with its NUL.
constexpr size_t ENTRY_SIZE = 500;

// The next run of non-blank characters into entry. A run longer than
// ENTRY_SIZE keeps its first 499 characters and the rest of the run is
// skipped, so it still counts as one entry. Returns 0 at the end of the file.
int next_entry(FILE* f, char (&entry)[ENTRY_SIZE]) {
    int c;
    do c = std::getc(f);
    while (c != EOF && std::isspace(c));
    if (c == EOF) return 0;
    size_t n = 0;
    while (c != EOF && !std::isspace(c)) {
        if (n + 1 < sizeof entry) entry[n++] = (char)c;
        c = std::getc(f);
    }
    entry[n] = 0;
    return 1;
}

// A field that begins with "*" stands for any value and is stored empty;
// the rest is cut to the block.
void store_field(char* block, const char* text, size_t len, size_t size) {
    if (len > 0 && text[0] == '*') len = 0;
    if (len > size - 1) len = size - 1;
    std::memcpy(block, text, len);
    block[len] = 0;
}

// Returns 0 at "#end" or the end of the file, 1 for a malformed entry and 2 when memory runs out.
// Entries linked before an error stay in the list.
int16_t parse_entries(FILE* f) {
    Tjoin_list* last = join_base;
    while (last && last->next) last = last->next;
    int count = 0;

    char entry[ENTRY_SIZE];
    while (next_entry(f, entry)) {
        // The "!" is tested before the "#", so a word such as "#a!b@c" is taken as an entry and
        // not as a command.
        char* bang = std::strchr(entry, '!');
        if (bang) {
            // The search starts after the "!", so an "@" inside the nick part does not count.
            char* at = std::strchr(bang + 1, '@');
            if (!at) {
                out_printf("Error in %s, line %d, no @\n", JOIN_FILE, count + 1);
                out_printf("*** %s \n", entry);
                return 1;
            }
            Tjoin_list* e = (Tjoin_list*)std::malloc(sizeof(Tjoin_list));
            if (!e) {
                out_printf("Out of memory for join list!!\n");
                return 2;
            }
            e->user = (char*)std::malloc(USER_SIZE);
            e->host = (char*)std::malloc(HOST_SIZE);
            e->nick = (char*)std::malloc(NICK_SIZE);
            e->next = nullptr;
            // free() accepts null, so whichever of the three allocations failed, the others are
            // released. The entry is not linked yet, so the list never holds one with a missing
            // string.
            if (!e->user || !e->host || !e->nick) {
                std::free(e->user);
                std::free(e->host);
                std::free(e->nick);
                std::free(e);
                out_printf("Out of memory for join list!! (user strings)\n");
                return 2;
            }
            // For "joe!*@irc.org" the "!" is at 3 and the "@" at 5: nick gets 3 characters, user
            // gets the single "*" and is stored empty, host gets "irc.org".
            store_field(e->nick, entry, (size_t)(bang - entry), NICK_SIZE);
            store_field(e->user, bang + 1, (size_t)(at - bang - 1), USER_SIZE);
            store_field(e->host, at + 1, std::strlen(at + 1), HOST_SIZE);
            if (last)
                last->next = e;
            else
                join_base = e;
            last = e;
            count++;
        } else if (entry[0] == '#') {
            if (!str_icmp(entry + 1, "end")) return 0;
            out_printf("*** # command unknown \n");
            return 1;
        } else {
            out_printf("Error in %s, no !\n", JOIN_FILE);
            out_printf("*** %s \n", entry);
            return 1;
        }
    }
    return 0;
}

}  // namespace

int16_t read_joins() {
    char found[256];
    const char* name = file_find_ci(JOIN_FILE, found, sizeof found) ? found : JOIN_FILE;
    if (file_regular(name) == 0) {
        out_printf("*** %s is not a regular file\n", JOIN_FILE);
        fflush(stdout);
        return 1;
    }
    FILE* f = file_open(name, "r");
    if (!f) {
        out_printf("Sorry, cant open file %s\n", JOIN_FILE);
        fflush(stdout);
        return 1;
    }
    int16_t rc = parse_entries(f);
    std::fclose(f);
    fflush(stdout);
    return rc;
}

void free_joins() {
    while (join_base) {
        // The link is read before its node is freed. The head ends up null, ready for another
        // read.
        Tjoin_list* next = join_base->next;
        std::free(join_base->nick);
        std::free(join_base->user);
        std::free(join_base->host);
        std::free(join_base);
        join_base = next;
    }
}

int join_check(const char* nick, const char* user, const char* host) {
    for (Tjoin_list* e = join_base; e; e = e->next) {
        // An empty stored field matches anything; the others must be equal apart from case, so a
        // "*" later in a field is an ordinary character. All three must agree within one entry.
        if ((!e->nick[0] || !str_icmp(e->nick, nick)) && (!e->user[0] || !str_icmp(e->user, user)) &&
            (!e->host[0] || !str_icmp(e->host, host)))
            return 1;
    }
    return 0;
}

void print_joins() {
    mprintf(MSG_CRAP, "*** Start of /listj\r\n");
    int n = 1;
    char text[SHOWN_LINE_SIZE];
    for (Tjoin_list* e = join_base; e; e = e->next, n++) {
        // Empty fields are shown as "*" again, so the entry above prints as "joe!*@irc.org".
        snprintf(text, sizeof text, "*** %d. %s%s%s%s%s\r\n", n, e->nick, e->nick[0] ? "!" : "*!", e->user,
                 e->user[0] ? "@" : "*@", e->host[0] ? e->host : "*");
        print_lines(MSG_CRAP, text);
    }
    mprintf(MSG_CRAP, "*** End of /listj\r\n");
}
