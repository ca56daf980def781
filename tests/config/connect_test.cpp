// The connect script's reader: the steps and texts it makes of each line,
// and the faults it names by line.
#include <gtest/gtest.h>

#include <string>

#include "config/config.h"

namespace {

// Shared by the tests and filled anew by each read, so look at the steps before reading the next
// text.
Tconnect_script script;

// Returns 0 for a good script, otherwise the number of the line at fault. The message is copied
// out only for callers that ask for it.
int read(const std::string& text, std::string* err = nullptr) {
    char e[200];
    int rc = connect_read(text.data(), text.size(), &script, e, sizeof e);
    if (err) *err = e;
    return rc;
}

TEST(ConnectReader, StepsAndTexts) {
    ASSERT_EQ(read("# log in, then IRC\r\n"
                   "\n"
                   "send ATDT5551234\n"
                   "expect CONNECT 60\n"
                   "expect \"login: \"\n"
                   "send joe\\r^C^[x\\\\\n"
                   "expect-any Password: | incorrect | \"> \" 5\n"
                   "on incorrect goto again\n"
                   "on NO CARRIER goto again\n"
                   "  label again\n"
                   "pause 2\n"
                   "register\n"
                   "abort\n"
                   "expect 5551234\n"
                   "expect \"port 6667\"\n"),
              0);
    ASSERT_EQ(script.count, 13);
    const Tconnect_step* s = script.steps;
    EXPECT_EQ(s[0].op, CS_SEND);
    EXPECT_STREQ(s[0].text[0], "ATDT5551234");
    EXPECT_EQ(s[0].line, 3);
    EXPECT_EQ(s[1].op, CS_EXPECT);
    EXPECT_STREQ(s[1].text[0], "CONNECT");
    EXPECT_EQ(s[1].seconds, 60);
    EXPECT_STREQ(s[2].text[0], "login: ");
    EXPECT_EQ(s[2].seconds, CS_EXPECT_SECONDS);
    // In the file, \r, ^C, ^[ and a doubled backslash each stand for one byte. The reader adds no
    // CR of its own.
    EXPECT_STREQ(s[3].text[0], "joe\r\x03\x1bx\\");
    EXPECT_EQ(s[4].ntexts, 3);
    EXPECT_STREQ(s[4].text[0], "Password:");
    EXPECT_STREQ(s[4].text[1], "incorrect");
    EXPECT_STREQ(s[4].text[2], "> ");
    EXPECT_EQ(s[4].seconds, 5);
    EXPECT_EQ(s[5].op, CS_ON);
    EXPECT_STREQ(s[5].text[0], "incorrect");
    // The target is an index into the steps, not a line number: the label is step 7. It stands
    // below the line that names it, so jumps forward have to work.
    EXPECT_EQ(s[5].target, 7);
    EXPECT_STREQ(s[6].text[0], "NO CARRIER");
    EXPECT_EQ(s[7].op, CS_LABEL);
    EXPECT_EQ(s[8].op, CS_PAUSE);
    EXPECT_EQ(s[8].seconds, 2);
    EXPECT_EQ(s[9].op, CS_REGISTER);
    EXPECT_EQ(s[10].op, CS_ABORT);
    // A text that is only a number is a text; a quoted one may end in one.
    EXPECT_STREQ(s[11].text[0], "5551234");
    EXPECT_EQ(s[11].seconds, CS_EXPECT_SECONDS);
    EXPECT_STREQ(s[12].text[0], "port 6667");
}

TEST(ConnectReader, FaultsByLine) {
    // Labels match in any case, which makes "a" and "A" the same name. A text of 100 characters is
    // refused as a text, one of 400 already as a line.
    const struct {
        std::string text;
        int line;
        const char* err;
    } cases[] = {
        {"send x\nfrobnicate y\n", 2, "line 2: unknown command 'frobnicate'"},
        {"on BUSY goto nowhere\n", 1, "line 1: no such label 'nowhere'"},
        {"on BUSY\n", 1, "line 1: on needs TEXT goto LABEL"},
        {"label a\nlabel A\n", 2, "line 2: label given twice 'A'"},
        {"pause soon\n", 1, "line 1: pause needs seconds (0 to 3600)"},
        {"pause 4000\n", 1, "line 1: pause needs seconds (0 to 3600)"},
        {"expect x 99999\n", 1, "line 1: expect waits 0 to 3600 seconds"},
        {"expect \"\"\n", 1, "line 1: empty text"},
        {"expect-any a | b | c | d | e\n", 1, "line 1: too many texts"},
        {"send " + std::string(100, 'x') + "\n", 1, "line 1: text too long"},
        {"send " + std::string(400, 'x') + "\n", 1, "line 1: line too long"},
        {"label\n", 1, "line 1: label needs a name"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 40));
        std::string err;
        EXPECT_EQ(read(c.text, &err), c.line);
        EXPECT_EQ(err, c.err);
    }
    std::string many;
    // One line more than fits. The message below spells out 65, which ties this test to a CS_STEPS
    // of 64.
    for (int i = 0; i < CS_STEPS + 1; i++) many += "send x\n";
    std::string err;
    EXPECT_EQ(read(many, &err), CS_STEPS + 1);
    EXPECT_EQ(err, "line 65: too many lines");
}

}  // namespace
