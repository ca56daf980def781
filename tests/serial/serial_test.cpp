// Outgoing lines: wire forms, the all-or-nothing rule, the ring memory, and
// the report of a refused line that the user's typing produced.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "commands/commands.h"
#include "commands/settings.h"
#include "config/config.h"
#include "screen/screen.h"
#include "serial/serial.h"
#include "tests/support/fixture.h"

namespace {

class SerialTest : public ClientTest {};

struct TxCase {
    const char* text;
    int length;
    const char* wire;
    size_t wire_len;
};

TEST_F(SerialTest, TxBufWireForms) {
    const TxCase cases[] = {
        {"JOIN #c\r", -1, "JOIN #c\r\n", 9},
        {"", -1, "\n", 1},  // empty text: a lone LF
        {"abc", 0, "", 0},  // n = 0 sends nothing
        {"abcdef", 3, "abc", 3},  // exactly n bytes, nothing added
        {"a\0b", 3, "a\0b", 3},  // a counted block may hold NULs
    };
    for (const auto& c : cases) {
        tb_sent_clear();
        char buf[32];
        std::memset(buf, 0, sizeof buf);
        std::memcpy(buf, c.text, c.length > 0 ? static_cast<size_t>(c.length) : std::strlen(c.text));
        tx_buf(TX_QUIET, buf, c.length);
        EXPECT_EQ(tb_sent(), std::string(c.wire, c.wire_len)) << c.text;
    }
}

TEST_F(SerialTest, TxBufLeavesTheCallersBufferAlone) {
    // A text that fills its buffer to the last byte has no room for the LF;
    // the line still goes out whole and the buffer is not written.
    char buf[8];
    std::memcpy(buf, "NICK x\r", 8);
    tx_buf(TX_QUIET, buf, -1);
    EXPECT_EQ(tb_sent(), "NICK x\r\n");
    EXPECT_EQ(std::string(buf, 8), std::string("NICK x\r\0", 8));
}

TEST_F(SerialTest, SendLineEndsInALoneCarriageReturn) {
    char text[CMD_LINE_SIZE] = "INVITE bob #chan";
    send_line(TX_QUIET, text);
    EXPECT_EQ(tb_sent(), "INVITE bob #chan\r");
    EXPECT_STREQ(text, "INVITE bob #chan");

    // A full command-line buffer keeps its terminator.
    tb_sent_clear();
    char full[CMD_LINE_SIZE];
    std::memset(full, 'w', sizeof full - 1);
    full[sizeof full - 1] = 0;
    send_line(TX_QUIET, full);
    EXPECT_EQ(tb_sent(), std::string(CMD_LINE_SIZE - 1, 'w') + "\r");
    EXPECT_EQ(full[sizeof full - 1], 0);
}

struct MsgCase {
    const char* target;
    const char* text;
    int kind;
    const char* wire;
};

TEST_F(SerialTest, SendMsgFraming) {
    const MsgCase cases[] = {
        {"bob", "hello there", 0, "PRIVMSG bob :hello there\r\n"},
        {"#chan", "", 0, "PRIVMSG #chan :\r\n"},
        {"bob", ":\001FINGER joe\001", 1, "NOTICE bob :\001FINGER joe\001\r\n"},
    };
    for (const auto& c : cases) {
        tb_sent_clear();
        send_msg(TX_QUIET, c.target, c.text, c.kind);
        EXPECT_EQ(tb_sent(), c.wire) << c.text;
    }
}

TEST_F(SerialTest, SendMsgTakesItsTextFromBufferAndKeepsTheLineEnd) {
    // The CTCP code hands over a reply it built in a line of its own.
    char reply[TX_LINE_SIZE];
    snprintf(reply, sizeof reply, ":\001VERSION x\001");
    send_msg(TX_QUIET, "bob", reply, 1);
    EXPECT_EQ(tb_sent(), "NOTICE bob :\001VERSION x\001\r\n");

    // A text too long for a line is cut; its line end is not.
    tb_sent_clear();
    std::string big(600, 'z');
    send_msg(TX_QUIET, "bob", big.c_str(), 0);
    std::string sent = tb_sent();
    ASSERT_GE(sent.size(), 3u);
    EXPECT_EQ(sent.substr(sent.size() - 3), "z\r\n");
    EXPECT_EQ(sent.size(), TX_LINE_SIZE);  // a full line: 498 bytes and CR, then the added LF
    EXPECT_EQ(sent.compare(0, 13, "PRIVMSG bob :"), 0);
}

TEST_F(SerialTest, AllOrNothingAtTheRingsEdge) {
    tb_hold_tx(true);
    std::string fill(2048 - 10, 'f');
    EXPECT_EQ(tx_buf(TX_QUIET, fill.data(), static_cast<int>(fill.size())), 10);

    char eleven[] = "0123456789A";
    EXPECT_EQ(tx_buf(TX_QUIET, eleven, 11), -1);
    EXPECT_EQ(async_tx_pending(&line_port), 2038);

    char ten[] = "0123456789";
    EXPECT_EQ(tx_buf(TX_QUIET, ten, 10), 0);
    EXPECT_EQ(async_tx_pending(&line_port), 2048);

    tb_hold_tx(false);
    async_service(&line_port);
    EXPECT_EQ(tb_sent(), fill + "0123456789");
}

TEST_F(SerialTest, LineLongerThanTheRingIsRefused) {
    std::string huge(3000, 'h');
    EXPECT_EQ(tx_buf(TX_QUIET, huge.data(), -1), -1);
    EXPECT_EQ(tx_buf(TX_QUIET, huge.data(), static_cast<int>(huge.size())), -1);
    async_service(&line_port);
    EXPECT_EQ(tb_sent(), "");
}

struct RingCase {
    unsigned rx, tx;
    int result;
};

TEST(AllocRingBuffer, SizesAndTheLimit) {
    const RingCase cases[] = {
        {4096, 2048, 1},  // one block of 6144 bytes
        {30719, 2048, 1},  // 32767: the largest block
        {30720, 2048, 0},  // 32768 is negative as a 16-bit size
        {32767, 2048, 0},
    };
    for (const auto& c : cases) {
        Tport port;
        int r = AllocRingBuffer(&port, c.rx, c.tx);
        EXPECT_EQ(r, c.result) << c.rx << "+" << c.tx;
        EXPECT_EQ(port.rx_size, c.rx);
        EXPECT_EQ(port.tx_size, c.tx);
        EXPECT_EQ(port.ring != nullptr, c.result == 1);
        if (port.ring) {
            // The whole block is ours: both rings can be written end to end.
            std::memset(port.ring, 0x55, c.rx + c.tx);
        }
        free(port.ring);
    }
}

TEST_F(SerialTest, NoRingMeansTheOpenFailsWithCodeOne) {
    async_close(&line_port);
    free(line_port.ring);
    line_port = Tport{};
    AllocRingBuffer(&line_port, 30720, 2048);
    EXPECT_EQ(async_open(&line_port, nullptr), ASYNC_NO_BUFFER);
}

TEST_F(SerialTest, RefusedLinesAreReportedOnlyForTheUsersOwnLines) {
    tb_hold_tx(true);
    std::string fill(2048, 'f');
    ASSERT_EQ(tx_buf(TX_QUIET, fill.data(), static_cast<int>(fill.size())), 0);
    char line[] = "PRIVMSG #c :hi\r";

    // An automatic line is dropped without a word.
    EXPECT_EQ(tx_buf(TX_QUIET, line, -1), -1);
    EXPECT_TRUE(window_rows().empty());

    EXPECT_EQ(tx_buf(TX_REPORT, line, -1), -1);
    EXPECT_EQ(last_row(), "** Line not sent: transmit buffer full");
    EXPECT_EQ(tb_attr(1, 1) & 0x0F, my_settings.error_col & 0x0F);
}

TEST_F(SerialTest, RefusedLinesAreHiddenWithErrorMessages) {
    tb_hold_tx(true);
    std::string fill(2048, 'f');
    ASSERT_EQ(tx_buf(TX_QUIET, fill.data(), static_cast<int>(fill.size())), 0);
    settings_edit().ignore_msgs = MSG_ERRORS;
    char line[] = "JOIN #c\r";
    tx_buf(TX_REPORT, line, -1);
    EXPECT_TRUE(window_rows().empty());
}

}  // namespace
