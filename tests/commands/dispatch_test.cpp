// The dispatcher: channel text, prefix matching over the command table, the
// rebuilt line and the handlers that only need the line.
#include <cstring>
#include <string>
#include <vector>
#include "channels/channels.h"
#include "commands/commands.h"
#include "commands/settings.h"
#include "config/config.h"
#include "platform/console.h"
#include "screen/screen.h"
#include "tests/support/fixture.h"

namespace {

using Dispatch = ClientTest;

// Foreground colour of message row y.
int row_colour(int y) { return tb_attr(1, y) & 0x0F; }

struct PrefixCase {
    const char* typed;  // as typed on the input line
    const char* sent;  // bytes on the line afterwards
    const char* shown;  // last row of the message window afterwards
};

TEST_F(Dispatch, PrefixMatching) {
    const PrefixCase cases[] = {
        // A name typed in full wins over the longer names it begins.
        {"/who #x", "who #x\r", ""},
        {"/w", "", "** Ambiguous command 'W': who, whois, whowas"},
        {"/l", "", "** Ambiguous command 'L': leave, links, list, listc, listj, load, ..."},
        {"/user", "", "** Ambiguous command 'USER': userhost, users"},
        {"/users", "users \r", ""},
        {"/de", "", "** Ambiguous command 'DE': deop, describe"},
        {"/vers", "version \r", ""},
        {"/WHOIS bob", "whois bob\r", ""},
        {"/ x", "", "** Ambiguous command '': about, admin, alias, away, ban, bank, bye, ..."},
        {"/", "", ""},
        {"/xyzzy", "", "** Unknown command: /xyzzy (see /help)"},
        {"/FOO", "", "** Unknown command: /FOO (see /help)"},
        // Cut to 19 characters, the word matches no name.
        {"/whoisxxxxxxxxxxxxxxx bob", "", "** Unknown command: /whoisxxxxxxxxxxxxxx (see /help)"},
        {"/whowas bob 3", "whowas bob 3\r", ""},
    };
    for (const auto& c : cases) {
        client_reset();
        type_input(c.typed);
        EXPECT_EQ(tb_sent(), c.sent) << c.typed;
        EXPECT_EQ(last_row(), c.shown) << c.typed;
    }
}

TEST_F(Dispatch, NewerCommandsLeaveOlderShortFormsAlone) {
    // /quote, /raw, /ignore and /unignore came later: the prefixes they
    // share with one older command still run it, among several older ones
    // the prefix stays ambiguous, and the newer ones are reached in full.
    const struct {
        const char* typed;
        const char* runs;  // irc_com afterwards (a missing target shows it in capitals)
    } cases[] = {
        {"/q bye", "quit"},    {"/qu bye", "quit"}, {"/QU bye", "quit"},
        {"/r", "redraw"},      {"/un", "unban"},    {"/quo PING x", "quote"},
        {"/ra PING x", "raw"}, {"/ig", "ignore"},   {"/unig", "unignore"},
    };
    for (const auto& c : cases) {
        client_reset();
        type_input(c.typed);
        EXPECT_STRCASEEQ(irc_com, c.runs) << c.typed;
    }
    client_reset();
    type_input("/quo PING x");
    EXPECT_EQ(tb_sent(), "PING x\r\n");
    type_input("/u");
    EXPECT_EQ(last_row(), "** Ambiguous command 'U': unban, unignore, userhost, users");
    type_input("/i");
    EXPECT_EQ(last_row(), "** Ambiguous command 'I': ignore, info, invite");
}

// What the set command's handler was handed, seen in place of it.
Targs seen_args;
void watch_args(Targs& args) { seen_args = args; }

TEST_F(Dispatch, HandlerSeesFullNameAndArgumentIndex) {
    // /set with a prefix: irc_com holds the full name and the handler's
    // arguments start after it, so the SET handler finds its variable.
    run_cmd("se BEEP on");
    EXPECT_STREQ(irc_com, "set");
    EXPECT_EQ(my_settings.beep, 1);
    EXPECT_EQ(last_row(), "* BEEP is ON");

    Tinput_cmd* set = nullptr;
    for (Tinput_cmd* c = input_cmds; c->name; c++)
        if (strcmp(c->name, "set") == 0) set = c;
    ASSERT_NE(set, nullptr);
    void (*const real)(Targs&) = set->handler;
    set->handler = watch_args;
    seen_args = {};
    run_cmd("se BEEP off");
    set->handler = real;
    ASSERT_NE(seen_args.line, nullptr);
    EXPECT_STREQ(seen_args.line, "set BEEP off");
    EXPECT_EQ(seen_args.at, 4);
}

TEST_F(Dispatch, EachLookupStandsOnItsOwn) {
    // One after the other, without a fresh client: what an earlier lookup
    // found never decides a later one.
    const PrefixCase steps[] = {
        {"/wh", "", "** Ambiguous command 'WH': who, whois, whowas"},
        {"/whow bob", "whowas bob\r", "** Ambiguous command 'WH': who, whois, whowas"},
        {"/xyz", "", "** Unknown command: /xyz (see /help)"},
        {"/who", "who \r", "** Unknown command: /xyz (see /help)"},
        {"/t", "", "** Ambiguous command 'T': time, topic, trace"},
        {"/ti", "time \r", "** Ambiguous command 'T': time, topic, trace"},
    };
    for (const auto& s : steps) {
        tb_sent_clear();
        type_input(s.typed);
        EXPECT_EQ(tb_sent(), s.sent) << s.typed;
        EXPECT_EQ(last_row(), s.shown) << s.typed;
    }
}

TEST_F(Dispatch, DeopRowRunsDeop) {
    join_channel("#c", true);
    type_input("/deop bob");
    EXPECT_EQ(tb_sent(), "MODE #c -o bob\r\n");
}

TEST_F(Dispatch, RebuiltLineThatWouldNotFitIsNotSent) {
    // "vers" grows to "version": three more characters than the line holds.
    std::string typed = "/vers " + std::string(CMD_LINE_SIZE - 1 - 6, 'x');
    ASSERT_EQ(typed.size(), static_cast<size_t>(CMD_LINE_SIZE - 1));
    type_input(typed);
    EXPECT_EQ(tb_sent(), "");
    EXPECT_EQ(last_row(), "** Line too long after expansion, not sent");
    EXPECT_EQ(row_colour(static_cast<int>(window_rows().size())), my_settings.error_col);

    // Exactly full after growing: sent whole.
    run_cmd("vers " + std::string(CMD_LINE_SIZE - 1 - 8, 'y'));
    EXPECT_EQ(tb_sent(), "version " + std::string(CMD_LINE_SIZE - 1 - 8, 'y') + "\r");
}

TEST_F(Dispatch, EmptyLineDoesNothing) {
    run_cmd("");
    EXPECT_EQ(tb_sent(), "");
    EXPECT_TRUE(window_rows().empty());
}

TEST_F(Dispatch, ChannelText) {
    type_input("hello");
    EXPECT_EQ(tb_sent(), "");
    EXPECT_EQ(last_row(), "** You are not in any channel!!");
    EXPECT_EQ(row_colour(1), my_settings.error_col);

    join_channel("#b");
    join_channel("#a");
    run_cmd("msg bob hi");
    tb_sent_clear();
    // Plain text goes to the current channel, whatever /msg last used.
    type_input("hello all");
    EXPECT_EQ(tb_sent(), "PRIVMSG #a :hello all\r\n");
    EXPECT_EQ(last_row(), "> hello all");
}

TEST_F(Dispatch, NoTargetAndNoOpNameTheCommandInCapitals) {
    join_channel("#c");
    char cmd[20] = "ping";
    no_target(cmd);
    EXPECT_STREQ(cmd, "PING");
    EXPECT_EQ(last_row(), "** No PING target specified");
    char op[20] = "op";
    no_op(op, "bob");
    EXPECT_STREQ(op, "OP");
    EXPECT_EQ(last_row(), "** Cannot OP bob on #c without op");
    // Both in ERROR_COL.
    EXPECT_EQ(row_colour(1), my_settings.error_col);
    EXPECT_EQ(row_colour(2), my_settings.error_col);
}

TEST_F(Dispatch, AboutBanner) {
    run_cmd("about");
    auto rows = window_rows();
    ASSERT_EQ(rows.size(), 14u);
    for (const auto& r : rows) {
        EXPECT_EQ(r.size(), 44u) << r;
        EXPECT_EQ(r.front(), '*') << r;
        EXPECT_EQ(r.back(), '*') << r;
    }
    EXPECT_NE(rows[1].find(" Darvi IRC client v" DARVI_VERSION " "), std::string::npos) << rows[1];
    EXPECT_EQ(rows[7], "* /deop <nick>   Deop nick                 *");
    EXPECT_EQ(tb_sent(), "");
}

TEST_F(Dispatch, RedrawBringsBackTheWindow) {
    run_cmd("about");
    auto before = window_rows();
    con_window(1, 1, ti.screenwidth, ti.screenheight - 3);
    con_clrscr();
    ASSERT_TRUE(window_rows().empty());
    run_cmd("redraw");
    EXPECT_EQ(window_rows(), before);
}

}  // namespace
