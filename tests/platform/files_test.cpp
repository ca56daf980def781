// Text-mode files, full paths and case-blind lookup.
#include <gtest/gtest.h>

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
    void SetUp() override {
        old = fs::current_path();
        dir = fs::temp_directory_path() / ("darvi-files-" + std::to_string(getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
        fs::current_path(dir);
    }
    void TearDown() override {
        fs::current_path(old);
        fs::remove_all(dir);
    }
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

TEST_F(FilesTest, TextReadDropsTheCrBeforeLf) {
    struct Case {
        const char* bytes;
        int size;
        std::vector<std::string> lines;
    } cases[] = {
        {"one\r\ntwo\nthree", 50, {"one\n", "two\n", "three"}},
        {"a\rb\r\n", 50, {"a\rb\n"}},           // a CR inside the line stays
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

TEST_F(FilesTest, TextWriteTurnsLfIntoCrLf) {
    struct Case {
        const char* text;
        std::string file;
    } cases[] = {
        {"one\ntwo\r\n\n", "one\r\ntwo\r\r\n\r\n"},
        {"\nafter", "\r\nafter"},
        {"no line end\r", "no line end\r"},
        {"", ""},
    };
    for (const Case& c : cases) {
        FILE* f = file_open("out.txt", "w");
        file_puts_text(c.text, f);
        std::fclose(f);
        EXPECT_EQ(read("out.txt"), c.file) << c.text;
    }
}

TEST_F(FilesTest, FullPath) {
    std::string cwd = fs::current_path().string();
    struct Case {
        const char* name;
        std::string want;
    } cases[] = {
        {"a.log", cwd + "/a.log"},
        {"./x/../B.LOG", cwd + "/B.LOG"},     // no change of case
        {"/a/./b/../c//d", "/a/c/d"},
        {"/..", "/"},
        {"../../../../../../../../../../../../../../../../../z", "/z"},
    };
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
    char tiny[4];
    EXPECT_EQ(file_find_ci("darvi.cfg", tiny, sizeof tiny), 0);
}
