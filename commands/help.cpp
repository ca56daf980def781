// /help: the rows of the help tables in the message window.
#include <cstring>
#include "channels/channels.h"
#include "commands/commands.h"
#include "commands/settings.h"
#include "config/config.h"
#include "screen/screen.h"

namespace {

// The texts are the program's own, but bounded all the same so that a long
// row keeps its line end.
void one_line(const Thelp_cmd& c) {
    // The separating space is printed only when there are arguments, so a row whose args is ""
    // reads "* /name - text" with no double space.
    mprintf(MSG_CRAP, "* /%s%s%.100s - %.200s\r\n", c.name, c.args[0] ? " " : "", c.args, c.text);
}

// The long form for a single match. An empty vars drops the SET line; the fields are read without
// a null check, so a row with nothing to say needs "", not a null pointer.
void show_command(const Thelp_cmd& c) {
    mprintf(MSG_CRAP, "*** /%s%s%.100s\r\n", c.name, c.args[0] ? " " : "", c.args);
    mprintf(MSG_CRAP, "* %.300s\r\n", c.text);
    if (c.vars[0]) mprintf(MSG_CRAP, "* SET: %.300s\r\n", c.vars);
    mprintf(MSG_CRAP, "* Example: %.300s\r\n", c.example);
}

void show_row(const char* name, const char* form, const char* text) {
    if (form[0])
        mprintf(MSG_CRAP, "* %s %.60s - %.300s\r\n", name, form, text);
    else
        mprintf(MSG_CRAP, "* %s - %.300s\r\n", name, text);
}

// Stops at the row whose name is null, so each table passed here must end with one.
void show_rows(const char* title, const Thelp_row* rows) {
    mprintf(MSG_CRAP, "*** %s\r\n", title);
    for (const Thelp_row* r = rows; r->name; r++) show_row(r->name, r->form, r->text);
}

const Thelp_cmd* exact(const char* name) {
    for (const Thelp_cmd* c = help_cmds; c->name; c++)
        if (strcmp(c->name, name) == 0) return c;
    return nullptr;
}

}  // namespace

// The name is found as commands are: by prefix, a name typed in full
// winning; several candidates are listed one line each.
void i_help(Targs& args) {
    char word[20];
    get_wordn(word, args.line + args.at, sizeof word);
    // The comparisons below are case-sensitive and command names are lower case, so "/help JOIN"
    // finds join.
    str_lower(word);
    set_colour(my_settings.whois_col);

    // Has to come before the prefix search: with zero characters to compare, strncmp would match
    // every row.
    if (!word[0]) {
        mprintf(MSG_CRAP,
                "*** Commands (/help NAME, /help keys, /help set, /help config, /help files for more)\r\n");
        for (const Thelp_cmd* c = help_cmds; c->name; c++) one_line(*c);
        mprintf(MSG_CRAP, "*** End of /help\r\n");
        return;
    }
    // The topic words count only when typed whole, and are tested before any command name; "/help
    // key" falls through to the command search.
    if (strcmp(word, "keys") == 0) {
        show_rows("Keys", help_keys);
        mprintf(MSG_CRAP, "*** End of /help\r\n");
        return;
    }
    if (strcmp(word, "files") == 0) {
        mprintf(MSG_CRAP, "*** File transfers (ZMODEM, YMODEM, XMODEM through lrzsz)\r\n");
        for (const char* const* t = help_files; *t; t++) mprintf(MSG_CRAP, "* %s\r\n", *t);
        mprintf(MSG_CRAP, "*** End of /help\r\n");
        return;
    }
    if (strcmp(word, "config") == 0) {
        mprintf(MSG_CRAP, "*** DARVI.CFG keys (lines of KEY VALUE)\r\n");
        for (const Tconfig_key* k = config_keys; k->name; k++) show_row(k->name, k->form, k->text);
        mprintf(MSG_CRAP, "*** End of /help\r\n");
        return;
    }

    size_t typed = strlen(word);
    // A full name leaves count at 0, so "list" shows its own page although listc and listj begin
    // with it too.
    const Thelp_cmd* found = exact(word);
    int count = 0;
    if (!found)
        for (const Thelp_cmd* c = help_cmds; c->name; c++)
            if (strncmp(c->name, word, typed) == 0) {
                // Holds the last match, which is used only when count ends at 1. Newer commands
                // are not set aside here: "q" lists both quit and quote, while "/q" runs quit.
                found = c;
                count++;
            }
    if (count > 1) {
        mprintf(MSG_CRAP, "*** Commands beginning with '%s'\r\n", word);
        for (const Thelp_cmd* c = help_cmds; c->name; c++)
            if (strncmp(c->name, word, typed) == 0) one_line(*c);
    } else if (found) {
        show_command(*found);
        // Tests the name found, not the word typed, so "/help se" brings the variables as well.
        if (strcmp(found->name, "set") == 0) {
            show_rows("SET variables", help_sets);
            mprintf(MSG_CRAP, "* %s\r\n", help_colours);
            mprintf(MSG_CRAP, "* %s\r\n", help_no_colour);
        }
    } else {
        set_colour(my_settings.error_col);
        mprintf(MSG_ERRORS, "** No help for '%s': /help lists the commands\r\n", word);
        return;
    }
    mprintf(MSG_CRAP, "*** End of /help\r\n");
}
