// Text-mode files, full paths and case-blind lookup.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "platform/files.h"

namespace fs = std::filesystem;

namespace {

// A fresh directory that the test works in, left again at the end.
class FilesTest : public ::testing::Test {
protected:
    // The old directory is read before the change, since TearDown has to go back to it. The
    // process id in the name keeps two test programs running at once apart, and remove_all clears
    // what an earlier run with the same id may have left.
    void SetUp() override {
        old = fs::current_path();
        dir = fs::temp_directory_path() / ("darvi-files-" + std::to_string(getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
        fs::current_path(dir);
    }
    void TearDown() override {
        // The working directory goes back first, so that the process does not stand in a directory
        // that is about to be deleted and the next SetUp can read a current path that exists.
        fs::current_path(old);
        fs::remove_all(dir);
    }
    // Binary mode keeps the bytes as given, which matters here because the CRs are what the tests
    // are about. The name is relative, so the file lands in the test's own directory.
    void write(const char* name, const std::string& bytes) {
        FILE* f = std::fopen(name, "wb");
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    std::string read(const char* name) {
        std::string s;
        FILE* f = std::fopen(name, "rb");
        int c;
        while ((c = std::fgetc(f)) != EOF) s += static_cast<char>(c);
        std::fclose(f);
        return s;
    }
    fs::path old, dir;
};

}  // namespace

// The size counts the final NUL, as with fgets: a size of 5 leaves room for four characters. With
// abc CR LF the line becomes abc LF, which just fits, although the LF lies beyond the first four
// bytes of the file. With abcd CR LF the four letters fill the buffer, so the line end comes back
// alone from the next call. A CR at the end of the file has no LF after it and stays.
TEST_F(FilesTest, TextReadDropsTheCrBeforeLf) {
    struct Case {
        const char* bytes;
        int size;
        std::vector<std::string> lines;
    } cases[] = {
        {"one\r\ntwo\nthree", 50, {"one\n", "two\n", "three"}},
        {"a\rb\r\n", 50, {"a\rb\n"}},  // a CR inside the line stays
        {"abc\r\nd\r\n", 5, {"abc\n", "d\n"}},  // CR LF split over two reads
        {"abcd\r\n", 5, {"abcd", "\n"}},
        {"ab\r", 4, {"ab\r"}},
    };
    for (const Case& c : cases) {
        write("t.txt", c.bytes);
        FILE* f = file_open("t.txt", "r");
        ASSERT_TRUE(f);
        char buf[50];
        std::vector<std::string> got;
        while (file_gets(buf, c.size, f)) got.push_back(buf);
        std::fclose(f);
        EXPECT_EQ(got, c.lines) << c.bytes;
    }
}

TEST_F(FilesTest, FullPath) {
    std::string cwd = fs::current_path().string();
    struct Case {
        const char* name;
        std::string want;
    } cases[] = {
        {"a.log", cwd + "/a.log"},
        {"./x/../B.LOG", cwd + "/B.LOG"},  // no change of case
        {"/a/./b/../c//d", "/a/c/d"},
        {"/..", "/"},
        {"../../../../../../../../../../../../../../../../../z", "/z"},
    };
    // Nothing creates the directory x, so ./x/../B.LOG has to be resolved from the text of the
    // path alone. A .. at the root stays at the root, which is why a long run of them still ends
    // in /z.
    for (const Case& c : cases) {
        char out[512];
        ASSERT_EQ(file_fullpath(out, c.name, sizeof out), 1) << c.name;
        EXPECT_EQ(std::string(out), c.want) << c.name;
    }
    char small[8];
    EXPECT_EQ(file_fullpath(small, "/abcdefg", sizeof small), 0);  // needs 9 with the NUL
    EXPECT_EQ(file_fullpath(small, "/abcdef", sizeof small), 1);
    EXPECT_STREQ(small, "/abcdef");
}

// The two spellings of join.irc are separate files on a case-sensitive file system, so an exact
// match has to win over whichever entry the directory lists first.
TEST_F(FilesTest, FindIgnoringCase) {
    write("Darvi.Cfg", "");
    write("join.irc", "");
    write("JOIN.IRC", "");
    char out[64];
    ASSERT_EQ(file_find_ci("DARVI.CFG", out, sizeof out), 1);
    EXPECT_STREQ(out, "Darvi.Cfg");
    ASSERT_EQ(file_find_ci("join.irc", out, sizeof out), 1);
    EXPECT_STREQ(out, "join.irc");  // the exact spelling first
    EXPECT_EQ(file_find_ci("none.txt", out, sizeof out), 0);
    // The name found, Darvi.Cfg, needs ten bytes with its NUL. With four the call reports 0 rather
    // than a shortened name.
    char tiny[4];
    EXPECT_EQ(file_find_ci("darvi.cfg", tiny, sizeof tiny), 0);
}

// Only regular files are read: a FIFO would hold the open up for ever
// (this test would hang), a directory or a device holds no text.
TEST_F(FilesTest, OnlyRegularFilesAreOpenedForReading) {
    write("plain", "text\n");
    ASSERT_EQ(mkfifo("fifo", 0600), 0);
    fs::create_directory("folder");
    const struct {
        const char* name;
        int regular;
    } cases[] = {{"plain", 1}, {"fifo", 0}, {"folder", 0}, {"/dev/null", 0}, {"missing", -1}};
    // file_regular tells three answers apart: 1 for a regular file, 0 for something else that
    // exists, -1 for a missing name. Opening for reading must succeed for the first of them alone.
    for (const auto& c : cases) {
        EXPECT_EQ(file_regular(c.name), c.regular) << c.name;
        FILE* f = file_open(c.name, "r");
        EXPECT_EQ(f != nullptr, c.regular == 1) << c.name;
        if (f) std::fclose(f);
    }
    // Writing is another matter: the log may go to a device.
    FILE* w = file_open("/dev/null", "a");
    EXPECT_NE(w, nullptr);
    if (w) std::fclose(w);
}

// Each byte that may not pass becomes one question mark, so a C1 control written as two bytes of
// UTF-8 gives two, and so does a three-byte character cut after its second byte. A CR passes in
// front of an LF, but not alone.
TEST_F(FilesTest, StandardOutputNeverCarriesAControlSequence) {
    const struct {
        std::string text, shown;
    } cases[] = {
        {"plain words\r\n", "plain words\r\n"},
        {"tab\there\n", "tab\there\n"},
        {"\x1b]2;retitled\x07\x1b[2J", "?]2;retitled??[2J"},
        {"lone\rCR", "lone?CR"},
        {"8-bit CSI \x9b"
         "2J and C1 \xc2\x9b"
         "2J",
         "8-bit CSI ?2J and C1 ??2J"},
        {"caf\xc3\xa9 \xe2\x82\xac", "caf\xc3\xa9 \xe2\x82\xac"},
        {"cut \xe2\x82 and \xff", "cut ?? and ?"},
    };
    for (const auto& c : cases) {
        testing::internal::CaptureStdout();
        out_printf("%s", c.text.c_str());
        // The text may still sit in stdio's buffer, and the capture sees just what has reached the
        // descriptor. PrintToString escapes the control bytes, so that a failure message does not
        // send them to the terminal itself.
        std::fflush(stdout);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.shown) << testing::PrintToString(c.text);
    }
}
