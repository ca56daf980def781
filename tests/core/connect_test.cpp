// The connect script at work on the test line: Alt-D runs it, expects wait
// for their texts in what is received (cut by the reads or not), on lines
// choose where expect-any leads, the dial key reads the modem's result
// codes and calls again after BUSY, a timeout or Esc stops it, and register
// registers without a key.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/config.h"
#include "core/client.h"
#include "screen/screen.h"
#include "serial/serial.h"
#include "session/session.h"
#include "tests/support/fixture.h"
#include "tests/support/scratch_dir.h"

namespace {

class Connect : public ClientTest {
protected:
    ScratchDir dir;
    // The base class sets up the client first; the scripts then start from tty mode, which a
    // register step leaves.
    void SetUp() override {
        ClientTest::SetUp();
        set_irc_mode(0);
    }
    static void passes() { run_passes(); }
    // Writes the file and points the connect key at it. Nothing runs until Alt-D is pressed.
    void script(const std::string& text) {
        dir.write("login.cs", text);
        snprintf(config_edit().connect, sizeof my_config.connect, "%s", "login.cs");
    }
    // What went out since the last look.
    static std::string sent() {
        // Reading also clears, so each check sees only what is new, and a bare call to sent()
        // throws away output the test does not care about.
        std::string s = tb_sent();
        tb_sent_clear();
        return s;
    }
    static bool shown(const std::string& text) {
        // A row has to match as a whole; part of a line is not enough.
        for (const auto& r : window_rows())
            if (r == text) return true;
        return false;
    }
};

TEST_F(Connect, LogsInAndRegistersWithoutAKey) {
    script(
        "expect login:\nsend joe\nexpect Password:\nsend secret\nexpect \"$ \"\nsend irc\nexpect "
        "\"IRC\"\nregister\n");
    tb_key(KEY_ALT_D);
    passes();
    EXPECT_TRUE(shown("* connect: waiting for 'login:'"));
    EXPECT_EQ(sent(), "");
    // The awaited text is split over two passes, "log" and then "in: ", so the match has to
    // survive the end of a read.
    tb_feed("Welcome\r\nlog");
    passes();
    EXPECT_EQ(sent(), "");
    tb_feed("in: ");
    passes();
    // The file says only "joe"; the CR is added when a send step runs.
    EXPECT_EQ(sent(), "joe\r");
    tb_feed("joe\r\nPassword: ");
    passes();
    EXPECT_EQ(sent(), "secret\r");
    tb_feed("\r\n$ ");
    passes();
    EXPECT_EQ(sent(), "irc\r");
    tb_feed("irc\r\nIRC gateway\r\n");
    passes();
    // The register step sends both lines itself and switches to IRC mode, without a key press.
    EXPECT_EQ(sent(), "USER j PC VER :Joe Tester\rNICK joe\r\n");
    EXPECT_EQ(my_session.irc_mode, 1);
    EXPECT_TRUE(shown("* connect: done"));
    EXPECT_FALSE(connect_running());
}

TEST_F(Connect, DialCallsAgainAfterBusyAndConnectsOnTheThirdTry) {
    snprintf(config_edit().dial, sizeof my_config.dial, "%s", "ATDT5551234");
    script("send after\n");
    tb_key(KEY_ALT_D);
    passes();
    EXPECT_EQ(sent(), "ATDT5551234\r");
    tb_feed("ATDT5551234\r\r\nBUSY\r\n");
    passes();
    EXPECT_TRUE(shown("*** Dial: BUSY"));
    // The first call counts as a try, so 3 redials make 4 tries.
    EXPECT_EQ(last_row(), "*** Redialling in 5 s (try 2 of 4)");
    // The next call waits redial_delay seconds.
    tb_advance_ms(4999);
    passes();
    EXPECT_EQ(sent(), "");
    tb_advance_ms(1);
    passes();
    EXPECT_EQ(sent(), "ATDT5551234\r");
    tb_feed("\r\nNO CARRIER\r\n");
    passes();
    EXPECT_EQ(last_row(), "*** Redialling in 5 s (try 3 of 4)");
    tb_advance(5);
    passes();
    EXPECT_EQ(sent(), "ATDT5551234\r");
    // RING and OK are no answer to the call; CONNECT goes on to the script.
    tb_feed("\r\nRING\r\nOK\r\n");
    passes();
    EXPECT_EQ(sent(), "");
    // Only the start of the line has to be the result code; the speed after it does not matter.
    tb_feed("\r\nCONNECT 9600/ARQ\r\n");
    passes();
    EXPECT_EQ(sent(), "after\r");
    EXPECT_TRUE(shown("* connect: done"));
    EXPECT_TRUE(shown("CONNECT 9600/ARQ"));
}

// Every result code that ends the call, and what the dial does after it.
TEST_F(Connect, DialReadsEveryResultCode) {
    const struct {
        const char* code;
        bool again;  // BUSY, NO CARRIER and NO ANSWER call again
    } cases[] = {
        {"BUSY", true},   {"NO CARRIER", true}, {"NO ANSWER", true},   {"NO DIALTONE", false},
        {"ERROR", false}, {"VOICE", false},     {"DELAYED 30", false}, {"BLACKLISTED", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        // Each code starts from a fresh client, or the rows and the dial state of the code before
        // would still be there. The reset also undoes the mode and the settings, so they are made
        // again.
        client_reset();
        set_irc_mode(0);
        snprintf(config_edit().dial, sizeof my_config.dial, "%s", "ATDT5551234");
        // One redial makes two tries, which is enough to see both a new call and the end of the
        // dial.
        config_edit().redial = 1;
        config_edit().redial_delay = 2;
        tb_key(KEY_ALT_D);
        passes();
        EXPECT_EQ(sent(), "ATDT5551234\r");
        tb_feed(std::string("\r\n") + c.code + "\r\n");
        passes();
        std::string name = c.code;
        // The message leaves out the number after DELAYED. For the other codes find gives npos and
        // substr keeps the whole name.
        name = name.substr(0, name.find(" 30"));
        EXPECT_TRUE(shown("*** Dial: " + name)) << "said at once, by name";
        // While it waits for the next call the dial still counts as running.
        EXPECT_EQ(connect_running(), c.again);
        tb_advance(2);
        passes();
        // The delay has passed for each code, so an empty result means that no new call will
        // follow and not that it is merely late.
        EXPECT_EQ(sent(), c.again ? "ATDT5551234\r" : "");
        if (!c.again) continue;
        // The last try: the dial ends.
        tb_feed(std::string("\r\n") + c.code + "\r\n");
        passes();
        EXPECT_EQ(last_row(), "*** Dial failed after 2 tries");
        EXPECT_FALSE(connect_running());
    }
}

TEST_F(Connect, DialWithoutAnAnswerStopsAfterAMinute) {
    snprintf(config_edit().dial, sizeof my_config.dial, "%s", "ATDT5551234");
    tb_key(KEY_ALT_D);
    passes();
    // No script is set here, so the limit is the dial's own.
    tb_advance(60);
    passes();
    EXPECT_EQ(last_row(), "*** Dial: no answer from the modem in 60 s");
    EXPECT_FALSE(connect_running());
}

// Esc or Alt-D during a call: a CR, which makes a Hayes modem abandon it.
TEST_F(Connect, EscOrAltDDuringADialAbandonsTheCall) {
    snprintf(config_edit().dial, sizeof my_config.dial, "%s", "ATDT5551234");
    for (Key key : {KEY_ESC, KEY_ALT_D}) {
        tb_key(KEY_ALT_D);
        passes();
        EXPECT_EQ(sent(), "ATDT5551234\r");
        tb_key(key);
        passes();
        EXPECT_EQ(sent(), "\r");
        EXPECT_EQ(last_row(), "*** Dial stopped");
        EXPECT_FALSE(connect_running());
    }
    // Between two calls no call is in progress: nothing to abandon.
    tb_key(KEY_ALT_D);
    passes();
    tb_feed("BUSY\r\n");
    passes();
    // Discards the first call, so that the check after Esc sees only what Esc caused.
    sent();
    tb_key(KEY_ESC);
    passes();
    EXPECT_EQ(sent(), "");
    EXPECT_EQ(last_row(), "*** Dial stopped");
    // Well past the 5 second delay: the pending call must be gone, not just postponed.
    tb_advance(10);
    passes();
    EXPECT_EQ(sent(), "");
}

TEST_F(Connect, ExpectAnyLeadsWhereItsOnLinesSay) {
    // Without an on line for its text, expect-any goes on with the next step, so "ok" sends
    // "fine". The abort keeps that path from running on into retry and sending "again" too.
    script("expect-any ok | bad\non bad goto retry\nsend fine\nabort\nlabel retry\nsend again\n");
    for (const char* answer : {"ok", "bad"}) {
        SCOPED_TRACE(answer);
        tb_key(KEY_ALT_D);
        passes();
        sent();
        tb_feed(std::string(answer) + "\r\n");
        passes();
        EXPECT_EQ(sent(), std::string(answer) == "ok" ? "fine\r" : "again\r");
        EXPECT_FALSE(connect_running());
    }
}

TEST_F(Connect, ATimeoutStopsItInTtyMode) {
    script("expect login: 5\nsend joe\n");
    set_irc_mode(1);
    tb_key(KEY_ALT_D);
    passes();
    // Alt-D leaves IRC mode before the script waits, and the timeout does not bring it back.
    EXPECT_EQ(my_session.irc_mode, 0);
    tb_advance(4);
    passes();
    EXPECT_TRUE(connect_running());
    tb_advance(1);
    passes();
    EXPECT_EQ(last_row(), "* connect: no 'login:' in 5 s, stopped");
    EXPECT_FALSE(connect_running());
    // The awaited text arrives too late; a stopped script must not pick up its next step.
    tb_feed("login: ");
    passes();
    EXPECT_EQ(sent(), "");
}

TEST_F(Connect, EscOrAltDStopsIt) {
    script("expect login:\nsend joe\n");
    // The second round also shows that a stopped script can be started again with the same key.
    for (Key key : {KEY_ESC, KEY_ALT_D}) {
        tb_key(KEY_ALT_D);
        passes();
        ASSERT_TRUE(connect_running());
        tb_key(key);
        passes();
        EXPECT_FALSE(connect_running());
        EXPECT_EQ(last_row(), "* connect: stopped");
        EXPECT_EQ(sent(), "") << "the Esc that stops it is not sent";
    }
}

TEST_F(Connect, PauseWaitsOnTheClock) {
    script("send a\npause 2\nsend b\n");
    tb_key(KEY_ALT_D);
    passes();
    EXPECT_EQ(sent(), "a\r");
    // The wait is checked on both sides: nothing after one second, the next send once two have
    // passed.
    tb_advance(1);
    passes();
    EXPECT_EQ(sent(), "");
    tb_advance(1);
    passes();
    EXPECT_EQ(sent(), "b\r");
}

TEST_F(Connect, AFaultyScriptIsNamedAndNotRun) {
    script("send a\nwait 3\n");
    tb_key(KEY_ALT_D);
    passes();
    EXPECT_EQ(last_row(), "* connect: login.cs: line 2: unknown command 'wait'");
    EXPECT_EQ(sent(), "");
    // The dial key's call is no line of the file: the line is still its own.
    snprintf(config_edit().dial, sizeof my_config.dial, "%s", "ATDT5551234");
    tb_key(KEY_ALT_D);
    passes();
    EXPECT_EQ(last_row(), "* connect: login.cs: line 2: unknown command 'wait'");
    EXPECT_EQ(sent(), "") << "no call for a script that cannot run";
    config_edit().dial[0] = 0;
    snprintf(config_edit().connect, sizeof my_config.connect, "%s", "missing.cs");
    tb_key(KEY_ALT_D);
    passes();
    EXPECT_EQ(last_row(), "* connect: cannot open missing.cs");
    config_edit().connect[0] = 0;
    tb_key(KEY_ALT_D);
    passes();
    EXPECT_EQ(last_row(), "* connect: no script: the keys connect and dial are not set");
}

TEST_F(Connect, TheLinkBackOffersAltD) {
    script("send a\n");
    tb_hangup();
    // This pass runs while the line is down, before it comes back.
    passes();
    tb_reconnect();
    tb_advance(3);
    passes();
    EXPECT_EQ(last_row(), "*** Alt-D to connect again");
}

}  // namespace

namespace {

TEST_F(Connect, AutoregisterWaitsForTheScriptsOwnRegister) {
    line_port.watch_dcd = 1;
    config_edit().autoregister = 1;
    // The carrier has to be down first, so that its return later is a change that could set off
    // autoregister.
    tb_dcd(false);
    passes();
    snprintf(config_edit().dial, sizeof my_config.dial, "%s", "ATDT5551234");
    script("expect login:\nsend joe\nregister\n");
    tb_key(KEY_ALT_D);
    passes();
    sent();
    tb_feed("CONNECT 9600\r\n");
    // Carrier and autoregister together would normally be enough to register. A script with a
    // register step of its own holds that back until the login is done.
    tb_dcd(true);
    tb_advance_ms(300);
    passes();
    EXPECT_EQ(sent(), "") << "no registration before the login";
    tb_feed("login: ");
    passes();
    // The registration appears once, directly after the login: autoregister adds no second one.
    EXPECT_EQ(sent(), "joe\rUSER j PC VER :Joe Tester\rNICK joe\r\n");
}

}  // namespace
