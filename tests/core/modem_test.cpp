// The modem's own controls: Alt-H hangs up (DTR low for a second, a tcp:
// call closed for good), and with carrier on the DCD line ends and starts
// the session, with its state on the status line.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "channels/channels.h"
#include "config/config.h"
#include "core/client.h"
#include "screen/screen.h"
#include "serial/serial.h"
#include "session/session.h"
#include "tests/support/fixture.h"

namespace {

// Each case changes a line signal or presses a key, lets the loop run, then reads the outcome from
// the screen and the simulated port.
class Modem : public ClientTest {
protected:
    void TearDown() override { tb_reconnect(); }
    static void passes() { run_passes(); }
    // The two characters at string positions 77 and 78 of the status row: "CD" for carrier, "--"
    // for no link, "==" for a line whose carrier is not watched.
    static std::string link_field() { return tb_row(24).substr(77, 2); }
};

TEST_F(Modem, AltHDropsDtrForOneSecond) {
    join_channel("#a");
    tb_advance_ms(5000);
    ASSERT_TRUE(tb_dtr());
    tb_key(KEY_ALT_H);
    passes();
    EXPECT_EQ(last_row(), "*** Hung up");
    EXPECT_FALSE(tb_dtr());
    EXPECT_EQ(my_session.irc_mode, 0);
    EXPECT_EQ(channels[0].name[0], 0) << "the call and its session are over";
    tb_advance_ms(999);
    passes();
    EXPECT_FALSE(tb_dtr());
    tb_advance_ms(1);
    passes();
    EXPECT_TRUE(tb_dtr());
    auto changes = tb_dtr_changes();
    ASSERT_GE(changes.size(), 2u);
    auto down = changes.end()[-2], up = changes.end()[-1];
    EXPECT_FALSE(down.second);
    EXPECT_TRUE(up.second);
    EXPECT_EQ(up.first - down.first, 1000u);
    EXPECT_TRUE(tb_device_open()) << "a serial line stays open for the next call";
}

TEST_F(Modem, AltHOnTcpClosesTheCallUntilAskedAgain) {
    snprintf(line_port.device, sizeof line_port.device, "%s", "tcp:irc.example:6667");
    tb_key(KEY_ALT_H);
    passes();
    EXPECT_EQ(last_row(), "*** Hung up");
    EXPECT_FALSE(tb_device_open());
    EXPECT_EQ(link_field(), "--");
    tb_advance(120);
    passes();
    EXPECT_FALSE(tb_device_open()) << "not called again by itself";
    tb_key(KEY_ALT_R);
    passes();
    EXPECT_TRUE(tb_device_open());
    EXPECT_NE(link_field(), "--");
}

TEST_F(Modem, CarrierLossIsALostSessionAndTtyMode) {
    line_port.watch_dcd = 1;
    join_channel("#a");
    passes();
    EXPECT_EQ(link_field(), "CD");
    EXPECT_EQ(my_session.irc_mode, 1);

    tb_dcd(false);
    tb_advance_ms(300);
    passes();
    EXPECT_EQ(last_row(), "*** Carrier lost");
    EXPECT_EQ(my_session.irc_mode, 0);
    EXPECT_EQ(channels[0].name[0], 0);
    EXPECT_EQ(link_field(), "--");
    EXPECT_TRUE(tb_device_open()) << "the modem is still there to dial";
    tb_type("ATDT5551234");
    tb_key(KEY_ENTER);
    passes();
    EXPECT_EQ(tb_sent(), "ATDT5551234\r");
    tb_feed("\r\nCONNECT 115200\r\n");

    tb_dcd(true);
    tb_advance_ms(300);
    passes();
    EXPECT_EQ(last_row(), "*** Carrier detected");
    EXPECT_EQ(link_field(), "CD");
}

// A modem set to ignore DTR (AT&D0) still holds the carrier after the DTR
// drop: it is given the escape, a second of silence before and after, and
// ATH0. The call is over when the carrier goes.
TEST_F(Modem, AltHWithTheCarrierHeldUpEscapesAndSendsAth0) {
    for (bool drops : {true, false}) {
        SCOPED_TRACE(drops ? "the carrier drops" : "the carrier stays");
        client_reset();
        line_port.watch_dcd = 1;
        join_channel("#a");
        passes();
        tb_sent_clear();
        tb_key(KEY_ALT_H);
        passes();
        EXPECT_FALSE(tb_dtr());
        EXPECT_EQ(channels[0].name[0], 0) << "the session is over at once";
        EXPECT_EQ(window_count("*** Hung up"), 0) << "not before the carrier is gone";
        tb_advance_ms(1000);
        passes();
        EXPECT_TRUE(tb_dtr());
        tb_advance_ms(999);
        passes();
        EXPECT_EQ(tb_sent(), "") << "a second of silence before the escape";
        tb_advance_ms(1);
        passes();
        EXPECT_EQ(tb_sent(), "+++");
        tb_advance_ms(999);
        passes();
        EXPECT_EQ(tb_sent(), "+++");
        tb_advance_ms(1);
        passes();
        EXPECT_EQ(tb_sent(), "+++ATH0\r");
        if (drops) {
            tb_feed("\r\nNO CARRIER\r\n");
            tb_dcd(false);
            tb_advance_ms(300);
            passes();
            EXPECT_EQ(last_row(), "*** Hung up");
            EXPECT_EQ(window_count("*** Carrier lost"), 0);
        } else {
            tb_advance(3);
            passes();
            EXPECT_EQ(last_row(), "*** Hang-up failed: carrier still up");
        }
        EXPECT_EQ(window_count("*** Hung up"), drops ? 1 : 0);
        tb_dcd(true);
    }
}

TEST_F(Modem, AltHWhoseDtrDropEndsTheCallSaysSoWhenTheCarrierGoes) {
    line_port.watch_dcd = 1;
    passes();
    tb_key(KEY_ALT_H);
    passes();
    tb_dcd(false);
    tb_advance_ms(300);
    passes();
    EXPECT_EQ(last_row(), "*** Hung up");
    tb_advance(5);
    passes();
    EXPECT_EQ(tb_sent(), "") << "no escape for a modem that hung up";
}

// In IRC mode the modem's own NO CARRIER shows before the loss it tells.
TEST_F(Modem, TheModemsNoCarrierShowsInIrcMode) {
    line_port.watch_dcd = 1;
    passes();
    tb_feed("\r\nNO CARRIER\r\n");
    tb_dcd(false);
    tb_advance_ms(300);
    passes();
    auto rows = window_rows();
    ASSERT_GE(rows.size(), 2u);
    EXPECT_EQ(rows.end()[-2], "NO CARRIER");
    EXPECT_EQ(rows.end()[-1], "*** Carrier lost");
}

// The offer to connect again follows a call that ended, never one that
// just went through (Alt-D then would dial into the host it reached).
TEST_F(Modem, AltDIsOfferedWhenTheCallEndsNotWhenItBegins) {
    line_port.watch_dcd = 1;
    snprintf(config_edit().dial, sizeof my_config.dial, "%s", "ATDT5551234");
    tb_dcd(false);
    passes();
    tb_key(KEY_ALT_D);
    passes();
    tb_feed("\r\nCONNECT 9600\r\n");
    passes();
    tb_dcd(true);
    tb_advance_ms(300);
    passes();
    EXPECT_EQ(last_row(), "*** Carrier detected");
    EXPECT_EQ(window_count("*** Alt-D to connect again"), 0);
    tb_dcd(false);
    tb_advance_ms(300);
    passes();
    EXPECT_EQ(last_row(), "*** Alt-D to connect again");
}

TEST_F(Modem, WithoutTheWatchTheLineIsLocal) {
    tb_dcd(false);
    passes();
    EXPECT_EQ(link_field(), "==");
    EXPECT_EQ(my_session.irc_mode, 1);
    EXPECT_TRUE(window_rows().empty());
}

TEST_F(Modem, ACarrierDownAtStartIsOnlyShown) {
    line_port.watch_dcd = 1;
    tb_dcd(false);
    passes();
    EXPECT_EQ(link_field(), "--");
    EXPECT_TRUE(window_rows().empty());
}

}  // namespace
