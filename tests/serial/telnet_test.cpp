// Telnet on the line: the far end's commands taken out and answered, 0xFF
// as data both ways, whatever the reads cut.
#include <gtest/gtest.h>

#include <string>

#include "commands/settings.h"
#include "config/config.h"
#include "core/client.h"
#include "serial/serial.h"
#include "session/session.h"
#include "tests/support/fixture.h"

namespace {

// Checks telnet handling at two levels. The Telnet tests call telnet_filter directly on a fresh
// Ttelnet, running one table first with whole inputs and then a byte at a time, and both runs must
// give the same data and answers. The TelnetLine tests feed bytes to the line, run main-loop
// passes and then read what was sent or shown. Those share the config, the settings and the line's
// negotiation state, so their SetUp turns telnet on and resets the negotiation before the test
// body runs.
const std::string IAC = "\xff", WILL = "\xfb", WONT = "\xfc", DO = "\xfd", DONT = "\xfe";
const std::string ECHO = "\x01", SGA = "\x03", TTYPE = "\x18", NAWS = "\x1f", LINEMODE = "\x22";
const std::string SB = "\xfa", SE = "\xf0", DM = "\xf2";

struct Filtered {
    std::string data, answers;
};

// Works on a copy, because telnet_filter rewrites its buffer in place: the kept bytes move to the
// front and the return value counts them. The answers come back in a separate buffer with their
// own length. Parser and option state stay in the Ttelnet, so repeated calls with the same one
// continue a single stream.
Filtered filter(Ttelnet* t, const std::string& in) {
    std::string buf = in;
    char answers[3 * 256];
    int len = 0;
    int kept = telnet_filter(t, buf.data(), static_cast<int>(buf.size()), answers, &len);
    return {buf.substr(0, static_cast<size_t>(kept)), std::string(answers, static_cast<size_t>(len))};
}

struct Case {
    const char* name;
    std::string in, data, answers;
};

// In the last row the doubled IAC inside the subnegotiation does not end it; the data resumes
// after IAC SE, which leaves "xz". The literal for "a, FF, b" is split because a hex escape would
// otherwise take the b as another digit.
const Case cases[] = {
    {"plain text", "OK\r\n", "OK\r\n", ""},
    {"IAC IAC is the byte", "a" + IAC + IAC + "b",
     "a\xff"
     "b",
     ""},
    {"DO is refused", IAC + DO + LINEMODE + "x", "x", IAC + WONT + LINEMODE},
    {"WILL is refused", IAC + WILL + NAWS, "", IAC + DONT + NAWS},
    {"the terminal type and window size are ours to tell", IAC + DO + TTYPE + IAC + DO + NAWS, "",
     IAC + WILL + TTYPE + IAC + WILL + NAWS},
    {"the Data Mark of a Synch is taken out", "before" + IAC + DM + "after", "beforeafter", ""},
    {"the far end's echo is taken", IAC + WILL + ECHO + IAC + WILL + SGA, "",
     IAC + DO + ECHO + IAC + DO + SGA},
    {"suppress-go-ahead both ways", IAC + DO + SGA, "", IAC + WILL + SGA},
    {"our echo is refused", IAC + DO + ECHO, "", IAC + WONT + ECHO},
    {"WONT and DONT of what is off: no answer", IAC + WONT + ECHO + IAC + DONT + SGA, "", ""},
    {"two-byte commands", "a" + IAC + "\xf1" + IAC + "\xf9" + "b", "ab", ""},
    {"a subnegotiation goes whole", "x" + IAC + "\xfa\x18\x01" + IAC + IAC + "y" + IAC + "\xf0z", "xz", ""},
};

TEST(Telnet, CommandsAreTakenOutAndAnswered) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Ttelnet t;
        Filtered f = filter(&t, c.in);
        EXPECT_EQ(f.data, c.data);
        EXPECT_EQ(f.answers, c.answers);
    }
}

TEST(Telnet, TheSameInReadsOfOneByte) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // One Ttelnet serves the whole row, since a three-byte command now arrives in three calls
        // and the IAC and the verb have to be remembered between them.
        Ttelnet t;
        Filtered all;
        for (char b : c.in) {
            Filtered f = filter(&t, std::string(1, b));
            all.data += f.data;
            all.answers += f.answers;
        }
        EXPECT_EQ(all.data, c.data);
        EXPECT_EQ(all.answers, c.answers);
    }
}

