// A lost link is a lost session: the channel table emptied into the rejoin
// list, the registration made again by itself where autoregister is on, the
// channels joined again after the welcome; and nothing reopened after /quit.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "channels/channels.h"
#include "config/config.h"
#include "core/client.h"
#include "lists/notify.h"
#include "screen/screen.h"
#include "serial/serial.h"
#include "session/session.h"
#include "tests/support/fixture.h"

namespace {

class Session : public ClientTest {
protected:
    void SetUp() override {
        ClientTest::SetUp();
        snprintf(line_port.device, sizeof line_port.device, "%s", "tcp:irc.example:6667");
    }
    void TearDown() override { tb_reconnect(); }
    // In #a (key sesame, current) and #b, as the server confirmed them.
    static void in_two_channels() {
        join_channel("#b");
        join_channel("#a");
        copy_cut(channels[0].key, "sesame", sizeof channels[0].key);
        draw_status();
    }
    static void lose_and_come_back(int seconds = 2) {
        tb_hangup();
        run_passes();
        tb_reconnect();
        tb_advance(seconds);
        run_passes();
    }
    static std::string status() { return tb_row(24); }
};

TEST_F(Session, LostLinkEmptiesTheTableAndKeepsWhatWasJoined) {
    in_two_channels();
    ASSERT_NE(status().find("#a"), std::string::npos);
    tb_hangup();
    run_passes();
    EXPECT_EQ(channels[0].name[0], 0);
    EXPECT_EQ(status().find("#a"), std::string::npos) << status();
    EXPECT_STREQ(rejoin_list[0].name, "#a");
    EXPECT_STREQ(rejoin_list[0].key, "sesame");
    EXPECT_STREQ(rejoin_list[1].name, "#b");
    EXPECT_EQ(rejoin_list[2].name[0], 0);

    // A /join of a channel that was in the stale table goes to the server.
    tb_reconnect();
    config_edit().autoregister = 0;
    tb_advance(2);
    run_passes();
    tb_sent_clear();
    type_input("/join #b");
    run_passes();
    EXPECT_EQ(tb_sent(), "JOIN #b\r\n");
}

TEST_F(Session, AutoregisterFollowsTheDeviceKindUnlessSet) {
    struct Case {
        const char* device;
        int16_t key;  // -1: not in the file
        bool registers;
    } cases[] = {
        {"tcp:irc.example:6667", -1, true}, {"/dev/ttyUSB0", -1, false}, {"/dev/pts/3", -1, false},
        {"tcp:irc.example:6667", 0, false}, {"/dev/ttyS1", 1, true},
    };
    for (const auto& c : cases) {
        client_reset();
        snprintf(line_port.device, sizeof line_port.device, "%s", c.device);
        config_edit().autoregister = c.key;
        set_irc_mode(0);
        lose_and_come_back();
        ASSERT_EQ(window_count(std::string("*** Link back on ") + c.device), 1) << c.device;
        bool sent = tb_sent().find("USER j PC VER :Joe Tester\rNICK joe\r\n") != std::string::npos;
        EXPECT_EQ(sent, c.registers) << c.device << " key " << c.key;
        EXPECT_EQ(my_session.irc_mode, c.registers ? 1 : 0) << c.device;
        tb_reconnect();
    }
}

TEST_F(Session, BackWholeAfterTheWelcome) {
    in_two_channels();
    config_edit().autojoin = strdup("#x,#y xkey");
    lose_and_come_back();
    ASSERT_NE(tb_sent().find("NICK joe"), std::string::npos);
    tb_sent_clear();
    // Nothing is joined before the welcome.
    tb_feed(":irc.example NOTICE * :*** Looking up your hostname\r\n");
    run_passes();
    EXPECT_EQ(tb_sent(), "");
    tb_feed(":irc.example 001 joe :Welcome joe\r\n");
    run_passes();
    std::string sent = tb_sent();
    size_t auto_at = sent.find("JOIN #x,#y xkey\r\n");
    size_t b_at = sent.find("JOIN #b\r\n");
    size_t a_at = sent.find("JOIN #a sesame\r\n");
    ASSERT_NE(auto_at, std::string::npos) << sent;
    ASSERT_NE(b_at, std::string::npos) << sent;
    ASSERT_NE(a_at, std::string::npos) << sent;
    // The autojoin list first; the current channel last, so that it is current again.
    EXPECT_LT(auto_at, b_at);
    EXPECT_LT(b_at, a_at);
    EXPECT_EQ(window_count("*** Rejoining #a #b"), 1);
    EXPECT_EQ(rejoin_list[0].name[0], 0);

    tb_feed(":joe!j@h JOIN :#b\r\n:joe!j@h JOIN :#a\r\n");
    run_passes();
    EXPECT_STREQ(channels[0].name, "#a");
    EXPECT_STREQ(channels[1].name, "#b");

    // A second welcome (a registration again by hand) rejoins nothing more.
    tb_sent_clear();
    tb_key(KEY_ALT_R);
    tb_feed(":irc.example 001 joe :Welcome joe\r\n");
    run_passes();
    EXPECT_EQ(window_count("*** Rejoining #a #b"), 1);
    EXPECT_EQ(tb_sent().find("JOIN #a"), std::string::npos);
}

TEST_F(Session, ARefusedRejoinSaysWhyAndAnAutojoinChannelIsJoinedOnce) {
    in_two_channels();
    config_edit().autojoin = strdup("#x,#b");
    lose_and_come_back();
    tb_sent_clear();
    tb_feed(":irc.example 001 joe :Welcome joe\r\n");
    run_passes();
    const std::string sent = tb_sent();
    EXPECT_NE(sent.find("JOIN #x,#b\r\n"), std::string::npos) << sent;
    EXPECT_EQ(sent.find("JOIN #b\r\n"), std::string::npos) << sent;
    EXPECT_EQ(window_count("*** Rejoining #a"), 1);
    // solanum's and ngircd's words for a key that no longer fits.
    tb_feed(":irc.example 475 joe #a :Cannot join channel (+k) - bad key\r\n");
    run_passes();
    EXPECT_EQ(last_row(), "*** Could not rejoin #a: Cannot join channel (+k) - bad key");
    // Later refusals are the server's usual ones.
    tb_feed(":irc.example 475 joe #a :Cannot join channel (+k)\r\n");
    run_passes();
    EXPECT_EQ(last_row(), "*** #a Cannot join channel (+k) (Bad channel key)");
}

// ERROR empties the table before the link drops. The loss then finds no channels, and must not
// replace the saved list with an empty one.
TEST_F(Session, ServerErrorThenLossKeepsTheRejoinList) {
    in_two_channels();
    tb_feed("ERROR :Closing Link: joe (Ping timeout)\r\n");
    run_passes();
    EXPECT_EQ(channels[0].name[0], 0);
    tb_hangup();
    run_passes();
    EXPECT_STREQ(rejoin_list[0].name, "#a");
    EXPECT_STREQ(rejoin_list[1].name, "#b");
}

TEST_F(Session, WelcomeScriptRunsAfterEachWelcome) {
    {
        std::ofstream f("welcome.scr");
        f << "msg nickserv identify\n";
    }
    config_edit().welcome_script = strdup("welcome.scr");
    for (int round = 0; round < 2; round++) {
        tb_sent_clear();
        tb_key(KEY_ALT_R);
        run_passes();
        tb_feed(":irc.example 001 joe :Welcome joe\r\n");
        run_passes();
        EXPECT_NE(tb_sent().find("PRIVMSG nickserv :identify\r\n"), std::string::npos) << round;
    }
    std::remove("welcome.scr");
}

// Each refusal on the way in, as the server words it, and what goes out.
struct NickStep {
    const char* line;
    const char* sent;  // "" for nothing
    const char* shown;  // the last row
};

void nick_steps(const std::vector<NickStep>& steps) {
    tb_key(KEY_ALT_R);
    run_passes();
    for (const auto& s : steps) {
        tb_sent_clear();
        tb_feed(std::string(s.line) + "\r\n");
        run_passes();
        EXPECT_EQ(tb_sent(), s.sent) << s.line;
        EXPECT_EQ(last_row(), s.shown) << s.line;
    }
}

TEST_F(Session, NickInUseOnTheWayInTriesThreeOthersThenAsks) {
    nick_steps({
        {":irc.example 433 * joe :Nickname is already in use", "NICK joe_\r\n",
         "*** joe: Nickname is already in use; registering as joe_"},
        {":irc.example 433 * joe_ :Nickname is already in use", "NICK joe_1\r\n",
         "*** joe_: Nickname is already in use; registering as joe_1"},
        // Ergo's reserved nick says why in its own words.
        {":irc.example 433 * joe_1 :Nickname is reserved by a different account", "NICK joe_2\r\n",
         "*** joe_1: Nickname is reserved by a different account; registering as joe_2"},
        {":irc.example 433 * joe_2 :Nickname is already in use", "",
         "*** Nicks in use: joe, joe_, joe_1, joe_2; type /nick <another>"},
    });
    // After the welcome a taken nick is the user's business.
    tb_feed(":irc.example 001 joe7 :Welcome\r\n");
    run_passes();
    tb_sent_clear();
    tb_feed(":irc.example 433 joe7 bob :Nickname is already in use\r\n");
    run_passes();
    EXPECT_EQ(tb_sent(), "");
    EXPECT_EQ(last_row(), "*** bob is already in use. Type /nick <new nick>");
}

TEST_F(Session, NickAtTheServersLengthIsCutToMakeRoom) {
    // ircd-hybrid cuts a nick past its NICKLEN (9) and refuses what is left:
    // the cut shows the length, and no nick is sent twice.
    std::string nine = "abcdefghi";
    client_reset(25, 132);
    session_set_nick(nine.c_str());
    nick_steps({
        {":irc.example 433 * abcdefghi :Nickname is already in use", "NICK abcdefghi_\r\n",
         "*** abcdefghi: Nickname is already in use; registering as abcdefghi_"},
        {":irc.example 433 * abcdefghi :Nickname is already in use", "NICK abcdefgh_\r\n",
         "*** abcdefghi: Nickname is already in use; registering as abcdefgh_"},
        {":irc.example 432 * abcdefgh_ :Erroneous Nickname", "NICK abcdefg_1\r\n",
         "*** abcdefgh_: Erroneous Nickname; registering as abcdefg_1"},
        {":irc.example 433 * abcdefg_1 :Nickname is already in use", "NICK abcdefg_2\r\n",
         "*** abcdefg_1: Nickname is already in use; registering as abcdefg_2"},
        {":irc.example 433 * abcdefg_2 :Nickname is already in use", "",
         "*** Nicks in use: abcdefghi, abcdefgh_, abcdefg_1, abcdefg_2; type /nick <another>"},
    });
}

TEST_F(Session, NicklenOfTheLastSessionCutsTheFirstTry) {
    // The server said NICKLEN=4 before the link went: the way back in
    // never sends a nick it cannot take.
    feed_line(":irc.example 005 joe NICKLEN=4 :are supported\r\n");
    forget_channels();
    nick_steps({
        {":irc.example 433 * joe :Nickname is already in use", "NICK joe_\r\n",
         "*** joe: Nickname is already in use; registering as joe_"},
        {":irc.example 433 * joe_ :Nickname is already in use", "NICK jo_1\r\n",
         "*** joe_: Nickname is already in use; registering as jo_1"},
        {":irc.example 433 * jo_1 :Nickname is already in use", "NICK jo_2\r\n",
         "*** jo_1: Nickname is already in use; registering as jo_2"},
        {":irc.example 433 * jo_2 :Nickname is already in use", "",
         "*** Nicks in use: joe, joe_, jo_1, jo_2; type /nick <another>"},
    });
}

// Alt-R while registered: the server refuses the second registration, and
// the notify poll, held for a welcome that never comes, goes on.
TEST_F(Session, RegisteringAgainIsRefusedAndTheNotifyPollGoesOn) {
    add_notify(notify_list, "bob");
    tb_key(KEY_ALT_R);
    run_passes();
    tb_feed(":irc.example 001 joe :Welcome\r\n");
    run_passes();
    tb_key(KEY_ALT_R);
    run_passes();
    tb_feed(":irc.example 462 joe :You may not reregister\r\n");
    run_passes();
    tb_sent_clear();
    tb_advance(60);
    run_passes();
    EXPECT_NE(tb_sent().find("ISON bob \r\n"), std::string::npos) << tb_sent();
}

// InspIRCd refuses the second registration before it welcomes the first:
// the welcome still finishes the registration.
TEST_F(Session, ASecondRegistrationRefusedBeforeTheWelcome) {
    tb_key(KEY_ALT_R);
    run_passes();
    tb_key(KEY_ALT_R);
    run_passes();
    tb_feed(":irc.example 462 joe :You may not reregister\r\n");
    run_passes();
    tb_sent_clear();
    tb_feed(":irc.example 001 joe :Welcome\r\n");
    run_passes();
    EXPECT_NE(tb_sent().find("USERHOST joe\r\n"), std::string::npos) << tb_sent();
}

class Quit : public Session {};

TEST_F(Quit, NothingIsReopenedAfterQuitUntilAltR) {
    for (const char* cmd : {"/quit bye", "/bye", "/exit", "/signoff"}) {
        client_reset();
        snprintf(line_port.device, sizeof line_port.device, "%s", "tcp:irc.example:6667");
        type_input(cmd);
        tb_feed("ERROR :Closing Link: joe (Quit: bye)\r\n");
        run_passes();
        tb_hangup();
        run_passes();
        EXPECT_EQ(last_row(), "*** Disconnected. Alt-R to connect again; Alt-X leaves Darvi") << cmd;
        EXPECT_EQ(window_count("*** Link lost: hang-up"), 0);
        // The far end would take a call, but none is made for three minutes.
        tb_reconnect();
        snprintf(line_port.error, sizeof line_port.error, "%s", "mark");
        for (int s = 0; s < 180; s++) {
            tb_advance(1);
            run_passes(1);
        }
        EXPECT_STREQ(line_port.error, "mark") << cmd;
        EXPECT_FALSE(link_is_up());

        tb_sent_clear();
        tb_key(KEY_ALT_R);
        run_passes();
        EXPECT_TRUE(link_is_up()) << cmd;
        EXPECT_NE(tb_sent().find("NICK joe\r\n"), std::string::npos) << cmd;
        tb_reconnect();
    }
}

TEST_F(Quit, AltRWhileTheLinkIsDownCallsAtOnce) {
    config_edit().autoregister = 0;
    tb_hangup();
    run_passes();
    tb_reconnect();
    tb_sent_clear();
    tb_key(KEY_ALT_R);
    run_passes();
    EXPECT_TRUE(link_is_up());
    EXPECT_NE(tb_sent().find("NICK joe\r\n"), std::string::npos);
}

}  // namespace
