// The notify list: watched nicks, the ISON poll once a minute, and the
// sign-on and sign-off reports from the ISON reply.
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

// Visits notify_list in the order of the ISON line; a name that no longer
// fits is left out and the names after it still get their chance.
template <typename F>
void ison_walk(F visit) {
    size_t used = 0;
    for (Tnotify_list* n = notify_list; n && n->name; n = n->next) {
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
}

void remove_notify(Tnotify_list* list, const char* name) {
    for (Tnotify_list* n = list; n && n->next; n = n->next) {
        if (str_icmp(n->name, name) == 0) {
            remove_node(n);
            return;
        }
    }
}

int scan_notify(Tnotify_list* list, const char* name) {
    for (Tnotify_list* n = list; n && n->next; n = n->next)
        if (str_icmp(n->name, name) == 0) return 1;
    return 0;
}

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

void notify_hold() { welcomed = false; }
void notify_welcome() { welcomed = true; }

void update_notify() {
    if (!welcomed || !notify_list || !notify_list->name) return;
    char line[TX_LINE_SIZE];
    copy_cut(line, "ISON", sizeof line);
    ison_walk([&line](Tnotify_list* n, bool fits) {
        if (!fits) return;
        append_cut(line, " ", sizeof line);
        append_cut(line, n->name, sizeof line);
    });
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
        if (reply_names(text, n->name)) {
            n = n->next;
            continue;
        }
        mprintf(MSG_NOTIFY, "*** Signoff: %s \r\n", n->name);
        // The node now holds the next name, which is examined in its turn.
        remove_node(n);
    }
}
