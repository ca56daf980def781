// The channel table: ten rows, the current channel first, with each
// channel's modes, limit and key as the server's MODE lines leave them.
#include <algorithm>
#include <cstring>

#include "channels/channels.h"
#include "config/config.h"

Tchannel channels[MAX_CHANNELS];

namespace {

// change_mode keeps the letters it knows in this order, the operator mark first.
const char mode_order[] = "@+pmsintlk";

int used(int row) { return channels[row].name[0] != 0; }

void clear_row(Tchannel& c) { c.name[0] = c.modes[0] = c.limit[0] = c.key[0] = 0; }

int last_used() {
    int n = 0;
    while (n < MAX_CHANNELS && used(n)) n++;
    return n - 1;
}

// Closes the gap at row k: the rows after it move up, the last used row is cleared.
void remove_row(int k) {
    int i = k;
    for (; i + 1 < MAX_CHANNELS && used(i + 1); i++) channels[i] = channels[i + 1];
    clear_row(channels[i]);
}

// A parameter position past the last word reads as an empty word.
const char* param(Twords words, int i) { return i < WORDS ? words[i] : ""; }

// The channel modes that give a nick a rank, as 005 PREFIX names them
// (h, a, q beside o and v); o and v where the server does not say. Each
// one's mark in front of a nick, in the same order.
char prefix_modes[16] = "ov";
char prefix_marks[16] = "@+";

// Whether a mode letter draws a parameter from the MODE line, as servers
// assign them: the limit only when set, the lists, the key and the ranks
// both ways.
bool takes_param(char letter, int add) {
    if (letter == 'l') return add != 0;
    return strchr("ovbkeI", letter) || strchr(prefix_modes, letter);
}

void set_op_mark(Tchannel& c) {
    if (c.modes[0] == '@') return;
    char t[sizeof c.modes] = "@";
    append_cut(t, c.modes, sizeof t);
    copy_cut(c.modes, t, sizeof c.modes);
}

void clear_op_mark(Tchannel& c) {
    if (c.modes[0] == '@') memmove(c.modes, c.modes + 1, strlen(c.modes));
}

}  // namespace

void init_channels() {
    for (auto& c : channels) clear_row(c);
    members_reset();
    copy_cut(prefix_modes, "ov", sizeof prefix_modes);
    copy_cut(prefix_marks, "@+", sizeof prefix_marks);
}

Tchannel rejoin_list[MAX_CHANNELS];

void forget_channels() {
    if (used(0)) {
        for (int i = 0; i < MAX_CHANNELS; i++) rejoin_list[i] = channels[i];
    }
    init_channels();
}

void clear_rejoin() {
    for (auto& c : rejoin_list) clear_row(c);
}

int16_t add_channel(const char* name) {
    // An empty name would make row 0 a free row in front of used ones.
    if (!name || !name[0]) return -1;
    // The name may lie in the table itself (the Tab key hands over a row's
    // own name), and rows move below: work on a copy.
    char want[sizeof channels[0].name];
    copy_cut(want, name, sizeof want);

    Tchannel kept{};
    int found = 0;
    for (int k = 0; k < MAX_CHANNELS; k++) {
        if (used(k) && str_icmp(channels[k].name, want) == 0) {
            kept = channels[k];
            found = 1;
            remove_row(k);
            break;
        }
    }
    if (used(MAX_CHANNELS - 1)) return -1;
    for (int i = last_used(); i >= 0; i--) channels[i + 1] = channels[i];
    if (found) {
        channels[0] = kept;
    } else {
        clear_row(channels[0]);
        copy_cut(channels[0].name, want, sizeof channels[0].name);
    }
    return found ? 1 : 0;
}

int find_channel(const char* name) {
    if (!name || !name[0]) return -1;
    for (int k = 0; k < MAX_CHANNELS && used(k); k++)
        if (str_icmp(channels[k].name, name) == 0) return k;
    return -1;
}

void part_channel(const char* name) {
    // Free rows have empty names; an empty name must not "find" one.
    if (!name || !name[0]) return;
    char want[sizeof channels[0].name];
    copy_cut(want, name, sizeof want);
    for (int k = 0; k < MAX_CHANNELS; k++) {
        if (used(k) && str_icmp(channels[k].name, want) == 0) {
            remove_row(k);
            return;
        }
    }
}

