// The main loop: line assembly, receive priority, the notify poll, MSWIN
// and the ways the loop ends.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "commands/settings.h"
#include "config/config.h"
#include "core/client.h"
#include "lists/notify.h"
#include "platform/keyboard.h"
#include "screen/screen.h"
#include "serial/serial.h"
#include "session/session.h"
#include "tests/support/fixture.h"

namespace {

class Loop : public ClientTest {
protected:
    void SetUp() override {
        ClientTest::SetUp();
        set_irc_mode(0);  // TTY mode shows every line as it came
    }
    // Passes until one reads nothing and no key is left, at most max.
    int run_idle(int max = 100) {
        int passes = 0;
        while (passes < max) {
            passes++;
            if (main_pass()) break;
            if (line_port.rx_free == line_port.rx_size && tb_keys_waiting() == 0) {
                main_pass();
                break;
            }
        }
        return passes;
    }
};

TEST_F(Loop, PartialLineWaitsForItsLineFeed) {
    tb_feed("login: ");
    main_pass();
    EXPECT_TRUE(window_rows().empty());
    EXPECT_EQ(rx_pos, 7);

    tb_feed("joe\r\n");
    main_pass();
    EXPECT_EQ(window_rows(), std::vector<std::string>{"login: joe"});
    EXPECT_EQ(rx_pos, 0);
}

TEST_F(Loop, SeveralLinesInOneReadGoOutInOrder) {
    tb_feed("one\r\ntwo\r\nthree\r\npart");
    main_pass();
    EXPECT_EQ(window_rows(), (std::vector<std::string>{"one", "two", "three"}));
    EXPECT_EQ(rx_pos, 4);
    // The cursor is back on the input row after the lines.
    int x, y;
    tb_cursor(&x, &y);
    EXPECT_EQ(y, 25);
    EXPECT_EQ(x, 1);
}

TEST_F(Loop, ReceivedLinesAreShownInTextColour) {
    set_colour(my_settings.error_col);
    tb_feed("plain\r\n");
    main_pass();
    EXPECT_EQ(tb_attr(1, 1) & 0x0F, my_settings.text_col & 0x0F);
}

TEST_F(Loop, NulBytesAreDropped) {
    tb_feed(std::string("ab\0cd\r\n", 7));
    main_pass();
    EXPECT_EQ(window_rows(), std::vector<std::string>{"abcd"});
}

// Lines of 998 bytes and more, on a screen wide enough that no line wraps.
// (How much of a long line the window shows is the message window's
// business; what matters here is where one line ends and the next begins.)
class LongLines : public Loop {
protected:
    void SetUp() override {
        client_reset(25, 1010);
        set_irc_mode(0);
    }
};

// The messages shown, with wrapped continuation rows ("+...") joined back on.
std::vector<std::string> messages() {
    std::vector<std::string> out;
    for (const auto& r : window_rows()) {
        if (!out.empty() && r[0] == '+')
            out.back() += r.substr(1);
        else
            out.push_back(r);
    }
    return out;
}

TEST_F(LongLines, A998ByteLineWithItsLineFeedIsOneLine) {
    tb_feed(std::string(996, 'a') + "\r\n" + "next\r\n");  // 998 bytes, then the LF
    run_idle();
    auto rows = messages();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0], std::string(996, 'a'));
    EXPECT_EQ(rows[1], "next");
}

TEST_F(LongLines, LongerLinesAreCutAt998BytesAndNothingIsLost) {
    // 1000 a's: the first 998 are a line of their own, the other two start
    // the next line.
    tb_feed(std::string(1000, 'a') + "bc\r\n" + "next\r\n");
    run_idle();
    auto rows = messages();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0], std::string(998, 'a'));
    EXPECT_EQ(rows[1], "aabc");
    EXPECT_EQ(rows[2], "next");

    // A flood without any LF keeps being handed on in 998-byte pieces.
    client_reset(25, 1010);
    set_irc_mode(0);
    tb_feed(std::string(3000, 'x'));
    run_idle();
    rows = messages();
    ASSERT_EQ(rows.size(), 3u);
    for (const auto& r : rows) EXPECT_EQ(r, std::string(998, 'x'));
    EXPECT_EQ(rx_pos, 3000 - 3 * 998);
    EXPECT_EQ(std::string(rx_line, rx_pos), "xxxxxx");
}

