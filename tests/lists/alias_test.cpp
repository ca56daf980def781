// Aliases: the sorted list with its messages, the "$" expansion and the
// replacement of a command line by its alias.
#include "lists/alias.h"
#include <cstring>
#include <string>
#include <vector>
#include "channels/channels.h"
#include "commands/commands.h"
#include "commands/settings.h"
#include "config/config.h"
#include "screen/screen.h"
#include "tests/support/fixture.h"

namespace {

using Alias = ClientTest;

std::vector<std::string> alias_names() {
    std::vector<std::string> out;
    const Talias_list* n = alias_list;
    for (; n->next; n = n->next) out.push_back(n->name);
    EXPECT_EQ(n->name, nullptr);
    EXPECT_EQ(n->text, nullptr);
    return out;
}

// check_alias on a command-line buffer with guard bytes behind it.
struct Line {
    char buf[CMD_LINE_SIZE + 8];
    explicit Line(const std::string& text) {
        std::memset(buf, '#', sizeof buf);
        copy_cut(buf, text.c_str(), CMD_LINE_SIZE);
    }
    bool guard_intact() const {
        for (size_t i = CMD_LINE_SIZE; i < sizeof buf; i++)
            if (buf[i] != '#') return false;
        return true;
    }
};

TEST_F(Alias, DefineShowRedefineRemove) {
    struct Step {
        const char* cmd;
        std::vector<std::string> shown;  // the rows the command adds
    };
    const Step steps[] = {
        {"alias j join $*", {"* Alias added. J is join $*"}},
        {"alias J join #home", {}},  // redefined quietly
        {"alias j", {"* J is join #home"}},
        {"alias a", {"* No alias a"}},
        {"alias z", {"* No alias z"}},
        {"alias -j", {"* Alias 'J' removed"}},
        {"alias -j", {}},
        {"alias j", {"* No alias j"}},
    };
    for (const auto& s : steps) {
        size_t before = window_rows().size();
        run_cmd(s.cmd);
        auto rows = window_rows();
        EXPECT_EQ(std::vector<std::string>(rows.begin() + static_cast<long>(before), rows.end()), s.shown)
            << s.cmd;
    }
    EXPECT_TRUE(alias_names().empty());
    EXPECT_EQ(tb_attr(1, 1) & 0x0F, my_settings.whois_col);
}

TEST_F(Alias, SortedByNameInCapitals) {
    const Talias_list* head = alias_list;
    run_cmd("alias m msg $*");
    run_cmd("alias b bye");
    run_cmd("alias zap quit zapped");
    run_cmd("alias Bz who");
    EXPECT_EQ(alias_names(), (std::vector<std::string>{"B", "BZ", "M", "ZAP"}));
    ASSERT_NE(find_alias("zAp"), nullptr);
    EXPECT_STREQ(find_alias("zap")->text, "quit zapped");
    EXPECT_EQ(find_alias("za"), nullptr);
    remove_alias(alias_list, "b");
    EXPECT_EQ(alias_names(), (std::vector<std::string>{"BZ", "M", "ZAP"}));
    EXPECT_EQ(alias_list, head);
}

TEST_F(Alias, Expansion) {
    join_channel("#c");
    struct ExpandCase {
        const char* text;
        const char* args;
        const char* out;
    };
    const ExpandCase cases[] = {
        {"join $*", "#c", "join #c"},
        {"msg $C hello from $N, $$5", "", "msg #c hello from joe, $5"},
        {"a$cb$", "x", "ab"},  // lower-case c and a final "$" are dropped
        {"$x$1$ $*", "args", "args"},
        {"$*$*", "ab", "abab"},
        {"$$$$", "", "$$"},
        {"no pairs", "x", "no pairs"},
        {"", "x", ""},
    };
    for (const auto& c : cases) {
        char out[300];
        std::memset(out, 'Z', sizeof out);
        EXPECT_STREQ(expand_alias(out, c.text, c.args, sizeof out), c.out) << c.text;
    }
    // The channel is empty when there is none.
    init_channels();
    char out[300];
    EXPECT_STREQ(expand_alias(out, "part $C.", "", sizeof out), "part .");
}

TEST_F(Alias, ExpansionIsCutToItsBuffer) {
    char out[8 + 4];
    std::memset(out, 'Z', sizeof out);
    expand_alias(out, "x$*y", "abcdefghij", 8);
    EXPECT_STREQ(out, "xabcdef");
    EXPECT_EQ(out[8], 'Z');

    std::string args(250, 'a');
    char big[300 + 4];
    std::memset(big, 'Z', sizeof big);
    expand_alias(big, "$*$*", args.c_str(), 300);
    EXPECT_EQ(std::strlen(big), 299u);
    EXPECT_EQ(big[300], 'Z');
}

TEST_F(Alias, CommandLineReplacedOnce) {
    join_channel("#c");
    run_cmd("alias hi msg $C hello from $N, $$5");
    Line l("hi");
    EXPECT_EQ(check_alias(l.buf), 1);
    EXPECT_STREQ(l.buf, "msg #c hello from joe, $5");

    Line plain("msg bob x");
    EXPECT_EQ(check_alias(plain.buf), -1);
    EXPECT_STREQ(plain.buf, "msg bob x");

    // An expansion longer than the line is refused and the line left as
    // it was, never written past.
    run_cmd("alias dup msg bob $*$*");
    const std::string typed = "dup " + std::string(CMD_LINE_SIZE * 2 / 3, 'b');
    Line big(typed);
    EXPECT_EQ(check_alias(big.buf), ALIAS_TOO_LONG);
    EXPECT_EQ(std::string(big.buf), typed);
    EXPECT_TRUE(big.guard_intact());

    // One that fills the line exactly is taken.
    Line full("dup " + std::string((CMD_LINE_SIZE - 1 - 8) / 2, 'b'));
    EXPECT_EQ(check_alias(full.buf), 1);
    EXPECT_EQ(std::strlen(full.buf), static_cast<size_t>(CMD_LINE_SIZE - 1 - 1));
}

TEST_F(Alias, RunThroughTheDispatcher) {
    run_cmd("alias j join $*");
    type_input("/j #c");
    EXPECT_EQ(tb_sent(), "JOIN #c\r\n");

    // An alias hides the command of its name.
    tb_sent_clear();
    run_cmd("alias join msg bob hi $*");
    type_input("/join x");
    EXPECT_EQ(tb_sent(), "PRIVMSG bob :hi x\r\n");

    // The expansion is not looked up again.
    tb_sent_clear();
    run_cmd("alias loop loop again");
    run_cmd("loop");
    EXPECT_EQ(last_row(), "** Unknown command: /loop (see /help)");
    EXPECT_EQ(tb_sent(), "");
}

TEST_F(Alias, LongFirstWordIsLookedUpByNineteenCharacters) {
    std::string name(19, 'q');
    run_cmd("alias " + name + " msg bob $*");
    run_cmd(name + "qqqq hi");
    EXPECT_EQ(tb_sent(), "PRIVMSG bob :hi\r\n");
}

TEST_F(Alias, ExpansionThatGrowsPastTheLineIsNotSent) {
    // "dup" doubles the arguments, and the dispatcher then grows "ms" to
    // "msg": past the line at either step, nothing goes out.
    run_cmd("alias dup ms bob $*$*");
    run_cmd("alias ms zzz");  // the expansion is not an alias again
    for (int n : {CMD_LINE_SIZE * 2 / 3, (CMD_LINE_SIZE - 1 - 7) / 2}) {
        tb_sent_clear();
        run_cmd("dup " + std::string(static_cast<size_t>(n), 'w'));
        EXPECT_EQ(tb_sent(), "") << n;
        EXPECT_EQ(last_row(), "** Line too long after expansion, not sent") << n;
    }
    // Room for the grown name: sent whole.
    tb_sent_clear();
    run_cmd("dup " + std::string(100, 'w'));
    EXPECT_EQ(tb_sent(), "PRIVMSG bob :" + std::string(200, 'w') + "\r\n");
}

}  // namespace
