/*
 * Sends CTCP requests, actions and replies, the texts framed by \001 inside PRIVMSG and NOTICE,
 * through the client and checks the row shown and the NOTICE sent back. Requests are answered to
 * the sender and reported, actions and replies are only shown. Replies count against a limit kept
 * across lines, so each test starts with it emptied, and the tests on time set the clock before
 * they feed a line. Received CRs must not get into what is sent.
 */
#include <cstdlib>
#include <cstring>
#include <string>

#include "channels/channels.h"
#include "commands/settings.h"
#include "config/config.h"
#include "screen/screen.h"
#include "server/server.h"
#include "session/session.h"
#include "tests/support/fixture.h"

namespace {

// A CTCP reply as send_msg frames it: NOTICE and CR LF.
std::string notice(const std::string& to, const std::string& text) {
    return "NOTICE " + to + " " + text + "\r\n";
}

class Ctcp : public ClientTest {
protected:
    // Joins #c so that lines to it count as the current channel, and empties the reply count,
    // which would otherwise carry over from the test before.
    void SetUp() override {
        client_reset();
        ctcp_flood_reset();
        join_channel("#c");
    }
};

// The reply is given without "NOTICE bob" and the line end, which notice() adds; the row is
// compared whole.
struct RequestCase {
    const char* line;
    const char* reply;  // the NOTICE text; "" for none
    const char* shown;
};

// PING goes back with the spelling and arguments it came with, while FINGER is answered in
// capitals however it was asked. Any of the DCC words gets the same refusal, and an unknown word
// or an empty body is reported without an answer.
TEST_F(Ctcp, RequestsAreAnsweredAndReported) {
    // Set once before the loop, which must not call client_reset or the text would be lost before
    // the FINGER case.
    settings_edit().ctcp_finger_reply = strdup("at the keyboard");
    const RequestCase cases[] = {
        {":bob!u@h PRIVMSG joe :\001ping 771234567\001\r\n", ":\001ping 771234567\001",
         "*** CTCP ping received from bob"},
        {":bob!u@h PRIVMSG #c :\001PING 1 2 3\001\r\n", ":\001PING 1 2 3\001",
         "*** CTCP PING received from bob"},
        {":bob!u@h PRIVMSG joe :\001TIME\001\r\n", ":\001TIME Mon May 23 15:12:52 1994\001",
         "*** CTCP TIME received from bob"},
        {":bob!u@h PRIVMSG joe :\001DCC SEND f 1 2 3\001\r\n",
         ":\001ERROR *Looks for DCC*. Whats that? :)\001", "*** CTCP DCC received from bob"},
        {":bob!u@h PRIVMSG joe :\001xdcc list\001\r\n", ":\001ERROR *Looks for DCC*. Whats that? :)\001",
         "*** CTCP xdcc received from bob"},
        {":bob!u@h PRIVMSG joe :\001GDCC\001\r\n", ":\001ERROR *Looks for DCC*. Whats that? :)\001",
         "*** CTCP GDCC received from bob"},
        {":bob!u@h PRIVMSG joe :\001IDCC\001\r\n", ":\001ERROR *Looks for DCC*. Whats that? :)\001",
         "*** CTCP IDCC received from bob"},
        {":bob!u@h PRIVMSG joe :\001finger\001\r\n", ":\001FINGER at the keyboard\001",
         "*** CTCP finger received from bob"},
        {":bob!u@h PRIVMSG joe :\001USERINFO\001\r\n", ":\001USERINFO \001",
         "*** CTCP USERINFO received from bob"},
        {":bob!u@h PRIVMSG joe :\001CLIENTINFO\001\r\n",
         ":\001CLIENTINFO VERSION FINGER USERINFO TIME (I do not have any online help nor "
         "DCC)\001",
         "*** CTCP CLIENTINFO received from bob"},
        {":bob!u@h PRIVMSG joe :\001SOUND x.wav\001\r\n", "", "*** CTCP SOUND received from bob"},
        // Without its closing delimiter the body runs to the end.
        {":bob!u@h PRIVMSG joe :\001PING 42\r\n", ":\001PING 42\001", "*** CTCP PING received from bob"},
        // Text after the closing delimiter is not part of the body.
        {":bob!u@h PRIVMSG joe :\001PING 42\001 and more\r\n", ":\001PING 42\001",
         "*** CTCP PING received from bob"},
        {":bob!u@h PRIVMSG joe :\001\001\r\n", "", "*** CTCP  received from bob"},
    };
    for (const auto& c : cases) {
        // The table draws more than five replies with the clock standing still, so the limit would
        // refuse the later ones.
        ctcp_flood_reset();
        tb_sent_clear();
        feed_line(c.line);
        // The reply goes to bob even where the request was sent to #c; an empty reply means that
        // nothing at all may be sent.
        EXPECT_EQ(tb_sent(), c.reply[0] ? notice("bob", c.reply) : "") << c.line;
        EXPECT_EQ(last_row(), c.shown) << c.line;
        EXPECT_EQ(last_row_colour(), my_settings.me_col & 0x0F) << c.line;
    }
}

TEST_F(Ctcp, VersionNamesTheBuild) {
    feed_line(":bob!u@h PRIVMSG joe :\001VERSION\001\r\n");
    std::string want = std::string(":\001VERSION Darvi " DARVI_VERSION
                                   " Dos/modem/telnet IRC client. "
                                   "(Last compiled: ") +
                       build_date + " " + build_time + ")\001";
    EXPECT_EQ(tb_sent(), notice("bob", want));
    EXPECT_EQ(last_row(), "*** CTCP VERSION received from bob");
    // The compiler's forms: "May 23 1994" and "15:12:52".
    ASSERT_EQ(std::strlen(build_date), 11u);
    ASSERT_EQ(std::strlen(build_time), 8u);
    // A day below ten is padded with a space, as in "May  3 1994", so these two separators keep
    // their places.
    EXPECT_EQ(build_date[3], ' ');
    EXPECT_EQ(build_date[6], ' ');
    EXPECT_EQ(build_time[2], ':');
    EXPECT_EQ(build_time[5], ':');
}

// Ignoring MSG_CTCP hides the report only; the sender is answered all the same.
TEST_F(Ctcp, TheReportHasItsKindAndTheReplyGoesOutAnyway) {
    settings_edit().ignore_msgs = MSG_CTCP;
    feed_line(":bob!u@h PRIVMSG joe :\001TIME\001\r\n");
    EXPECT_TRUE(window_rows().empty());
    EXPECT_EQ(tb_sent(), notice("bob", ":\001TIME Mon May 23 15:12:52 1994\001"));
}

// No "!user@host" in the prefix, so there is no user to answer, and the request is not reported
// either.
TEST_F(Ctcp, RequestsFromAServerAreIgnored) {
    feed_line(":srv PRIVMSG joe :\001VERSION\001\r\n");
    EXPECT_EQ(tb_sent(), "");
    EXPECT_TRUE(window_rows().empty());
}

TEST_F(Ctcp, ALongPingIsCutToOneLine) {
    std::string body = "PING " + std::string(900, '9');
    feed_line(":bob!u@h PRIVMSG joe :\001" + body + "\001\r\n");
    std::string sent = tb_sent();
    // Makes sure the substr calls below stay inside the string.
    ASSERT_GT(sent.size(), 20u);
    EXPECT_LT(sent.size(), 500u);
    EXPECT_EQ(sent.substr(0, 18), "NOTICE bob :\001PING ");
    // The cut takes digits, never the closing \001 or the line end, so the reply is still a
    // complete CTCP of one line.
    EXPECT_EQ(sent.substr(sent.size() - 3), "\001\r\n");
}

struct ActionCase {
    const char* line;
    const char* shown;
};

// The form depends on the target: the current channel is left out, our own nick gives "->",
// another channel is named. What follows the word ACTION is kept as it is, so two spaces stay two.
TEST_F(Ctcp, ActionsAreShownInThreeForms) {
    const ActionCase cases[] = {
        {":bob!u@h PRIVMSG #c :\001ACTION waves\001\r\n", "* Action: bob waves"},
        {":bob!u@h PRIVMSG #C :\001action waves\001\r\n", "* Action: bob waves"},
        {":bob!u@h PRIVMSG joe :\001ACTION\001\r\n", "* -> Action: bob"},
        {":bob!u@h PRIVMSG JOE :\001ACTION hugs you\001\r\n", "* -> Action: bob hugs you"},
        {":bob!u@h PRIVMSG #d :\001ACTION waves\001\r\n", "* Action:#d bob waves"},
        {":bob!u@h PRIVMSG #c :\001ACTION  two spaces\r\n", "* Action: bob  two spaces"},
    };
    for (const auto& c : cases) {
        client_reset();
        join_channel("#c");
        feed_line(c.line);
        // Exactly one row: an action is not also reported as a CTCP request.
        EXPECT_EQ(window_rows().size(), 1u) << c.line;
        EXPECT_EQ(last_row(), c.shown) << c.line;
        EXPECT_EQ(last_row_colour(), my_settings.action_col & 0x0F) << c.line;
        EXPECT_EQ(tb_sent(), "") << c.line;
        client_reset();
        join_channel("#c");
        // Actions have a kind of their own and are hidden by it, not by MSG_CTCP.
        settings_edit().ignore_msgs = MSG_ACTIONS;
        feed_line(c.line);
        EXPECT_TRUE(window_rows().empty()) << c.line;
    }
}

struct ReplyCase {
    const char* line;
    const char* shown;
};

// The round trip is the clock minus the number sent back: 771234567 - 771234560 = 7. A number
// ahead of the clock gives a negative time, and none at all counts as 0, which shows the whole
// clock value. PINGX is another word and is shown like any other reply.
TEST_F(Ctcp, RepliesAreShownWithThePingRoundTrip) {
    const ReplyCase cases[] = {
        {":bob!u@h NOTICE joe :\001PING 771234560\001\r\n", "** CTCP PING reply from bob 7 seconds"},
        {":bob!u@h NOTICE joe :\001ping 771234567\001\r\n", "** CTCP PING reply from bob 0 seconds"},
        {":bob!u@h NOTICE joe :\001PING 771234570\001\r\n", "** CTCP PING reply from bob -3 seconds"},
        {":bob!u@h NOTICE joe :\001PING\001\r\n", "** CTCP PING reply from bob 771234567 seconds"},
        {":bob!u@h NOTICE joe :\001VERSION xyz 1.0\001\r\n", "** CTCP reply from bob VERSION xyz 1.0"},
        {":bob!u@h NOTICE joe :\001TIME Mon May 23\r\n", "** CTCP reply from bob TIME Mon May 23"},
        {":bob!u@h NOTICE joe :\001PINGX 5\001\r\n", "** CTCP reply from bob PINGX 5"},
    };
    for (const auto& c : cases) {
        client_reset();
        tb_set_epoch(771234567);
        feed_line(c.line);
        EXPECT_EQ(last_row(), c.shown) << c.line;
        EXPECT_EQ(last_row_colour(), my_settings.me_col & 0x0F) << c.line;
        // A reply must never be answered, or two clients could go on answering each other.
        EXPECT_EQ(tb_sent(), "") << c.line;
        client_reset();
        settings_edit().ignore_msgs = MSG_CTCP;
        feed_line(c.line);
        EXPECT_TRUE(window_rows().empty()) << c.line;
    }
}

int replies_sent() {
    std::string s = tb_sent();
    int n = 0;
    // The step of one after each hit moves the search past it; without that the same NOTICE would
    // be found for ever.
    for (size_t at = 0; (at = s.find("NOTICE bob", at)) != std::string::npos; at++) n++;
    return n;
}

struct FloodStep {
    int at;  // seconds after the start
    bool replied;
};

// The steps share one window, so their order matters. A reply leaves it at an age of 30: at 30 the
// one from 0 is gone, and 10, 20, 25 and 29 leave room for one more. Refused requests are not
// counted, or those at 31 and 39 would keep the window full at 40.
TEST_F(Ctcp, AutomaticRepliesAreLimitedToFiveInThirtySeconds) {
    const FloodStep steps[] = {
        {0, true},
        {10, true},
        {20, true},
        {25, true},
        {29, true},
        {29, false},  // a sixth within the window
        {30, true},  // the first reply has left the window
        {31, false},
        {39, false},  // 10, 20, 25, 29 and 30 are all still in it
        {40, true},
        // By 60 only 40 is left in the window: four more fit, not five.
        {60, true},
        {60, true},
        {60, true},
        {60, true},
        {60, false},
    };
    const int32_t start = 769705972;
    for (const auto& s : steps) {
        tb_set_epoch(start + s.at);
        tb_sent_clear();
        size_t rows = window_rows().size();
        feed_line(":bob!u@h PRIVMSG #c :\001VERSION\001\r\n");
        EXPECT_EQ(replies_sent(), s.replied ? 1 : 0) << "at " << s.at;
        // Refused or not, the request is reported.
        EXPECT_EQ(last_row(), "*** CTCP VERSION received from bob") << "at " << s.at;
        EXPECT_GE(window_rows().size(), rows);
    }
}

// Twenty requests that draw no answer leave all five places free. The CLIENTINFO after five PINGs
// is refused, so the limit is one for all words together.
TEST_F(Ctcp, RequestsWithoutAReplyDoNotCountAgainstTheLimit) {
    for (int i = 0; i < 10; i++) feed_line(":bob!u@h PRIVMSG #c :\001ACTION waves\001\r\n");
    for (int i = 0; i < 10; i++) feed_line(":bob!u@h PRIVMSG #c :\001SOUND x\001\r\n");
    tb_sent_clear();
    for (int i = 0; i < 5; i++) feed_line(":bob!u@h PRIVMSG #c :\001PING 1\001\r\n");
    EXPECT_EQ(replies_sent(), 5);
    tb_sent_clear();
    feed_line(":bob!u@h PRIVMSG #c :\001CLIENTINFO\001\r\n");
    EXPECT_EQ(replies_sent(), 0);
}

TEST_F(Ctcp, AClockSetBackDoesNotBlockReplies) {
    tb_set_epoch(800000000);
    for (int i = 0; i < 5; i++) feed_line(":bob!u@h PRIVMSG #c :\001PING 1\001\r\n");
    // The five replies now lie 100000000 seconds ahead. Their age is negative and so below 30;
    // taken as recent, they would block replies until the clock caught up.
    tb_set_epoch(700000000);
    tb_sent_clear();
    feed_line(":bob!u@h PRIVMSG #c :\001PING 1\001\r\n");
    EXPECT_EQ(replies_sent(), 1);
}

}  // namespace