// Where lines end must not depend on how the bytes come in: the same bytes
// in one block, byte by byte and in the loop's blocks give the same lines.
TEST_F(LongLines, LinesDoNotDependOnTheBlocksTheyCameIn) {
    const std::string a998(998, 'a');
    struct Case {
        std::string bytes;
        std::vector<std::string> lines;
        int pending;  // rx_pos afterwards
    } cases[] = {
        {"one\r\ntwo\r\nthr", {"one", "two"}, 3},
        {std::string("\0\0x\0y\0\r\0\n\0", 10), {"xy"}, 0},
        {a998 + std::string("\0\n", 2), {a998}, 0},  // a NUL is no byte of the line
        {a998 + std::string("\0b\n", 3), {a998, "b"}, 0},
        {a998 + "\nx\n", {a998, "x"}, 0},
        {std::string(997, 'a') + "bc\n", {std::string(997, 'a') + "b", "c"}, 0},
        {std::string(2000, 'z') + "\n", {std::string(998, 'z'), std::string(998, 'z'), "zzzz"}, 0},
        {std::string(1996, 'q'), {std::string(998, 'q')}, 998},
    };
    for (const Case& c : cases) {
        for (size_t block : {c.bytes.size(), size_t{1}, size_t{7}, size_t{199}}) {
            SCOPED_TRACE(testing::Message() << c.bytes.size() << " bytes in blocks of " << block);
            client_reset(25, 1010);
            set_irc_mode(0);
            for (size_t at = 0; at < c.bytes.size(); at += block) {
                size_t k = std::min(block, c.bytes.size() - at);
                rx_bytes(c.bytes.data() + at, static_cast<int>(k));
            }
            EXPECT_EQ(messages(), c.lines);
            EXPECT_EQ(rx_pos, c.pending);
        }
    }
}

TEST_F(LongLines, LongLinesInIrcModeAreSafe) {
    set_irc_mode(1);
    std::string text(1500, 'w');
    tb_feed(":bob!u@h PRIVMSG joe :" + text + "\r\n:bob!u@h PRIVMSG joe :after\r\n");
    run_idle();
    EXPECT_EQ(rx_pos, 0);
    EXPECT_NE(last_row().find("after"), std::string::npos);
}

TEST_F(Loop, KeysWaitWhileDataKeepsArriving) {
    // Lines of 20 bytes, more than a batch taken whole.
    std::string lines;
    for (int i = 0; lines.size() <= 2 * static_cast<size_t>(RX_BATCH_BYTES); i++)
        lines += "line " + std::to_string(1000 + i) + " ........\r\n";
    // Pieces of RX_READ_MAX until what is left is a batch, which goes whole.
    int reads = 1;
    for (size_t left = lines.size(); left > static_cast<size_t>(RX_BATCH_BYTES); left -= RX_READ_MAX) reads++;
    const std::string last = lines.substr(lines.size() - 20, 18);
    tb_feed(lines);
    tb_type("x");
    tb_key(KEY_ALT_X);

    int passes = 0;
    while (line_port.rx_free < line_port.rx_size || passes == 0) {
        EXPECT_EQ(tb_keys_waiting(), 2u);
        EXPECT_EQ(main_pass(), 0);
        passes++;
        ASSERT_LT(passes, 10);
    }
    // The pass whose read emptied the ring is the first to take a key.
    EXPECT_EQ(passes, reads);
    EXPECT_EQ(tb_keys_waiting(), 1u);
    EXPECT_STREQ(input_line, "x");
    // Alt-X takes effect only now, with every line shown.
    EXPECT_EQ(main_pass(), 1);
    EXPECT_EQ(last_row(), last);
}

