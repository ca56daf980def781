// The notify list: watched nicks, the ISON poll once a minute or the
// server's MONITOR, and the sign-on and sign-off reports of their replies.
#include "lists/notify.h"
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include "channels/channels.h"
#include "screen/screen.h"
#include "serial/serial.h"

Tnotify_list* notify_list;
Tnotify_list* notify_curr;
static bool welcomed;
// The list is on the server's MONITOR list this session, as far as the
// nodes' monitored marks say.
static bool monitoring;

namespace {

// Room for the names of one ISON line: "ISON", then " name" for
// each, then the end node's lone space, the CR and the NUL.
constexpr size_t ISON_NAMES_ROOM = TX_LINE_SIZE - 4 - 2 - 1;
constexpr int REPLY_NAME_SIZE = NICK_SIZE;

// The end node compares as an empty name.
const char* name_of(const Tnotify_list* node) { return text_or_empty(node->name); }

// Takes the next node's contents into node and releases the next node.
void remove_node(Tnotify_list* node) {
    Tnotify_list* next = node->next;
    free(node->name);
    *node = *next;
    free(next);
}

// Visits the names of notify_list that the ISON line is for (those MONITOR
// does not watch), in its order; a name that no longer fits is left out and
// the names after it still get their chance.
template <typename F>
void ison_walk(F visit) {
    size_t used = 0;
    for (Tnotify_list* n = notify_list; n && n->name; n = n->next) {
        if (n->monitored) continue;
        size_t need = 1 + strlen(n->name);
        bool fits = used + need <= ISON_NAMES_ROOM;
        if (fits) used += need;
        visit(n, fits);
    }
}

// Whether the reply text names nick (reply names cut as they are read).
bool reply_names(const char* text, const char* nick) {
    char name[REPLY_NAME_SIZE];
    int pos = 0;
    for (;;) {
        int next = get_wordn1(name, text, pos, sizeof name);
        if (next == pos) return false;
        pos = next;
        if (name[0] && str_icmp(name, nick) == 0) return true;
    }
}

Tnotify_list* find_node(Tnotify_list* list, const char* name) {
    for (Tnotify_list* n = list; n && n->next; n = n->next)
        if (str_icmp(n->name, name) == 0) return n;
    return nullptr;
}

// Room for the targets of one MONITOR line: "MONITOR + ", the targets
// with their commas, the CR and the NUL.
constexpr size_t MONITOR_ROOM = TX_LINE_SIZE - 10 - 2;

int monitored_count() {
    int count = 0;
    for (const Tnotify_list* n = notify_list; n && n->name; n = n->next) count += n->monitored;
    return count;
}

void monitor_send(const char* targets) { tx_printf(TX_QUIET, "MONITOR + %s\r", targets); }

void say_unmonitored(const char* name) {
    mprintf(MSG_CRAP, "*** MONITOR list full, %s polled with ISON\r\n", name);
}

// Hands node (or, with null, every name not yet handed over) to MONITOR, in
// lines of what fits, as far as the server's limit allows.
void monitor_add(Tnotify_list* only) {
    const int limit = monitor_limit();
    int count = monitored_count();
    char targets[MONITOR_ROOM + 1] = "";
    size_t used = 0;
    for (Tnotify_list* n = only ? only : notify_list; n && n->name; n = only ? nullptr : n->next) {
        if (n->monitored) continue;
        if (limit > 0 && count >= limit) {
            say_unmonitored(n->name);
            continue;
        }
        const size_t need = strlen(n->name) + (used ? 1 : 0);
        if (used + need > MONITOR_ROOM) {
            monitor_send(targets);
            targets[0] = 0;
            used = 0;
        }
        if (used) targets[used++] = ',';
        copy_cut(targets + used, n->name, sizeof targets - used);
        used += strlen(targets + used);
        n->monitored = 1;
        count++;
    }
    if (used) monitor_send(targets);
}

// Each target of a 73x reply, its nick without the user and host.
template <typename F>
void each_target(const char* targets, F visit) {
    for (const char* t = targets ? targets : ""; *t;) {
        const size_t len = strcspn(t, ",");
        const size_t nick_len = strcspn(t, ",!");
        char nick[REPLY_NAME_SIZE];
        copy_cut(nick, t, nick_len + 1 < sizeof nick ? nick_len + 1 : sizeof nick);
        // A blank before the list (a reply without its ":") is no part of it.
        const char* name = nick + strspn(nick, " ");
        if (name[0]) visit(name);
        t += len + (t[len] == ',');
    }
}

}  // namespace

Tnotify_list* init_notify() {
    Tnotify_list* node = static_cast<Tnotify_list*>(calloc(1, sizeof(Tnotify_list)));
    if (!node) mprintf(MSG_ALL, "*** Unable to even allocate start of /notify list!!!\r\n");
    return node;
}

void notify_release() {
    for (Tnotify_list** list : {&notify_list, &notify_curr}) {
        while (*list) {
            Tnotify_list* next = (*list)->next;
            free((*list)->name);
            free(*list);
            *list = next;
        }
    }
    welcomed = false;
}

