/*
 * Checks the string helpers: cutting words and line ends, splitting addresses, wildcard matching,
 * scrambling, comparing without case, and bounded copying. Most tests walk a table of cases and
 * print the input of a failing row. Buffers filled beforehand with a known letter show which bytes
 * a helper left alone. The scramble tests share the state of std::rand and seed it themselves, so
 * their outcome does not hang on the tests run before them.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "channels/strings.h"

namespace {

// The result counts the characters passed over in src: the whole word and one blank after it, but
// not a line end. So "abc def" gives 4 and "abc\r\n" gives 3. A small size shortens the copy and
// not the count: "abcdef ghi" with size 3 stores "ab" and still returns 7.
struct WordCase {
    const char* src;
    int size;
    const char* word;
    int result;
};

TEST(GetWordn, WordsAndResults) {
    const WordCase cases[] = {
        {"abc def", 300, "abc", 4}, {"abc\r\n", 300, "abc", 3}, {"abc\ndef", 300, "abc", 3},
        {" abc", 300, "", 1},       {"abcdef ghi", 3, "ab", 7}, {"abcdef", 1, "", 6},
        {"", 300, "", 0},           {"x", 10000, "x", 1},
    };
    for (const auto& c : cases) {
        // One row passes size 10000 for this buffer of 300 bytes, so get_wordn must write no more
        // than the word and its NUL; padding up to size would overrun it.
        char dst[300];
        std::memset(dst, 'Z', sizeof dst);
        int r = get_wordn(dst, c.src, c.size);
        EXPECT_STREQ(dst, c.word) << c.src;
        EXPECT_EQ(r, c.result) << c.src;
    }
}

TEST(GetWordn, CutsToSizeAndLeavesTheRestOfTheBufferAlone) {
    std::string src(400, 'w');
    src += " next";
    char dst[20 + 4];
    std::memset(dst, 'Z', sizeof dst);
    int r = get_wordn(dst, src.c_str(), 20);
    EXPECT_EQ(std::strlen(dst), 19u);
    EXPECT_EQ(dst[20], 'Z');
    // The 400 letters and the blank are passed over although 19 letters were stored, so the caller
    // lands on the next word.
    EXPECT_EQ(r, 401);
    EXPECT_STREQ(src.c_str() + r, "next");
}

// Here the result is a position in src and not a count, and CR and LF belong to the word. In
// "PRIVMSG #c :hi" from 8, the word takes 8 and 9 and the blank 10, which gives 11. At the end of
// the text the position stays put, as in "a  b" from 4.
struct Word1Case {
    const char* src;
    int pos;
    int size;
    const char* word;
    int result;
};

TEST(GetWordn1, WordsAndPositions) {
    const Word1Case cases[] = {
        {"abc\r\n", 0, 300, "abc\r\n", 5},
        {"a  b", 0, 300, "a", 2},
        {"a  b", 2, 300, "", 3},
        {"a  b", 3, 300, "b", 4},
        {"a  b", 4, 300, "", 4},
        {"hello world", 6, 3, "wo", 11},
        {"PRIVMSG #c :hi", 8, 300, "#c", 11},
    };
    for (const auto& c : cases) {
        char dst[300];
        int r = get_wordn1(dst, c.src, c.pos, c.size);
        EXPECT_STREQ(dst, c.word) << c.src << " @" << c.pos;
        EXPECT_EQ(r, c.result) << c.src << " @" << c.pos;
    }
}

TEST(GetEol, StopsAtCarriageReturnAndAtSize) {
    char dst[300];
    get_eol(dst, "rest of line\r\n", sizeof dst);
    EXPECT_STREQ(dst, "rest of line");
    get_eol(dst, "no end", sizeof dst);
    EXPECT_STREQ(dst, "no end");

    std::string long_text(600, 'q');
    char small[8 + 2];
    std::memset(small, 'Z', sizeof small);
    get_eol(small, long_text.c_str(), 8);
    EXPECT_STREQ(small, "qqqqqqq");
    EXPECT_EQ(small[8], 'Z');
}

// The result is 1 once a '!' is found, even if the '@' is missing, and then user and host are
// empty. The first '@' after it divides the two, so "a!b@c@d" has the host "c@d".
struct UserCase {
    const char* str;
    int result;
    const char* nick;
    const char* user;
    const char* host;
};

TEST(GetUser, SplitsAddresses) {
    const UserCase cases[] = {
        {"joe!j@pc1.a.b", 1, "joe", "j", "pc1.a.b"},
        {"irc.a.b", 0, "", "", ""},
        {"!j@h", 1, "", "j", "h"},
        {"joe!j", 1, "joe", "", ""},
        {"a!b@c@d", 1, "a", "b", "c@d"},
        {"a!b@c!d", 1, "a", "b", "c!d"},
        {"a!@", 1, "a", "", ""},
    };
    for (const auto& c : cases) {
        // The old contents show that all three parts are emptied even when the result is 0.
        char nick[NICK_SIZE] = "old", user[USER_SIZE] = "old", host[HOST_SIZE] = "old";
        EXPECT_EQ(get_user(c.str, nick, user, host), c.result) << c.str;
        EXPECT_STREQ(nick, c.nick) << c.str;
        EXPECT_STREQ(user, c.user) << c.str;
        EXPECT_STREQ(host, c.host) << c.str;
    }
}

TEST(GetUser, CutsEachPartToItsWidth) {
    std::string s =
        std::string(NICK_SIZE + 9, 'n') + "!" + std::string(70, 'u') + "@" + std::string(120, 'h');
    // Guard bytes after each buffer show that nothing is written past it.
    struct {
        // The members are all char arrays, so no padding lies between them and a write one byte
        // too far hits a guard.
        char nick[NICK_SIZE];
        char g1[4];
        char user[USER_SIZE];
        char g2[4];
        char host[HOST_SIZE];
        char g3[4];
    } b;
    std::memset(&b, 'G', sizeof b);
    EXPECT_EQ(get_user(s.c_str(), b.nick, b.user, b.host), 1);
    EXPECT_EQ(std::string(b.nick), std::string(NICK_SIZE - 1, 'n'));
    // This length and the 79 below are written out, so they must follow any change of USER_SIZE or
    // HOST_SIZE.
    EXPECT_EQ(std::string(b.user), std::string(49, 'u'));
    EXPECT_EQ(std::string(b.host), std::string(79, 'h'));
    EXPECT_EQ(b.g1[0], 'G');
    EXPECT_EQ(b.g2[0], 'G');
    EXPECT_EQ(b.g3[0], 'G');
}

struct MatchCase {
    const char* text;
    const char* pattern;
    int result;
};

// After a '*' the next piece of the pattern is tied to its first occurrence, with no second try.
// "*abc" finds the first abc in "abcabc", has text left over and fails. In "abxb" the piece "b?b"
// fits from the second letter to the end. The brackets are not folded to braces, unlike in IRC's
// rfc1459 mapping.
TEST(Match, Patterns) {
    const MatchCase cases[] = {
        {"", "", 1},
        {"", "*", 1},
        {"x", "", 0},
        {"ABC", "a?c", 1},
        {"ab", "a?c", 0},
        {"", "?", 0},
        {"abc", "a*", 1},
        {"abc", "*b*", 1},
        {"abc", "*?c", 1},
        {"any", "**", 1},
        {"abcabc", "*abc", 0},  // first occurrence only
        {"pc1.host.z", "*.host.z", 1},
        {"joe!j@pc1.a.b", "*!*@*.a.b", 1},
        {"joe!j@pc1.a.b", "JOE!*@*", 1},
        {"joe!j@pc1.a.b", "bob!*@*", 0},
        {"abc", "abcd", 0},
        {"abcd", "abc", 0},
        {"abc", "*x*", 0},
        {"a[b", "A[B", 1},  // only A-Z fold
        {"a{b", "a[b", 0},
        {"\xe9", "\xc9", 0},
        {"ab", "*b?", 0},  // segment would run past the text
        {"abxb", "*b?b", 1},
    };
    for (const auto& c : cases) EXPECT_EQ(match(c.text, c.pattern), c.result) << c.text << " ~ " << c.pattern;
}

TEST(Match, LeavesArgumentsUnchanged) {
    char text[] = "JoeBob";
    char pattern[] = "*o*B?b";
    EXPECT_EQ(match(text, pattern), 1);
    EXPECT_STREQ(text, "JoeBob");
    EXPECT_STREQ(pattern, "*o*B?b");
}

// The pointer returned is just past the occurrence: "bc" starts at 1 in "abcabc" and gives t + 3.
// An empty pattern gives t itself.
TEST(MatchScan, FindsFirstOccurrence) {
    const char* t = "abcabc";
    EXPECT_EQ(match_scan(t, ""), t);
    EXPECT_EQ(match_scan(t, "bc"), t + 3);
    EXPECT_EQ(match_scan(t, "?c"), t + 3);
    EXPECT_EQ(match_scan(t, "BCA"), t + 4);
    EXPECT_EQ(match_scan(t, "abcabcx"), nullptr);
    EXPECT_EQ(match_scan(t, "cb"), nullptr);
    EXPECT_EQ(match_scan("", "?"), nullptr);
}

TEST(Scramble, OnlyQuestionMarksAndLengthKept) {
    char empty[1] = "";
    scramble(empty);
    EXPECT_STREQ(empty, "");

    std::srand(1);
    const std::string orig = "joe!jjjjjjjjjjjjjjjjjjj@pc1.some.long.host.name";
    int changed = 0;
    for (int round = 0; round < 50; round++) {
        char buf[100];
        copy_cut(buf, orig.c_str(), sizeof buf);
        scramble(buf);
        // An assertion that ends the test, because the loop below reads buf up to the length of
        // orig.
        ASSERT_EQ(std::strlen(buf), orig.size());
        for (size_t i = 0; i < orig.size(); i++) {
            if (buf[i] != orig[i]) {
                EXPECT_EQ(buf[i], '?');
                changed++;
            }
        }
    }
    // About a quarter of the characters; the bounds are loose.
    EXPECT_GT(changed, 50 * 47 / 8);
    EXPECT_LT(changed, 50 * 47 / 2);
}

// Works out the expected text with the same draws as scramble, one for each character beginning at
// the end. Changing the number or the order of the draws in scramble breaks this test, even if the
// share of question marks stays the same.
TEST(Scramble, FollowsTheGeneratorFromLastToFirst) {
    std::srand(7);
    char buf[] = "abcdefghijklmnop";
    char expect[] = "abcdefghijklmnop";
    for (size_t i = std::strlen(expect); i-- > 0;) {
        // The mask keeps 15 bits, so v runs from 0 to 254. A draw of 600 gives 153000 / 32768 = 4,
        // a multiple of 4, and the character becomes '?'.
        int v = ((std::rand() & 0x7FFF) * 255) / 32768;
        if (v % 4 == 0) expect[i] = '?';
    }
    // Seeding again makes scramble see the very draws used above.
    std::srand(7);
    scramble(buf);
    EXPECT_STREQ(buf, expect);
}

struct CmpCase {
    const char* a;
    const char* b;
    int sign;
};

// Reduces a comparison result to -1, 0 or 1, since its size carries no meaning.
int sign(int v) { return (v > 0) - (v < 0); }

TEST(StrIcmp, FoldsLettersOnlyThenUnsignedBytes) {
    const CmpCase cases[] = {
        {"abc", "ABC", 0},     {"abc", "abd", -1}, {"ab", "abc", -1},
        {"", "", 0},           {"[", "a", 1},  // 'a' folds to 'A' 0x41, below '[' 0x5B
        {"_", "z", 1},  // '_' 0x5F above 'Z' 0x5A
        {"\xe0", "a", 1},  // high bytes compare unsigned
        {"#Chan", "#chan", 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(sign(str_icmp(c.a, c.b)), c.sign) << c.a << " / " << c.b;
        // Swapping the arguments must turn the sign round, as a sort would need.
        EXPECT_EQ(sign(str_icmp(c.b, c.a)), -c.sign) << c.b << " / " << c.a;
    }
    EXPECT_EQ(str_nicmp("SETfoo", "set", 3), 0);
    // The text ends before the count does, and its NUL sorts below 't'.
    EXPECT_EQ(str_nicmp("se", "set", 3) < 0, true);
    EXPECT_EQ(str_nicmp("abc", "abd", 0), 0);
    EXPECT_EQ(str_nicmp("abc", "ABC", 10), 0);
}

TEST(StrCase, UpperAndLowerTouchLettersOnly) {
    // Both calls change this array in place, so the second one works on the upper-case text the
    // first one left.
    char s[] = "Mixed_Case[1]\xe9";
    EXPECT_STREQ(str_upper(s), "MIXED_CASE[1]\xe9");
    EXPECT_STREQ(str_lower(s), "mixed_case[1]\xe9");
}

TEST(CopyCut, BoundedAndTerminated) {
    char buf[8];
    std::memset(buf, 'Z', sizeof buf);
    // Size 0 leaves no room even for a NUL, so nothing at all may be written.
    copy_cut(buf, "abc", 0);
    EXPECT_EQ(buf[0], 'Z');
    copy_cut(buf, "abcdefghijk", 5);
    EXPECT_STREQ(buf, "abcd");
    EXPECT_EQ(buf[5], 'Z');
    copy_cut(buf, "ab", sizeof buf);
    EXPECT_STREQ(buf, "ab");
    copy_cut(buf, "", 1);
    EXPECT_STREQ(buf, "");
    // A source with no NUL within the limit is read no further than it.
    const char no_nul[4] = {'w', 'x', 'y', 'z'};
    copy_cut(buf, no_nul, 5);
    EXPECT_STREQ(buf, "wxyz");

    // Within one buffer, either way.
    char in_place[12] = "  hello";
    copy_cut(in_place, in_place + 2, sizeof in_place);
    EXPECT_STREQ(in_place, "hello");
    // Moving right over itself: a plain copy from the front would read bytes it had just
    // overwritten and smear the 'h' along the buffer.
    copy_cut(in_place + 1, in_place, sizeof in_place - 1);
    EXPECT_STREQ(in_place, "hhello");

    char acc[8] = "ab";
    append_cut(acc, "cd", sizeof acc);
    EXPECT_STREQ(acc, "abcd");
    // Eight bytes hold seven letters and the NUL, so three of the six new letters fit after
    // "abcd".
    append_cut(acc, "efghij", sizeof acc);
    EXPECT_STREQ(acc, "abcdefg");
    append_cut(acc, "x", sizeof acc);
    EXPECT_STREQ(acc, "abcdefg");
    // With no NUL inside the size there is no end to append at; the last byte becomes the NUL and
    // "abc" remains.
    char unterminated[4] = {'a', 'b', 'c', 'd'};
    append_cut(unterminated, "x", sizeof unterminated);
    EXPECT_STREQ(unterminated, "abc");
}

}  // namespace