// A steady stream at line speed, through waits that end where the real
// ones would (the test clock moved on to each wait's end).
class Batching : public Loop {
protected:
    void SetUp() override {
        Loop::SetUp();
        tb_timed_waits(true);
    }
    // Lines "line N" padded to 60 bytes with their CR LF, the bytes of a
    // 115200-baud line (11.52 bytes a millisecond) handed on every
    // millisecond from start; returns the moment of each line's LF.
    std::vector<uint64_t> stream(int count, uint64_t start) {
        std::string bytes;
        std::vector<size_t> lf_at;
        for (int i = 0; i < count; i++) {
            std::string text = "line " + std::to_string(1000 + i) + " ";
            bytes += text + std::string(58 - text.size(), '.') + "\r\n";
            lf_at.push_back(bytes.size() - 1);
        }
        std::vector<uint64_t> lf_ms;
        size_t sent = 0, line = 0;
        for (uint64_t ms = 1; sent < bytes.size(); ms++) {
            size_t due = std::min(bytes.size(), static_cast<size_t>(static_cast<double>(ms) * 11.52));
            if (due == sent) continue;
            tb_feed_at(start + ms, bytes.substr(sent, due - sent));
            sent = due;
            while (line < lf_at.size() && lf_at[line] < sent) {
                lf_ms.push_back(start + ms);
                line++;
            }
        }
        return lf_ms;
    }
    // The numbers of the lines on the screen, oldest first.
    static std::vector<int> shown() {
        std::vector<int> out;
        for (const auto& r : window_rows())
            if (r.rfind("line ", 0) == 0) out.push_back(std::stoi(r.substr(5)) - 1000);
        return out;
    }
};

TEST_F(Batching, AStreamIsShownWholeInOrderAndWithinItsBound) {
    const int count = 200;  // a little over a second
    const std::vector<uint64_t> lf_ms = stream(count, clk_ms());
    int newest = -1, passes = 0;
    while (newest < count - 1) {
        ASSERT_LT(++passes, 10000);
        main_pass();
        std::vector<int> now_shown = shown();
        if (now_shown.empty()) continue;
        // Nothing lost, nothing out of order: what the screen shows runs on
        // from what it showed before, line after line.
        for (size_t i = 1; i < now_shown.size(); i++) ASSERT_EQ(now_shown[i], now_shown[i - 1] + 1);
        ASSERT_LE(now_shown.front(), newest + 1);
        ASSERT_GE(now_shown.back(), newest);
        newest = now_shown.back();
        // Every line whose LF came RX_BATCH_MS and a millisecond ago is shown.
        for (int i = newest + 1; i < count; i++)
            ASSERT_GT(lf_ms[static_cast<size_t>(i)] + RX_BATCH_MS + 1, clk_ms()) << "line " << i;
    }
    // The line was looked at once a batch, not for every millisecond's bytes.
    const uint64_t took = lf_ms.back() - lf_ms.front();
    EXPECT_LE(tb_waits().size(), took / RX_BATCH_MS + 4);
    EXPECT_EQ(rx_pos, 0);
}

TEST_F(Batching, KeysAndTheEchoOfThemAreNotHeldBack) {
    const uint64_t start = clk_ms();
    stream(100, start);
    const uint64_t key_at = start + 201;  // amid a batch's hold
    uint8_t shift;
    const Key x = kb_ascii_key('x', &shift);
    tb_key_at(key_at, x, shift);
    tb_feed_at(key_at + 2, "x");  // the far end's echo, amid the stream
    while (clk_ms() < key_at) main_pass();
    // The wait that held the line off ended at the key, which the next pass takes.
    EXPECT_EQ(clk_ms(), key_at);
    EXPECT_GT(tb_waits().back().hold_ms, 0);
    main_pass();
    EXPECT_STREQ(input_line, "x");
    // The echo is read as it comes, not a batch later.
    while (clk_ms() < key_at + 2) main_pass();
    EXPECT_EQ(clk_ms(), key_at + 2);
    main_pass();
    const std::string got = std::string(rx_line, static_cast<size_t>(rx_pos)) + last_row();
    EXPECT_NE(got.find('x'), std::string::npos) << got;
}

TEST_F(Batching, AFloodIsReadOnWithoutAHold) {
    // Half the receive ring at once is a flood; a few lines are a trickle.
    const struct {
        size_t bytes;
        bool held;
    } cases[] = {{static_cast<size_t>(line_port.rx_size / 2), false}, {300, true}};
    for (const auto& c : cases) {
        tb_feed(std::string(c.bytes - 2, 'f') + "\r\n");
        for (int guard = 0; tb_waits().empty() && guard < 100; guard++) main_pass();
        ASSERT_FALSE(tb_waits().empty()) << c.bytes;
        EXPECT_EQ(tb_waits().front().hold_ms > 0, c.held) << c.bytes;
        tb_advance_ms(1000);
        main_pass();  // the next wait of a quiet line is not held either
        tb_reset_waits();
    }
}