void add_notify(Tnotify_list* list, const char* name) {
    if (name[0] == 0) return;  // equals the end node: never added
    for (Tnotify_list* n = list; n; n = n->next) {
        int cmp = str_icmp(name, name_of(n));
        if (cmp == 0) return;  // already there
        if (cmp < 0 || !n->next) {
            new_notify(n, name);
            return;
        }
    }
}

void new_notify(Tnotify_list* node, const char* name) {
    Tnotify_list* moved = static_cast<Tnotify_list*>(malloc(sizeof(Tnotify_list)));
    char* copy = strdup(name);
    if (!moved || !copy) {
        free(moved);
        free(copy);
        return;
    }
    *moved = *node;
    node->name = copy;
    node->next = moved;
    node->unpolled = 0;
    node->monitored = 0;
}

void remove_notify(Tnotify_list* list, const char* name) {
    for (Tnotify_list* n = list; n && n->next; n = n->next) {
        if (str_icmp(n->name, name) == 0) {
            remove_node(n);
            return;
        }
    }
}

int scan_notify(Tnotify_list* list, const char* name) { return find_node(list, name) != nullptr; }

void update_time(dostime_t* t) { clk_gettime(t); }

int notify_check(dostime_t* now, dostime_t* last, int interval) {
    int diff = (now->hour * 60 + now->minute) - (last->hour * 60 + last->minute);
    // Negative: the clock has passed midnight since the last poll.
    if (diff >= interval || diff < 0) {
        update_time(last);
        return 1;
    }
    return 0;
}

// A new registration: the server that takes it has no MONITOR list of ours.
void notify_hold() {
    welcomed = monitoring = false;
    for (Tnotify_list* n = notify_list; n && n->name; n = n->next) n->monitored = 0;
}

void notify_welcome() {
    welcomed = true;
    notify_support();
}

void notify_support() {
    if (!welcomed || monitoring || monitor_limit() < 0 || !notify_list) return;
    monitoring = true;
    monitor_add(nullptr);
}

void notify_watch(const char* name) {
    add_notify(notify_list, name);
    if (!monitoring) return;
    if (Tnotify_list* n = find_node(notify_list, name)) monitor_add(n);
}

void notify_unwatch(const char* name) {
    Tnotify_list* n = find_node(notify_list, name);
    if (n && n->monitored) tx_printf(TX_QUIET, "MONITOR - %s\r", n->name);
    remove_notify(notify_list, name);
    remove_notify(notify_curr, name);
}

void monitor_online(const char* targets) {
    each_target(targets, [](const char* nick) {
        if (!scan_notify(notify_list, nick) || scan_notify(notify_curr, nick)) return;
        add_notify(notify_curr, nick);
        mprintf(MSG_NOTIFY, "*** Signon: %s \r\n", nick);
    });
}

void monitor_offline(const char* targets) {
    each_target(targets, [](const char* nick) {
        Tnotify_list* n = find_node(notify_curr, nick);
        if (!n) return;
        mprintf(MSG_NOTIFY, "*** Signoff: %s \r\n", n->name);
        remove_node(n);
    });
}

void monitor_full(const char* targets) {
    each_target(targets, [](const char* nick) {
        Tnotify_list* n = find_node(notify_list, nick);
        if (!n || !n->monitored) return;
        n->monitored = 0;
        say_unmonitored(n->name);
    });
}

void update_notify() {
    if (!welcomed || !notify_list || !notify_list->name) return;
    char line[TX_LINE_SIZE];
    copy_cut(line, "ISON", sizeof line);
    bool any = false;
    ison_walk([&line, &any](Tnotify_list* n, bool fits) {
        if (!fits) return;
        any = true;
        append_cut(line, " ", sizeof line);
        append_cut(line, n->name, sizeof line);
    });
    // MONITOR watches every name: there is nothing to ask.
    if (!any) return;
    // The end node adds a space of its own before the CR.
    append_cut(line, " \r", sizeof line);
    tx_buf(TX_QUIET, line, -1);
}

void notify_unpolled() {
    ison_walk([](Tnotify_list* n, bool fits) {
        if (fits) {
            n->unpolled = 0;
        } else if (!n->unpolled) {
            n->unpolled = 1;
            mprintf(MSG_CRAP, "*** Notify list too long for one ISON, %s not polled\r\n", n->name);
        }
    });
}

void ison_reply(const char* trailing) {
    const char* text = trailing ? trailing : "";
    char name[REPLY_NAME_SIZE];
    int pos = 0;
    for (;;) {
        int next = get_wordn1(name, text, pos, sizeof name);
        if (next == pos) break;
        pos = next;
        // Two spaces in a row give an empty word, which names nobody.
        if (name[0] == 0 || scan_notify(notify_curr, name)) continue;
        add_notify(notify_curr, name);
        mprintf(MSG_NOTIFY, "*** Signon: %s \r\n", name);
    }
    for (Tnotify_list* n = notify_curr; n && n->next;) {
        // A name MONITOR watches was not asked for: its absence says nothing.
        const Tnotify_list* watched = find_node(notify_list, n->name);
        if (reply_names(text, n->name) || (watched && watched->monitored)) {
            n = n->next;
            continue;
        }
        mprintf(MSG_NOTIFY, "*** Signoff: %s \r\n", n->name);
        // The node now holds the next name, which is examined in its turn.
        remove_node(n);
    }
}