// The calls build on one another, so their order matters. A request that changes an option is
// answered and a repeat gets silence, which is what keeps two ends from answering each other
// forever. WILL and WONT concern the far end's side of an option, DO and DONT ours.
TEST(Telnet, AnOptionInForceIsNotAnsweredAgain) {
    Ttelnet t;
    EXPECT_EQ(filter(&t, IAC + WILL + ECHO).answers, IAC + DO + ECHO);
    EXPECT_EQ(filter(&t, IAC + WILL + ECHO).answers, "");
    EXPECT_EQ(filter(&t, IAC + WONT + ECHO).answers, IAC + DONT + ECHO);
    EXPECT_EQ(filter(&t, IAC + WONT + ECHO).answers, "");
    EXPECT_EQ(filter(&t, IAC + DO + SGA).answers, IAC + WILL + SGA);
    EXPECT_EQ(filter(&t, IAC + DO + SGA).answers, "");
    EXPECT_EQ(filter(&t, IAC + DONT + SGA).answers, IAC + WONT + SGA);
}

class TelnetLine : public ClientTest {
protected:
    void SetUp() override {
        ClientTest::SetUp();
        config_edit().telnet = 1;
        set_irc_mode(0);
        line_telnet_reset();
    }
};

TEST_F(TelnetLine, NegotiationIsAnsweredAndNotShown) {
    tb_feed(IAC + DO + LINEMODE + IAC + WILL + ECHO + "CONNECT 9600\r\n");
    for (int i = 0; i < 3; i++) main_pass();
    EXPECT_EQ(last_row(), "CONNECT 9600");
    EXPECT_EQ(tb_sent(), IAC + WONT + LINEMODE + IAC + DO + ECHO);
}

// A host asks for the terminal type and is told; one that never agreed to
// it is told nothing.
TEST_F(TelnetLine, TheTerminalTypeIsToldWhenAskedFor) {
    // The 1 after TTYPE asks for the name; the reply carries a 0 in that place, followed by the
    // name.
    const std::string send = IAC + SB + TTYPE + "\x01" + IAC + SE;
    const struct {
        // A configured name wins in either mode and is sent as spelled. When it is empty the mode
        // decides: VT100 with terminal 0, XTERM with terminal 1.
        const char* term;
        int16_t terminal;  // terminal mode's emulator is an xterm
        std::string told;
    } cases[] = {
        {"", 0, "VT100"},
        {"xterm", 0, "xterm"},
        {"", 1, "XTERM"},
        {"vt220", 1, "vt220"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.told);
        line_telnet_reset();
        settings_edit().terminal = c.terminal;
        snprintf(config_edit().telnet_term, sizeof my_config.telnet_term, "%s", c.term);
        tb_sent_clear();
        tb_feed(send);
        run_passes();
        EXPECT_EQ(tb_sent(), "") << "TTYPE was not agreed";
        // Agreement and request arrive in one feed, so the DO must take effect before the
        // subnegotiation behind it is handled.
        tb_feed(IAC + DO + TTYPE + send);
        run_passes();
        EXPECT_EQ(tb_sent(),
                  IAC + WILL + TTYPE + IAC + SB + TTYPE + std::string(1, '\0') + c.told + IAC + SE);
    }
}

// NAWS: the message window's columns and rows, again after every resize,
// a byte 255 doubled.
TEST_F(TelnetLine, TheWindowSizeIsToldAndToldAgainAfterAResize) {
    tb_feed(IAC + DO + NAWS);
    run_passes();
    // 80 columns are 00 50 and 22 rows are 00 16, high byte first. The explicit length keeps the
    // NULs in the string.
    EXPECT_EQ(tb_sent(), IAC + WILL + NAWS + IAC + SB + NAWS + std::string("\0\x50\0\x16", 4) + IAC + SE);
    tb_sent_clear();
    tb_resize(30, 255);
    run_passes();
    // 255 columns are 00 FF, and the FF is doubled, so four bytes of size become five. The 30-row
    // screen leaves 27 rows (1B) for the message window.
    EXPECT_EQ(tb_sent(), IAC + SB + NAWS + std::string("\0\xff\xff\0\x1b", 5) + IAC + SE);
    // Without NAWS agreed a resize says nothing.
    line_telnet_reset();
    tb_sent_clear();
    tb_resize(25, 80);
    run_passes();
    EXPECT_EQ(tb_sent(), "");
}

TEST_F(TelnetLine, SentDataDoublesTheByteFF) {
    char text[] = "caf\xff\r";
    EXPECT_GE(tx_buf(TX_QUIET, text, 5), 0);
    EXPECT_EQ(tb_sent(), "caf\xff\xff\r");
    tb_sent_clear();
    // The setting is looked at on each send, so the same five bytes now go out unchanged.
    config_edit().telnet = 0;
    EXPECT_GE(tx_buf(TX_QUIET, text, 5), 0);
    EXPECT_EQ(tb_sent(), "caf\xff\r");
}

// With telnet on, a break travels as the two bytes IAC F3 in the data stream, and the line itself
// is not put into a break condition.
TEST_F(TelnetLine, BreakIsTelnetsOwn) {
    send_break();
    EXPECT_EQ(tb_sent(), IAC + "\xf3");
    EXPECT_EQ(tb_breaks(), 0);
}

}  // namespace