TEST_F(Batching, APromptShowsAfterItsQuietTime) {
    const uint64_t start = clk_ms();
    const std::vector<uint64_t> lf_ms = stream(20, start);
    const uint64_t prompt_at = lf_ms.back() + 3;
    tb_feed_at(prompt_at, "login: ");
    uint64_t shown_at = 0;
    for (int guard = 0; !shown_at && guard < 1000; guard++) {
        const uint64_t pass_at = clk_ms();  // the wait at the pass's end moves the clock on
        main_pass();
        if (last_row() == "login:") shown_at = pass_at;
    }
    ASSERT_NE(shown_at, 0u) << last_row() << " at " << clk_ms() - prompt_at;
    // Not before the line was quiet for 50 ms, and not a batch later than that.
    EXPECT_GE(shown_at, prompt_at + 50);
    EXPECT_LE(shown_at, prompt_at + 50 + RX_BATCH_MS);
}

TEST_F(Loop, AltXEndsThePassInWhichItIsRead) {
    tb_key(KEY_ALT_X);
    EXPECT_EQ(main_pass(), 1);
    EXPECT_EQ(last_key, KEY_ALT_X);
}

TEST_F(Loop, AQuitRequestEndsTheLoop) {
    EXPECT_EQ(main_pass(), 0);
    tb_quit();
    EXPECT_EQ(main_pass(), 1);
}

TEST_F(Loop, NotifyPollOnlyInIrcModeAndWithNoPartialLine) {
    add_notify(notify_list, "bob");
    notify_welcome();
    update_time(&last_poll);
    struct Case {
        int irc_mode;
        const char* pending;
        bool polls;
    } cases[] = {
        {0, "", false},
        {1, "half a li", false},
        {1, "", true},
    };
    for (const auto& c : cases) {
        set_irc_mode(static_cast<int16_t>(c.irc_mode));
        rx_pos = 0;
        tb_feed(c.pending);
        tb_advance(60);
        tb_sent_clear();
        main_pass();
        main_pass();
        EXPECT_EQ(tb_sent().find("ISON") != std::string::npos, c.polls)
            << c.irc_mode << " '" << c.pending << "'";
    }
}

TEST_F(Loop, NotifyPollOncePerMinute) {
    set_irc_mode(1);
    notify_welcome();
    add_notify(notify_list, "bob");
    tb_set_time(1994, 5, 23, 15, 13, 0);
    update_time(&last_poll);
    main_pass();
    EXPECT_EQ(tb_sent(), "");
    tb_advance(60);
    main_pass();
    main_pass();
    std::string once = tb_sent();
    EXPECT_NE(once.find("ISON"), std::string::npos);
    tb_advance(10);
    main_pass();
    EXPECT_EQ(tb_sent(), once);
}

// Alt-R in a later minute than the last poll: the poll must not come between
// NICK and the welcome, where servers answer 451; the 001 polls at once.
TEST_F(Loop, NotifyPollWaitsForTheWelcome) {
    add_notify(notify_list, "bob");
    // Two minutes pass after the first welcome: the keepalive's PING is not
    // what is looked at here.
    settings_edit().keepalive = 0;
    for (int round = 0; round < 2; round++) {
        set_irc_mode(1);
        tb_set_time(1994, 5, 23, 15, 13, 0);
        update_time(&last_poll);
        tb_advance(60);
        tb_key(KEY_ALT_R);
        main_pass();
        main_pass();
        tb_advance(60);
        main_pass();
        EXPECT_EQ(tb_sent(), "USER j PC VER :Joe Tester\rNICK joe\r\n") << round;
        tb_sent_clear();
        tb_feed(":irc.example 001 joe :Welcome\r\n");
        main_pass();
        EXPECT_EQ(tb_sent(), "USERHOST joe\r\nISON bob \r\n") << round;
        tb_sent_clear();
        tb_advance(60);
        main_pass();
        main_pass();
        EXPECT_EQ(tb_sent(), "ISON bob \r\n") << round;
        tb_sent_clear();
    }
}

// MSWIN is kept for the scripts that set it; the loop is the same either way.
TEST_F(Loop, MswinChangesNothing) {
    settings_edit().mswin = 1;
    main_pass();
    main_pass();
    EXPECT_EQ(my_settings.mswin, 1);
    EXPECT_TRUE(window_rows().empty());
}

}  // namespace
