// The command dispatcher: channel text, "/" commands found by unambiguous
// prefix, the command table, and the handlers that need nothing but the line.
#include <cstring>
#include "channels/channels.h"
#include "commands/commands.h"
#include "commands/settings.h"
#include "config/config.h"
#include "lists/alias.h"
#include "screen/screen.h"
#include "serial/serial.h"

char irc_com[20];
char dest_nick[20];

// A prefix is a command only when one name starts with it, it is a whole
// name, or one candidate alone is not marked as newer (the last field): so
// short forms that users know keep their commands as commands are added.
// The order is the one the ambiguity message lists candidates in.
Tinput_cmd input_cmds[] = {
    {"about", 0, i_about},       {"admin", 0, i_sendline},
    {"alias", 0, i_alias},       {"away", 0, i_away},
    {"ban", 0, i_ban},           {"bank", 0, i_bank},
    {"bye", 0, i_quit},          {"channel", 0, i_join},
    {"ctcp", 0, i_ctcp},         {"date", 0, i_sendline},
    {"deop", 0, i_deop},         {"describe", 0, i_describe},
    {"exit", 0, i_quit},         {"help", 0, i_help},
    {"ignore", 0, i_ignore, 1},  {"info", 0, i_sendline},
    {"invite", 0, i_invite},     {"join", 0, i_join},
    {"kick", 0, i_kick},         {"leave", 0, i_part},
    {"links", 0, i_sendline},    {"list", 0, i_list},
    {"listc", 0, i_listc},       {"listj", 0, i_listj},
    {"load", 0, i_load},         {"logclose", 0, i_logclose},
    {"lusers", 0, i_sendline},   {"me", 0, i_me},
    {"mode", 0, i_mode},         {"motd", 0, i_sendline},
    {"msg", 0, i_msg},           {"names", 0, i_names},
    {"nick", 0, i_sendline},     {"notice", 0, i_notice},
    {"notify", 0, i_notify},     {"op", 0, i_op},
    {"part", 0, i_part},         {"ping", 0, i_ping},
    {"quit", 0, i_quit},         {"quote", 0, i_quote, 1},
    {"set", 0, i_set},           {"signoff", 0, i_quit},
    {"stats", 0, i_sendline},    {"time", 0, i_sendline},
    {"topic", 0, i_topic},       {"trace", 0, i_sendline},
    {"raw", 0, i_quote, 1},      {"redraw", 0, i_redraw},
    {"unban", 0, i_unban},       {"unignore", 0, i_unignore, 1},
    {"userhost", 0, i_sendline}, {"users", 0, i_sendline},
    {"version", 0, i_sendline},  {"who", 0, i_sendline},
    {"whois", 0, i_sendline},    {"whowas", 0, i_sendline},
    {nullptr, 0, nullptr},
};

namespace {
// The user's lines, and what the commands they run send, go paced.
struct Tpaced {
    int was = tx_paced;
    Tpaced() { tx_paced = 1; }
    ~Tpaced() { tx_paced = was; }
};
}  // namespace

void process_input(char* text) {
    Tpaced paced;
    if (text[0] == '/') {
        // Move the command over the "/" so that the rebuilt line has the
        // caller's whole CMD_LINE_SIZE buffer to grow into.
        memmove(text, text + 1, strlen(text + 1) + 1);
        process_cmd(text);
        return;
    }
    if (channels[0].name[0] == 0) {
        set_colour(my_settings.error_col);
        mprintf(MSG_ERRORS, "** You are not in any channel!!\r\n");
        return;
    }
    // The channel's name and the text may pass the line together; a line
    // never sent is not shown as said.
    if (send_text(TX_REPORT, channels[0].name, text, 0) == TX_TOO_LONG) return;
    Ttext_info saved;
    con_textinfo(&saved);
    own_text_colour();
    mprintf(MSG_PUBLIC, "> %s\r\n", text);
    con_textattr(saved.attribute);
}

// A line that no longer fits after an alias or a command name grew is not
// sent cut.
static void too_long() {
    set_colour(my_settings.error_col);
    mprintf(MSG_ERRORS, "** Line too long after expansion, not sent\r\n");
}

// The candidates of an ambiguous prefix, as many as one row holds.
static void ambiguous(int count) {
    char text[200];
    int n = snprintf(text, sizeof text, "** Ambiguous command '%s':", str_upper(irc_com));
    // A message's first row holds W - 2 characters.
    const int width =
        ti.screenwidth > 2 && ti.screenwidth <= (int)sizeof text ? ti.screenwidth - 2 : (int)sizeof text - 1;
    const char* sep = " ";
    for (const Tinput_cmd* c = input_cmds; c->name; c++) {
        if (!c->matched) continue;
        // While more follow, room is kept for the ", ..." that says so.
        const int need = (int)(strlen(sep) + strlen(c->name)) + (--count > 0 ? 5 : 0);
        if (n + need > width) {
            copy_cut(text + n, sep[0] == ',' ? ", ..." : " ...", sizeof text - (size_t)n);
            break;
        }
        n += snprintf(text + n, sizeof text - (size_t)n, "%s%s", sep, c->name);
        sep = ", ";
    }
    set_colour(my_settings.error_col);
    mprintf(MSG_ERRORS, "%s\r\n", text);
}

