// The server's own rules, as its 005 (ISUPPORT) reply states them: which
// channel mode letters take a parameter (CHANMODES, PREFIX), the ranks a
// member can hold and their order (PREFIX), how long a nick may be
// (NICKLEN), the channel types (CHANTYPES) and whether MONITOR is there.
// Until a 005 says otherwise the rules are those of the older servers.
#include <cstdlib>
#include <cstring>
#include "channels/channels.h"

namespace {

struct Tsupport {
    // CHANMODES types A (lists), B (a parameter both ways), C (only when
    // set) and D (never); empty strings until a 005 names them.
    char chanmodes[4][48];
    bool chanmodes_given;
    // PREFIX: the rank letters and their marks, the highest first.
    char rank_letters[16];
    char rank_marks[16];
    bool prefix_given;
    int nicklen;  // 0: not said
    char chantypes[16];
    int monitor;  // -1: no MONITOR; else its limit (0: none given)
};

Tsupport support;

// Without a 005 PREFIX the marks today's servers use are still read from
// names, in their usual order; only o and v take a nick in MODE lines.
void default_ranks() {
    copy_cut(support.rank_letters, "qaohv", sizeof support.rank_letters);
    copy_cut(support.rank_marks, "~&@%+", sizeof support.rank_marks);
    support.prefix_given = false;
}

// "A,B,C,D" into the four types; a missing type stays empty.
void set_chanmodes(const char* value) {
    for (auto& t : support.chanmodes) t[0] = 0;
    for (int i = 0; i < 4 && value; i++) {
        const char* comma = strchr(value, ',');
        size_t n = comma ? static_cast<size_t>(comma - value) : strlen(value);
        if (n >= sizeof support.chanmodes[i]) n = sizeof support.chanmodes[i] - 1;
        memcpy(support.chanmodes[i], value, n);
        support.chanmodes[i][n] = 0;
        value = comma ? comma + 1 : nullptr;
    }
    support.chanmodes_given = true;
}

int rank_index(char letter) {
    const char* at = letter ? strchr(support.rank_letters, letter) : nullptr;
    return at ? static_cast<int>(at - support.rank_letters) : -1;
}

}  // namespace

void support_reset() {
    memset(&support, 0, sizeof support);
    default_ranks();
    copy_cut(support.chantypes, "#&", sizeof support.chantypes);
    support.monitor = -1;
}

void support_token(const char* token) {
    char key[32];
    const char* eq = strchr(token, '=');
    size_t n = eq ? static_cast<size_t>(eq - token) : strlen(token);
    if (n >= sizeof key) return;
    memcpy(key, token, n);
    key[n] = 0;
    const char* value = eq ? eq + 1 : "";
    if (strcmp(key, "CHANMODES") == 0) {
        set_chanmodes(value);
    } else if (strcmp(key, "PREFIX") == 0) {
        set_prefix_modes(value);
    } else if (strcmp(key, "NICKLEN") == 0 || strcmp(key, "MAXNICKLEN") == 0) {
        const long len = strtol(value, nullptr, 10);
        if (len > 0) support.nicklen = len < NICK_SIZE - 1 ? static_cast<int>(len) : NICK_SIZE - 1;
    } else if (strcmp(key, "CHANTYPES") == 0) {
        copy_cut(support.chantypes, value, sizeof support.chantypes);
    } else if (strcmp(key, "MONITOR") == 0) {
        support.monitor = static_cast<int>(strtol(value, nullptr, 10));
        if (support.monitor < 0) support.monitor = 0;
    } else if (strcmp(key, "-MONITOR") == 0) {
        support.monitor = -1;
    }
}

void set_prefix_modes(const char* value) {
    // "(qaohv)~&@%+": the letters between the parentheses, then the marks.
    if (value[0] != '(') return;
    const char* end = strchr(value, ')');
    if (!end) return;
    size_t n = static_cast<size_t>(end - value - 1);
    if (n >= sizeof support.rank_letters) n = sizeof support.rank_letters - 1;
    // A letter without its mark is no rank.
    if (n > strlen(end + 1)) n = strlen(end + 1);
    memcpy(support.rank_letters, value + 1, n);
    support.rank_letters[n] = 0;
    memcpy(support.rank_marks, end + 1, n);
    support.rank_marks[n] = 0;
    support.prefix_given = true;
}

int mode_takes_param(char letter, int add) {
    if (!letter) return 0;
    if (rank_index(letter) >= 0 && (support.prefix_given || strchr("ov", letter))) return 1;
    if (!support.chanmodes_given) {
        if (letter == 'l') return add != 0;
        return strchr("ovbkeI", letter) != nullptr;
    }
    if (strchr(support.chanmodes[0], letter) || strchr(support.chanmodes[1], letter)) return 1;
    if (strchr(support.chanmodes[2], letter)) return add != 0;
    return 0;
}

int is_list_mode(char letter) {
    if (!letter) return 0;
    return strchr(support.chanmodes_given ? support.chanmodes[0] : "beI", letter) != nullptr;
}

int rank_of_letter(char letter) { return rank_index(letter); }

int is_channel_mode(char letter) {
    if (!((letter >= 'a' && letter <= 'z') || (letter >= 'A' && letter <= 'Z'))) return 0;
    if (is_list_mode(letter) || rank_index(letter) >= 0) return 0;
    // Before a 005 names the types, o and v are the older servers' ranks.
    return support.chanmodes_given || !strchr("ov", letter);
}

int rank_of_mark(char mark) {
    const char* at = mark ? strchr(support.rank_marks, mark) : nullptr;
    return at ? static_cast<int>(at - support.rank_marks) : -1;
}

char rank_mark(int rank) {
    return rank >= 0 && rank < static_cast<int>(strlen(support.rank_marks)) ? support.rank_marks[rank] : 0;
}

int op_rank() {
    // Ranks at or above the operator's: "~", "&" and "@" where they exist.
    int r = rank_of_mark('@');
    if (r < 0) r = rank_index('o');
    return r < 0 ? 0 : r;
}

int ranks_make_op(unsigned ranks) {
    for (int r = 0; r <= op_rank(); r++)
        if (ranks & (1u << r)) return 1;
    return 0;
}

int highest_rank(unsigned ranks) {
    for (int r = 0; r < 16; r++)
        if (ranks & (1u << r)) return r;
    return -1;
}

int nick_limit() { return support.nicklen ? support.nicklen : NICK_SIZE - 1; }
int nicklen_known() { return support.nicklen; }

void learn_nicklen(int len) {
    if (len > 0 && len < NICK_SIZE) support.nicklen = len;
}

const char* chantypes() { return support.chantypes; }

int channel_has_modes(const char* name) { return !(name && name[0] == '+'); }

int monitor_limit() { return support.monitor; }
