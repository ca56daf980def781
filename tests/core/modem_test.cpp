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
#include "tests/support/fixture.h"

namespace {

class Modem : public ClientTest {
protected:
    void TearDown() override { tb_reconnect(); }
    static void passes() { run_passes(); }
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
    EXPECT_EQ(my_config.irc_mode, 0);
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
    snprintf(my_config.port.device, sizeof my_config.port.device, "%s", "tcp:irc.example:6667");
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
    my_config.port.watch_dcd = 1;
    join_channel("#a");
    passes();
    EXPECT_EQ(link_field(), "CD");
    EXPECT_EQ(my_config.irc_mode, 1);

    tb_dcd(false);
    tb_advance_ms(300);
    passes();
    EXPECT_EQ(last_row(), "*** Carrier lost");
    EXPECT_EQ(my_config.irc_mode, 0);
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

TEST_F(Modem, WithoutTheWatchTheLineIsLocal) {
    tb_dcd(false);
    passes();
    EXPECT_EQ(link_field(), "==");
    EXPECT_EQ(my_config.irc_mode, 1);
    EXPECT_TRUE(window_rows().empty());
}

TEST_F(Modem, ACarrierDownAtStartIsOnlyShown) {
    my_config.port.watch_dcd = 1;
    tb_dcd(false);
    passes();
    EXPECT_EQ(link_field(), "--");
    EXPECT_TRUE(window_rows().empty());
}

}  // namespace
