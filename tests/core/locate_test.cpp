// Where the configuration is found: the current directory, the XDG
// configuration directory, -c DIR; the message when there is none; "~/"
// names; the private files the set-up writes.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "core/client.h"
#include "platform/files.h"
#include "tests/support/scratch_dir.h"

namespace fs = std::filesystem;

namespace {

// A home of its own with a working directory inside it; HOME and
// XDG_CONFIG_HOME point where a case says and come back afterwards.
class Locate : public ::testing::Test {
protected:
    // Members are initialised in the order declared, so scratch must stand before root, which
    // takes its path from it. home and work stay empty until SetUp fills them.
    ScratchDir scratch;
    fs::path root = scratch.path(), home, work;
    // An empty optional means the variable was not set at all, which is kept apart from one set to
    // "".
    std::optional<std::string> old_home, old_xdg;

    static std::optional<std::string> env(const char* name) {
        const char* v = getenv(name);
        // The value is copied at once, because a later setenv or unsetenv may invalidate the
        // pointer getenv returned.
        return v ? std::optional<std::string>(v) : std::nullopt;
    }
    static void restore(const char* name, const std::optional<std::string>& v) {
        if (v)
            setenv(name, v->c_str(), 1);
        else
            unsetenv(name);
    }
    void SetUp() override {
        old_home = env("HOME");
        old_xdg = env("XDG_CONFIG_HOME");
        home = root / "home";
        work = root / "work";
        fs::create_directories(home);
        fs::create_directories(work);
        // Both variables were saved above, before anything changes them. With XDG_CONFIG_HOME
        // unset, a case starts from home/.config and never sees the configuration of whoever runs
        // the tests.
        setenv("HOME", home.c_str(), 1);
        unsetenv("XDG_CONFIG_HOME");
        fs::current_path(work);
    }
    void TearDown() override {
        // The extra search place is set through a free function and not held in the fixture, so it
        // has to be cleared by hand or it would carry over into the next case.
        file_search_also(nullptr);
        restore("HOME", old_home);
        restore("XDG_CONFIG_HOME", old_xdg);
    }
    static void write(const fs::path& p, const std::string& text) {
        fs::create_directories(p.parent_path());
        // The unnamed stream is destroyed at the end of the statement, which flushes and closes
        // the file before a case goes on to look for it.
        std::ofstream(p) << text;
    }
    // locate_config with what it wrote to standard error.
    int locate(const char* dir, std::string* err) {
        // Standard output is captured only to be thrown away. Both captures are ended before
        // returning, since gtest allows one capture per stream at a time and a case may call this
        // again.
        testing::internal::CaptureStderr();
        testing::internal::CaptureStdout();
        int r = locate_config(dir, false);
        testing::internal::GetCapturedStdout();
        *err = testing::internal::GetCapturedStderr();
        return r;
    }
};

TEST_F(Locate, TheDirectoryOfDarviCfgBecomesTheCurrentOne) {
    const struct {
        const char* where;  // where DARVI.CFG is written, under root
        const char* xdg;  // XDG_CONFIG_HOME under root, or null
        const char* dir;  // -c, or null
        const char* current;  // the current directory afterwards, under root
    } cases[] = {
        {"work/DARVI.CFG", nullptr, nullptr, "work"},
        {"work/darvi.cfg", nullptr, nullptr, "work"},  // any letter case
        {"home/.config/darvi/DARVI.CFG", nullptr, nullptr, "home/.config/darvi"},
        {"xdg/darvi/DARVI.CFG", "xdg", nullptr, "xdg/darvi"},
        {"elsewhere/DARVI.CFG", nullptr, "../elsewhere", "elsewhere"},
        {"home/mine/DARVI.CFG", nullptr, "~/mine", "home/mine"},
    };
    // A relative -c counts from the current directory, so "../elsewhere" taken from work is
    // root/elsewhere. For this reason each round has to start in work.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.where);
        write(root / c.where, "nick joe\n");
        if (c.xdg) setenv("XDG_CONFIG_HOME", (root / c.xdg).c_str(), 1);
        std::string err;
        EXPECT_EQ(locate(c.dir, &err), -1) << err;
        // canonical resolves symbolic links, as the system does when it reports the current
        // directory; a scratch path that runs through a link would otherwise differ.
        EXPECT_EQ(fs::current_path(), fs::canonical(root / c.current));
        // The file, the directory and the variable are all put back, or a later row could be
        // satisfied by what an earlier one left behind.
        fs::remove(root / c.where);
        fs::current_path(work);
        unsetenv("XDG_CONFIG_HOME");
    }
}

