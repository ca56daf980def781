// The unban target and its covering test, the collected masks going out, and
// the check of bans set on a channel we are in.
#include <cstdlib>
#include <cstring>
#include <string>
#include "channels/channels.h"
#include "commands/settings.h"
#include "config/config.h"
#include "screen/screen.h"
#include "session/session.h"
#include "tests/support/fixture.h"

namespace {

// Gives the field its own heap copy, because the session record releases its texts with free. A
// null value leaves the field null, which is how the tables below say "not known". The old text
// goes first, so value must not point into the field itself.
void set_text(char*& field, const char* value) {
    free(field);
    field = value ? strdup(value) : nullptr;
}

// With 1 as the second argument unban splits nick!user@host into the target's three parts; with 0
// it tells whether a mask covers that target.
TEST(Unban, TargetAndCoveringMasks) {
    client_reset();
    EXPECT_EQ(unban("joe!j@pc.x.y", 1), 0);
    EXPECT_STREQ(unban_nick, "joe");
    EXPECT_STREQ(unban_user, "j");
    EXPECT_STREQ(unban_host, "pc.x.y");
    // Matching ignores case and needs all three parts. "*!?@*" covers because the user "j" is one
    // character, while "*!j?@*" wants two. "joe!j" has no host part and "*!*@" an empty one, so
    // neither covers.
    struct {
        const char* mask;
        int covers;
    } cases[] = {
        {"*!*@*.x.y", 1}, {"joe!*@*", 1}, {"*!j@*", 1},     {"JOE!J@PC.X.Y", 1}, {"*!?@*", 1}, {"*!k@*", 0},
        {"*!j?@*", 0},    {"bob!*@*", 0}, {"*!*@*.x.z", 0}, {"*!*@pc.*", 1},     {"joe!j", 0}, {"*!*@", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(unban(c.mask, 0), c.covers) << c.mask;
    // Asking does not change the target.
    EXPECT_STREQ(unban_nick, "joe");
}

TEST(Unban, MaskWithoutBangIsReportedAndDoesNotCover) {
    client_reset();
    unban("joe!j@pc.x.y", 1);
    EXPECT_EQ(unban("pc.x.y", 0), 0);
    EXPECT_EQ(last_row(), "*** BUG! Unable to process unban pc.x.y");
    // Shown as a message of every kind.
    client_reset();
    // With this kind ignored the window must stay empty, which shows that the report goes out as
    // MSG_CRAP.
    settings_edit().ignore_msgs = MSG_CRAP;
    unban("pc.x.y", 0);
    EXPECT_TRUE(window_rows().empty());
    // A bad mask given as a target leaves the old target in place.
    client_reset();
    unban("joe!j@pc.x.y", 1);
    EXPECT_EQ(unban("nobang", 1), 0);
    EXPECT_STREQ(unban_nick, "joe");
}

// Three gathered masks go out in either state; one or two wait for UNBAN_SEND. The mode letters
// follow the count, so 2 gives "-bb", and the count falls to 0 only when the line was sent.
TEST(PendingUnban, SendsAtThreeAndWhenAsked) {
    struct {
        int8_t count;
        Tunban_state state;
        const char* line;
        const char* sent;
        int8_t after;
    } cases[] = {
        {3, UNBAN_GATHERING, "a b c", "MODE #c -bbb a b c\r\n", 0},
        {1, UNBAN_SEND, "a", "MODE #c -b a\r\n", 0},
        {2, UNBAN_SEND, "a b", "MODE #c -bb a b\r\n", 0},
        {3, UNBAN_SEND, "a b c", "MODE #c -bbb a b c\r\n", 0},
        {1, UNBAN_GATHERING, "a", "", 1},
        {2, UNBAN_GATHERING, "a b", "", 2},
        {0, UNBAN_GATHERING, "", "", 0},
    };
    for (const auto& c : cases) {
        client_reset();
        join_channel("#c", true);
        unban_count = c.count;
        unban_state = c.state;
        // The masks are placed in the line directly, without unban_collect, so count and text must
        // agree in each row: "a b" goes with 2.
        copy_cut(unban_line, c.line, sizeof unban_line);
        pending_unban();
        // The cast is for the failure text: an int8_t would be printed as a character, not as a
        // number.
        EXPECT_EQ(tb_sent(), c.sent) << int(c.count);
        EXPECT_EQ(unban_count, c.after) << int(c.count);
    }
}

// The lines take different ways through the dispatcher: a command with an answer, a numeric, a
// channel message and a line with no known command. The step has to run behind each of them.
TEST(PendingUnban, RunsAfterEveryLineWhateverItWas) {
    const char* lines[] = {
        "PING :irc.x.y\r\n",
        ":s 372 joe :- motd\r\n",
        ":bob!u@h PRIVMSG #c :hi\r\n",
        "garbage\r\n",
    };
    for (const char* line : lines) {
        client_reset();
        join_channel("#c", true);
        // One mask is below the limit of three, so only the UNBAN_SEND state makes it due.
        unban_count = 1;
        unban_state = UNBAN_SEND;
        copy_cut(unban_line, "*!*@*", sizeof unban_line);
        feed_line(line);
        // Searched for rather than compared whole, since a line such as the PING may bring an
        // answer of its own.
        EXPECT_NE(tb_sent().find("MODE #c -b *!*@*\r\n"), std::string::npos) << line;
        EXPECT_EQ(unban_count, 0) << line;
    }
}

TEST(UnbanCollect, JoinsMasksWithSingleSpaces) {
    client_reset();
    join_channel("#c", true);
    unban_collect("a!b@c");
    EXPECT_STREQ(unban_line, "a!b@c");
    EXPECT_EQ(unban_count, 1);
    unban_collect("*!*@*");
    EXPECT_STREQ(unban_line, "a!b@c *!*@*");
    EXPECT_EQ(unban_count, 2);
    // Two masks that fit are only stored; sending is left to pending_unban.
    EXPECT_EQ(tb_sent(), "");
}

// The line holds 199 characters. Here the masks have 124 and 84, which with the space between them
// makes 209, so the first is sent alone and the second starts a new line with a count of 1.
TEST(UnbanCollect, AFullLineIsSentBeforeTheNextMask) {
    client_reset();
    join_channel("#c", true);
    std::string a = "*!*@" + std::string(120, 'a');
    std::string b = "*!*@" + std::string(80, 'b');
    unban_collect(a.c_str());
    unban_collect(b.c_str());
    EXPECT_EQ(tb_sent(), "MODE #c -b " + a + "\r\n");
    EXPECT_EQ(std::string(unban_line), b);
    EXPECT_EQ(unban_count, 1);
    // Exactly 199 characters still fit.
    client_reset();
    join_channel("#c", true);
    std::string c = "*!*@" + std::string(100, 'c');  // 104
    // 4 characters of "*!*@" and 90 of 'd' make 94; with the 104 before them and one space that is
    // 199.
    std::string d = "*!*@" + std::string(199 - 104 - 1 - 4, 'd');
    unban_collect(c.c_str());
    unban_collect(d.c_str());
    EXPECT_EQ(tb_sent(), "");
    EXPECT_EQ(std::strlen(unban_line), 199u);
    EXPECT_EQ(unban_count, 2);
}

// One row is used by two tests, once with operator status and once without, so covers must not
// depend on it. An empty host_user counts like a null one: the own id "j" is then compared
// instead.
struct CoverCase {
    const char* host;  // own host, nullptr before registration reported it
    const char* host_user;  // own user name as reported, nullptr when not known
    const char* mask;
    bool covers;
};

// Nick joe, id j.
const CoverCase cover_cases[] = {
    {"h.b.z", nullptr, "*!*@*", true},
    {"h.b.z", nullptr, "joe!j@h.b.z", true},
    {"h.b.z", nullptr, "JOE!J@H.B.Z", true},
    {"h.b.z", nullptr, "*!*@*.b.z", true},
    {"h.b.z", nullptr, "j?e!*@*", true},
    {"h.b.z", nullptr, "*!*@other.b.z", false},
    {"h.b.z", nullptr, "bob!*@*", false},
    {"h.b.z", nullptr, "*!k@*", false},
    {"h.b.z", nullptr, "*!j?@*", false},
    {"h.b.z", nullptr, "nobang", false},
    {"h.b.z", nullptr, "joe!j", false},
    // The host is not known yet: only a bare "*" covers it.
    {nullptr, nullptr, "*!*@*", true},
    {nullptr, nullptr, "joe!j@*", true},
    {nullptr, nullptr, "*!*@h.b.z", false},
    {nullptr, nullptr, "*!*@*.*", false},
    {nullptr, nullptr, "*!*@**", false},
    // The server calls us "~j": its bans are made of that name.
    {"h.b.z", "~j", "*!~j@*", true},
    {"h.b.z", "~j", "*!*j@*", true},
    {"h.b.z", "~j", "*!j@*", false},
    {"h.b.z", "j", "*!j@*", true},
    {"h.b.z", "", "*!j@*", true},
};

TEST(BanCheck, CoveringBanIsRemovedWhereWeAreOperator) {
    for (const auto& c : cover_cases) {
        client_reset();
        join_channel("#c", true);
        // Set in every round, null included, because a null host is a case of its own: the mask's
        // host part must then be exactly "*", and even "**" does not cover.
        set_text(session_edit().host, c.host);
        set_text(session_edit().host_user, c.host_user);
        // The first argument is the channel's row, 0 for the only channel joined. The last one is
        // the setter, repeated in the message as given.
        ban_check(0, c.mask, "bob!u@h");
        if (c.covers) {
            EXPECT_EQ(tb_sent(), std::string("MODE #c -b ") + c.mask + "\r\n") << c.mask;
            EXPECT_EQ(last_row(), std::string("* Removed ban ") + c.mask + " from bob!u@h") << c.mask;
        } else {
            // A ban on somebody else must leave no trace, neither on the line nor in the window.
            EXPECT_EQ(tb_sent(), "") << c.mask;
            EXPECT_TRUE(window_rows().empty()) << c.mask;
        }
    }
}

TEST(BanCheck, CoveringBanIsReportedWhereWeAreNot) {
    for (const auto& c : cover_cases) {
        client_reset();
        join_channel("#c", false);
        set_text(session_edit().host, c.host);
        set_text(session_edit().host_user, c.host_user);
        ban_check(0, c.mask, "bob!u@h");
        // Without operator status the server would refuse a MODE, so nothing may be sent even for
        // a covering ban; the user is only told.
        EXPECT_EQ(tb_sent(), "") << c.mask;
        if (c.covers)
            EXPECT_EQ(last_row(), "* You have been banned by bob!u@h") << c.mask;
        else
            EXPECT_TRUE(window_rows().empty()) << c.mask;
    }
}

TEST(BanCheck, ActsOnTheChannelOfItsRowInTheColourInForce) {
    client_reset();
    join_channel("#a", true);
    join_channel("#b", false);  // #b current, #a in row 1
    set_text(session_edit().host, "h.b.z");
    set_colour(my_settings.other_col);
    // Row 1 is #a, where we are operator. The -b must name #a although #b is current; using the
    // current channel would send nothing and report a ban.
    ban_check(1, "*!*@*", "srv.x");
    EXPECT_EQ(tb_sent(), "MODE #a -b *!*@*\r\n");
    EXPECT_EQ(last_row(), "* Removed ban *!*@* from srv.x");
    // ban_check sets no colour itself: the row carries the one chosen by set_colour just before
    // the call.
    EXPECT_EQ(last_row_attr(), attr_of(my_settings.other_col));
    // Shown as MSG_CRAP.
    client_reset();
    join_channel("#c", false);
    settings_edit().ignore_msgs = MSG_CRAP;
    ban_check(0, "*!*@*", "bob!u@h");
    EXPECT_TRUE(window_rows().empty());
}

// Only the last row is compared, so a covering ban must have its message below any other row of
// the same line. For "+bb" the first mask misses h.b.z and the second covers joe, so a single -b
// goes out, for the second.
TEST(BanCheck, ModeLinesTriggerItOnlyForAddedBansOnOurChannels) {
    struct {
        bool op;
        const char* line;
        const char* sent;
        const char* shown;
    } cases[] = {
        {true, ":bob!u@h MODE #c +b *!*@*\r\n", "MODE #c -b *!*@*\r\n", "* Removed ban *!*@* from bob!u@h"},
        {false, ":bob!u@h MODE #c +b *!*@*\r\n", "", "* You have been banned by bob!u@h"},
        {true, ":bob!u@h MODE #c -b *!*@*\r\n", "", "* Mode change on #c by bob -b *!*@*"},
        {true, ":bob!u@h MODE #x +b *!*@*\r\n", "", "* Mode change on #x by bob +b *!*@*"},
        {true, ":bob!u@h MODE #c +b *!*@elsewhere\r\n", "", "* Mode change on #c by bob +b *!*@elsewhere"},
        {true, ":bob!u@h MODE #c +bb *!*@other joe!*@*\r\n", "MODE #c -b joe!*@*\r\n",
         "* Removed ban joe!*@* from bob!u@h"},
    };
    for (const auto& c : cases) {
        client_reset();
        join_channel("#c", c.op);
        // The user name stays null here, so masks are held against the id "j".
        set_text(session_edit().host, "h.b.z");
        feed_line(c.line);
        EXPECT_EQ(tb_sent(), c.sent) << c.line;
        EXPECT_EQ(last_row(), c.shown) << c.line;
    }
}

// Registration as a server without an ident answer has it, then bans on
// the names it gives us.
void register_as(const char* reply) {
    // Must come before the welcome: this state is what makes 001 and the following 302 be taken as
    // the report of our own host and user.
    set_pending_query(QUERY_OWN_HOST);
    feed_line(":s 001 joe :Welcome\r\n");
    feed_line(reply);
    // Drops whatever the registration itself sent, so that the caller can compare the output of
    // the MODE line alone.
    tb_sent_clear();
}

// After a reply with "~j" the mask "*!~j@*" covers and "*!j@*" does not; after one with "j" the
// latter does. The name from the 302 reply thus replaces the id, as it is the one the server
// matches.
TEST(BanCheck, TheRegisteredUserNameDecides) {
    struct {
        const char* reply;
        bool op;
        const char* mask;
        const char* sent;
        const char* shown;  // nullptr: the ban does not cover us
    } cases[] = {
        {":s 302 joe :joe=+~j@h.b.z\r\n", true, "*!~j@*", "MODE #c -b *!~j@*\r\n",
         "* Removed ban *!~j@* from bob!u@h"},
        {":s 302 joe :joe=+~j@h.b.z\r\n", false, "*!~j@*", "", "* You have been banned by bob!u@h"},
        {":s 302 joe :joe=+~j@h.b.z\r\n", true, "*!j@*", "", nullptr},
        {":s 302 joe :joe=+~j@h.b.z\r\n", true, "*!*@h.b.z", "MODE #c -b *!*@h.b.z\r\n",
         "* Removed ban *!*@h.b.z from bob!u@h"},
        {":s 302 joe :joe=+j@h.b.z\r\n", true, "*!j@*", "MODE #c -b *!j@*\r\n",
         "* Removed ban *!j@* from bob!u@h"},
    };
    for (const auto& c : cases) {
        client_reset();
        join_channel("#c", c.op);
        register_as(c.reply);
        feed_line(std::string(":bob!u@h MODE #c +b ") + c.mask + "\r\n");
        EXPECT_EQ(tb_sent(), c.sent) << c.reply << c.mask;
        // A ban that does not cover us still shows its ordinary mode change line, so the last row
        // is checked in both cases.
        if (c.shown)
            EXPECT_EQ(last_row(), c.shown) << c.reply << c.mask;
        else
            EXPECT_EQ(last_row(), std::string("* Mode change on #c by bob +b ") + c.mask)
                << c.reply << c.mask;
    }
}

}  // namespace
