/*
 * Feeds lines as an IRC server would send them into the client and checks what comes out: the
 * newest row and its colour, the lines sent back, and the state left in my_session and channels.
 * The table of cases is run twice, once for text, colour and answers, once for the kind that
 * ignore_msgs filters on. Screen, settings, channel table and sent text are shared by the whole
 * program, so a test resets first, then joins channels, then changes settings, and feeds its line
 * last. Sent text piles up until tb_sent_clear or a reset, so it is cleared between two exact
 * comparisons.
 */
#include <cstdlib>
#include <cstring>
#include <string>

#include "channels/channels.h"
#include "commands/commands.h"
#include "commands/settings.h"
#include "config/config.h"
#include "screen/screen.h"
#include "server/server.h"
#include "session/session.h"
#include "tests/support/fixture.h"

namespace {

// Read afresh at each call, so a test sees the status line as the last fed line left it.
std::string status_row() { return tb_row(ti.screenheight - 1); }

// While away, a private message is shown with the time it came: "hello" turns into "hello [Mon May
// 23 15:12:52 1994]".
void away() { session_set_away(1); }
// With this on, another user's nick change is answered with a KICK of the new nick from the
// current channel.
void stop_nickc() { settings_edit().stop_nickc = 1; }
// A fixed colour for highlights. The channel line that names JOE must take it, while the private
// line with the same text must stay in prvmsg_col.
void highlight_apart() { settings_edit().highlight_col = 6; }

// One received line with everything it must cause. A row, its kind, its colour and the answer are
// checked together, so a handler that changes one of them needs its case changed too.
struct HandlerCase {
    const char* line;
    const char* shown;  // the newest row; "" when nothing is shown
    // The ignore_msgs bits that must hide this row; the same bits taken out of MSG_ALL must leave
    // it visible.
    uint16_t kind;
    // A pointer to the member, not a value: it is looked up in my_settings after the line has been
    // fed, so a colour changed by setup is the one expected.
    int16_t Tsettings::*colour;  // nullptr: TEXT_COL
    // Compared exactly with all that was sent, so "" means that the line must draw no answer.
    const char* sent;
    // Runs after the reset and the join of #c, before the line is fed; nullptr leaves the settings
    // as the reset made them.
    void (*setup)();
};

// Every case runs with #c as the current channel and the own nick joe.
const HandlerCase handler_cases[] = {
    {":bob!u@h INVITE joe :#new\r\n", "* bob invites you to channel #new", MSG_CRAP, &Tsettings::me_col, "",
     nullptr},
    {":bob!u@h INVITE joe #new\r\n", "* bob invites you to channel #new", MSG_CRAP, &Tsettings::me_col, "",
     nullptr},
    {":joe!u@h JOIN :#d\r\n", "* You have joined #d", MSG_ALL, &Tsettings::me_col, "MODE #d \r\n", nullptr},
    {":joe!u@h JOIN #d\r\n", "* You have joined #d", MSG_ALL, &Tsettings::me_col, "MODE #d \r\n", nullptr},
    {":bob!u@h JOIN :#c\r\n", "* bob (u@h) has joined #c", MSG_PUBLIC, &Tsettings::other_col, "", nullptr},
    {":bob!u@h KICK #c joe :out\r\n", "* You have been kicked off #c by bob (out)", MSG_PUBLIC,
     &Tsettings::me_col, "", nullptr},
    {":bob!u@h KICK #c JOE\r\n", "* You have been kicked off #c by bob", MSG_PUBLIC, &Tsettings::me_col, "",
     nullptr},
    {":bob!u@h KICK #c ann :out\r\n", "* ann has been kicked off #c by bob (out)", MSG_PUBLIC,
     &Tsettings::other_col, "", nullptr},
    {":bob!u@h KICK #c ann\r\n", "* ann has been kicked off #c by bob", MSG_PUBLIC, &Tsettings::other_col, "",
     nullptr},
    {":bob!u@h MODE #c +o ann\r\n", "* Mode change on #c by bob +o ann", MSG_MODE, &Tsettings::other_col, "",
     nullptr},
    {":joe!u@h MODE #c +o bob\r\n", "* Mode change on #c by joe +o bob", MSG_MODE, &Tsettings::me_col, "",
     nullptr},
    {":bob!u@h MODE #c +ov ann ben\r\n", "* Mode change on #c by bob +ov ann ben", MSG_MODE,
     &Tsettings::other_col, "", nullptr},
    {":joe MODE joe :+i\r\n", "* Mode change for joe by joe +i", MSG_MODE, &Tsettings::other_col, "",
     nullptr},
    {":srv MODE #c +o ann\r\n", "* Mode change for #c +o by srv ann", MSG_MODE, &Tsettings::other_col, "",
     nullptr},
    // A last parameter sent as trailing text is a parameter like the others.
    {":bob!u@h MODE #c +o :ann\r\n", "* Mode change on #c by bob +o ann", MSG_MODE, &Tsettings::other_col, "",
     nullptr},
    {":joe!u@h MODE joe :+i\r\n", "* Mode change on joe by joe +i", MSG_MODE, &Tsettings::me_col, "",
     nullptr},
    {":srv MODE #c +o :ann\r\n", "* Mode change for #c +o by srv ann", MSG_MODE, &Tsettings::other_col, "",
     nullptr},
    {":joe!u@h NICK :joseph\r\n", "** You are now known as joseph", MSG_ALL, &Tsettings::me_col, "", nullptr},
    {":bob!u@h NICK :robert\r\n", "** bob is now known as robert", MSG_PUBLIC, &Tsettings::nick_col, "",
     nullptr},
    {":bob!u@h NICK robert\r\n", "** bob is now known as robert", MSG_PUBLIC, &Tsettings::nick_col, "",
     nullptr},
    {":bob!u@h NICK :robert\r\n", "** bob is now known as robert", MSG_PUBLIC, &Tsettings::nick_col,
     "KICK #c robert :bye bye..\r\n", stop_nickc},
    {":srv NOTICE * :*** Looking up\r\n", "*** Looking up", MSG_NOTICES, &Tsettings::server_col, "", nullptr},
    {":bob!u@h NOTICE joe :psst\r\n", "-bob- psst", MSG_NOTICES, &Tsettings::notice_col, "", nullptr},
    {":bob!u@h NOTICE #c :all\r\n", "-bob:#c- all", MSG_NOTICES, &Tsettings::notice_col, "", nullptr},
    {":joe!u@h PART #c\r\n", "* You have left #c", MSG_ALL, &Tsettings::me_col, "", nullptr},
    {":bob!u@h PART #c\r\n", "* bob has left #c", MSG_PUBLIC, &Tsettings::other_col, "", nullptr},
    {":bob!u@h PART #c :back soon\r\n", "* bob has left #c (back soon)", MSG_PUBLIC, &Tsettings::other_col,
     "", nullptr},
    {":bob!u@h PART #c later\r\n", "* bob has left #c (later)", MSG_PUBLIC, &Tsettings::other_col, "",
     nullptr},
    {":bob!u@h PART :#c\r\n", "* bob has left #c", MSG_PUBLIC, &Tsettings::other_col, "", nullptr},
    {":bob!u@h PRIVMSG #c :hello\r\n", "(bob) hello", MSG_PUBLIC, nullptr, "", nullptr},
    {":bob!u@h PRIVMSG #C :hi JOE\r\n", "(bob) hi JOE", MSG_PUBLIC, &Tsettings::highlight_col, "",
     highlight_apart},
    {":bob!u@h PRIVMSG #d :hello\r\n", "(bob:#d) hello", MSG_PUBLIC, nullptr, "", nullptr},
    {":bob!u@h PRIVMSG joe :hi JOE\r\n", "*bob* hi JOE", MSG_MSGS, &Tsettings::prvmsg_col, "",
     highlight_apart},
    {":bob!u@h PRIVMSG joe :hello\r\n", "*bob* hello [Mon May 23 15:12:52 1994]", MSG_MSGS,
     &Tsettings::prvmsg_col, "", away},
    {":bob!u@h QUIT :bye\r\n", "** Signoff bob (bye)", MSG_PUBLIC, &Tsettings::other_col, "", nullptr},
    {":bob!u@h QUIT\r\n", "** Signoff bob ()", MSG_PUBLIC, &Tsettings::other_col, "", nullptr},
    {":bob!u@h QUIT later\r\n", "** Signoff bob (later)", MSG_PUBLIC, &Tsettings::other_col, "", nullptr},
    {":bob!u@h TOPIC #c :new topic\r\n", "* Topic change on #c by bob to new topic", MSG_PUBLIC,
     &Tsettings::other_col, "", nullptr},
    {":srv WALLOPS :hi all\r\n", "*** Wallops from srv: hi all", MSG_WALLS, nullptr, "", nullptr},
    {"WALLOPS :hi all\r\n", "*** Wallops: hi all", MSG_WALLS, nullptr, "", nullptr},
    {"ERROR :Closing Link\r\n", "*** ERROR! Closing link!", MSG_ALL, nullptr, "", nullptr},
    {"error :Closing Link\r\n", "*** ERROR! Closing link!", MSG_ALL, nullptr, "", nullptr},
    // The reason, as solanum, hybrid and UnrealIRCd word it, and as others do.
    {"ERROR :Closing Link: 127.0.0.1 (Excess Flood)\r\n", "*** ERROR! Closing link! (Excess Flood)", MSG_ALL,
     nullptr, "", nullptr},
    {"ERROR :Closing Link: joe[h] (Quit: joe (bye))\r\n", "*** ERROR! Closing link! (Quit: joe (bye))",
     MSG_ALL, nullptr, "", nullptr},
    {"ERROR :Closing connection\n", "*** ERROR! Closing link!", MSG_ALL, nullptr, "", nullptr},
    {"ERROR :Excess Flood\r\n", "*** ERROR! Closing link! (Excess Flood)", MSG_ALL, nullptr, "", nullptr},
    {"ERROR :Trying to (re)connect too fast\r\n", "*** ERROR! Closing link! (Trying to (re)connect too fast)",
     MSG_ALL, nullptr, "", nullptr},
};

// The auto-op list is read once per run and outlives client_reset: these
// tests run with an empty one unless they lay out their own.
class ServerCommands : public ::testing::Test {
protected:
    // The list is set aside, not freed. With it in place, a JOIN in a case could draw a MODE +o
    // that the case does not expect.
    void SetUp() override {
        saved_joins = join_base;
        join_base = nullptr;
        client_reset();
    }
    // Also drops the pointer to a test's own entry, which lives on that test's stack and is gone
    // by now.
    void TearDown() override { join_base = saved_joins; }
    Tjoin_list* saved_joins = nullptr;
};

// The order matters: client_reset undoes settings and channels, so the join and setup must follow
// it, and the line comes last to meet them all.
void run_case(const HandlerCase& c, uint16_t ignore) {
    client_reset();
    join_channel("#c");
    if (c.setup) c.setup();
    // The setting is signed and the kinds are unsigned; the cast carries the bits over unchanged.
    settings_edit().ignore_msgs = static_cast<int16_t>(ignore);
    feed_line(c.line);
}

// The reset in run_case before each line is what allows tb_sent to be compared whole: nothing from
// the case before is left in it.
TEST_F(ServerCommands, MessagesColoursAndLinesSent) {
    for (const auto& c : handler_cases) {
        run_case(c, 0);
        EXPECT_EQ(last_row(), c.shown) << c.line;
        EXPECT_EQ(tb_sent(), c.sent) << c.line;
        // Taken after the line was fed. For the highlight case this reads the 6 that
        // highlight_apart put in highlight_col.
        int want = c.colour ? my_settings.*c.colour : my_settings.text_col;
        if (c.shown[0]) {
            EXPECT_EQ(last_row_colour(), want & 0x0F) << c.line;
        }
    }
}

// Two runs pin the kind from both sides: its own bits must hide the row, and the remaining bits
// must not. A row shown under a second kind as well would pass the first run and fail the other.
TEST_F(ServerCommands, EachMessageHasItsKind) {
    for (const auto& c : handler_cases) {
        run_case(c, c.kind);
        EXPECT_TRUE(window_rows().empty()) << c.line;
        // Ignoring every other kind leaves it shown (MSG_ALL shares every bit).
        run_case(c, static_cast<uint16_t>(MSG_ALL & ~c.kind));
        // For a MSG_ALL case the mask is MSG_ALL & ~MSG_ALL = 0, so nothing is ignored and the row
        // must appear.
        EXPECT_EQ(last_row(), c.shown) << c.line;
    }
}

struct PingCase {
    const char* line;
    const char* sent;
};

// The parameter goes back just as it came, colon included: ":12345 67" gives "PONG :12345 67".
// With no token, or only a space, the own nick joe takes its place. The command counts only in
// capitals and as a whole word, so "ping", "Ping" and "PINGS" draw no answer.
TEST_F(ServerCommands, PingIsAnsweredWithItsOwnToken) {
    const PingCase cases[] = {
        {"PING :irc.x.y\r\n", "PONG :irc.x.y\r"},
        {"PING irc.x.y\r\n", "PONG irc.x.y\r"},
        {"PING :12345 67\r\n", "PONG :12345 67\r"},
        {"PING\r\n", "PONG joe\r"},
        {"PING \r\n", "PONG joe\r"},
        {"PING\n", "PONG joe\r"},
        {"ping :x\r\n", ""},
        {"Ping :x\r\n", ""},
        {"PINGS :x\r\n", ""},
    };
    for (const auto& c : cases) {
        client_reset();
        feed_line(c.line);
        // Compared whole, so the answer must end in a single CR with no LF after it.
        EXPECT_EQ(tb_sent(), c.sent) << c.line;
        // A PING is answered silently; a row here would put the server's regular checks among the
        // conversation.
        EXPECT_TRUE(window_rows().empty()) << c.line;
    }
}

TEST_F(ServerCommands, ALongPingTokenIsCutButTheLineKeepsItsEnd) {
    client_reset();
    std::string token(900, 't');
    feed_line("PING :" + token + "\r\n");
    std::string sent = tb_sent();
    // Seven is "PONG :" and the CR. Stopping here on a shorter answer matters because back() on an
    // empty string is undefined.
    ASSERT_GE(sent.size(), 7u);
    // An IRC line may hold 512 bytes with its line end, so the 900 characters of the token cannot
    // all go back.
    EXPECT_LT(sent.size(), 500u);
    EXPECT_EQ(sent.substr(0, 6), "PONG :");
    // The cut must fall on the token and not on the CR, or the next line sent would run on from
    // this one.
    EXPECT_EQ(sent.back(), '\r');
}

// After an ERROR the link is going down, so the client falls back to terminal mode and forgets its
// channels, the older ones as well as the current one.
TEST_F(ServerCommands, ErrorLeavesIrcModeAndEmptiesTheTable) {
    client_reset();
    join_channel("#a");
    join_channel("#c");
    feed_line("ERROR :Closing Link: joe\r\n");
    EXPECT_EQ(my_session.irc_mode, 0);
    // A name that starts with NUL marks a free slot.
    EXPECT_EQ(channels[0].name[0], 0);
    EXPECT_EQ(channels[1].name[0], 0);
    EXPECT_NE(status_row().find("TTY"), std::string::npos) << status_row();
}

TEST_F(ServerCommands, InviteKeepsTheChannelForJoinMinusI) {
    client_reset();
    feed_line(":bob!u@h INVITE joe :#new\r\n");
    EXPECT_STREQ(my_session.invite_chan, "#new");
    // 401 characters with the #, more than invite_chan keeps.
    std::string chan = "#" + std::string(400, 'x');
    feed_line(":bob!u@h INVITE joe :" + chan + "\r\n");
    // The first 299 are kept. Reading the field as a C string also requires the NUL to stand right
    // behind them.
    EXPECT_EQ(std::string(my_session.invite_chan), chan.substr(0, 299));
}

// JOE is taken for joe, as nicks compare without regard to case. The new channel goes to slot 0,
// which is the current one, and #a moves to slot 1. The MODE request and pending_query belong
// together: the query tells the client that the modes to come are ones it asked for.
TEST_F(ServerCommands, OwnJoinMakesTheChannelCurrentAndAwaitsItsModes) {
    client_reset();
    join_channel("#a");
    feed_line(":JOE!u@h JOIN :#b\r\n");
    EXPECT_STREQ(channels[0].name, "#b");
    EXPECT_STREQ(channels[1].name, "#a");
    EXPECT_EQ(my_session.pending_query, QUERY_JOIN_MODE);
    EXPECT_EQ(tb_sent(), "MODE #b \r\n");
    EXPECT_NE(status_row().find("#b"), std::string::npos) << status_row();
}

TEST_F(ServerCommands, OwnJoinWithAFullTableIsSaidAndChangesNothing) {
    client_reset();
    // Fills every slot, with the names #0, #1 and so on, so that the next join finds none free.
    for (int i = 0; i < MAX_CHANNELS; i++) join_channel("#" + std::to_string(i));
    Tchannel before[MAX_CHANNELS];
    // A byte copy of the whole table, to be held against it with memcmp later: no slot may be
    // moved, renamed or altered by the refused join.
    memcpy(before, channels, sizeof before);
    feed_line(":joe!u@h JOIN :#new\r\n");
    EXPECT_EQ(memcmp(before, channels, sizeof before), 0);
    EXPECT_EQ(tb_sent(), "");
    // No MODE went out, so no answer may be awaited; a query left pending would claim some later
    // mode reply.
    EXPECT_EQ(my_session.pending_query, 0);
    EXPECT_EQ(last_row(), "*** Channel table full: #new is not followed; /part a channel first");
    // The count of rows in the window serves as the row number of the newest one.
    EXPECT_EQ(tb_attr(1, static_cast<int>(window_rows().size())) & 0x0F, my_settings.error_col & 0x0F);
}

// Two ways to name no channel: no parameter at all, and an empty one after the colon. Neither may
// take a slot or send a MODE for a channel without a name.
TEST_F(ServerCommands, OwnJoinNamingNoChannelChangesNothing) {
    client_reset();
    feed_line(":joe!u@h JOIN\r\n");
    EXPECT_EQ(channels[0].name[0], 0);
    EXPECT_EQ(tb_sent(), "");
    EXPECT_EQ(my_session.pending_query, QUERY_NONE);

    client_reset();
    // With a channel already there, an empty name put in front would push #c out of slot 0.
    join_channel("#c");
    feed_line(":joe!u@h JOIN :\r\n");
    EXPECT_STREQ(channels[0].name, "#c");
    EXPECT_EQ(channels[1].name[0], 0);
    EXPECT_EQ(tb_sent(), "");
    EXPECT_TRUE(window_rows().empty());
}

TEST_F(ServerCommands, AJoinOnTheAutoOpListIsOpped) {
    char nick[NICK_SIZE] = "bob", user[USER_SIZE] = "", host[HOST_SIZE] = "";
    // A list of one entry, built from the local arrays. It is only borrowed by join_base and must
    // stay alive while lines are fed.
    Tjoin_list entry{nick, user, host, nullptr};
    join_base = &entry;
    // The second argument makes us operator there, without which no MODE +o is sent.
    join_channel("#c", true);
    // BOB matches the listed bob, and the MODE names him as the server spelled him.
    feed_line(":BOB!u@h JOIN :#c\r\n");
    EXPECT_EQ(tb_sent(), "MODE #c +o BOB\r\n");
    // Without this the "" expected for ann would be compared with bob's MODE.
    tb_sent_clear();
    feed_line(":ann!u@h JOIN :#c\r\n");
    EXPECT_EQ(tb_sent(), "");
    // Where we are not operator, the server would only refuse.
    join_channel("#d", false);
    feed_line(":bob!u@h JOIN :#d\r\n");
    EXPECT_EQ(tb_sent(), "");
    // #d was joined later, so #c is no longer the current channel; operator status is looked up
    // for the channel the line names.
    feed_line(":bob!u@h JOIN :#c\r\n");
    EXPECT_EQ(tb_sent(), "MODE #c +o bob\r\n");
    tb_sent_clear();
    // A channel that is not in the table has no operator status to go by, so nothing is sent.
    feed_line(":bob!u@h JOIN :#elsewhere\r\n");
    EXPECT_EQ(tb_sent(), "");
}

// KICK and PART, each in two forms, must lead to the same result: #b leaves the table, #a closes
// the gap at slot 0 and shows on the status line. The #B case holds because channel names compare
// without regard to case.
TEST_F(ServerCommands, OwnKickAndPartRemoveTheChannel) {
    const char* lines[] = {":bob!u@h KICK #b joe\r\n", ":bob!u@h KICK #B joe :bye\r\n",
                           ":joe!u@h PART #b\r\n", ":joe!u@h PART :#b\r\n"};
    for (const char* line : lines) {
        client_reset();
        join_channel("#a");
        join_channel("#b");
        feed_line(line);
        EXPECT_STREQ(channels[0].name, "#a") << line;
        // Slot 1 must be free again, not a leftover copy of #a after the move.
        EXPECT_EQ(channels[1].name[0], 0) << line;
        EXPECT_NE(status_row().find("#a"), std::string::npos) << line;
    }
}

// Each step builds on the modes the one before left, so the order of the lines is part of the
// test.
TEST_F(ServerCommands, ModeLinesUpdateTheTableAndTheStatusLine) {
    client_reset();
    join_channel("#c");
    feed_line(":srv MODE #c +o joe\r\n");
    EXPECT_STREQ(channels[0].modes, "@");
    // The status line has the operator sign in column 24; it must follow the table at once, both
    // here and when the status is taken away below.
    EXPECT_EQ(tb_char(24, ti.screenheight - 1), U'@');
    feed_line(":bob!u@h MODE #c +tnl 20\r\n");
    // Kept in a fixed order, not the received one: +tnl is stored as ntl, behind the @.
    EXPECT_STREQ(channels[0].modes, "@ntl");
    EXPECT_STREQ(channels[0].limit, "20");
    feed_line(":bob!u@h MODE #c -o joe\r\n");
    // Only the @ goes; the channel's own modes stay.
    EXPECT_STREQ(channels[0].modes, "ntl");
    EXPECT_NE(tb_char(24, ti.screenheight - 1), U'@');
    // Servers that send the last parameter as trailing text.
    feed_line(":bob!u@h MODE #c +o :joe\r\n");
    EXPECT_STREQ(channels[0].modes, "@ntl");
    feed_line(":bob!u@h MODE #c +k :sesame\r\n");
    EXPECT_STREQ(channels[0].key, "sesame");
}

TEST_F(ServerCommands, OwnNickChangeIsCutAndShownOnTheStatusLine) {
    client_reset();
    feed_line(":joe!u@h NICK :joseph\r\n");
    EXPECT_STREQ(my_session.nick, "joseph");
    EXPECT_NE(status_row().find("joseph"), std::string::npos) << status_row();
    // Servers allow long nicks: 63 bytes are kept whole.
    const size_t whole = NICK_SIZE - 1;
    // Ten characters more than a nick may keep: 73 against 63.
    std::string longer(NICK_SIZE + 9, 'n');
    feed_line(":joseph!u@h NICK :" + longer.substr(0, whole) + "\r\n");
    EXPECT_EQ(std::string(my_session.nick), longer.substr(0, whole));
    // The prefix carries the 63 characters kept before. Only a full match makes this our own
    // change, and then the longer nick is cut to the same length.
    feed_line(":" + longer.substr(0, whole) + "!u@h NICK :" + longer + "\r\n");
    EXPECT_EQ(std::string(my_session.nick), longer.substr(0, whole));
}

// There is no current channel to kick from, so no KICK may be sent, yet the change is still
// reported.
TEST_F(ServerCommands, StopNickcWithoutAChannelSendsNothing) {
    client_reset();
    settings_edit().stop_nickc = 1;
    feed_line(":bob!u@h NICK :robert\r\n");
    EXPECT_EQ(tb_sent(), "");
    EXPECT_EQ(last_row(), "** bob is now known as robert");
}

// A prefix without "!user@host" is a server's. Its PRIVMSG is dropped whether it goes to the
// channel or to our nick.
TEST_F(ServerCommands, PrivmsgFromAServerIsDropped) {
    client_reset();
    join_channel("#c");
    feed_line(":srv PRIVMSG #c :hello\r\n");
    feed_line(":srv PRIVMSG joe :hello\r\n");
    EXPECT_TRUE(window_rows().empty());
}

// Three steps give the precedence: a channel line is plain, one with the nick in it (in either
// case) is highlighted, and a private line keeps prvmsg_col even with the nick in it.
TEST_F(ServerCommands, PrivateHighlightIsStillInThePrivateColour) {
    client_reset();
    join_channel("#c");
    settings_edit().highlight_col = 6;
    feed_line(":bob!u@h PRIVMSG #c :no mention\r\n");
    EXPECT_EQ(last_row_colour(), my_settings.text_col & 0x0F);
    feed_line(":bob!u@h PRIVMSG #c :hey Joe\r\n");
    EXPECT_EQ(last_row_colour(), 6);
    feed_line(":bob!u@h PRIVMSG JOE :hey Joe\r\n");
    EXPECT_EQ(last_row(), "*bob* hey Joe");
    EXPECT_EQ(last_row_colour(), my_settings.prvmsg_col & 0x0F);
}

// HIGHLIGHT and the configured nick both start as joe. Once the nick is joe_, that word must be
// noticed and plain joe must not, though the setting still holds it.
TEST_F(ServerCommands, HighlightFollowsTheOwnNick) {
    client_reset();
    join_channel("#c");
    settings_edit().highlight_col = 6;
    const int plain = my_settings.text_col & 0x0F;
    snprintf(config_edit().nick, sizeof my_config.nick, "%s", "joe");
    // The setting owns a heap string, so the old one is freed and strdup supplies one that can be
    // freed in turn.
    free(settings_edit().highlight);
    settings_edit().highlight = strdup("joe");
    // A /nick (or the registration's fallback, or a bouncer's 001) makes
    // the nick the user goes by now the one that is noticed, as a word.
    feed_line(":joe!~u@host NICK :joe_\r\n");
    const struct {
        const char* line;
        int colour;
    } cases[] = {
        {":bob!u@h PRIVMSG #c :joe_: still there?\r\n", 6},
        {":bob!u@h PRIVMSG #c :ask JOE_, he knows\r\n", 6},
        {":bob!u@h PRIVMSG #c :joe_x is someone else\r\n", plain},
        {":bob!u@h PRIVMSG #c :joe left an hour ago\r\n", plain},  // no longer the user's
    };
    for (const auto& c : cases) {
        feed_line(c.line);
        EXPECT_EQ(last_row_colour(), c.colour) << c.line;
    }
    // HIGHLIGHT's own words count beside the nick.
    run_cmd("set HIGHLIGHT darvi");
    feed_line(":bob!u@h PRIVMSG #c :who runs darvi here?\r\n");
    EXPECT_EQ(last_row_colour(), 6);
    feed_line(":bob!u@h PRIVMSG #c :joe_!\r\n");
    EXPECT_EQ(last_row_colour(), 6);
    // joe is now neither the nick nor among the words of HIGHLIGHT, and joe_ does not count as a
    // match for it.
    feed_line(":bob!u@h PRIVMSG #c :joe?\r\n");
    EXPECT_EQ(last_row_colour(), plain);
}

// Nick, channel text, kicked name and reason each carry conversions. Used as a format they would
// read arguments that were never passed, and %n would write to memory; they must come out letter
// for letter.
TEST_F(ServerCommands, ReceivedTextIsNeverAFormat) {
    client_reset();
    join_channel("#c");
    feed_line(":bob%s!u%n@h%d PRIVMSG #c :%s%n%x\r\n");
    EXPECT_EQ(last_row(), "(bob%s) %s%n%x");
    feed_line(":b!u@h KICK #c %n :%s\r\n");
    EXPECT_EQ(last_row(), "* %n has been kicked off #c by b (%s)");
}

TEST_F(ServerCommands, LongModeLinesAreCutInsideTheBuffer) {
    // A screen wide enough for the whole message on one row: a text that
    // lost its line end to the cut would show one character more.
    client_reset(25, 512);
    join_channel("#c");
    std::string line = ":bob!u@h MODE #c +bbbbbbbbbbbbbbbb";
    // Fifteen parameters of 290 characters, over 4000 in all, far beyond what a shown line holds.
    // A letter of its own for each tells them apart in a failure.
    for (int i = 0; i < 15; i++) line += " " + std::string(290, static_cast<char>('a' + i));
    line += "\r\n";
    feed_line(line);
    const std::string shown = last_row();
    // The three bytes not shown are CR, LF and the NUL, so the cut must fall on the text and leave
    // the line end in place.
    EXPECT_EQ(shown.size(), SHOWN_LINE_SIZE - 3);
    EXPECT_EQ(shown.substr(0, 40), "* Mode change on #c by bob +bbbbbbbbbbbb");
}

}  // namespace

