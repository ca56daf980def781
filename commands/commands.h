// User commands: the dispatcher with prefix matching, the command table, the
// SET variables and the i_ handlers.
//
// Principles of operation
// - process_input sends plain text to the current channel and hands "/"
//   lines to process_cmd, which expands an alias once, finds the command by
//   unambiguous prefix (a name typed in full wins), rebuilds the line with
//   the full name in the caller's CMD_LINE_SIZE buffer and calls the handler.
// - A handler gets the rebuilt line and the index of its arguments (Targs);
//   irc_com holds the full command name. Handlers build their lines in
//   locals of their own and send them with tx_printf or send_line.
// - The SET variables are rows of `variables` pointing into the settings
//   record, which set.cpp alone holds (my_settings, commands/settings.h).
// - Each command, key and SET variable has its help row in
//   commands/help_table.cpp, each configuration key in config/keys.cpp;
//   /help and the manual page show those rows.
// - A script is a file of command lines without "/", run through
//   process_cmd line by line; "#" starts a remark.
#pragma once
#include <cstdint>
#include "config/config.h"
#include "serial/serial.h"

extern char irc_com[20];
extern char dest_nick[20];

// A command line as its handler reads it: the line rebuilt with the full
// command name, and the index of the next argument in it.
struct Targs {
    char* line;
    int16_t at;
};

struct Tinput_cmd {
    const char* name;
    uint16_t matched;
    void (*handler)(Targs& args);
    // Added after users' fingers and scripts learned the short forms: a
    // prefix it shares with an older command stays the older one's.
    uint8_t yields = 0;
};
extern Tinput_cmd input_cmds[];

void process_input(char* text);
void process_cmd(char* line);

constexpr int MAX_SCRIPT_DEPTH = 8;  // scripts loading scripts
// Runs a script; returns 1 when it ran, 0 when it could not be opened or was
// refused (nested too deep, or already running).
int16_t load_script(const char* path);
// A handler's arguments: the line from args.at on. A line shorter than that
// gives no arguments (args.at is brought to its end), never bytes past it.
char* cmd_args(Targs& args);
// The next argument word into dst, cut to size; args.at moves past it and
// one space.
void next_word(Targs& args, char* dst, int size);
void no_target(char* command);
void no_op(char* command, const char* nick);
// What goes before free text that ends a line: ":", so that the server reads
// the rest of the line as one parameter, or nothing where the user typed the
// ":" already.
const char* text_mark(const char* text);

// ---- dispatcher's own handlers ----
void i_about(Targs& args);
void i_redraw(Targs& args);
void i_sendline(Targs& args);
void i_notice(Targs& args);
void i_quote(Targs& args);

// ---- channel and operator commands ----
void i_join(Targs& args);
void i_part(Targs& args);
void i_names(Targs& args);
void i_kick(Targs& args);
void i_mode(Targs& args);
void i_topic(Targs& args);
void i_invite(Targs& args);
void i_op(Targs& args);
void i_deop(Targs& args);
void i_ban(Targs& args);
void i_bank(Targs& args);
void i_unban(Targs& args);
void i_list(Targs& args);
void i_listc(Targs& args);
void i_listj(Targs& args);

// What the last /list's options let through of the server's channel list.
struct Tlist_filter {
    int8_t min;  // -MIN: channels with at least this many users; 0 any
    int8_t max;  // -MAX
    uint8_t priv;  // not -PRIVATE
    uint8_t pub;  // not -PUBLIC
};
constexpr Tlist_filter LIST_ALL = {0, 0, 1, 1};
// A read-only view: /list sets it, each time from LIST_ALL.
extern const Tlist_filter& list_filter;
// For start-up and tests that arrange a filter.
void set_list_filter(const Tlist_filter& filter);

// ---- conversation commands ----
void i_msg(Targs& args);
void i_me(Targs& args);
void i_describe(Targs& args);
void i_ctcp(Targs& args);
void i_ping(Targs& args);
void i_away(Targs& args);
void i_quit(Targs& args);
void i_notify(Targs& args);
void i_alias(Targs& args);
void i_load(Targs& args);
void i_logclose(Targs& args);
void i_ignore(Targs& args);
void i_unignore(Targs& args);

// ---- help ----
// The help texts, one row per command of input_cmds (held together by a
// test), key and SET variable (one per row of variables, same order); each
// table ends with a null row. The configuration keys' rows are config_keys. The manual page's
// sections are made from them at build time.
struct Thelp_cmd {
    const char* name;  // as in input_cmds
    const char* args;  // the arguments' form, "" for none
    const char* text;  // what it does, one line
    const char* vars;  // the SET variables it uses, "" for none
    const char* example;  // a line as typed
};
struct Thelp_row {
    const char* name;
    const char* form;  // the value's form, "" for keys
    const char* text;
};
extern const Thelp_cmd help_cmds[];
extern const Thelp_row help_keys[];
extern const Thelp_row help_sets[];
extern const char help_colours[];
extern const char help_no_colour[];
// /help files: how files go over the line, a line each, ended by a null.
extern const char* const help_files[];

void i_help(Targs& args);

// ---- SET variables ----
enum : int16_t {
    SET_BOOL = 2,
    SET_STRING = 3,
    SET_COLOUR = 4,
    SET_FILE = 5,
    SET_MASK = 7,
    SET_SECONDS = 8,  // a count of seconds, 0 to KEEPALIVE_MAX_S
};
struct Tvariable {
    const char* name;
    int16_t kind;
    void* value;
};
struct Tcolor {
    const char* name;
    int16_t colour;
};
struct Tmsg_string {
    const char* name;
    uint16_t bit;
};
extern const Tvariable variables[];
extern const Tcolor colors[];
extern const Tmsg_string msg_strings[];

void i_set(Targs& args);
int16_t set_modify(char* text);
void set_display(int index);
void set_error(int index);
int16_t set_col(const char* text);
