/*
 * Checks the list kept in join.irc, from the file's text to the answer for one person. A fixture
 * writes the text into a scratch directory, runs read_joins and captures what it prints, since its
 * errors go to standard output and not to the window. The entries then hang in the global list at
 * join_base, which join_check searches and print_joins shows. That list outlasts a read, so a test
 * that reads more than once calls free_joins in between.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "channels/channels.h"
#include "screen/screen.h"
#include "tests/support/fixture.h"
#include "tests/support/scratch_dir.h"

namespace {

// Flattens the list, in its order, to "nick|user|host". A part given as a star is stored empty, so
// "joe!*@*" appears as "joe||".
std::vector<std::string> entries() {
    std::vector<std::string> v;
    for (Tjoin_list* e = join_base; e; e = e->next)
        v.push_back(std::string(e->nick) + "|" + e->user + "|" + e->host);
    return v;
}

// Each test reads join.irc from a fresh temporary directory.
class JoinList : public ClientTest {
protected:
    int read(const std::string& text, std::string* out, const char* name = "join.irc") {
        // Binary mode keeps "\r\n" as written. The stream is a temporary, closed at the end of
        // this statement, so the text is in the file before read_joins opens it.
        std::ofstream(name, std::ios::binary) << text;
        testing::internal::CaptureStdout();
        int rc = read_joins();
        *out = testing::internal::GetCapturedStdout();
        return rc;
    }
    ScratchDir scratch;
};

// The list is compared for failed reads too: entries before the bad one stay, so "a!b@c #comment"
// returns 1 and still leaves a|b|c.
struct ReadCase {
    const char* what;
    std::string file;
    int rc;
    std::string out;
    std::vector<std::string> list;
};

// "#end" as a whole word, in any case, stops the reading; another word with "#" is an error unless
// it has a "!", which makes it an entry. In "a@b!c@d!e@f" the first "!" ends the nick a@b, the
// next "@" ends the user c, and the rest is host.
TEST_F(JoinList, Reading) {
    const ReadCase cases[] = {
        {"only the end marker", "#end\n", 0, "", {}},
        {"empty file", "", 0, "", {}},
        {"no end marker", "joe!*@*", 0, "", {"joe||"}},
        {"one line, any white space", "joe!*@*\tann!a@x.y  #END\nbob!b@c\n", 0, "", {"joe||", "ann|a|x.y"}},
        {"stars stand for any value", "*!*@*.y *x!*u@*h", 0, "", {"||", "||"}},
        {"first ! and first @ after it", "a@b!c@d!e@f\r\n", 0, "", {"a@b|c|d!e@f"}},
        {"no @ as first entry", "joe!jx.y\n", 1, "Error in join.irc, line 1, no @\n*** joe!jx.y \n", {}},
        {"no @ as third entry",
         "a!b@c\nd!e@f\njoe!jx.y\n",
         1,
         "Error in join.irc, line 3, no @\n*** joe!jx.y \n",
         {"a|b|c", "d|e|f"}},
        {"unknown # word", "a!b@c #comment", 1, "*** # command unknown \n", {"a|b|c"}},
        {"# word that only begins with end", "#endx", 1, "*** # command unknown \n", {}},
        {"# entry with !", "#end!x@y", 0, "", {"#end|x|y"}},
        {"no !", "joe\n", 1, "Error in join.irc, no !\n*** joe \n", {}},
        {"format characters are text", "%s%n", 1, "Error in join.irc, no !\n*** %s%n \n", {}},
        {"fields cut to their blocks",
         std::string(25, 'n') + "!" + std::string(60, 'u') + "@" + std::string(90, 'h'),
         0,
         "",
         {std::string(25, 'n') + "|" + std::string(49, 'u') + "|" + std::string(79, 'h')}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // All rows share one fixture object, so the entries of the row before must go first.
        free_joins();
        std::string out;
        EXPECT_EQ(read(c.file, &out), c.rc);
        EXPECT_EQ(out, c.out);
        EXPECT_EQ(entries(), c.list);
    }
}

TEST_F(JoinList, OverlongEntryIsCutAndStaysOneEntry) {
    // 600 characters without "!": reported with its first 499.
    std::string out;
    std::string run(600, 'z');
    EXPECT_EQ(read(run + " a!b@c", &out), 1);
    EXPECT_EQ(out, "Error in join.irc, no !\n*** " + run.substr(0, 499) + " \n");

    // A long host is cut to its block; the next entry is read as usual.
    free_joins();
    // The entry has 704 characters. Its host is cut to 79, and the remainder must be skipped, not
    // taken for an entry of its own, or a|b|c would not follow directly.
    EXPECT_EQ(read("x!y@" + std::string(700, 'h') + " a!b@c", &out), 0);
    EXPECT_EQ(entries(), (std::vector<std::string>{"x|y|" + std::string(79, 'h'), "a|b|c"}));
}

TEST_F(JoinList, MissingFileAndNameInAnyCase) {
    testing::internal::CaptureStdout();
    EXPECT_EQ(read_joins(), 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Sorry, cant open file join.irc\n");

    std::string out;
    EXPECT_EQ(read("joe!*@*", &out, "JOIN.IRC"), 0);
    EXPECT_EQ(entries(), std::vector<std::string>{"joe||"});
}

struct CheckCase {
    const char* nick;
    const char* user;
    const char* host;
    int result;
};

TEST_F(JoinList, OnlyARegularFileIsRead) {
    // Opening a FIFO to read waits until somebody writes. The kind of file must therefore be
    // checked before the open, or this test would hang.
    ASSERT_EQ(mkfifo("join.irc", 0600), 0);
    testing::internal::CaptureStdout();
    EXPECT_EQ(read_joins(), 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "*** join.irc is not a regular file\n");
    unlink("join.irc");
}

TEST_F(JoinList, Check) {
    std::string out;
    ASSERT_EQ(read("joe!*@* ann!a@x.y #END", &out), 0);
    // Case is ignored, but each part must match whole: "jo" is not joe, and the host x.y does not
    // take in pc.x.y.
    const CheckCase cases[] = {
        {"Joe", "anyone", "any.where", 1},
        {"ann", "a", "x.y", 1},
        {"ANN", "A", "X.Y", 1},
        {"ann", "a", "pc.x.y", 0},
        {"ann", "b", "x.y", 0},
        {"jo", "j", "h", 0},
        {"bob", "a", "x.y", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(join_check(c.nick, c.user, c.host), c.result) << c.nick << "!" << c.user << "@" << c.host;

    free_joins();
    EXPECT_EQ(join_check("joe", "j", "h"), 0);
    // A host that begins with a star is stored empty and so fits every host: "h" matches although
    // it does not end in ".y".
    ASSERT_EQ(read("*!*@*.y", &out), 0);
    EXPECT_EQ(join_check("anyone", "u", "h"), 1);
}

TEST_F(JoinList, Listing) {
    std::string out;
    // A file with only the end mark gives an empty list, which still prints its first and last
    // row.
    ASSERT_EQ(read("#end", &out), 0);
    print_joins();
    EXPECT_EQ(window_rows(), (std::vector<std::string>{"*** Start of /listj", "*** End of /listj"}));

    client_reset();
    free_joins();
    // Parts stored empty are printed as stars again, so these entries come back as they were
    // written.
    ASSERT_EQ(read("joe!*@* *!j@x.y a!*@h", &out), 0);
    print_joins();
    EXPECT_EQ(window_rows(),
              (std::vector<std::string>{"*** Start of /listj", "*** 1. joe!*@*", "*** 2. *!j@x.y",
                                        "*** 3. a!*@h", "*** End of /listj"}));
}

}  // namespace
