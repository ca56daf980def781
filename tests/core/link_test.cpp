// The link going away and coming back: the messages, the retries on the
// clock, what happens to the partial line and to output, and the keys that
// keep working meanwhile.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "config/file.h"
#include "core/client.h"
#include "lists/notify.h"
#include "screen/screen.h"
#include "serial/serial.h"
#include "tests/support/fixture.h"

namespace {

class Link : public ClientTest {
protected:
    void SetUp() override {
        ClientTest::SetUp();
        link_reset();
        my_config.irc_mode = 0;   // TTY mode shows every line as it came
    }
    void TearDown() override {
        tb_reconnect();
        link_reset();
    }
    // Passes until every queued key is taken (one a pass), then n more.
    static void passes(int n = 3) {
        for (int guard = 0; tb_keys_waiting() > 0 && guard < 2000; guard++) main_pass();
        for (int i = 0; i < n; i++) main_pass();
    }
    // Screen rows of the message window that hold exactly text.
    static int count(const std::string& text) {
        int n = 0;
        for (const auto& r : window_rows()) n += r == text;
        return n;
    }
    static int row_of(const std::string& text) {
        for (int y = 1; y <= ti.screenheight - 3; y++)
            if (tb_row(y) == text) return y;
        return 0;
    }
    // The device is opened again only by a reopen, which rewrites the
    // reason; a mark in its place shows whether an attempt was made since.
    static void mark() { snprintf(my_config.port.error, sizeof my_config.port.error, "%s", "mark"); }
    static bool attempted() {
        bool tried = std::string(my_config.port.error) != "mark";
        mark();
        return tried;
    }
    static void lose() {
        tb_hangup();
        passes();
        ASSERT_EQ(count("*** Link lost: hang-up"), 1);
        mark();
    }
};

TEST_F(Link, LossIsSaidOnceInErrorColour)
{
    tb_hangup();
    passes();
    ASSERT_EQ(count("*** Link lost: hang-up"), 1);
    int y = row_of("*** Link lost: hang-up");
    EXPECT_EQ(tb_attr(1, y) & 0x0F, my_config.error_col & 0x0F);
    // Failed reopens over the next half minute add nothing to the window.
    for (int s = 0; s < 30; s++) {
        tb_advance(1);
        passes(2);
    }
    EXPECT_EQ(window_rows(), std::vector<std::string>{"*** Link lost: hang-up"});
    // The cursor is back on the input row.
    int x;
    tb_cursor(&x, &y);
    EXPECT_EQ(y, 25);
}

TEST_F(Link, LinkMessagesBelongToEveryKind)
{
    // Hidden under any IGNORE_MSGS bit: they belong to every kind.
    my_config.ignore_msgs = MSG_PUBLIC;
    tb_hangup();
    passes();
    EXPECT_TRUE(window_rows().empty());
}

TEST_F(Link, BytesBeforeTheLossAreShownFirstAndThePartialLineIsDropped)
{
    std::string lines;
    for (int i = 0; i < 40; i++) lines += "line " + std::to_string(100 + i) + " .........\r\n";
    tb_feed(lines + "half a li");
    main_pass();   // everything is in the receive ring now
    tb_hangup();
    passes(10);
    auto rows = window_rows();
    ASSERT_GE(rows.size(), 2u);
    EXPECT_EQ(rows[rows.size() - 2], "line 139 .........");
    EXPECT_EQ(rows.back(), "*** Link lost: hang-up");
    EXPECT_EQ(rx_pos, 0);

    tb_reconnect();
    tb_advance(2);
    passes();
    tb_feed("next\r\n");
    passes();
    EXPECT_EQ(last_row(), "next");
}

TEST_F(Link, ReopenEveryTwoSecondsAndNoMoreOften)
{
    lose();
    // Seconds since the loss, and whether the pass at that moment reopens.
    struct Step {
        int advance;
        bool tries;
    } steps[] = {
        {0, false}, {1, false}, {1, true}, {0, false}, {1, false}, {1, true}, {5, true}, {0, false}, {1, false},
    };
    int at = 0;
    for (const auto& s : steps) {
        tb_advance(s.advance);
        at += s.advance;
        passes(4);
        EXPECT_EQ(attempted(), s.tries) << "at " << at << " s";
    }
    EXPECT_EQ(count("*** Link lost: hang-up"), 1);
}

TEST_F(Link, BackOnTheDeviceAndTheLineWorksAgain)
{
    lose();
    tb_reconnect();
    tb_advance(1);
    passes();
    EXPECT_EQ(count("*** Link back on test"), 0);
    tb_advance(1);
    passes();
    ASSERT_EQ(count("*** Link back on test"), 1);
    EXPECT_EQ(tb_attr(1, row_of("*** Link back on test")) & 0x0F, my_config.error_col & 0x0F);
    EXPECT_TRUE(tb_device_open());

    tb_feed("far end again\r\n");
    tb_type("hi");
    tb_key(0x1C0D);
    passes();
    EXPECT_EQ(last_row(), "far end again");
    EXPECT_EQ(tb_sent(), "hi\r");

    // A second loss is said again, and a second return.
    tb_hangup();
    passes();
    EXPECT_EQ(count("*** Link lost: hang-up"), 2);
    tb_reconnect();
    tb_advance(2);
    passes();
    EXPECT_EQ(count("*** Link back on test"), 2);
}

TEST_F(Link, AltXWorksWhileTheLinkIsDown)
{
    struct Case {
        const char* name;
        int seconds;   // after the loss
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
        my_config.irc_mode = 0;
        if (c.reconnect) snprintf(my_config.port.device, sizeof my_config.port.device, "%s", "tcp:modem:23");
        tb_hangup();
        passes();
        if (c.reconnect) tb_reconnect();
        tb_advance(c.seconds);
        passes();
        tb_key(KEY_ALT_X);
        EXPECT_EQ(main_pass(), 1) << c.name;
        tb_reconnect();
    }
}

TEST_F(Link, TypedOutputWhileDownIsToldNotSent)
{
    lose();
    tb_type("hello");
    tb_key(0x1C0D);
    passes();
    EXPECT_EQ(last_row(), "** Line not sent: link lost");
    EXPECT_EQ(tb_attr(1, row_of("** Line not sent: link lost")) & 0x0F, my_config.error_col & 0x0F);

    // A full ring refuses as always, and that refusal is what is said.
    std::string long_line(290, 'x');
    int refused = 0;
    for (int i = 0; i < 10; i++) {
        tb_type(long_line);
        tb_key(0x1C0D);
        passes();
        refused += last_row() == "** Line not sent: transmit buffer full";
    }
    EXPECT_GT(refused, 0);
    EXPECT_EQ(count("** Line not sent: link lost") + refused, 11);

    // Keys that send nothing say nothing.
    int before = static_cast<int>(window_rows().size());
    tb_type("abc");
    tb_key(0x0E08);   // Backspace
    passes();
    EXPECT_EQ(static_cast<int>(window_rows().size()), before);

    // What was queued while down does not reach the new link.
    tb_reconnect();
    tb_advance(2);
    tb_sent_clear();
    passes();
    EXPECT_EQ(count("*** Link back on test"), 1);
    EXPECT_EQ(tb_sent(), "");
}

TEST_F(Link, OutputWaitingAtTheLossIsReported)
{
    tb_hold_tx(true);
    tb_type("hello");
    tb_key(0x1C0D);
    passes();
    EXPECT_TRUE(window_rows().empty());
    tb_hangup();
    passes();
    auto rows = window_rows();
    EXPECT_EQ(rows, (std::vector<std::string>{"*** Link lost: hang-up", "** Output not sent: 6 bytes were waiting"}));
}

TEST_F(Link, NotifyPollWaitsForTheLink)
{
    my_config.irc_mode = 1;
    notify_welcome();
    add_notify(notify_list, "bob");
    update_time(&last_poll);
    lose();
    tb_advance(60);
    passes();
    EXPECT_EQ(async_tx_pending(&my_config.port), 0);
    tb_reconnect();
    tb_advance(2);
    passes();
    EXPECT_NE(tb_sent().find("ISON"), std::string::npos);
}

// A tcp: connection is back once it has stood a second, or at its first bytes.
class TcpLink : public Link {
protected:
    void SetUp() override {
        Link::SetUp();
        snprintf(my_config.port.device, sizeof my_config.port.device, "%s", "tcp:modem.example:23");
    }
};

TEST_F(TcpLink, BackAfterTheConnectionHasStood)
{
    lose();
    tb_reconnect();
    tb_advance(2);
    passes();
    EXPECT_TRUE(attempted());
    EXPECT_EQ(count("*** Link back on tcp:modem.example:23"), 0);
    tb_advance(1);
    passes();
    EXPECT_EQ(count("*** Link back on tcp:modem.example:23"), 1);
}

TEST_F(TcpLink, FirstBytesBringItBackAtOnce)
{
    lose();
    tb_reconnect();
    tb_advance(2);
    passes();
    tb_feed("CONNECT 2400\r\n");
    passes();
    auto rows = window_rows();
    ASSERT_GE(rows.size(), 2u);
    EXPECT_EQ(rows[rows.size() - 2], "*** Link back on tcp:modem.example:23");
    EXPECT_EQ(rows.back(), "CONNECT 2400");
}

TEST_F(TcpLink, ARefusedCallIsTheSameLossAndIsTriedAgain)
{
    lose();
    tb_reconnect();
    tb_advance(2);
    passes();
    tb_hangup();   // the call fails after the reopen
    passes();
    tb_advance(1);
    passes();
    EXPECT_EQ(window_rows(), std::vector<std::string>{"*** Link lost: hang-up"});
    mark();
    tb_reconnect();
    tb_advance(1);
    passes();
    EXPECT_TRUE(attempted());
    tb_advance(1);
    passes();
    EXPECT_EQ(window_rows(),
              (std::vector<std::string>{"*** Link lost: hang-up", "*** Link back on tcp:modem.example:23"}));
}

}  // namespace
