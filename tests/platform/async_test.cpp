// The serial port service's shared part on the test line: settings text,
// error order, the rings, the all-or-nothing rule, the CR LF rule and the
// link state.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/async.h"
#include "tests/support/backend.h"

namespace {

uint8_t block[8192];

// A port with its rings in a block of our own, named after the test line.
Tport make_port(uint16_t tx_size = 2048, uint16_t rx_size = 4096, const char* device = "test") {
    Tport p{};
    p.tx_size = tx_size;
    p.rx_size = rx_size;
    p.ring = block;
    std::snprintf(p.device, sizeof p.device, "%s", device);
    return p;
}

std::string read_all(Tport& p) {
    std::string got;
    char buf[199];
    int n;
    while ((n = async_rxblk(&p, buf, static_cast<int>(sizeof buf))) > 0)
        got.append(buf, static_cast<size_t>(n));
    return got;
}

}  // namespace

TEST(AsyncSettings, TextsAndCodes) {
    struct Case {
        const char* text;
        int rc;
        unsigned divisor;
        char parity;
        int data, stop;
    } cases[] = {
        {"2400N81", 0, 48, 'N', 8, 1},
        {"19200E71", 0, 6, 'E', 7, 1},
        {"115200N81", 0, 1, 'N', 8, 1},
        {"19000N81", 0, 6, 'N', 8, 1},  // no divisor for 19000: the next higher speed, 19200
        {"300o82", 0, 384, 'O', 8, 2},  // parity letter in either case
        {"65536N81", 0, 1, 'N', 8, 1},
        {"131071N81", 0, 1, 'N', 8, 1},
        {"2400N81xyz", 0, 48, 'N', 8, 1},  // after the stop bits nothing counts
        {"1N81", ASYNC_BAD_SPEED, 0, 0, 0, 0},  // divisor 115200 does not fit the latch
        {"0N81", ASYNC_BAD_SPEED, 0, 0, 0, 0},
        {"N81", ASYNC_BAD_SPEED, 0, 0, 0, 0},
        {"", ASYNC_BAD_SPEED, 0, 0, 0, 0},
        {"2400X81", ASYNC_BAD_PARITY, 0, 0, 0, 0},
        {"2400,N81", ASYNC_BAD_PARITY, 0, 0, 0, 0},
        {"2400", ASYNC_BAD_PARITY, 0, 0, 0, 0},
        {"2400N91", ASYNC_BAD_DATA, 0, 0, 0, 0},
        {"2400N83", ASYNC_BAD_STOP, 0, 0, 0, 0},
        {"2400N8", ASYNC_BAD_STOP, 0, 0, 0, 0},
        {"123456789N81", ASYNC_BAD_SPEED, 0, 0, 0, 0},  // nine digits: no speed of any device
        {"115200N8", ASYNC_BAD_STOP, 0, 0, 0, 0},
        {"115200N812", 0, 1, 'N', 8, 1},
        {"0000300N81", ASYNC_BAD_STOP, 0, 0, 0, 0},  // the stop bit is the tenth character
        {"000300N81", 0, 384, 'N', 8, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Tport p = make_port();
        EXPECT_EQ(async_parse_settings(&p, c.text), c.rc);
        if (c.rc) continue;
        EXPECT_EQ(p.divisor, c.divisor);
        EXPECT_EQ(p.parity, c.parity);
        EXPECT_EQ(p.data_bits, c.data);
        EXPECT_EQ(p.stop_bits, c.stop);
    }
}

// Above 115200, or where no divisor gives it, the speed is set exactly; its
// text may be longer than 9.
TEST(AsyncSettings, SpeedsAboveTheUartsAreExact) {
    const struct {
        const char* text;
        uint32_t speed;  // 0: the divisor's speed
        uint16_t divisor;
        const char* kept;
    } cases[] = {
        {"115200N81", 0, 1, "115200N81"},
        {"115201N81", 115201, 1, "115201N81"},
        {"230400N81", 230400, 1, "230400N81"},
        {"921600E71", 921600, 1, "921600E71"},
        {"1000000N81", 1000000, 1, "1000000N81"},
        {"3000000N82", 3000000, 1, "3000000N82"},
        {"12000000O81", 12000000, 1, "12000000O81"},
        {"57600N81", 0, 2, "57600N81"},
        // One that no divisor of 115200 gives is asked for exactly too.
        {"12345N81", 12345, 9, "12345N81"},
        {"110N81", 110, 1047, "110N81"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        tb_reset();
        Tport p = make_port();
        ASSERT_EQ(async_open(&p, c.text), 0);
        EXPECT_EQ(p.speed, c.speed);
        EXPECT_EQ(p.divisor, c.divisor);
        EXPECT_STREQ(p.settings, c.kept);
        // A reopen after a lost link keeps the speed.
        tb_hangup();
        async_service(&p);
        tb_reconnect();
        ASSERT_EQ(async_reopen(&p), 0);
        EXPECT_EQ(p.speed, c.speed);
        async_close(&p);
    }
    Tport p = make_port();
    EXPECT_EQ(async_parse_settings(&p, "3000000N8"), ASYNC_BAD_STOP);
}

TEST(AsyncOpen, ErrorCodesInOrder) {
    struct Case {
        const char* settings;
        bool ring;
        bool device_fails;
        int rc;
    } cases[] = {
        {"0X93", false, true, ASYNC_BAD_SPEED},    {"2400X93", false, true, ASYNC_BAD_PARITY},
        {"2400N93", false, true, ASYNC_BAD_DATA},  {"2400N83", false, true, ASYNC_BAD_STOP},
        {"2400N81", false, true, ASYNC_NO_BUFFER}, {nullptr, false, true, ASYNC_NO_BUFFER},
        {"2400N81", true, true, ASYNC_NO_DEVICE},  {"2400N81", true, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.settings ? c.settings : "(none)");
        tb_reset();
        Tport p = make_port();
        if (!c.ring) p.ring = nullptr;
        if (c.device_fails) tb_fail_open("Device or resource busy");
        EXPECT_EQ(async_open(&p, c.settings), c.rc);
        EXPECT_EQ(p.open != 0, c.rc == 0);
        EXPECT_EQ(tb_device_open(), c.rc == 0);
        if (c.rc == ASYNC_NO_DEVICE) {
            EXPECT_STREQ(p.error, "Device or resource busy");
        }
    }
    // The failure is for one open only.
    tb_reset();
    Tport p = make_port();
    tb_fail_open("busy");
    EXPECT_EQ(async_open(&p, "2400N81"), ASYNC_NO_DEVICE);
    EXPECT_EQ(async_open(&p, "2400N81"), 0);
}

TEST(AsyncOpen, SettingsTextInTheRecord) {
    struct Case {
        const char* given;
        const char* kept;
    } cases[] = {
        {nullptr, "2400N81"},  // the line as the device has it
        {"19000N81", "19000N81"},
        {"115200N812345", "115200N81"},  // at most 9 characters
    };
    for (const Case& c : cases) {
        tb_reset();
        Tport p = make_port();
        ASSERT_EQ(async_open(&p, c.given), 0);
        EXPECT_STREQ(p.settings, c.kept);
        async_close(&p);
        EXPECT_FALSE(tb_device_open());
    }
}

TEST(AsyncTx, AllOrNothing) {
    tb_reset();
    Tport p = make_port();
    ASSERT_EQ(async_open(&p, "2400N81"), 0);
    tb_hold_tx(true);
    std::string fill(2038, 'f');
    EXPECT_EQ(async_txblk(&p, fill.data(), static_cast<int>(fill.size())), 10);
    EXPECT_EQ(async_txblk(&p, "0123456789A", 11), -1);  // refused whole
    EXPECT_EQ(async_tx_pending(&p), 2038);
    EXPECT_EQ(async_txblk(&p, "", 0), 10);  // n = 0 queues nothing
    EXPECT_EQ(async_txblk(&p, "0123456789", 10), 0);  // queued whole
    EXPECT_EQ(async_txblk(&p, "x", 1), -1);
    EXPECT_EQ(tb_sent(), "");
    tb_hold_tx(false);
    async_service(&p);
    EXPECT_EQ(tb_sent(), fill + "0123456789");
    EXPECT_EQ(async_tx_pending(&p), 0);
    EXPECT_EQ(async_txblk(&p, "", 0), 2048);
}

TEST(AsyncTx, SentBytesAreWipedFromTheRing) {
    tb_reset();
    Tport p = make_port();
    ASSERT_EQ(async_open(&p, "2400N81"), 0);
    const std::string pass = "PASS s3cret-pw\r\n";
    ASSERT_GT(async_txblk(&p, pass.data(), static_cast<int>(pass.size())), 0);
    async_service(&p);
    EXPECT_EQ(tb_sent(), pass);
    const std::string ring(reinterpret_cast<const char*>(block), p.tx_size);
    EXPECT_EQ(ring.find("s3cret"), std::string::npos);
    // Bytes dropped unsent with a reopened link go too.
    tb_hold_tx(true);
    ASSERT_GT(async_txblk(&p, pass.data(), static_cast<int>(pass.size())), 0);
    ASSERT_EQ(async_reopen(&p), 0);
    tb_hold_tx(false);
    const std::string after(reinterpret_cast<const char*>(block), p.tx_size);
    EXPECT_EQ(after.find("s3cret"), std::string::npos);
}

TEST(AsyncTx, ClosedPortTakesNothing) {
    tb_reset();
    Tport p = make_port();
    EXPECT_EQ(async_txblk(&p, "abc", 3), -1);
    char buf[8];
    EXPECT_EQ(async_rxblk(&p, buf, 8), 0);
}

TEST(AsyncTx, CrLfRule) {
    struct Case {
        std::initializer_list<const char*> blocks;
        int crlf;
        int chunk;
        const char* sent;
    } cases
        [] =
            {
                {{"A\rB\r\n"}, 1, 0, "A\r\nB\r\n"},
                {{"A\rB\r\n"}, 1, 1, "A\r\nB\r\n"},  // a slow device, one byte a write
                {{"A\r", "\nB"}, 1, 0, "A\r\nB"},  // the LF after a CR in a later block
                {{"\r\r\n\n"}, 1, 0, "\r\n\r\n\n"},
                {{"\r\r\n\n"}, 1, 1, "\r\n\r\n\n"},
                {{"a\nb"}, 1, 0, "a\nb"},
                {{"A\rB\r\n"}, 0, 0, "A\rB\r\n"},
            };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "crlf " << c.crlf << " chunk " << c.chunk << " " << *c.blocks.begin());
        tb_reset();
        tb_tx_chunk(c.chunk);
        Tport p = make_port();
        p.crlf = c.crlf;
        ASSERT_EQ(async_open(&p, nullptr), 0);
        for (const char* b : c.blocks) ASSERT_GE(async_txblk(&p, b, static_cast<int>(std::strlen(b))), 0);
        for (int i = 0; i < 20 && async_tx_pending(&p); i++) async_service(&p);
        EXPECT_EQ(tb_sent(), c.sent);
    }
}