// A CR inside received text would end our line there and start one of the
// sender's choosing; it is removed wherever the text is copied out.
TEST_F(Ctcp, ReceivedLineBreaksNeverReachTheWire) {
    // Only the CR goes and the text around it closes up: "1\rQUIT" becomes "1QUIT", which stays
    // inside the NOTICE as harmless text.
    struct {
        const char* line;
        const char* sent;
    } cases[] = {
        {":bob!b@h PRIVMSG joe :\001PING 1\rQUIT :x\001\r\n", "NOTICE bob :\001PING 1QUIT :x\001\r\n"},
        {":bob!b@h PRIVMSG joe :\001PING a\r\rb\001\r\n", "NOTICE bob :\001PING ab\001\r\n"},
        {":bob!b@h PRIVMSG joe :\001PING \r\001\r\n", "NOTICE bob :\001PING \001\r\n"},
    };
    for (const auto& c : cases) {
        ctcp_flood_reset();
        tb_sent_clear();
        feed_line(c.line);
        EXPECT_EQ(tb_sent(), c.sent) << c.line;
    }
    // A new nick kicked by STOP_NICKC, and an invitation's channel.
    settings_edit().stop_nickc = 1;
    tb_sent_clear();
    feed_line(":bob!b@h NICK :rob\rQUIT :x\r\n");
    // The whole new nick, its CR removed, stands in one KICK line; no line that begins with QUIT
    // is sent.
    EXPECT_EQ(tb_sent(), "KICK #c robQUIT :x :bye bye..\r\n");
    feed_line(":bob!b@h INVITE joe :#d\rQUIT\r\n");
    // Removed already when the name is stored, so a later join by invitation cannot send it.
    EXPECT_STREQ(my_session.invite_chan, "#dQUIT");
}
