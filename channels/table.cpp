// The channel table: ten rows, the current channel first, with each
// channel's modes, limit and key as the server's MODE lines leave them.
#include <algorithm>
#include <cstring>

#include "channels/channels.h"
#include "config/config.h"
#include "session/session.h"

Tchannel channels[MAX_CHANNELS];

namespace {

// change_mode keeps the letters it knows in this order, the operator mark first.
const char mode_order[] = "@+pmsintlk";

int used(int row) { return channels[row].name[0] != 0; }

void clear_row(Tchannel& c) {
    c.name[0] = c.modes[0] = c.limit[0] = c.key[0] = 0;
    c.ranks = 0;
}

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

void set_op_mark(Tchannel& c) {
    if (c.modes[0] == '@') return;
    char t[sizeof c.modes] = "@";
    append_cut(t, c.modes, sizeof t);
    copy_cut(c.modes, t, sizeof c.modes);
}

void clear_op_mark(Tchannel& c) {
    if (c.modes[0] == '@') memmove(c.modes, c.modes + 1, strlen(c.modes));
}

// Our ranks on the channel changed: we are its operator while one of them
// is at or above the operator's.
void own_ranks(Tchannel& c, int rank, int add) {
    if (rank < 0 || rank >= 16) return;
    if (add)
        c.ranks = static_cast<uint16_t>(c.ranks | 1u << rank);
    else
        c.ranks = static_cast<uint16_t>(c.ranks & ~(1u << rank));
    if (ranks_make_op(c.ranks))
        set_op_mark(c);
    else
        clear_op_mark(c);
}

}  // namespace

void init_channels() {
    for (auto& c : channels) clear_row(c);
    members_reset();
    support_reset();
}

Tchannel rejoin_list[MAX_CHANNELS];

void forget_channels() {
    if (used(0)) {
        for (int i = 0; i < MAX_CHANNELS; i++) rejoin_list[i] = channels[i];
    }
    // The server's nick length still holds when it takes us back: it is
    // what the nick in use on the way in is cut to.
    const int nicklen = nicklen_known();
    init_channels();
    learn_nicklen(nicklen);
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
    // The letters of the usual order first, then the server's others as
    // they came ("+C", "+R", "+j").
    size_t n = 0;
    for (const char* m = mode_order; *m; m++)
        if (strchr(work, *m)) c.modes[n++] = *m;
    for (const char* m = work; *m && n + 1 < sizeof c.modes; m++)
        if (!strchr(mode_order, *m)) c.modes[n++] = *m;
    c.modes[n] = 0;
}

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
        const char* arg = mode_takes_param(*m, add) ? param(words, next++) : "";
        if (const int rank = rank_of_letter(*m); rank >= 0) {
            if (!arg[0]) continue;
            members_mark(words[2], arg, rank, add);
            if (str_icmp(arg, my_session.nick) == 0) own_ranks(c, rank, add);
            continue;
        }
        if (*m == 'b') {
            if (add && arg[0]) ban_check(slot, arg, words[0]);
            continue;
        }
        // Lists (bans, exceptions, quiets) are no mode of the channel's own.
        if (!is_channel_mode(*m)) continue;
        change_mode(slot, add, *m);
        if (*m == 'k') copy_cut(c.key, add ? arg : "", sizeof c.key);
        if (*m == 'l') copy_cut(c.limit, add ? arg : "", sizeof c.limit);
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
        if (!mode_takes_param(*m, 1)) continue;
        const char* arg = param(words, next++);
        if (*m == 'l') copy_cut(c.limit, arg, sizeof c.limit);
        if (*m == 'k') copy_cut(c.key, arg, sizeof c.key);
    }
}

void set_own_ranks(int slot, const char* marks) {
    if (slot < 0 || slot >= MAX_CHANNELS) return;
    Tchannel& c = channels[slot];
    unsigned ranks = 0;
    for (const char* m = marks; *m && rank_of_mark(*m) >= 0; m++) ranks |= 1u << rank_of_mark(*m);
    c.ranks = static_cast<uint16_t>(ranks);
    // A name without the operator's rank says nothing against a "@" that
    // a MODE line gave.
    if (ranks_make_op(ranks)) set_op_mark(c);
}

int channel_is_op(int slot) { return channels[slot].modes[0] == '@'; }