TEST(AsyncTx, OwedLineFeedBeforeAFullRunOfCarriageReturns) {
    // Enter held down in TTY mode on a slow line: a CR leaves without its LF,
    // then the ring holds a run of CRs longer than one pass takes.
    tb_reset();
    tb_tx_chunk(1);
    Tport p = make_port();
    p.crlf = 1;
    ASSERT_EQ(async_open(&p, nullptr), 0);
    ASSERT_GE(async_txblk(&p, "\r", 1), 0);
    async_service(&p);
    std::string crs(300, '\r');
    ASSERT_GE(async_txblk(&p, crs.data(), static_cast<int>(crs.size())), 0);
    tb_tx_chunk(0);
    for (int i = 0; i < 20 && async_tx_pending(&p); i++) async_service(&p);
    std::string want;
    for (int i = 0; i < 301; i++) want += "\r\n";
    EXPECT_EQ(tb_sent(), want);
}

TEST(AsyncTx, CrLfByDeviceKind) {
    struct Case {
        const char* device;
        int crlf;
    } cases[] = {{"tcp:localhost:6667", 1}, {"/dev/ttyS0", 0}, {"test", 0}};
    for (const Case& c : cases) {
        tb_reset();
        Tport p = make_port(2048, 4096, c.device);
        ASSERT_EQ(async_open(&p, nullptr), 0);
        EXPECT_EQ(p.crlf, c.crlf) << c.device;
    }
}

