// The member lists: filled by NAMES, kept by JOIN, PART, KICK, QUIT and
// NICK; Tab completion from them and /names without a channel.
#include <string>
#include <vector>

#include "channels/channels.h"
#include "commands/commands.h"
#include "commands/settings.h"
#include "config/config.h"
#include "core/client.h"
#include "server/server.h"
#include "tests/support/fixture.h"

namespace {

class Members : public ClientTest {
protected:
    // Copies the line into a writable buffer and adds the NUL, since process_line gets a plain
    // char pointer and the tests pass string literals.
    void server(const std::string& line) {
        std::vector<char> buf(line.begin(), line.end());
        buf.push_back(0);
        process_line(buf.data());
    }
    // The list comes back as one text, in the order of the nicks with case and marks ignored, so
    // "+amy bob @joe" has joe last in spite of his op. A channel without a list reads as an empty
    // text here; members_count tells that state apart by returning -1.
    std::string members(const char* chan) {
        char text[2000];
        members_text(chan, 0, text, sizeof text);
        return text;
    }
    // Our own JOIN must come first, because a NAMES reply for a channel we are not in keeps no
    // list. No 366 follows, so the filling stays open and a later 353 can still change the list,
    // which one of the steps below relies on.
    void joined(const char* chan) {
        server(std::string(":joe!j@pc.x.y JOIN :") + chan + "\r\n");
        server(std::string(":irc.x 353 joe = ") + chan + " :@joe +amy bob\r\n");
    }
};

TEST_F(Members, KeptThroughJoinPartKickQuitAndNick) {
    joined("#a");
    joined("#b");
    EXPECT_EQ(members("#a"), "+amy bob @joe");
    // The steps build on each other: a row gives both lists as they stand after its line and the
    // lines before it. Moving or dropping a row changes what the later ones must expect.
    const struct {
        const char* line;
        const char* a;
        const char* b;
    } steps[] = {
        {":cid!c@h JOIN #a\r\n", "+amy bob cid @joe", "+amy bob @joe"},
        {":bob!b@h PART #a :later\r\n", "+amy cid @joe", "+amy bob @joe"},
        {":joe!j@pc.x.y KICK #b amy :out\r\n", "+amy cid @joe", "bob @joe"},
        {":cid!c@h NICK :Dan\r\n", "+amy Dan @joe", "bob @joe"},
        {":amy!a@h QUIT :gone\r\n", "Dan @joe", "bob @joe"},
        {":dan!c@h NICK DAN\r\n", "DAN @joe", "bob @joe"},
        {":irc.x 353 joe = #a :@DAN\r\n", "@DAN @joe", "bob @joe"},  // marks follow the reply
        {":joe!j@pc.x.y NICK :joey\r\n", "@DAN @joey", "bob @joey"},
        {":joey!j@pc.x.y PART #b\r\n", "@DAN @joey", ""},
    };
    for (const auto& s : steps) {
        server(s.line);
        EXPECT_EQ(members("#a"), s.a) << s.line;
        EXPECT_EQ(members("#b"), s.b) << s.line;
    }
    // Parting removed the list itself, so the count is -1; the empty text in the last step alone
    // would not show that.
    EXPECT_EQ(members_count("#b"), -1);
    // A channel we are not in keeps no list, whatever a reply names.
    server(":irc.x 353 joey = #z :eve\r\n");
    EXPECT_EQ(members_count("#z"), -1);
    // After the join's end of NAMES a reply (to a /names #a) changes nothing.
    server(":irc.x 366 joey #a :End of /NAMES list.\r\n");
    server(":irc.x 353 joey = #a :zed\r\n");
    EXPECT_EQ(members("#a"), "@DAN @joey");
    // Our own kick ends the list; a new join starts it afresh.
    server(":op!o@h KICK #a joey\r\n");
    EXPECT_EQ(members_count("#a"), -1);
}

// "longnick" is exactly eight bytes long, so these nicks can be told apart, and ordered, by what
// follows the eighth byte. The shorter name sorts first, then the one with _A, then the one with
// _b.
TEST_F(Members, NamesAlikeInTheirFirstEightBytes) {
    joined("#a");
    // Lines name members in another case than they joined with: a mode for longnick_a marks
    // LONGNICK_A, whose shown spelling stays as it was, and LongNick_B leaving removes longnick_b.
    const struct {
        const char* line;
        const char* a;
    } steps[] = {
        {":longnick_b!b@h JOIN #a\r\n", "+amy bob @joe longnick_b"},
        {":LONGNICK_A!a@h JOIN #a\r\n", "+amy bob @joe LONGNICK_A longnick_b"},
        {":longnick!c@h JOIN #a\r\n", "+amy bob @joe longnick LONGNICK_A longnick_b"},
        {":op!o@h MODE #a +v longnick_a\r\n", "+amy bob @joe longnick +LONGNICK_A longnick_b"},
        {":LongNick_B!b@h PART #a\r\n", "+amy bob @joe longnick +LONGNICK_A"},
        {":longnick!c@h NICK :longnick_c\r\n", "+amy bob @joe +LONGNICK_A longnick_c"},
        {":longnick_a!a@h QUIT :gone\r\n", "+amy bob @joe longnick_c"},
        {":Bob!b@h PART #a\r\n", "+amy @joe longnick_c"},
    };
    for (const auto& s : steps) {
        server(s.line);
        EXPECT_EQ(members("#a"), s.a) << s.line;
    }
}

TEST_F(Members, MarksFollowTheModeLines) {
    joined("#a");
    joined("#b");
    // A list shows the highest mark a member holds, while the lower ranks are remembered. Amy
    // starts with voice and gains op, so she shows @; taking the op brings + back. In "+lkv 9 key
    // Bob", l takes 9 and k takes key, which leaves Bob for v. After the PREFIX reply the letters
    // q and h give marks too, with ~ above @.
    const struct {
        const char* line;
        const char* a;
        const char* b;
    } steps[] = {
        {":op!o@h MODE #a +o bob\r\n", "+amy @bob @joe", "+amy bob @joe"},
        {":op!o@h MODE #a -o bob\r\n", "+amy bob @joe", "+amy bob @joe"},
        {":op!o@h MODE #a +v bob\r\n", "+amy +bob @joe", "+amy bob @joe"},
        {":op!o@h MODE #a +ov amy bob\r\n", "@amy +bob @joe", "+amy bob @joe"},
        {":op!o@h MODE #a -v amy\r\n", "@amy +bob @joe", "+amy bob @joe"},  // the higher mark stays
        {":op!o@h MODE #a +v amy\r\n", "@amy +bob @joe", "+amy bob @joe"},
        {":op!o@h MODE #a +o zed\r\n", "@amy +bob @joe", "+amy bob @joe"},  // not a member
        {":op!o@h MODE #b +o bob\r\n", "@amy +bob @joe", "+amy @bob @joe"},  // another channel
        {":op!o@h MODE #a +lkv 9 key Bob\r\n", "@amy +bob @joe",
         "+amy @bob @joe"},  // after the others' words
        // A member keeps each rank it holds: amy's voice outlasts her op.
        {":op!o@h MODE #a -ov amy bob\r\n", "+amy bob @joe", "+amy @bob @joe"},
        {":op!o@h MODE #a -v amy\r\n", "amy bob @joe", "+amy @bob @joe"},
        {":op!o@h MODE #z +o amy\r\n", "amy bob @joe", "+amy @bob @joe"},  // a channel not in the table
        {":irc.x 005 joe PREFIX=(qaohv)~&@%+ :are supported\r\n", "amy bob @joe", "+amy @bob @joe"},
        {":op!o@h MODE #a +hq bob amy\r\n", "~amy %bob @joe", "+amy @bob @joe"},
        {":op!o@h MODE #a +o amy\r\n", "~amy %bob @joe", "+amy @bob @joe"},
        {":op!o@h MODE #a -q amy\r\n", "@amy %bob @joe", "+amy @bob @joe"},
        {":op!o@h MODE #a -o amy\r\n", "amy %bob @joe", "+amy @bob @joe"},
    };
    // Both lists are compared after each line, so a mode that leaked into the other channel would
    // fail at the line that caused it.
    for (const auto& s : steps) {
        server(s.line);
        EXPECT_EQ(members("#a"), s.a) << s.line;
        EXPECT_EQ(members("#b"), s.b) << s.line;
    }
}

// Bob spoke last, and Boris joined after bobby, which gives the order below. The letters typed are
// matched without regard to case.
TEST_F(Members, CompletionMostRecentlyActiveFirst) {
    joined("#a");
    server(":bobby!b@h JOIN #a\r\n");
    server(":Boris!b@h JOIN #a\r\n");
    server(":bob!b@h PRIVMSG #a :hi\r\n");
    char nick[NICK_SIZE];
    const char* order[] = {"bob", "Boris", "bobby", "bob"};
    // The return value is the number of matches, whatever n is, and n wraps round it: with three
    // matches, n = 3 gives bob again.
    for (int n = 0; n < 4; n++) {
        EXPECT_EQ(members_complete("#a", "BO", "joe", n, nick, sizeof nick), 3);
        EXPECT_STREQ(nick, order[n]);
    }
    EXPECT_EQ(members_complete("#a", "jo", "joe", 0, nick, sizeof nick), 0);  // ourselves are left out
    EXPECT_EQ(members_complete("#a", "x", "joe", 0, nick, sizeof nick), 0);
}

// At the start of the line a completed nick gets a colon and a blank; after other words it stands
// bare. A second Tab on "bob: " must go on to bobby, although the line now ends in a blank, and a
// third one wraps back to bob. A word that fits nobody stays as typed.
TEST_F(Members, TabCompletesAndCycles) {
    joined("#a");
    server(":bobby!b@h JOIN #a\r\n");
    server(":bob!b@h PRIVMSG #a :hi\r\n");
    const struct {
        const char* typed;
        int tabs;
        const char* line;
    } cases[] = {
        {"bo", 1, "bob: "},     {"bo", 2, "bobby: "},    {"bo", 3, "bob: "},
        {"hi am", 1, "hi amy"}, {"hi zed", 1, "hi zed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.typed) + " x" + std::to_string(c.tabs));
        // The input line is global and outlives a case, so text, length and cursor are emptied
        // together before typing.
        input_line[0] = 0;
        input_len = cursor_back = 0;
        for (char ch : std::string(c.typed)) key_actions(char_key(ch), 0);
        for (int i = 0; i < c.tabs; i++) key_actions(KEY_TAB, 0);
        EXPECT_STREQ(input_line, c.line);
    }
    // After a blank, or with nothing before it, Tab rotates the channels.
    joined("#b");
    input_line[0] = 0;
    input_len = cursor_back = 0;
    key_actions(KEY_TAB, 0);
    // Joining #b had put it in row 0, so one Tab brings #a back to the front.
    EXPECT_STREQ(channels[0].name, "#a");
}

TEST_F(Members, NamesWithoutAChannelShowsTheKeptList) {
    joined("#a");
    // Drops what the join itself sent, so that the empty check below speaks for /names alone.
    tb_sent_clear();
    settings_edit().ignore_msgs = 0;
    char line[] = "/names";
    process_input(line);
    EXPECT_EQ(tb_sent(), "");
    bool shown = false;
    // The line may stand on any of these rows, so they are searched instead of fixing one
    // position.
    for (int y = 1; y <= 22; y++) shown = shown || tb_row(y) == "*** = #a +amy bob @joe";
    EXPECT_TRUE(shown);
    char with[] = "/names #a";
    process_input(with);
    // With a channel named, the command goes to the server without its slash.
    EXPECT_EQ(tb_sent(), "names #a\r");
}

}  // namespace
