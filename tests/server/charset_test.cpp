// Received text in the two encodings IRC carries: UTF-8, and where a line
// is not UTF-8, Windows-1252 (older clients and scripts on Latin-1 networks),
// shown and logged as UTF-8.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "config/config.h"
#include "platform/console.h"
#include "screen/screen.h"
#include "session/session.h"
#include "tests/support/fixture.h"
#include "tests/support/scratch_dir.h"

namespace {

std::string cp1252(const std::string& in) {
    char out[256];
    con_from_cp1252(in.c_str(), out, sizeof out);
    return out;
}

TEST(Cp1252, EveryByteOfTheUpperHalf) {
    // The 0x80-0x9F row that sets the code page apart from Latin-1, the
    // undefined five as U+FFFD; from 0xA0 on the bytes are their code points.
    EXPECT_EQ(cp1252("\x80\x82\x83\x84\x85\x86\x87\x88\x89\x8A\x8B\x8C\x8E"), "€‚ƒ„…†‡ˆ‰Š‹ŒŽ");
    EXPECT_EQ(cp1252("\x91\x92\x93\x94\x95\x96\x97\x98\x99\x9A\x9B\x9C\x9E\x9F"), "‘’“”•–—˜™š›œžŸ");
    EXPECT_EQ(cp1252("\x81\x8D\x8F\x90\x9D"), "\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD");
    EXPECT_EQ(cp1252("\xA0\xA9\xC4\xE9\xFF"), "\u00A0©Äéÿ");
    EXPECT_EQ(cp1252("plain"), "plain");
}

TEST(Cp1252, CutBeforeACharacterThatDoesNotFit) {
    char out[6];
    // "ca" and "fé" need 2 + 1 + 2 bytes and the NUL; the euro would need three more.
    EXPECT_EQ(con_from_cp1252("caf\xE9\x80", out, sizeof out), 5u);
    EXPECT_STREQ(out, "caf\xC3\xA9");
    EXPECT_EQ(con_from_cp1252("\x80", out, 3), 0u);
    EXPECT_STREQ(out, "");
}

TEST(Cp1252, WhatCountsAsUtf8) {
    struct Case {
        std::string text;
        bool utf8;
    } cases[] = {
        {"", true},
        {"a line of plain ASCII longer than eight bytes", true},
        {"caf\xC3\xA9 \xE2\x80\x9Cquoted\xE2\x80\x9D \xF0\x9F\x98\x80", true},
        {"a C1 control in UTF-8 \xC2\x85 is still UTF-8", true},
        {"caf\xE9", false},
        {"\x93quoted\x94", false},
        {"twelve bytes\xC3", false},  // a character cut at the end
        {"\xC0\xAF overlong", false},
        {"\xED\xA0\x80 surrogate", false},
        // Lines longer than a block of sixteen, the characters on and
        // across the blocks' edges.
        {":bob!b@h PRIVMSG #c :caf\xC3\xA9 na\xC3\xAFve \xC3\xBC"
         "ber d\xC3\xA9j\xC3\xA0",
         true},
        {"fifteen bytes..\xC3\xA9 and on past the next block", true},
        {"fifteen bytes..\xC3 and on past the next block", false},
        {"sixteen bytes...\xC3\xA9 and on past the next block", true},
        {"a line that ends in a lead\xC3", false},
        {"a line that ends in a lead..\xC3\xA9\xC3", false},
        {"a continuation with no lead \xA9 past a block", false},
        {"an overlong form in a long line \xC1\xBF", false},
        {"an arrow \xE2\x86\x92 and then \xC3\xA9 letters", true},
        {"an arrow \xE2\x86\x92 and then a Latin-1 \xE9 letter", false},
        {"\xC3\xA9 at the very start of a long line", true},
        {"\xA9 at the very start of a long line", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(con_utf8_valid(c.text.data(), c.text.size()), c.utf8);
    }
}

// The quick reading of long lines against the decoder a character at a
// time, on lines built from whole, cut and stray pieces at every offset.
TEST(Cp1252, TheQuickReadingAgreesWithTheDecoder) {
    const char* const pieces[] = {"a",
                                  " ",
                                  "\xC3\xA9",
                                  "\xE2\x86\x92",
                                  "\xF0\x9F\x98\x80",
                                  "\xC2\x85",
                                  "\x80",
                                  "\xC3",
                                  "\xE2\x86",
                                  "\xC0\xAF",
                                  "\xED\xA0\x80",
                                  "\xFF",
                                  "\xE9",
                                  "\xF4\x90\x80\x80"};
    auto by_decoder = [](const std::string& t) {
        const std::string padded = t + std::string(4, '\0');
        for (size_t i = 0; i < t.size();) {
            const unsigned char c = static_cast<unsigned char>(t[i]);
            char32_t cp;
            int k = c < 0x80 ? 1 : con_utf8(padded.c_str() + i, &cp);
            if (!k && c == 0xC2 && i + 1 < t.size() && (t[i + 1] & 0xE0) == 0x80) k = 2;  // C1 in UTF-8
            if (!k || i + static_cast<size_t>(k) > t.size()) return false;
            i += static_cast<size_t>(k);
        }
        return true;
    };
    uint32_t seed = 1994;
    auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 8; };
    for (int round = 0; round < 20000; round++) {
        std::string t(next() % 40, 'x');
        const int count = static_cast<int>(next() % 40);
        const bool clean = next() % 2;
        for (int i = 0; i < count; i++) t += pieces[next() % (clean ? 6 : std::size(pieces))];
        ASSERT_EQ(con_utf8_valid(t.data(), t.size()), by_decoder(t)) << ::testing::PrintToString(t);
    }
}

class ReceivedText : public ClientTest {
protected:
    ScratchDir scratch;
    void SetUp() override {
        ClientTest::SetUp();
        scratch.write("x.log", "");
        ASSERT_EQ(log_open("x.log"), 1);
    }
    void TearDown() override { log_close(); }
    std::string logged() {
        if (my_log.fp) fflush(my_log.fp);
        return scratch.read("x.log");
    }
};

TEST_F(ReceivedText, ALineThatIsNotUtf8IsReadAsWindows1252) {
    struct Case {
        const char* name;
        std::string line, shown;
    } cases[] = {
        {"Latin-1 letters", ":bob!b@h PRIVMSG joe :caf\xE9 cr\xE8me\r\n", "*bob* café crème"},
        {"curly quotes and the euro", ":bob!b@h PRIVMSG joe :\x93quoted\x94 5\x80\r\n", "*bob* “quoted” 5€"},
        {"an undefined byte", ":bob!b@h PRIVMSG joe :a\x81z\r\n", "*bob* a\uFFFDz"},
        {"UTF-8 stays UTF-8", ":bob!b@h PRIVMSG joe :caf\xC3\xA9 \xE2\x82\xAC\r\n", "*bob* café €"},
        // One bad byte makes the whole line Windows-1252, its UTF-8 pairs too.
        {"decided for the whole line", ":bob!b@h PRIVMSG joe :caf\xC3\xA9 \xE9\r\n", "*bob* cafÃ© é"},
        {"the sender's part of a notice", ":srv.example NOTICE joe :\xABwelcome\xBB\r\n", "*** «welcome»"},
        {"a numeric's text", ":irc.example.net 332 joe #c :Caf\xE9 des amis\r\n",
         "*** Topic is Café des amis"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        feed_line(c.line);
        EXPECT_EQ(last_row(), c.shown);
        EXPECT_NE(logged().find(c.shown + "\n"), std::string::npos);
    }
}

TEST_F(ReceivedText, OnlyTheLineThatIsNotUtf8) {
    feed_line(":bob!b@h PRIVMSG joe :caf\xE9\r\n");
    // Our own messages after it are not read as that line was.
    mprintf(MSG_ALL, "*** %s\r\n", "\xC3\xA9t\xC3\xA9");
    EXPECT_EQ(last_row(), "*** été");
    EXPECT_EQ(logged(), "*bob* café\n*** été\n");
}

TEST_F(ReceivedText, TtyModeShowsTheBytesItsOwnWay) {
    set_irc_mode(0);
    feed_line("caf\xE9\r\n");
    // The terminal's line takes a stray byte as the console does, not as a code page.
    EXPECT_NE(last_row(), "café");
}

}  // namespace