TEST(AsyncRx, ReadsInOrderAcrossTheRingEnd) {
    tb_reset();
    Tport p = make_port(16, 8);
    ASSERT_EQ(async_open(&p, nullptr), 0);
    EXPECT_EQ(p.rx_free, 8);
    tb_feed("abcdefghijklmnopqrstu");
    char buf[8];
    EXPECT_EQ(async_rxblk(&p, buf, 3), 3);
    EXPECT_EQ(std::string(buf, 3), "abc");
    EXPECT_EQ(p.rx_free, 3);  // five more in the ring, the rest still on the line
    EXPECT_EQ(read_all(p), "defghijklmnopqrstu");
    EXPECT_EQ(p.rx_free, 8);
    EXPECT_EQ(async_rxblk(&p, buf, 8), 0);
}

// The device is read only once the ring is at least half empty, and then
// up to the ring's end; the ring's bytes come out in order across its end,
// and no byte is lost or reordered.
TEST(AsyncRx, RefillsOnlyWhenHalfEmpty) {
    tb_reset();
    Tport p = make_port(16, 8);
    ASSERT_EQ(async_open(&p, "2400E71"), 0);
    std::string line;
    for (int i = 0; i < 30; i++) line += static_cast<char>('A' + i);
    // Bytes on both sides of the ring's end, where the seven-bit cut must
    // reach them too.
    const int marked[] = {7, 8, 15, 16};
    for (int i : marked)
        line[static_cast<size_t>(i)] = static_cast<char>(line[static_cast<size_t>(i)] | 0x80);
    tb_feed(line);
    struct Step {
        int take;
        uint16_t free_after;
    } steps[] = {
        {1, 1},  // empty: filled to the brim, one taken
        {3, 4},  // seven of eight held: no read
        {1, 1},  // half empty: four more at the ring's start, one taken
        {4, 5},  // no read; taken across the ring's end
        {2, 3},  // four more, up to the ring's end, two taken
        {1, 4},  // no read
        {8, 8},  // four more at the start; all eight taken across the end
        {8, 8},  // empty: eight more, all taken
        {8, 8},  // the line's last two
        {8, 8},  // nothing left
    };
    std::string got;
    for (const Step& s : steps) {
        char buf[8];
        int n = async_rxblk(&p, buf, s.take);
        got.append(buf, static_cast<size_t>(n));
        EXPECT_EQ(p.rx_free, s.free_after) << "after " << got.size() << " bytes";
    }
    for (int i : marked)
        line[static_cast<size_t>(i)] = static_cast<char>(line[static_cast<size_t>(i)] & 0x7F);
    EXPECT_EQ(got, line);
}

