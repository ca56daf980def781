// The members of the channels in the table: from the NAMES reply at a join,
// then kept by JOIN, PART, KICK, QUIT and NICK, for nick completion and for
// /names without a channel.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "channels/channels.h"

namespace {

struct Tmember {
    uint64_t key;  // key_of(nick)
    char nick[NICK_SIZE];
    uint16_t ranks;  // a bit for each rank held, bit 0 the highest
    uint32_t active;  // when the member last spoke or joined (0: not seen)
};

struct Tmember_list {
    char channel[sizeof channels[0].name];
    uint64_t channel_key;  // key_of(channel)
    std::vector<Tmember> members;
    bool filling;  // the NAMES replies of our join are coming
};

// One list for each row the table can have; a free list has no channel name.
Tmember_list lists[MAX_CHANNELS];
uint32_t activity = 0;
// A channel of thousands is kept up to here; names past it are not.
constexpr size_t MOST_MEMBERS = 5000;

// The first eight bytes of a name, folded as str_icmp folds them, as one
// number in the same order: most steps of a search are settled by it
// without comparing the strings (a search runs for every message). A name
// shorter than eight bytes is all in its key, its NUL included.
uint64_t key_of(const char* name) {
    uint64_t k = 0;
    int i = 0;
    for (; i < 8 && name[i]; i++) {
        unsigned char c = static_cast<unsigned char>(name[i]);
        if (c >= 'a' && c <= 'z') c = static_cast<unsigned char>(c - 'a' + 'A');
        k = k << 8 | c;
    }
    return i ? k << (8 * (8 - i)) : 0;
}

// Whether a key holds the whole of its name: names of such a key are equal
// without a look at the strings.
bool whole_in_key(uint64_t key) { return !(key & 0xFF); }

Tmember_list* list_of(const char* channel) {
    if (!channel || !channel[0]) return nullptr;
    const uint64_t key = key_of(channel);
    for (auto& l : lists)
        if (l.channel[0] && l.channel_key == key && (whole_in_key(key) || str_icmp(l.channel, channel) == 0))
            return &l;
    return nullptr;
}

// The list of a channel in the table, made when it has none yet.
Tmember_list* list_for(const char* channel) {
    if (Tmember_list* l = list_of(channel)) return l;
    if (find_channel(channel) < 0) return nullptr;
    for (auto& l : lists) {
        // A list whose channel left the table is free again.
        if (l.channel[0] && find_channel(l.channel) >= 0) continue;
        copy_cut(l.channel, channel, sizeof l.channel);
        l.channel_key = key_of(l.channel);
        l.members = {};
        return &l;
    }
    return nullptr;
}

void set_nick(Tmember& m, const char* nick) {
    copy_cut(m.nick, nick, sizeof m.nick);
    m.key = key_of(m.nick);
}

// The lists are kept in the order of the nicks (as IRC compares them), so
// that a big channel's NAMES and every QUIT cost a search, not a scan.
std::vector<Tmember>::iterator lower(Tmember_list& l, const char* nick, uint64_t key) {
    return std::lower_bound(l.members.begin(), l.members.end(), nick, [key](const Tmember& m, const char* n) {
        return m.key != key ? m.key < key : !whole_in_key(key) && str_icmp(m.nick, n) < 0;
    });
}

Tmember* find(Tmember_list& l, const char* nick) {
    const uint64_t key = key_of(nick);
    auto it = lower(l, nick, key);
    return it != l.members.end() && it->key == key && (whole_in_key(key) || str_icmp(it->nick, nick) == 0)
               ? &*it
               : nullptr;
}

// The ranks a name's marks give ("@+joe" with multi-prefix), past which
// name is moved.
uint16_t ranks_of(const char*& name) {
    unsigned ranks = 0;
    for (; rank_of_mark(*name) >= 0; name++) ranks |= 1u << rank_of_mark(*name);
    return static_cast<uint16_t>(ranks);
}

char shown_mark(const Tmember& m) { return rank_mark(highest_rank(m.ranks)); }

void add(Tmember_list& l, const char* name, uint32_t active) {
    const uint16_t ranks = ranks_of(name);
    if (!name[0]) return;
    if (Tmember* m = find(l, name)) {
        m->ranks = ranks;
        if (active) m->active = active;
        return;
    }
    if (l.members.size() >= MOST_MEMBERS) return;
    Tmember m{};
    set_nick(m, name);
    m.ranks = ranks;
    m.active = active;
    l.members.insert(lower(l, m.nick, m.key), m);
}

void remove(Tmember_list& l, const char* nick) {
    if (Tmember* m = find(l, nick)) l.members.erase(l.members.begin() + (m - l.members.data()));
}

}  // namespace

