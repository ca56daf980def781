// The send queue on the test clock: the user's lines five at once and then
// one every 2 s, the count on the status line, Esc taking them back, the
// client's own lines never waiting, and the bound of the transmit ring.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "channels/channels.h"
#include "config/config.h"
#include "core/client.h"
#include "serial/serial.h"
#include "session/session.h"
#include "tests/support/fixture.h"

namespace {

class Queue : public ClientTest {
protected:
    void SetUp() override {
        ClientTest::SetUp();
        tx_pacing(1);
        join_channel("#c");
        tb_sent_clear();
    }
    static int lines_sent() {
        const std::string s = tb_sent();
        int n = 0;
        for (size_t at = s.find("PRIVMSG #c :"); at != std::string::npos; at = s.find("PRIVMSG #c :", at + 1))
            n++;
        return n;
    }
    static std::string status() { return tb_row(24); }
};

TEST_F(Queue, FiveAtOnceThenOneEveryTwoSeconds) {
    for (int i = 1; i <= 12; i++) type_input("line " + std::to_string(i));
    EXPECT_EQ(lines_sent(), 5);
    EXPECT_NE(status().find("Q:7"), std::string::npos) << status();
    // The loop's wait would move the test clock on to the next line's time.
    tb_advance_ms(1999);
    tx_queue_pump();
    EXPECT_EQ(lines_sent(), 5);
    tb_advance_ms(1);
    tx_queue_pump();
    EXPECT_EQ(lines_sent(), 6);
    EXPECT_NE(status().find("Q:6"), std::string::npos) << status();
    // In the order typed.
    EXPECT_NE(tb_sent().find("PRIVMSG #c :line 5\r\nPRIVMSG #c :line 6\r\n"), std::string::npos);
    // The client's own answer does not wait behind them.
    tb_sent_clear();
    tb_feed("PING :irc.example\r\n");
    run_passes();
    EXPECT_EQ(tb_sent(), "PONG :irc.example\r");
    // Esc on an empty input line takes back what waits.
    tb_key(KEY_ESC);
    run_passes();
    EXPECT_EQ(last_row(), "* 6 queued lines dropped");
    EXPECT_EQ(status().find("Q:"), std::string::npos) << status();
    tb_advance(10);
    run_passes();
    EXPECT_EQ(tb_sent(), "PONG :irc.example\r");
    // A quiet spell fills the bucket again.
    for (int i = 0; i < 5; i++) type_input("again");
    EXPECT_EQ(lines_sent(), 5);
}

TEST_F(Queue, BoundedByTheTransmitRing) {
    // As the Enter key has it: a refused line is said.
    const std::string text(280, 'x');
    for (int i = 0; i < 12; i++) type_input(text);
    // Five sent, six of 296 bytes (and their lengths) wait in 2048, the
    // last refused.
    EXPECT_EQ(lines_sent(), 5);
    EXPECT_EQ(window_count("** Line not sent: transmit buffer full"), 1);
    EXPECT_EQ(tx_queue_lines(), 6);
}

TEST_F(Queue, TtyModeAndTheRegistrationAreNotPaced) {
    for (int i = 0; i < 8; i++) type_input("x");
    tb_sent_clear();
    init_irc();
    EXPECT_NE(tb_sent().find("NICK joe"), std::string::npos);
    tx_queue_drop();
    set_irc_mode(0);
    for (int i = 0; i < 8; i++) run_cmd("quote PING " + std::to_string(i));
    EXPECT_EQ(tx_queue_lines(), 0);
}

}  // namespace

namespace {

struct SplitCase {
    const char* name;
    std::string text;
    size_t room, cut;
};

TEST(Split, WhereALongTextIsCut) {
    const std::string a50(50, 'a');
    const SplitCase cases[] = {
        {"fits whole", "short text", 20, 10},
        {"at the last blank within reach", a50 + " " + std::string(30, 'b') + " cc", 83, 81},
        {"no blank within 40 bytes: at the room", a50 + " " + std::string(100, 'b'), 100, 100},
        {"never inside a UTF-8 character", std::string(9, 'x') + "\xC3\xA9" + "yyyy", 10, 9},
        {"nor inside a four-byte one", std::string(8, 'x') + "\xF0\x9F\x98\x80" + "yy", 10, 8},
        {"nor between a colour code and its digits",
         std::string(97, 'x') + "\x03"
                                "04,12red",
         100, 97},
        {"a colour code whole before the cut stays",
         std::string(90, 'x') +
             "\x03"
             "04red" +
             std::string(20, 'z'),
         100, 100},
    };
    for (const SplitCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(split_point(c.text.data(), c.text.size(), c.room), c.cut);
    }
}

class LongText : public ClientTest {};

TEST_F(LongText, AMessageLongerThanALineGoesInPiecesThatJoinAgain) {
    join_channel("#c");
    set_own_address("~j", "client.example.net");
    std::string text;
    for (int i = 0; text.size() < 1200; i++) text += "word" + std::to_string(i) + " ";
    text.resize(1200);
    for (int action = 0; action < 2; action++) {
        tb_sent_clear();
        type_input((action ? "/me " : "") + text);
        const std::string sent = tb_sent(), start = action ? "PRIVMSG #c :\001ACTION " : "PRIVMSG #c :";
        std::string joined;
        int pieces = 0;
        for (size_t at = 0; at < sent.size(); pieces++) {
            const size_t end = sent.find("\r\n", at);
            ASSERT_NE(end, std::string::npos);
            std::string line = sent.substr(at, end - at);
            // As the server passes it on: the prefix, the line, CR LF.
            EXPECT_LE(std::string(":joe!~j@client.example.net ").size() + line.size() + 2, 512u);
            ASSERT_EQ(line.rfind(start, 0), 0u) << line;
            line = line.substr(start.size());
            if (action) {
                ASSERT_EQ(line.back(), '\001');
                line.pop_back();
            }
            EXPECT_NE(line.back(), ' ');  // cut at a blank, which goes
            joined += (joined.empty() ? "" : " ") + line;
            at = end + 2;
        }
        EXPECT_EQ(joined, text) << action;
        EXPECT_EQ(pieces, 3) << action;
    }
}

}  // namespace
