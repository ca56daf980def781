// User commands: the dispatcher with prefix matching, the command table, the
// SET variables and the i_ handlers.
//
// Principles of operation
// - process_input sends plain text to the current channel and hands "/"
//   lines to process_cmd, which expands an alias once, finds the command by
//   unambiguous prefix (a name typed in full wins), rebuilds the line with
//   the full name in the caller's CMD_LINE_SIZE buffer and calls the handler.
// - A handler gets the rebuilt line; irc_com holds the full command name and
//   buf_ptr the index of the arguments. Handlers build their lines in
//   buffer and send them with tx_buf or send_line.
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

// A second scratch line for the handlers, beside buffer.
extern char tempbuf[CMD_LINE_SIZE];
extern char irc_com[20];
extern int16_t buf_ptr;
extern char dest_nick[20];

struct Tinput_cmd {
    const char* name;
    uint16_t matched;
    void (*handler)(char* line);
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
// A handler's arguments: the line from buf_ptr on. A line shorter than that
// gives no arguments (buf_ptr is brought to its end), never bytes past it.
char* cmd_args(char* line);
// The next argument word into dst, cut to size; buf_ptr moves past it and
// one space.
void next_word(char* line, char* dst, int size);
void no_target(char* command);
void no_op(char* command, const char* nick);
// What goes before free text that ends a line: ":", so that the server reads
// the rest of the line as one parameter, or nothing where the user typed the
// ":" already.
const char* text_mark(const char* text);

// ---- dispatcher's own handlers ----
void i_about(char* line);
void i_redraw(char* line);
void i_sendline(char* line);
void i_notice(char* line);
void i_quote(char* line);

// ---- channel and operator commands ----
void i_join(char* line);
void i_part(char* line);
void i_names(char* line);
void i_kick(char* line);
void i_mode(char* line);
void i_topic(char* line);
void i_invite(char* line);
void i_op(char* line);
void i_deop(char* line);
void i_ban(char* line);
void i_bank(char* line);
void i_unban(char* line);
void i_list(char* line);
void i_listc(char* line);
void i_listj(char* line);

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
void i_msg(char* line);
void i_me(char* line);
void i_describe(char* line);
void i_ctcp(char* line);
void i_ping(char* line);
void i_away(char* line);
void i_quit(char* line);
void i_notify(char* line);
void i_alias(char* line);
void i_load(char* line);
void i_logclose(char* line);
void i_ignore(char* line);
void i_unignore(char* line);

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

void i_help(char* line);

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

void i_set(char* line);
int16_t set_modify(char* text);
void set_display(int index);
void set_error(int index);
int16_t set_col(const char* text);