void members_reset() {
    for (auto& l : lists) {
        l.channel[0] = 0;
        l.members = {};
        l.filling = false;
    }
    activity = 0;
}

void members_names(const char* channel, const char* names) {
    Tmember_list* l = list_of(channel);
    if (!l || !l->filling || !names) return;
    char name[NICK_SIZE + 4];
    for (int pos = 0;;) {
        pos = get_wordn1(name, names, pos, sizeof name);
        if (!name[0]) break;
        add(*l, name, 0);
    }
}

void members_names_end(const char* channel) {
    if (Tmember_list* l = list_of(channel)) l->filling = false;
}

void members_join(const char* channel, const char* nick, int own) {
    // Our own join starts the list afresh; the NAMES reply fills it.
    if (own) {
        if (Tmember_list* l = list_of(channel)) l->members = {};
        if (Tmember_list* l = list_for(channel)) l->filling = true;
        return;
    }
    if (Tmember_list* l = list_for(channel)) add(*l, nick, ++activity);
}

void members_part(const char* channel, const char* nick, int own) {
    Tmember_list* l = list_of(channel);
    if (!l) return;
    if (own) {
        l->channel[0] = 0;
        l->members = {};
        return;
    }
    remove(*l, nick);
}

void members_quit(const char* nick) {
    for (auto& l : lists)
        if (l.channel[0]) remove(l, nick);
}

void members_nick(const char* old_nick, const char* new_nick) {
    if (!new_nick[0]) return;
    for (auto& l : lists) {
        if (!l.channel[0]) continue;
        Tmember* m = find(l, old_nick);
        if (!m) continue;
        // The new name may be one the list has already (a case change).
        Tmember moved = *m;
        remove(l, old_nick);
        remove(l, new_nick);
        set_nick(moved, new_nick);
        l.members.insert(lower(l, moved.nick, moved.key), moved);
    }
}

void members_spoke(const char* channel, const char* nick) {
    if (Tmember_list* l = list_of(channel))
        if (Tmember* m = find(*l, nick)) m->active = ++activity;
}

void members_mark(const char* channel, const char* nick, int rank, int set) {
    Tmember_list* l = list_of(channel);
    Tmember* m = l ? find(*l, nick) : nullptr;
    if (!m || rank < 0 || rank >= 16) return;
    if (set)
        m->ranks = static_cast<uint16_t>(m->ranks | 1u << rank);
    else
        m->ranks = static_cast<uint16_t>(m->ranks & ~(1u << rank));
}

int members_count(const char* channel) {
    const Tmember_list* l = list_of(channel);
    return l ? static_cast<int>(l->members.size()) : -1;
}

int members_text(const char* channel, int from, char* dst, size_t size) {
    const Tmember_list* l = list_of(channel);
    dst[0] = 0;
    if (!l) return 0;
    int i = from;
    size_t len = 0;
    for (; i < static_cast<int>(l->members.size()); i++) {
        const Tmember& m = l->members[static_cast<size_t>(i)];
        const char mark = shown_mark(m);
        const size_t need = (len ? 1 : 0) + (mark ? 1 : 0) + strlen(m.nick);
        if (len + need + 1 > size) break;
        if (len) dst[len++] = ' ';
        if (mark) dst[len++] = mark;
        memcpy(dst + len, m.nick, strlen(m.nick));
        len += strlen(m.nick);
        dst[len] = 0;
    }
    return i;
}

int members_complete(const char* channel, const char* prefix, const char* own_nick, int n, char* dst,
                     size_t size) {
    const Tmember_list* l = list_of(channel);
    if (!l || !prefix[0]) return 0;
    const size_t plen = strlen(prefix);
    std::vector<const Tmember*> found;
    for (const auto& m : l->members)
        if (str_nicmp(m.nick, prefix, plen) == 0 && str_icmp(m.nick, own_nick) != 0) found.push_back(&m);
    if (found.empty()) return 0;
    // Most recently active first; those never seen in the order of their names.
    std::sort(found.begin(), found.end(), [](const Tmember* a, const Tmember* b) {
        if (a->active != b->active) return a->active > b->active;
        return str_icmp(a->nick, b->nick) < 0;
    });
    copy_cut(dst, found[static_cast<size_t>(n) % found.size()]->nick, size);
    return static_cast<int>(found.size());
}
