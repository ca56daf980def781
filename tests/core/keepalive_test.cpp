// The client's own PING on a silent session, on the test clock: when it
// goes, what any line does to it, the lag on the status line, and the link
// lost when no reply comes.
#include <gtest/gtest.h>

#include <string>

#include "commands/commands.h"
#include "commands/settings.h"
#include "config/config.h"
#include "core/client.h"
#include "screen/screen.h"
#include "serial/serial.h"
#include "tests/support/fixture.h"

namespace {

class Keepalive : public ClientTest {
protected:
    void SetUp() override {
        ClientTest::SetUp();
        snprintf(line_port.device, sizeof line_port.device, "%s", "tcp:irc.example:6667");
        settings_edit().keepalive = 120;
        init_irc();
        feed_line(":irc.example 001 joe :Welcome joe\r\n");
        tb_sent_clear();
    }
    void TearDown() override { tb_reconnect(); }
    static void after(int seconds) {
        tb_advance(seconds);
        run_passes();
    }
    static std::string sent() {
        std::string s = tb_sent();
        tb_sent_clear();
        return s;
    }
    static std::string status() { return tb_row(24); }
};

TEST_F(Keepalive, SilenceBringsOurPingAndNoReplyLosesTheLink) {
    after(119);
    EXPECT_EQ(sent(), "");
    after(1);
    EXPECT_EQ(sent(), "PING :darvi-1\r\n");
    after(4);
    EXPECT_EQ(status().find("lag"), std::string::npos) << status();
    after(1);
    EXPECT_NE(status().find("lag 5s"), std::string::npos) << status();
    after(54);
    EXPECT_EQ(window_count("*** Link lost: no reply from the server in 60 s"), 0);
    EXPECT_EQ(sent(), "");  // one PING while it is awaited
    after(1);
    EXPECT_EQ(window_count("*** Link lost: no reply from the server in 60 s"), 1);
    EXPECT_EQ(status().find("lag"), std::string::npos) << status();
    // Made again as any lost link is.
    after(2);
    EXPECT_EQ(window_count("*** Link back on tcp:irc.example:6667"), 1);
}

TEST_F(Keepalive, AnyLineIsAReplyAndThePongMeasuresTheLag) {
    after(120);
    ASSERT_EQ(sent(), "PING :darvi-1\r\n");
    after(30);
    tb_feed(":bob!u@h PRIVMSG #c :still here\r\n");
    after(40);
    EXPECT_EQ(window_count("*** Link lost: no reply from the server in 60 s"), 0);
    // The PONG to our token, late: the lag shows, the PONG does not.
    tb_feed(":irc.example PONG irc.example :darvi-1\r\n");
    run_passes();
    EXPECT_NE(status().find("lag 70s"), std::string::npos) << status();
    EXPECT_EQ(last_row(), "(bob:#c) still here");
    // The next silence counts from the last line; a quick PONG hides the lag.
    after(119);
    EXPECT_EQ(sent(), "");
    after(1);
    EXPECT_EQ(sent(), "PING :darvi-2\r\n");
    tb_feed(":irc.example PONG irc.example :darvi-2\r\n");
    run_passes();
    EXPECT_EQ(status().find("lag"), std::string::npos) << status();
    // Another PONG (to the user's own PING) is shown as before.
    tb_feed(":irc.example PONG irc.example :mine\r\n");
    run_passes();
    EXPECT_NE(last_row().find("mine"), std::string::npos) << last_row();
}

TEST_F(Keepalive, NoneWhenOffOrBeforeTheWelcome) {
    char off[] = "KEEPALIVE 0";
    set_modify(off);
    after(600);
    EXPECT_EQ(sent(), "");
    char on[] = "KEEPALIVE 30";
    set_modify(on);
    EXPECT_EQ(last_row(), "* KEEPALIVE is 30");
    after(30);
    EXPECT_EQ(sent(), "PING :darvi-1\r\n");
    char bad[] = "KEEPALIVE soon";
    set_modify(bad);
    EXPECT_EQ(window_count("*** SET Error: KEEPALIVE must be 0 to 3600 seconds"), 1);
    // A registration under way has had no welcome: nothing is sent.
    tb_key(KEY_ALT_R);
    run_passes();
    sent();
    after(600);
    EXPECT_EQ(sent(), "");
}

}  // namespace