TEST(AsyncRx, SevenDataBitsCutTheEighth) {
    tb_reset();
    Tport p = make_port();
    ASSERT_EQ(async_open(&p, "2400E71"), 0);
    tb_feed(
        "\xC1\xE2"
        "c");
    EXPECT_EQ(read_all(p), "Abc");
}

TEST(AsyncLink, HangUpAndReopen) {
    tb_reset();
    Tport p = make_port();
    ASSERT_EQ(async_open(&p, "9600N81"), 0);
    async_msrflow(&p, 0x10);
    EXPECT_TRUE(tb_cts_flow());
    tb_feed("before\n");
    EXPECT_EQ(read_all(p), "before\n");
    tb_hangup();
    tb_hold_tx(true);
    EXPECT_GE(async_txblk(&p, "stale\r\n", 7), 0);
    EXPECT_EQ(p.lost, 1);
    EXPECT_STREQ(p.error, "hang-up");
    EXPECT_EQ(async_reopen(&p), ASYNC_NO_DEVICE);
    EXPECT_STREQ(p.error, "no carrier");
    tb_reconnect();
    tb_hold_tx(false);
    EXPECT_EQ(async_reopen(&p), 0);
    EXPECT_EQ(p.lost, 0);
    EXPECT_EQ(p.divisor, 12);  // the settings in force, not the device's
    EXPECT_TRUE(tb_cts_flow());
    EXPECT_EQ(async_tx_pending(&p), 0);  // meant for the link that went away
    EXPECT_EQ(async_txblk(&p, "new\r\n", 5), 2043);
    EXPECT_EQ(tb_sent(), "new\r\n");
    tb_feed("after\n");
    EXPECT_EQ(read_all(p), "after\n");
}