void process_cmd(char* line) {
    Tpaced paced;
    if (line[0] == 0) return;
    if (check_alias(line) == ALIAS_TOO_LONG) {
        too_long();
        return;
    }

    const int16_t after_name = get_wordn(irc_com, line, sizeof irc_com);
    char as_typed[sizeof irc_com];
    copy_cut(as_typed, irc_com, sizeof as_typed);
    str_lower(irc_com);
    size_t typed = strlen(irc_com);

    int count = 0;
    for (Tinput_cmd* c = input_cmds; c->name; c++) {
        c->matched = strncmp(c->name, irc_com, typed) == 0 ? 1 : 0;
        count += c->matched;
    }
    if (count == 0) {
        set_colour(my_settings.error_col);
        mprintf(MSG_ERRORS, "** Unknown command: /%s (see /help)\r\n", as_typed);
        return;
    }

    Tinput_cmd* chosen = nullptr;
    for (Tinput_cmd* c = input_cmds; c->name && !chosen; c++)
        if (c->matched && (count == 1 || strlen(c->name) == typed)) chosen = c;
    // "/q" stays /quit and "/r" /redraw: a lone older candidate keeps it.
    Tinput_cmd* older = nullptr;
    int olders = 0;
    for (Tinput_cmd* c = input_cmds; c->name && !chosen; c++)
        if (c->matched && !c->yields) {
            older = c;
            olders++;
        }
    if (!chosen && olders == 1) chosen = older;
    if (!chosen) {
        ambiguous(count);
        return;
    }

    // A prefix grows to the full name.
    char rebuilt[CMD_LINE_SIZE];
    int n = snprintf(rebuilt, sizeof rebuilt, "%s %s", chosen->name, line + after_name);
    if (n < 0 || n >= CMD_LINE_SIZE) {
        too_long();
        return;
    }
    copy_cut(line, rebuilt, CMD_LINE_SIZE);
    copy_cut(irc_com, chosen->name, sizeof irc_com);
    Targs args{line, static_cast<int16_t>(strlen(chosen->name) + 1)};
    chosen->handler(args);
}

char* cmd_args(Targs& args) {
    size_t n = strlen(args.line);
    if (args.at < 0 || static_cast<size_t>(args.at) > n) args.at = static_cast<int16_t>(n);
    return args.line + args.at;
}

void next_word(Targs& args, char* dst, int size) {
    cmd_args(args);
    args.at = get_wordn1(dst, args.line, args.at, size);
}

void no_target(char* command) {
    set_colour(my_settings.error_col);
    mprintf(MSG_ERRORS, "** No %s target specified\r\n", str_upper(command));
}

void no_op(char* command, const char* nick) {
    set_colour(my_settings.error_col);
    mprintf(MSG_ERRORS, "** Cannot %s %s on %s without op\r\n", str_upper(command), nick, channels[0].name);
}

const char* text_mark(const char* text) { return text[0] == ':' ? "" : ":"; }

void i_sendline(Targs& args) { send_line(TX_REPORT, args.line); }

// Without a channel, in one, the list kept since the join is shown, as the
// server's reply reads; with one the server is asked.
void i_names(Targs& args) {
    const char* chan = channels[0].name;
    if (cmd_args(args)[0] || !chan[0] || members_count(chan) < 0) {
        send_line(TX_REPORT, args.line);
        return;
    }
    set_colour(my_settings.whois_col);
    char names[400];
    const int count = members_count(chan);
    int from = 0;
    do {
        const int next = members_text(chan, from, names, sizeof names);
        mprintf(MSG_CRAP, "*** = %s %s\r\n", chan, names);
        if (next <= from) break;
        from = next;
    } while (from < count);
}

// As typed but for the text after the target, which goes whole.
void i_notice(Targs& args) {
    char target[CMD_LINE_SIZE];
    next_word(args, target, sizeof target);
    const char* text = args.line + args.at;
    if (!text[0]) {
        send_line(TX_REPORT, args.line);
        return;
    }
    if (line_printf(TX_REPORT, "%s %s %s%s", irc_com, target, text_mark(text), text) == TX_TOO_LONG) return;
    // Shown as sent, as /msg shows its own.
    set_own_colour(my_settings.notice_col);
    mprintf(MSG_NOTICES, "-> -%s- %s\r\n", target, text[0] == ':' ? text + 1 : text);
}

// The line goes to the server as typed: the way to every command the
// table lacks (OPER, KNOCK, ACCEPT, services).
void i_quote(Targs& args) {
    const char* text = cmd_args(args);
    if (!text[0]) {
        no_target(irc_com);
        return;
    }
    tx_printf(TX_REPORT, "%s\r", text);
}

void i_about(Targs&) {
    // The null row is the title, centred between the frame's edges.
    static const char* const banner[] = {
        "********************************************\r\n",
        nullptr,
        "*                                          *\r\n",
        "* Special commands available:              *\r\n",
        "*                                          *\r\n",
        "* /ban <nick>    Ban on current channel    *\r\n",
        "* /bank <nick>   Ban/kick                  *\r\n",
        "* /deop <nick>   Deop nick                 *\r\n",
        "* /listc         List channels you are in  *\r\n",
        "* /listj         List people on auto-op    *\r\n",
        "* /op <nick>     Op nick                   *\r\n",
        "* /unban <nick>  Unban nick                *\r\n",
        "*                                          *\r\n",
        "********************************************\r\n",
    };
    constexpr int inside = 42;
    const char title[] = "Darvi IRC client v" DARVI_VERSION;
    int len = static_cast<int>(strlen(title));
    int left = (inside - len) / 2;
    for (const char* text : banner) {
        if (text)
            mprintf(MSG_CRAP, "%s", text);
        else
            mprintf(MSG_CRAP, "*%*s%.42s%*s*\r\n", left > 0 ? left : 0, "", title,
                    inside - len - left > 0 ? inside - len - left : 0, "");
    }
}

void i_redraw(Targs&) { redraw_screen(); }