// A nick of 31 characters, as networks with NICKLEN=30 and more give out,
// is the own nick everywhere it is compared.
TEST_F(ServerCommands, ALongOwnNickIsKnownWhole) {
    const std::string nick = "abcdefghijklmnopqrstuvwxyz01234";
    client_reset();
    session_set_nick(nick.c_str());
    join_channel("#c", true);
    feed_line(":bob!u@h PRIVMSG " + nick + " :hi there\r\n");
    EXPECT_EQ(last_row(), "*bob* hi there");
    // The first 19 characters are someone else's nick: the row names the target, as for any line
    // not meant for us.
    feed_line(":bob!u@h PRIVMSG " + nick.substr(0, 19) + " :not me\r\n");
    EXPECT_EQ(last_row(), "(bob:" + nick.substr(0, 19) + ") not me");
    // Earlier replies count towards the CTCP limit and could use it up before this request.
    ctcp_flood_reset();
    feed_line(":bob!u@h PRIVMSG " + nick + " :\001PING 7\001\r\n");
    EXPECT_EQ(tb_sent(), "NOTICE bob :\001PING 7\001\r\n");
    // A ban that names the whole nick covers us: it is taken off at once.
    tb_sent_clear();
    // We are operator in #c from the join above, which the MODE -b needs. The answer repeats the
    // mask as it was set.
    feed_line(":bob!u@h MODE #c +b " + nick + "!*@*\r\n");
    EXPECT_EQ(tb_sent(), "MODE #c -b " + nick + "!*@*\r\n");
    tb_sent_clear();
    // A ban on the shorter nick does not match ours, so it is left alone.
    feed_line(":bob!u@h MODE #c +b " + nick.substr(0, 19) + "!*@*\r\n");
    EXPECT_EQ(tb_sent(), "");
}
