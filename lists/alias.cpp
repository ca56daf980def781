// Aliases: a sorted list of names for command lines, and their expansion
// with the current channel, the own nick and the typed arguments.
#include "lists/alias.h"
#include <cstdlib>
#include <cstring>
#include "channels/channels.h"
#include "commands/settings.h"
#include "config/config.h"
#include "screen/screen.h"
#include "session/session.h"

Talias_list* alias_list;

namespace {

constexpr int ALIAS_NAME_SIZE = 20;

// The end node compares as an empty name.
const char* name_of(const Talias_list* node) { return text_or_empty(node->name); }

// Bounded writer over out: what does not fit is dropped, out stays terminated.
struct Out {
    char* out;
    size_t size;
    size_t len = 0;
    bool cut = false;
    void put(char c) {
        if (len + 1 >= size) {
            cut = true;
            return;
        }
        out[len++] = c;
        out[len] = 0;
    }
    void put(const char* s) {
        while (*s && len + 1 < size) out[len++] = *s++;
        out[len] = 0;
        if (*s) cut = true;
    }
};

}  // namespace

Talias_list* init_alias() {
    Talias_list* node = static_cast<Talias_list*>(calloc(1, sizeof(Talias_list)));
    if (!node) mprintf(MSG_ALL, "*** Unable to even allocate start of /alias list!!!\r\n");
    return node;
}

void alias_release() {
    while (alias_list) {
        Talias_list* next = alias_list->next;
        free(alias_list->name);
        free(alias_list->text);
        free(alias_list);
        alias_list = next;
    }
}

void add_alias(Talias_list* list, char* name, const char* text) {
    if (name[0] == 0) return;  // the end node's name: nothing to define or show
    set_colour(my_settings.whois_col);
    for (Talias_list* n = list; n; n = n->next) {
        int cmp = str_icmp(name, name_of(n));
        if (cmp == 0) {
            if (text[0] == 0) {
                mprintf(MSG_CRAP, "* %s is %s\r\n", n->name, n->text);
                return;
            }
            // Redefined quietly; without memory the old text stays.
            char* copy = strdup(text);
            if (!copy) return;
            free(n->text);
            n->text = copy;
            return;
        }
        if (cmp < 0 || !n->next) {
            if (text[0])
                new_alias(n, name, text);
            else
                mprintf(MSG_CRAP, "* No alias %s\r\n", name);
            return;
        }
    }
}

void new_alias(Talias_list* node, char* name, const char* text) {
    Talias_list* moved = static_cast<Talias_list*>(malloc(sizeof(Talias_list)));
    str_upper(name);
    char* name_copy = strdup(name);
    char* text_copy = strdup(text);
    if (!moved || !name_copy || !text_copy) {
        free(moved);
        free(name_copy);
        free(text_copy);
        return;
    }
    *moved = *node;
    node->name = name_copy;
    node->text = text_copy;
    node->next = moved;
    set_colour(my_settings.whois_col);
    mprintf(MSG_CRAP, "* Alias added. %s is %s\r\n", node->name, node->text);
}

void remove_alias(Talias_list* list, const char* name) {
    for (Talias_list* n = list; n && n->next; n = n->next) {
        if (str_icmp(n->name, name) != 0) continue;
        Talias_list* next = n->next;
        free(n->name);
        free(n->text);
        *n = *next;
        free(next);
        char shown[CMD_LINE_SIZE];
        copy_cut(shown, name, sizeof shown);
        set_colour(my_settings.whois_col);
        mprintf(MSG_CRAP, "* Alias '%s' removed\r\n", str_upper(shown));
        return;
    }
}

Talias_list* find_alias(const char* name) {
    for (Talias_list* n = alias_list; n && n->next; n = n->next)
        if (str_icmp(n->name, name) == 0) return n;
    return nullptr;
}

int check_alias(char* line) {
    char word[ALIAS_NAME_SIZE];
    int used = get_wordn(word, line, sizeof word);
    Talias_list* a = find_alias(word);
    if (!a) return -1;
    // Built apart, since the arguments are read from the line it replaces.
    char expansion[CMD_LINE_SIZE];
    bool cut = false;
    expand_alias(expansion, a->text, line + used, sizeof expansion, &cut);
    // A cut command could act on the wrong nick or say half of what was meant.
    if (cut) return ALIAS_TOO_LONG;
    copy_cut(line, expansion, CMD_LINE_SIZE);
    return 1;
}

char* expand_alias(char* out, const char* text, const char* args, size_t size, bool* cut) {
    if (size == 0) return out;
    out[0] = 0;
    Out o{out, size};
    for (const char* p = text; *p; p++) {
        if (*p != '$') {
            o.put(*p);
            continue;
        }
        // Only upper-case C and N are known; any other pair is dropped, and
        // so is a "$" at the very end.
        if (p[1] == 0) break;
        switch (p[1]) {
        case 'C':
            o.put(channels[0].name);
            break;
        case 'N':
            o.put(my_session.nick);
            break;
        case '$':
            o.put('$');
            break;
        case '*':
            o.put(args);
            break;
        default:
            break;
        }
        p++;
    }
    if (cut) *cut = o.cut;
    return out;
}
