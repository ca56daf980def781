// The log file: what reaches it, byte for byte.
#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "commands/settings.h"
#include "config/config.h"
#include "screen/screen.h"
#include "tests/support/fixture.h"
#include "tests/support/scratch_dir.h"

namespace {

class LogFile : public ClientTest {
protected:
    ScratchDir scratch;
    void SetUp() override {
        ClientTest::SetUp();
        restart();
    }
    // A log that holds nothing yet.
    void restart() {
        log_close();
        scratch.write("x.log", "");
        ASSERT_EQ(log_open("x.log"), 1);
    }
    // What the log holds so far (it stays open).
    std::string logged() {
        if (my_log.fp) fflush(my_log.fp);
        return scratch.read("x.log");
    }
    void show(const std::string& text, int kind = MSG_PUBLIC) {
        std::vector<char> buf(text.begin(), text.end());
        buf.push_back(0);
        print_lines(kind, buf.data());
    }
};

TEST_F(LogFile, EachScreenLineEndsInALineFeedAndIsInTheFileAtOnce) {
    mprintf(MSG_ALL, "* You have joined %s\r\n", "#c");
    // Read without a flush of ours: the writer flushed the line itself.
    EXPECT_EQ(scratch.read("x.log"), "* You have joined #c\n");
}

TEST_F(LogFile, WrappedMessageGivesOneLogLinePerScreenLine) {
    show(std::string(200, 'x') + "\r\n");
    // A row takes 78 columns, and a continued row spends one of them on the plus sign: 78 + 77 +
    // 45 = 200.
    EXPECT_EQ(logged(),
              std::string(78, 'x') + "\n+" + std::string(77, 'x') + "\n+" + std::string(45, 'x') + "\n");
    // The screen and the ring keep the "+" of the last part too.
    EXPECT_EQ(tb_row(3), "+" + std::string(45, 'x'));
}

TEST_F(LogFile, TimestampReachesTheLog) {
    settings_edit().timestamp = 1;
    tb_set_time(1994, 5, 23, 18, 30, 0);
    show(std::string(200, 'x') + "\r\n");
    EXPECT_EQ(logged(), "18:30 " + std::string(72, 'x') + "\n      +" + std::string(71, 'x') + "\n      +" +
                            std::string(57, 'x') + "\n");
}

struct LogCase {
    const char* name;
    std::string text;
    int kind;
    std::string logged;
};

TEST_F(LogFile, WhatReachesTheLog) {
    const LogCase cases[] = {
        {"a lone line feed is an empty line", "\n", MSG_PUBLIC, "\n"},
        {"bells and attribute bytes never arrive",
         "\x02"
         "b\aold\x1F \x16x\r\n",
         MSG_PUBLIC, "bold x\n"},
        {"colour codes never arrive",
         "\x03"
         "04,2red\x03 \x04"
         "00FF00green\x0F \x1Dit\x1E\x11.\r\n",
         MSG_PUBLIC, "red green it.\n"},
        {"an ignored kind is not logged", "quiet\r\n", MSG_CRAP, ""},
        {"without a line end the text is whole", "*** Closing log file darvi.log", MSG_PUBLIC,
         "*** Closing log file darvi.log\n"},
        {"characters of several bytes as they came", "caf\xC3\xA9 x\xF0\x9F\x98\x80", MSG_PUBLIC,
         "caf\xC3\xA9 x\xF0\x9F\x98\x80\n"},
        {"a lone CR is dropped: it would write over the row", "a\rb\r\n", MSG_PUBLIC, "ab\n"},
    };
    for (const LogCase& c : cases) {
        SCOPED_TRACE(c.name);
        restart();
        settings_edit().ignore_msgs = MSG_CRAP;
        int before = capture_ptr;
        show(c.text, c.kind);
        EXPECT_EQ(logged(), c.logged);
        EXPECT_EQ(capture_ptr != before, c.kind != MSG_CRAP);  // shown, yet not logged
    }
}

struct CleanCase {
    const char* name;
    std::string text, logged;
};

// What a sender put in a message must not work on the terminal that shows
// the log later.
TEST_F(LogFile, NoTerminalCommandReachesTheLog) {
    const CleanCase cases[] = {
        {"OSC 52 sets no clipboard", "a\x1b]52;c;aGVsbG8=\x1b\\b", "ab"},
        // The window takes the bell out first: the sequence runs on to the
        // end of the row.
        {"OSC ended by BEL", "a\x1b]52;c;aGVsbG8=\x07b", "a"},
        {"OSC ended by ST sets no title", "\x1b]0;owned\x1b\\title", "title"},
        {"CSI sequences", "\x1b[2J\x1b[31mred\x1b[?1049h!", "red!"},
        {"DCS", "\x1bP1$r0m\x1b\\x", "x"},
        {"two-byte escapes and intermediates",
         "\x1b"
         "c\x1b(Bx\x1b#8y",
         "xy"},
        {"C1 CSI and OSC as UTF-8",
         "\xc2\x9b"
         "31mq\xc2\x9d"
         "0;t\xc2\x9cz",
         "qz"},
        {"C1 CSI as one byte",
         "\x9b"
         "2Jw",
         "w"},
        {"other controls",
         "a\x01\x0e\x7f\x1b"
         "bc",
         "ac"},
        {"an open sequence ends with the row", "ok\x1b]52;c;", "ok"},
        {"characters whose bytes look like C1", "\xe2\x82\xac \xc3\xa9 \xf0\x9f\x98\x80",
         "\xe2\x82\xac \xc3\xa9 \xf0\x9f\x98\x80"},
        {"a character inside a sequence", "\x1b]0;\xc3\xa9\x1b\\x", "x"},
    };
    for (const CleanCase& c : cases) {
        SCOPED_TRACE(c.name);
        restart();
        show(c.text + "\r\n");
        EXPECT_EQ(logged(), c.logged + "\n");
    }
}

TEST_F(LogFile, OpenAppendsAndCloseStopsTheWriting) {
    show("first\r\n");
    ASSERT_EQ(log_close(), 1);
    EXPECT_EQ(log_is_open(), 0);
    EXPECT_EQ(my_log.file, nullptr);
    show("closed\r\n");  // a closed log is never touched
    EXPECT_EQ(log_close(), 0);
    ASSERT_EQ(log_open("x.log"), 1);
    EXPECT_EQ(std::string(my_log.file), "x.log");
    show("again\r\n");
    EXPECT_EQ(logged(), "first\nagain\n");
}

TEST_F(LogFile, AnOpenThatFailsLeavesNoLog) {
    errno = 0;
    EXPECT_EQ(log_open("no/such/dir/x.log"), 0);
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(log_is_open(), 0);
    EXPECT_EQ(my_log.file, nullptr);
    show("nowhere\r\n");
    EXPECT_EQ(logged(), "");
}

TEST_F(LogFile, LinesScrolledPastAreStillLogged) {
    free_capture(capture, capture_cols);
    ASSERT_EQ(alloc_capture(100, 80), 1);
    capture_ptr = 0;
    for (int i = 0; i < 25; i++) show("l\r\n");
    // With 25 lines in a window of 22 there is something to scroll back to, so the next line
    // arrives while the view is away from the bottom. restart comes after this to keep the 25
    // lines out of the comparison.
    scroll_line_back();
    restart();
    show("while reading\r\n");
    EXPECT_EQ(logged(), "while reading\n");
}

TEST_F(LogFile, AFailedWriteIsSaidOnceAndClosesTheLog) {
    // A full disk: every write fails with ENOSPC.
    log_close();
    ASSERT_EQ(log_open("/dev/full"), 1);
    show("lost\r\n");
    EXPECT_EQ(log_is_open(), 0);
    EXPECT_EQ(last_row(), "*** Log file write failed: No space left on device; log closed");
    EXPECT_EQ(tb_attr(1, 2) & 0x0F, my_settings.error_col & 0x0F);
    show("after\r\n");
    EXPECT_EQ(last_row(), "after");
    int said = 0;
    for (const auto& r : window_rows()) said += r.find("write failed") != std::string::npos;
    EXPECT_EQ(said, 1);
    // The colour is the caller's again.
    EXPECT_EQ(tb_attr(1, 3) & 0x0F, tb_attr(1, 1) & 0x0F);
    // Said on the status line too, where a flood cannot scroll it away.
    for (int i = 0; i < 40; i++) show("flood\r\n");
    EXPECT_NE(tb_row(24).find("log failed"), std::string::npos) << tb_row(24);
    // A log opened again clears the mark.
    restart();
    draw_status();
    EXPECT_EQ(tb_row(24).find("log failed"), std::string::npos) << tb_row(24);
}

}  // namespace
