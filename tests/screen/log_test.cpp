// The log file: what reaches it, byte for byte.
#include <cstdio>
#include <string>
#include <vector>

#include "config/file.h"
#include "screen/screen.h"
#include "tests/support/fixture.h"

namespace {

class LogFile : public ClientTest {
protected:
    void SetUp() override {
        ClientTest::SetUp();
        my_config.log_fp = tmpfile();
        ASSERT_NE(my_config.log_fp, nullptr);
        my_config.log_state = 2;
    }
    std::string logged() {
        fflush(my_config.log_fp);
        rewind(my_config.log_fp);
        std::string out;
        int c;
        while ((c = fgetc(my_config.log_fp)) != EOF) out += static_cast<char>(c);
        return out;
    }
    void show(const std::string& text, int kind = MSG_PUBLIC) {
        std::vector<char> buf(text.begin(), text.end());
        buf.push_back(0);
        print_lines(kind, buf.data());
    }
};

TEST_F(LogFile, EachScreenLineEndsInOneCarriageReturn) {
    mprintf(MSG_ALL, "* You have joined %s\r\n", "#c");
    EXPECT_EQ(logged(), "* You have joined #c\r");
}

TEST_F(LogFile, WrappedMessageGivesOneLogLinePerScreenLine) {
    show(std::string(200, 'x') + "\r\n");
    EXPECT_EQ(logged(), std::string(78, 'x') + "\r+" + std::string(77, 'x') + "\r" + std::string(45, 'x') + "\r");
    // The screen and the ring keep the "+" of the last part.
    EXPECT_EQ(tb_row(3), "+" + std::string(45, 'x'));
}

struct LogCase {
    const char* name;
    std::string text;
    int kind;
    std::string logged;
};

TEST_F(LogFile, WhatReachesTheLog) {
    const LogCase cases[] = {
        {"a lone line feed is not logged", "\n", MSG_PUBLIC, ""},
        {"an empty text is not logged", "", MSG_PUBLIC, ""},
        {"bells and attribute bytes never arrive", "\x02" "b\aold\x1F \x16x\r\n", MSG_PUBLIC, "bold x\r"},
        {"an ignored kind is not logged", "quiet\r\n", MSG_CRAP, ""},
        {"without a line end the last character goes", "*** Closing log file darvi.log", MSG_PUBLIC,
         "*** Closing log file darvi.lo"},
        {"a last character of several bytes goes whole", "caf\xC3\xA9", MSG_PUBLIC, "caf"},
        {"four bytes", "x\xF0\x9F\x98\x80", MSG_PUBLIC, "x"},
        {"a lead byte alone is one character", "ab\xC3", MSG_PUBLIC, "ab"},
        {"a sequence cut short: its last byte goes", "ab\xE2\x82", MSG_PUBLIC, "ab\xE2"},
        {"stray continuation bytes go one at a time", "a\x80\x80\x80\x80", MSG_PUBLIC, "a\x80\x80\x80"},
        {"a C1 control's bytes are two characters", "a\xC2\x85", MSG_PUBLIC, "a\xC2"},
    };
    for (const LogCase& c : cases) {
        SCOPED_TRACE(c.name);
        fclose(my_config.log_fp);
        my_config.log_fp = tmpfile();
        my_config.ignore_msgs = MSG_CRAP;
        int before = capture_ptr;
        show(c.text, c.kind);
        EXPECT_EQ(logged(), c.logged);
        EXPECT_EQ(capture_ptr != before, c.kind != MSG_CRAP);  // shown, yet not logged
    }
}

TEST_F(LogFile, NothingIsWrittenUnlessTheLogIsOn) {
    my_config.log_state = 0;
    show("not yet\r\n");
    EXPECT_EQ(logged(), "");
    FILE* f = my_config.log_fp;
    my_config.log_fp = nullptr;
    my_config.log_state = 2;
    show("closed\r\n");  // a closed log is never touched
    my_config.log_fp = f;
    EXPECT_EQ(logged(), "");
}

TEST_F(LogFile, LinesScrolledPastAreStillLogged) {
    free_capture(capture, capture_cols);
    ASSERT_EQ(alloc_capture(100, 80), 1);
    capture_ptr = 0;
    for (int i = 0; i < 25; i++) show("l\r\n");
    scroll_line_back();
    fclose(my_config.log_fp);
    my_config.log_fp = tmpfile();
    show("while reading\r\n");
    EXPECT_EQ(logged(), "while reading\r");
}

}  // namespace