TEST_F(Locate, TheCurrentDirectoryComesFirst) {
    write(work / "DARVI.CFG", "nick here\n");
    write(home / ".config/darvi/DARVI.CFG", "nick there\n");
    // join.irc is looked for beside it, then in the configuration directory.
    write(home / ".config/darvi/JOIN.IRC", "#end\n");
    std::string err;
    ASSERT_EQ(locate(nullptr, &err), -1);
    EXPECT_EQ(fs::current_path(), fs::canonical(work));
    char found[4096];
    // The lower-case name finds JOIN.IRC, and the path comes back in the spelling on disk.
    ASSERT_TRUE(file_find_ci("join.irc", found, sizeof found));
    EXPECT_EQ(std::string(found), (home / ".config/darvi/JOIN.IRC").string());
    // Once work has a match of its own it wins, and it is returned as a bare name without a
    // directory.
    write(work / "join.irc", "#end\n");
    ASSERT_TRUE(file_find_ci("join.irc", found, sizeof found));
    EXPECT_STREQ(found, "join.irc");
}

TEST_F(Locate, NoneAndNoTerminalSaysWhereItLooked) {
    // Standard input is not a terminal under the test runner.
    ASSERT_FALSE(file_stdin_is_terminal());
    std::string err;
    EXPECT_EQ(locate(nullptr, &err), 1);
    EXPECT_EQ(err, "No DARVI.CFG in . or ~/.config/darvi; run darvi --setup, or see darvi(1)\n");
    // Nothing is created under xdg: the message names the place searched even if it does not
    // exist, in full instead of the "~/.config" form.
    setenv("XDG_CONFIG_HOME", (root / "xdg").c_str(), 1);
    EXPECT_EQ(locate(nullptr, &err), 1);
    EXPECT_EQ(err, "No DARVI.CFG in . or " + (root / "xdg/darvi").string() +
                       "; run darvi --setup, or see darvi(1)\n");
    EXPECT_EQ(locate("~/nowhere", &err), 1);
    EXPECT_EQ(err, "No DARVI.CFG in ~/nowhere; run darvi --setup, or see darvi(1)\n");
    EXPECT_EQ(fs::current_path(), fs::canonical(work));
}

TEST_F(Locate, HomeNamesAndPrivateFiles) {
    char out[4096];
    ASSERT_TRUE(file_home_name(out, "~/x/y.log", sizeof out));
    EXPECT_EQ(std::string(out), (home / "x/y.log").string());
    ASSERT_TRUE(file_home_name(out, "a~/b", sizeof out));
    EXPECT_STREQ(out, "a~/b");
    // "~/x" with its terminator would just fit in 4 bytes, but the expanded path does not, so the
    // size has to be checked against the result.
    EXPECT_FALSE(file_home_name(out, "~/x", 4)) << "a cut name would be another file";
    ASSERT_TRUE(file_fullpath(out, "~/logs/../d.log", sizeof out));
    EXPECT_EQ(std::string(out), (home / "d.log").string());
    write(home / "s.scr", "text\n");
    FILE* f = file_open("~/s.scr", "r");
    ASSERT_NE(f, nullptr);
    fclose(f);

    fs::path made = home / ".config/darvi";
    ASSERT_TRUE(file_make_dirs(made.c_str()));
    write(made / "DARVI.CFG", "old\n");
    // The file exists beforehand and is readable by others, so the 0600 below shows that an
    // existing file is narrowed too, not only a new one.
    chmod((made / "DARVI.CFG").c_str(), 0644);
    f = file_create_private((made / "DARVI.CFG").c_str());
    ASSERT_NE(f, nullptr);
    fputs("new\n", f);
    fclose(f);
    struct stat st;
    ASSERT_EQ(stat((made / "DARVI.CFG").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(stat(made.c_str(), &st), 0);
    // Only the group and other bits are tested: 0700 passes, while 0750 would leave 0050 and fail.
    EXPECT_EQ(st.st_mode & 0077, 0u);
    file_tilde_name(out, made.c_str(), sizeof out);
    EXPECT_STREQ(out, "~/.config/darvi");
}

}  // namespace