void change_mode(int slot, int set, char letter) {
    if (slot < 0 || slot >= MAX_CHANNELS || !letter) return;
    Tchannel& c = channels[slot];
    // One byte more than the field, so a letter can always be appended.
    char work[sizeof c.modes + 1];
    get_wordn(work, c.modes, sizeof c.modes);
    char* at = strchr(work, letter);
    if (set && !at) {
        size_t n = strlen(work);
        work[n] = letter;
        work[n + 1] = 0;
    } else if (!set && at) {
        memmove(at, at + 1, strlen(at));
    }
    size_t n = 0;
    for (const char* m = mode_order; *m; m++)
        if (strchr(work, *m)) c.modes[n++] = *m;
    c.modes[n] = 0;
}

void set_prefix_modes(const char* value) {
    // "(qaohv)~&@%+": the letters between the parentheses.
    if (value[0] != '(') return;
    const char* end = strchr(value, ')');
    if (!end) return;
    size_t n = static_cast<size_t>(end - value - 1);
    if (n >= sizeof prefix_modes) n = sizeof prefix_modes - 1;
    memcpy(prefix_modes, value + 1, n);
    prefix_modes[n] = 0;
    // The marks follow; a letter without one gives none.
    const size_t marks = std::min(n, strlen(end + 1));
    memcpy(prefix_marks, end + 1, marks);
    prefix_marks[marks] = 0;
}

namespace {

// The mark a rank's mode letter gives in the member lists, or 0.
char mark_of(char letter) {
    const char* at = strchr(prefix_modes, letter);
    if (!at) return 0;
    const size_t i = static_cast<size_t>(at - prefix_modes);
    return i < strlen(prefix_marks) ? prefix_marks[i] : 0;
}

}  // namespace

void update_modes(Twords words, const char*) {
    int slot = find_channel(words[2]);
    if (slot < 0) return;
    Tchannel& c = channels[slot];
    int next = 4;
    int add = 0;
    for (const char* m = words[3]; *m; m++) {
        if (*m == '+' || *m == '-') {
            add = *m == '+';
            continue;
        }
        const char* arg = takes_param(*m, add) ? param(words, next++) : "";
        if (const char mark = mark_of(*m); mark && arg[0]) members_mark(words[2], arg, mark, add);
        switch (*m) {
        case 'o': {
            const char* who = arg;
            if (who[0] && str_icmp(who, my_config.nick) == 0) {
                if (add)
                    set_op_mark(c);
                else
                    clear_op_mark(c);
            }
            break;
        }
        case 'b':
            if (add && arg[0]) ban_check(slot, arg, words[0]);
            break;
        case 't':
        case 'n':
        case 's':
        case 'p':
        case 'm':
        case 'i':
            change_mode(slot, add, *m);
            break;
        case 'k':
            change_mode(slot, add, 'k');
            copy_cut(c.key, add ? arg : "", sizeof c.key);
            break;
        case 'l':
            change_mode(slot, add, 'l');
            copy_cut(c.limit, add ? arg : "", sizeof c.limit);
            break;
        default:
            break;
        }
    }
}

void setchannel_mode(Twords words) {
    int slot = find_channel(words[3]);
    if (slot < 0) return;
    Tchannel& c = channels[slot];
    const char* word = words[4];
    // The operator mark stays in front; the server's word follows, cut to fit.
    char t[sizeof c.modes];
    copy_cut(t, c.modes[0] == '@' ? "@" : "", sizeof t);
    append_cut(t, word, sizeof t);
    copy_cut(c.modes, t, sizeof c.modes);

    // The parameters follow in the order of their letters.
    int next = 5;
    for (const char* m = word; *m; m++) {
        if (!takes_param(*m, 1)) continue;
        const char* arg = param(words, next++);
        if (*m == 'l') copy_cut(c.limit, arg, sizeof c.limit);
        if (*m == 'k') copy_cut(c.key, arg, sizeof c.key);
    }
}
