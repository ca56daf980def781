// The link going away and coming back: the messages, the retries on the
// clock, what happens to the partial line and to output, and the keys that
// keep working meanwhile.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "commands/settings.h"
#include "config/config.h"
#include "core/client.h"
#include "lists/notify.h"
#include "screen/screen.h"
#include "serial/serial.h"
#include "session/session.h"
#include "tests/support/fixture.h"

namespace {

class Link : public ClientTest {
protected:
    void SetUp() override {
        ClientTest::SetUp();
        link_reset();
        set_irc_mode(0);  // TTY mode shows every line as it came
    }
    void TearDown() override {
        tb_reconnect();
        link_reset();
    }
    static int row_of(const std::string& text) {
        for (int y = 1; y <= ti.screenheight - 3; y++)
            if (tb_row(y) == text) return y;
        return 0;
    }
    // The device is opened again only by a reopen, which rewrites the
    // reason; a mark in its place shows whether an attempt was made since.
    static void mark() { snprintf(line_port.error, sizeof line_port.error, "%s", "mark"); }
    static bool attempted() {
        bool tried = std::string(line_port.error) != "mark";
        mark();
        return tried;
    }
    static void lose() {
        tb_hangup();
        run_passes();
        ASSERT_EQ(window_count("*** Link lost: hang-up"), 1);
        mark();
    }
};

TEST_F(Link, LossIsSaidOnceInErrorColour) {
    tb_hangup();
    run_passes();
    ASSERT_EQ(window_count("*** Link lost: hang-up"), 1);
    int y = row_of("*** Link lost: hang-up");
    EXPECT_EQ(tb_attr(1, y) & 0x0F, my_settings.error_col & 0x0F);
    // Failed reopens over the next half minute add nothing to the window.
    for (int s = 0; s < 30; s++) {
        tb_advance(1);
        run_passes(2);
    }
    EXPECT_EQ(window_rows(), std::vector<std::string>{"*** Link lost: hang-up"});
    // The cursor is back on the input row.
    int x;
    tb_cursor(&x, &y);
    EXPECT_EQ(y, 25);
}

TEST_F(Link, LinkMessagesBelongToEveryKind) {
    // Hidden under any IGNORE_MSGS bit: they belong to every kind.
    settings_edit().ignore_msgs = MSG_PUBLIC;
    tb_hangup();
    run_passes();
    EXPECT_TRUE(window_rows().empty());
}

TEST_F(Link, BytesBeforeTheLossAreShownFirstAndThePartialLineToo) {
    std::string lines;
    for (int i = 0; i < 40; i++) lines += "line " + std::to_string(100 + i) + " .........\r\n";
    tb_feed(lines + "half a li");
    main_pass();  // everything is in the receive ring now
    tb_hangup();
    run_passes(10);
    auto rows = window_rows();
    ASSERT_GE(rows.size(), 3u);
    EXPECT_EQ(rows[rows.size() - 3], "line 139 .........");
    EXPECT_EQ(rows[rows.size() - 2], "half a li");
    EXPECT_EQ(rows.back(), "*** Link lost: hang-up");
    EXPECT_EQ(rx_pos, 0);

    tb_reconnect();
    tb_advance(2);
    run_passes();
    tb_feed("next\r\n");
    run_passes();
    EXPECT_EQ(last_row(), "next");
}

TEST_F(Link, ReopenAfterGrowingWaitsOfAtMostAMinute) {
    lose();
    // Seconds since the loss of each attempt: 2, 4, 8, 16, 32, then 60 apart.
    const std::vector<int> attempts = {2, 6, 14, 30, 62, 122, 182, 242};
    std::vector<int> seen;
    for (int at = 1; at <= 250; at++) {
        tb_advance(1);
        run_passes(2);
        if (attempted()) seen.push_back(at);
    }
    EXPECT_EQ(seen, attempts);
    EXPECT_EQ(window_count("*** Link lost: hang-up"), 1);
}

TEST_F(Link, ALinkThatStoodAMinuteStartsAgainFromTwoSeconds) {
    struct Case {
        int stood;  // seconds the link was back before it went again
        int first;  // seconds from the second loss to its first attempt
    } cases[] = {{0, 4}, {59, 4}, {60, 2}, {600, 2}};
    for (const auto& c : cases) {
        client_reset();
        set_irc_mode(0);
        lose();
        tb_reconnect();
        tb_advance(2);
        run_passes();  // back after the first attempt; the next wait would be 4 s
        ASSERT_EQ(window_count("*** Link back on test"), 1);
        tb_advance(c.stood);
        tb_hangup();
        run_passes();
        mark();
        int at = 0;
        while (!attempted() && at < 10) {
            tb_advance(1);
            at++;
            run_passes(2);
        }
        EXPECT_EQ(at, c.first) << "stood " << c.stood << " s";
        tb_reconnect();
    }
}

TEST_F(Link, BackOnTheDeviceAndTheLineWorksAgain) {
    config_edit().tty_echo = 1;
    lose();
    tb_reconnect();
    tb_advance(1);
    run_passes();
    EXPECT_EQ(window_count("*** Link back on test"), 0);
    tb_advance(1);
    run_passes();
    ASSERT_EQ(window_count("*** Link back on test"), 1);
    EXPECT_EQ(tb_attr(1, row_of("*** Link back on test")) & 0x0F, my_settings.error_col & 0x0F);
    EXPECT_TRUE(tb_device_open());

    tb_feed("far end again\r\n");
    tb_type("hi");
    tb_key(KEY_ENTER);
    run_passes();
    EXPECT_EQ(window_rows().end()[-2], "far end again");
    EXPECT_EQ(last_row(), "hi");  // the local echo, waiting for the host's LF
    EXPECT_EQ(tb_sent(), "hi\r");

    // A second loss is said again, and a second return; it came soon after
    // the first, so its first attempt waits longer.
    tb_hangup();
    run_passes();
    EXPECT_EQ(window_count("*** Link lost: hang-up"), 2);
    tb_reconnect();
    tb_advance(4);
    run_passes();
    EXPECT_EQ(window_count("*** Link back on test"), 2);
}

TEST_F(Link, AltXWorksWhileTheLinkIsDown) {
    struct Case {
        const char* name;
        int seconds;  // after the loss
        bool reconnect;
    } cases[] = {
        {"at once", 0, false},
        {"between retries", 3, false},
        {"in the pass of a retry", 4, false},
        {"while a connection is on trial", 2, true},
    };
    for (const auto& c : cases) {
        client_reset();
        link_reset();
        set_irc_mode(0);
        if (c.reconnect) snprintf(line_port.device, sizeof line_port.device, "%s", "tcp:modem:23");
        tb_hangup();
        run_passes();
        if (c.reconnect) tb_reconnect();
        tb_advance(c.seconds);
        run_passes();
        tb_key(KEY_ALT_X);
        EXPECT_EQ(main_pass(), 1) << c.name;
        tb_reconnect();
    }
}

TEST_F(Link, TypedOutputWhileDownIsToldNotSent) {
    lose();
    tb_type("hello");
    tb_key(KEY_ENTER);
    run_passes();
    EXPECT_EQ(last_row(), "** Line not sent: link lost");
    EXPECT_EQ(tb_attr(1, row_of("** Line not sent: link lost")) & 0x0F, my_settings.error_col & 0x0F);

    // A full ring refuses as always, and that refusal is what is said.
    std::string long_line(290, 'x');
    int refused = 0;
    for (int i = 0; i < 10; i++) {
        tb_type(long_line);
        tb_key(KEY_ENTER);
        run_passes();
        refused += last_row() == "** Line not sent: transmit buffer full";
    }
    EXPECT_GT(refused, 0);
    EXPECT_EQ(window_count("** Line not sent: link lost") + refused, 11);

    // Keys that send nothing say nothing.
    int before = static_cast<int>(window_rows().size());
    tb_type("abc");
    tb_key(KEY_BACKSPACE);  // Backspace
    run_passes();
    EXPECT_EQ(static_cast<int>(window_rows().size()), before);

    // What was queued while down does not reach the new link.
    tb_reconnect();
    tb_advance(2);
    tb_sent_clear();
    run_passes();
    EXPECT_EQ(window_count("*** Link back on test"), 1);
    EXPECT_EQ(tb_sent(), "");
}

TEST_F(Link, OutputWaitingAtTheLossIsReported) {
    config_edit().tty_echo = 1;
    tb_hold_tx(true);
    tb_type("hello");
    tb_key(KEY_ENTER);
    run_passes();
    EXPECT_EQ(window_rows(), std::vector<std::string>{"hello"});  // the local echo
    tb_hangup();
    run_passes();
    auto rows = window_rows();
    // The typed line's local echo stands as a line of its own: no LF will come.
    EXPECT_EQ(rows, (std::vector<std::string>{"hello", "*** Link lost: hang-up",
                                              "** Output not sent: 6 bytes were waiting"}));
}

TEST_F(Link, NotifyPollWaitsForTheNextWelcome) {
    set_irc_mode(1);
    notify_welcome();
    add_notify(notify_list, "bob");
    update_time(&last_poll);
    lose();
    tb_advance(60);
    run_passes();
    EXPECT_EQ(async_tx_pending(&line_port), 0);
    tb_reconnect();
    tb_advance(4);  // the attempt in the pass after the minute failed
    run_passes();
    ASSERT_EQ(window_count("*** Link back on test"), 1);
    // Back, but not registered: the server would only say so.
    tb_advance(120);
    run_passes();
    EXPECT_EQ(tb_sent().find("ISON"), std::string::npos);
    tb_key(KEY_ALT_R);
    run_passes();
    tb_feed(":irc.x 001 joe :Welcome\r\n");
    run_passes();
    EXPECT_NE(tb_sent().find("ISON bob"), std::string::npos) << tb_sent();
}

// A tcp: connection is back once it is established, not while it is tried.
class TcpLink : public Link {
protected:
    void SetUp() override {
        Link::SetUp();
        snprintf(line_port.device, sizeof line_port.device, "%s", "tcp:modem.example:23");
        config_edit().autoregister = 0;  // a modem on the far end: TTY mode stays
    }
    void TearDown() override {
        tb_connect_pending(false);
        Link::TearDown();
    }
};

TEST_F(TcpLink, BackOnlyOnceTheConnectionIsEstablished) {
    lose();
    tb_reconnect();
    tb_connect_pending(true);
    tb_advance(2);
    run_passes();
    EXPECT_TRUE(attempted());
    tb_advance(1);
    run_passes();
    EXPECT_EQ(window_count("*** Link back on tcp:modem.example:23"), 0);
    EXPECT_FALSE(link_is_up());
    tb_connect_pending(false);
    run_passes();
    EXPECT_EQ(window_count("*** Link back on tcp:modem.example:23"), 1);
    EXPECT_FALSE(attempted());
}

TEST_F(TcpLink, APeerThatNeverAnswersIsCalledAfterGrowingWaits) {
    lose();
    tb_reconnect();
    tb_connect_pending(true);
    std::vector<int> seen;
    for (int at = 1; at <= 70; at++) {
        tb_advance(1);
        run_passes(2);
        if (attempted()) seen.push_back(at);
    }
    EXPECT_EQ(seen, (std::vector<int>{2, 6, 14, 30, 62}));
    EXPECT_EQ(window_rows(), std::vector<std::string>{"*** Link lost: hang-up"});
}

TEST_F(TcpLink, FirstBytesComeAfterTheLinkIsBack) {
    lose();
    tb_reconnect();
    tb_connect_pending(true);
    tb_advance(2);
    run_passes();
    tb_connect_pending(false);
    tb_feed("CONNECT 2400\r\n");
    run_passes();
    auto rows = window_rows();
    ASSERT_GE(rows.size(), 2u);
    EXPECT_EQ(rows[rows.size() - 2], "*** Link back on tcp:modem.example:23");
    EXPECT_EQ(rows.back(), "CONNECT 2400");
}

TEST_F(TcpLink, ARefusedCallIsTheSameLossAndIsTriedAgain) {
    lose();
    tb_reconnect();
    tb_connect_pending(true);
    tb_advance(2);
    run_passes();
    tb_hangup();  // the call fails after the reopen
    run_passes();
    tb_advance(1);
    run_passes();
    EXPECT_EQ(window_rows(), std::vector<std::string>{"*** Link lost: hang-up"});
    mark();
    tb_reconnect();
    tb_connect_pending(false);
    tb_advance(2);
    run_passes();
    EXPECT_FALSE(attempted());
    tb_advance(1);
    run_passes();
    EXPECT_TRUE(attempted());
    EXPECT_EQ(window_rows(),
              (std::vector<std::string>{"*** Link lost: hang-up", "*** Link back on tcp:modem.example:23"}));
}

}  // namespace
