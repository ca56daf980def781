// Start-up and shut-down: the order of the steps, the faults and their exit
// statuses, the banner, the serial device, the start-up script, and the
// program's command line.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "commands/settings.h"
#include "config/config.h"
#include "core/client.h"
#include "screen/screen.h"
#include "serial/serial.h"
#include "server/server.h"
#include "session/session.h"
#include "tests/support/fixture.h"
#include "tests/support/scratch_dir.h"

namespace fs = std::filesystem;

namespace {

// The smallest configuration the tests start from. It ends in a newline because other tests append
// further keys to it, and its comport 3f8 is what makes the device /dev/ttyS0.
const char* const GOOD_CFG = "nick joe\nid j\ninfo Joe Tester\ncomport 3f8\n";
const char* const GOOD_JOINS = "*!*@*.example.net\n#end\n";

// A fresh program: every field of my_config zero, as at program load, in a
// directory of its own that holds the files a case writes.
class Startup : public ::testing::Test {
protected:
    // An optional, so that leave() can remove the directory and fresh() can make another within
    // one test.
    std::optional<ScratchDir> scratch;
    // Copied from scratch by fresh(); after leave() it names a directory that is gone until
    // fresh() runs again.
    fs::path dir;

    void SetUp() override { fresh(); }
    void TearDown() override { leave(); }
    // A case of its own inside one test.
    void fresh() {
        // The release has to follow the reset, since startup() is meant to meet the released state
        // and not the one the reset builds.
        client_reset();
        client_release();
        scratch.emplace();
        dir = scratch->path();
    }
    void leave() {
        // The client goes first, while its directory still exists, because a log may be open in
        // there. This also runs on a client that never started, or whose start failed: the loops
        // call leave() right after SetUp(), and TearDown() calls it after every test.
        shutdown_client();
        scratch.reset();
    }
    void write(const char* name, const std::string& text) { scratch->write(name, text); }
    // Writes both files a good start needs. FaultsEndTheStart calls write() itself instead, so
    // that it can leave one of them out.
    void files(const std::string& cfg, const std::string& joins = GOOD_JOINS) {
        write("DARVI.CFG", cfg);
        write("join.irc", joins);
    }
    // Runs start-up, returning its result; what it wrote to standard output
    // lands in *out.
    int run_startup(std::string* out = nullptr) {
        // A result of -1 means the start succeeded and the program may go on; other values are the
        // exit status.
        testing::internal::CaptureStdout();
        int r = startup();
        std::string text = testing::internal::GetCapturedStdout();
        // The text is fetched even when the caller passes no string, because the fetch is what
        // ends the capture, and the next capture cannot begin before that.
        if (out) *out = text;
        return r;
    }
    // Rows 1..n of the screen.
    std::vector<std::string> rows(int n) {
        std::vector<std::string> r;
        for (int y = 1; y <= n; y++) r.push_back(tb_row(y));
        return r;
    }
};

TEST_F(Startup, BannerLineByLine) {
    files(GOOD_CFG);
    ASSERT_EQ(run_startup(), -1);
    // Eighteen rows, matching rows(18) below. Values that GOOD_CFG does not set, such as 2400N81
    // and 4096 bytes, are the defaults.
    const std::vector<std::string> expected = {
        "*********** Welcome to >-Darvi-< ***********",
        "",
        " Alt-R will register you, once connected.",
        " Alt-T toggles TTY/IRC mode.",
        " Alt-X to exit. (best to /quit first!!)",
        "",
        " /help lists the commands, the keys and the settings.",
        "",
        " *   Name: joe!j@<server>",
        " *   Info: Joe Tester",
        " *  Comms: 2400N81 on /dev/ttyS0",
        " *  RXbuf: 4096 bytes",
        " * Memory: 2048 KB resident",
        " * Capture: 25 lines",
        "",
        std::string(" * Last compiled: ") + build_date + " " + build_time,
        "",
        "",
    };
    EXPECT_EQ(rows(18), expected);
    // The greeting in TEXT_COL, the settings in ME_COL.
    EXPECT_EQ(tb_attr(2, 1) & 0x0F, my_settings.text_col & 0x0F);
    // Row 9 is the Name line and row 16 the build line, so the two checks span the settings block.
    // The mask keeps the low four bits, the foreground colour, and ignores the background.
    EXPECT_EQ(tb_attr(2, 9) & 0x0F, my_settings.me_col & 0x0F);
    EXPECT_EQ(tb_attr(2, 16) & 0x0F, my_settings.me_col & 0x0F);

    // The state the loop starts from.
    EXPECT_EQ(my_session.irc_mode, 0);
    // Index 13 counts from zero, so this reads columns 14 to 16 of the status row.
    EXPECT_EQ(tb_row(24).substr(13, 3), "TTY");
    EXPECT_EQ(my_settings.mswin, 0);
    EXPECT_EQ(capture_ptr > 0, true);
    EXPECT_TRUE(tb_device_open());
    EXPECT_FALSE(tb_cts_flow());
    int x, y;
    tb_cursor(&x, &y);
    EXPECT_EQ(x, 1);
    EXPECT_EQ(y, 25);
    // A serial device registers nobody by itself, so a plain start must leave the line silent.
    EXPECT_EQ(tb_sent(), "");
}

TEST_F(Startup, BannerOptionalLines) {
    // No comport or device key here, so the port falls back to its default, /dev/ttyS1.
    files("nick joe\nid j\ninfo Joe Tester\nmodem 19200E71\nrts_cts_flowctrl 1\nrxbuf 8192\n");
    ASSERT_EQ(run_startup(), -1);
    auto shown = window_rows();
    // Finds a row by its text instead of by number, since an optional line moves the rows after
    // it. Gives -1 when the row is absent, which the assertion below stops on before the result is
    // used as an index.
    auto at = [&](const std::string& row) {
        for (size_t i = 0; i < shown.size(); i++)
            if (shown[i] == row) return static_cast<int>(i);
        return -1;
    };
    int comms = at(" *  Comms: 19200E71 on /dev/ttyS1");
    ASSERT_GE(comms, 0);
    EXPECT_EQ(shown[comms + 1], "           RTS/CTS flow control used.");
    EXPECT_EQ(shown[comms + 2], " *  RXbuf: 8192 bytes");
    EXPECT_TRUE(tb_cts_flow());
}

// A connection has no line speed; the one who registers is named.
TEST_F(Startup, BannerOnAConnection) {
    const struct {
        const char* device;
        const char* comms;
    } cases[] = {
        {"tcp:127.0.0.1:6667", " *  Comms: tcp:127.0.0.1:6667"},
        {"tls:irc.example.net:6697",
         " *  Comms: tls:irc.example.net:6697, certificate verified against the system store"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.device);
        // Each case needs a start of its own. On the first pass this discards the client SetUp()
        // made.
        leave();
        fresh();
        files(std::string("nick joe\nid j\ninfo Joe Tester\ndevice ") + c.device + "\n");
        ASSERT_EQ(run_startup(), -1);
        // The rows with a wrapped line joined again at its blank.
        std::string text;
        // A continuation row begins with '+', which is swapped for a blank; other rows get a
        // newline in front. Rows "a b" and "+c" thus become "\na b c". An empty row is fine, as
        // row[0] is then the terminating zero.
        for (const std::string& row : window_rows())
            text += (row[0] == '+' ? " " + row.substr(1) : "\n" + row);
        // The newlines on both sides make this match a whole line, not a part of a longer one.
        EXPECT_NE(text.find("\n" + std::string(c.comms) + "\n"), std::string::npos) << text;
        EXPECT_NE(text.find("\n Darvi registers you once connected.\n"), std::string::npos) << text;
    }
}

// One start that must fail: what it is given, then what it must return and show.
struct FaultCase {
    const char* name;
    const char* cfg;  // null: no DARVI.CFG
    const char* joins;  // null: no join.irc
    const char* fail_open;  // null: the device opens
    int status;
    const char* out;  // on standard output, or null
    std::vector<std::string> shown;  // message window rows, in order
    bool key_taken;  // the fault waited for a key
};

TEST_F(Startup, FaultsEndTheStart) {
    // The device's name is put before the reason only when the reason lacks it: "Permission
    // denied" gains "/dev/ttyUSB7: ", while "cannot open /dev/ttyUSB7: busy" stays as it is. For a
    // port with no standard device, the advice to set the device key takes the place of the
    // reason.
    const FaultCase cases[] = {
        {"no configuration file",
         nullptr,
         GOOD_JOINS,
         nullptr,
         1,
         "*** Sorry, cant open file DARVI.CFG",
         {},
         false},
        {"configuration fault",
         "id j\ninfo Joe Tester\n",
         GOOD_JOINS,
         nullptr,
         1,
         "Failed to read DARVI.CFG. Hit any key.",
         {},
         true},
        {"receive ring too large for far memory",
         "nick joe\nid j\ninfo I\nrxbuf 30720\n",
         GOOD_JOINS,
         nullptr,
         1,
         nullptr,
         {"Async_open failed, exit code = 1"},
         false},
        {"bad parity letter",
         "nick joe\nid j\ninfo I\nmodem 2400X81\n",
         GOOD_JOINS,
         nullptr,
         1,
         nullptr,
         {"Async_open failed, exit code = 4"},
         false},
        {"device refuses, reason without its name",
         "nick joe\nid j\ninfo I\ndevice /dev/ttyUSB7\n",
         GOOD_JOINS,
         "Permission denied",
         1,
         nullptr,
         {"Async_open failed, exit code = 32", "/dev/ttyUSB7: Permission denied"},
         false},
        {"device refuses, reason with its name",
         "nick joe\nid j\ninfo I\ndevice /dev/ttyUSB7\n",
         GOOD_JOINS,
         "cannot open /dev/ttyUSB7: busy",
         1,
         nullptr,
         {"Async_open failed, exit code = 32", "cannot open /dev/ttyUSB7: busy"},
         false},
        {"no standard device for the port",
         "nick joe\nid j\ninfo I\ncomport 2a0\ncomirq 20\ncomvctr 13\n",
         GOOD_JOINS,
         "no device named",
         1,
         nullptr,
         {"Async_open failed, exit code = 32",
          "No device for port 0x2a0: name one with the key device in DARVI.CFG"},
         false},
        {"no join.irc", GOOD_CFG, nullptr, nullptr, 1, "Sorry, cant open file join.irc", {}, false},
    };
    for (const auto& c : cases) {
        leave();
        fresh();
        if (c.cfg) write("DARVI.CFG", c.cfg);
        if (c.joins) write("join.irc", c.joins);
        if (c.fail_open) tb_fail_open(c.fail_open);
        // Queued before the start, so that a fault that waits for a key finds one. The count
        // further down then tells whether it was taken: 0 left if so, 1 if not.
        tb_key(KEY_ENTER);
        std::string out;
        EXPECT_EQ(run_startup(&out), c.status) << c.name;
        if (c.out) {
            EXPECT_NE(out.find(c.out), std::string::npos) << c.name << ": " << out;
        }
        // The whole window is compared, so a failed start must not show the banner or any other
        // row.
        EXPECT_EQ(window_rows(), c.shown) << c.name;
        if (!c.shown.empty()) {
            EXPECT_EQ(tb_attr(1, 1) & 0x0F, my_settings.error_col & 0x0F) << c.name;
        }
        EXPECT_EQ(tb_keys_waiting(), c.key_taken ? 0u : 1u) << c.name;
        // Every exit after the open closes the port.
        EXPECT_FALSE(tb_device_open()) << c.name;
    }
}

#if defined(__SANITIZE_ADDRESS__)
// GCC announces the address sanitizer with a macro.
#define DARVI_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
// Clang is asked through __has_feature. That test is nested because a compiler without
// __has_feature could not parse the call in the same condition.
#define DARVI_ASAN 1
#endif
#endif

#ifndef DARVI_ASAN
// Pages of address space in use, to leave the child a little room above it.
long pages_in_use() {
    // The first number in statm is the total program size, counted in pages. A missing file or an
    // unreadable number gives -1.
    FILE* f = fopen("/proc/self/statm", "r");
    long pages = -1;
    if (f) {
        if (fscanf(f, "%ld", &pages) != 1) pages = -1;
        fclose(f);
    }
    return pages;
}

// In the death test's child: standard output joins standard error (which
// the test reads), the address space gets 4 MB above what is in use, and the
// exit status tells whether start-up ended as it should.
[[noreturn]] void start_short_of_memory() {
    dup2(2, 1);
    long pages = pages_in_use();
    // A status of its own, so that a failed measurement cannot pass for the expected 3.
    if (pages < 0) _exit(99);
    rlimit lim;
    // Pages become bytes before the room is added: 10000 pages of 4096 bytes give 40960000 +
    // 4194304 = 45154304. The hard limit is lowered too, which an ordinary process cannot undo, so
    // this must run only in the child.
    lim.rlim_cur = lim.rlim_max = static_cast<rlim_t>(pages) * sysconf(_SC_PAGESIZE) + (4 << 20);
    setrlimit(RLIMIT_AS, &lim);
    int status = startup();
    // _exit does not flush stdio, so without this a buffered message would be lost and the pattern
    // could not match.
    fflush(stdout);
    // 3 needs all three conditions: the right status, the port closed and no capture left.
    // Otherwise the status is shifted by 50 to show what happened: a start that succeeded (-1)
    // gives 49, and a 3 with the port still open gives 53.
    _exit(status == 3 && !tb_device_open() && capture == nullptr ? 3 : 50 + status);
}
#endif

TEST_F(Startup, CaptureOutOfMemoryEndsWithStatusThree) {
#ifdef DARVI_ASAN
    GTEST_SKIP() << "the address-space limit this needs is not available under the address sanitizer";
#else
    // The largest ring the configuration allows (about 10 MB of text) in an
    // address space with only a few megabytes to spare.
    files("nick joe\nid j\ninfo Joe Tester\ncapture 2591\n");
    // The fast style forks and goes straight on, so the child has the files written above and the
    // fixture as it stands.
    GTEST_FLAG_SET(death_test_style, "fast");
    // The pattern is a regular expression, hence the escaped asterisks and full stop.
    EXPECT_EXIT(start_short_of_memory(), testing::ExitedWithCode(3),
                "\\*\\* Out of memory to open capture! Reduce size of 'capture' or free more mem\\.");
#endif
}

struct DeviceCase {
    const char* cfg;
    const char* device;
    int crlf;
};

TEST_F(Startup, SerialDeviceAndLineEnds) {
    // A device key wins over comport, and only its first word counts. Line ends follow the device
    // kind, 1 for tcp: and 0 for a serial line, unless a crlf key says otherwise. Port 2a0 gives
    // an empty name yet starts here, because the open is not made to fail as it is in
    // FaultsEndTheStart.
    const DeviceCase cases[] = {
        {"comport 3f8\n", "/dev/ttyS0", 0},
        {"comport 2f8\n", "/dev/ttyS1", 0},
        {"comport 3e8\n", "/dev/ttyS2", 0},
        {"comport 2e8\n", "/dev/ttyS3", 0},
        {"", "/dev/ttyS1", 0},  // the default port
        {"comport 2a0\ncomirq 20\ncomvctr 13\n", "", 0},
        {"comport 3f8\ndevice /dev/ttyUSB0 extra\n", "/dev/ttyUSB0", 0},
        {"device tcp:localhost:6667\n", "tcp:localhost:6667", 1},
        {"device /dev/ttyUSB0\ncrlf on\n", "/dev/ttyUSB0", 1},
        {"device tcp:localhost:6667\ncrlf off\n", "tcp:localhost:6667", 0},
    };
    for (const auto& c : cases) {
        leave();
        fresh();
        files(std::string("nick joe\nid j\ninfo Joe Tester\n") + c.cfg);
        ASSERT_EQ(run_startup(), -1) << c.cfg;
        EXPECT_STREQ(line_port.device, c.device) << c.cfg;
        EXPECT_EQ(line_port.crlf, c.crlf) << c.cfg;
    }
}

TEST_F(Startup, AServerNotThereYetIsTriedAgain) {
    files("nick joe\nid j\ninfo Joe Tester\ndevice tcp:irc.example:6667\n");
    tb_hangup("connection refused");
    tb_fail_open("connection refused");
    // A refused serial device ends the start with status 1; a refused tcp: connection must not.
    ASSERT_EQ(run_startup(), -1);
    EXPECT_EQ(window_count("*** Link down: connection refused; trying again in 2 s"), 1);
    // The end of the status row shows the link: "--=" while it is down, "===" once it is back.
    EXPECT_EQ(tb_row(24).substr(77), "--=") << tb_row(24);
    EXPECT_EQ(tb_row(24).find("IRC"), std::string::npos) << tb_row(24);
    EXPECT_EQ(tb_sent(), "");
    // Once it answers, the link is back and the registration goes.
    tb_reconnect();
    // Exactly the delay the message announced, so the next attempt falls due.
    tb_advance(2);
    run_passes();
    EXPECT_EQ(window_count("*** Link back on tcp:irc.example:6667"), 1);
    EXPECT_NE(tb_sent().find("NICK joe"), std::string::npos) << tb_sent();
    EXPECT_EQ(tb_row(24).substr(77), "===") << tb_row(24);
}

TEST_F(Startup, APasswordMakesTheProcessKeepItsMemory) {
    files(GOOD_CFG);
    ASSERT_EQ(run_startup(), -1);
    EXPECT_FALSE(tb_secrets_kept());
    // The second start must be a fresh one, so that the password line is the only difference
    // between the two.
    leave();
    fresh();
    files(std::string(GOOD_CFG) + "password s3cret\n");
    ASSERT_EQ(run_startup(), -1);
    EXPECT_TRUE(tb_secrets_kept());
}

TEST_F(Startup, StartupScript) {
    files(std::string(GOOD_CFG) + "script start.scr\n");
    // Script lines are commands without their slash, and a line starting with # is a comment.
    write("start.scr", "# the start-up script\nset MSWIN off\nset BEEP on\n");
    ASSERT_EQ(run_startup(), -1);
    EXPECT_EQ(my_settings.mswin, 0);
    EXPECT_EQ(my_settings.beep, 1);
    auto shown = window_rows();
    EXPECT_NE(std::find(shown.begin(), shown.end(), " * Loading script 'start.scr'"), shown.end());
}

TEST_F(Startup, MissingScriptIsReportedAndTheProgramRunsOn) {
    files(std::string(GOOD_CFG) + "script nope.scr\n");
    ASSERT_EQ(run_startup(), -1);
    auto shown = window_rows();
    // Guards the subtraction below, which is unsigned and would wrap with fewer than two rows.
    ASSERT_GE(shown.size(), 2u);
    EXPECT_EQ(shown[shown.size() - 2], " * Loading script 'nope.scr'");
    EXPECT_EQ(shown.back(), " * Unable to load script 'nope.scr'");
    // The colour check needs a screen row number, so the message is looked up again on the screen.
    // The loop has no bound and relies on the row being visible.
    int y = 1;
    while (tb_row(y) != shown.back()) y++;
    EXPECT_EQ(tb_attr(2, y) & 0x0F, my_settings.error_col & 0x0F);
}

// Builds a C argv with its closing null, so the result is one longer than words and argc must come
// from words. The pointers lead into the strings themselves: words must outlive the result and
// stay unchanged.
std::vector<char*> argv_of(std::vector<std::string>& words) {
    std::vector<char*> v;
    for (auto& w : words) v.push_back(w.data());
    v.push_back(nullptr);
    return v;
}

TEST_F(Startup, CommandLine) {
    const struct {
        std::vector<std::string> args;
        int status;
        const char* out;
        const char* err;
    } cases[] = {
        {{"darvi", "--version"}, 0, "darvi " DARVI_VERSION "\n", ""},
        {{"darvi", "-V"}, 0, "darvi " DARVI_VERSION "\n", ""},
        {{"darvi", "--help"}, 0, "Usage: darvi", ""},
        {{"darvi", "-h"}, 0, "Usage: darvi", ""},
        {{"darvi", "-c", "/nonexistent", "-h"}, 0, "Usage: darvi", ""},
        {{"darvi", "-x"}, 2, "", "darvi: unknown option '-x'\nUsage: darvi"},
        {{"darvi", "--bogus"}, 2, "", "darvi: unknown option '--bogus'\nUsage: darvi"},
        // Every argument is looked at before any is acted on.
        {{"darvi", "--help", "more"}, 2, "", "darvi: unknown option 'more'\nUsage: darvi"},
        {{"darvi", "DARVI.CFG"}, 2, "", "darvi: unknown option 'DARVI.CFG'\nUsage: darvi"},
        {{"darvi", "-c"}, 2, "", "darvi: option '-c' needs a directory\nUsage: darvi"},
    };
    // Taken by value because argv_of() needs strings it can hand out as writable, and the table is
    // const.
    for (auto c : cases) {
        auto argv = argv_of(c.args);
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        int status = darvi_main(static_cast<int>(c.args.size()), argv.data());
        std::string out = testing::internal::GetCapturedStdout();
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(status, c.status) << c.args[1];
        // rfind with position 0 looks only at the start, so this is a prefix test: "Usage: darvi"
        // matches the full usage text. An empty expectation would match anything, so the two
        // empty() checks below make it mean that nothing was written.
        EXPECT_EQ(out.rfind(c.out, 0), 0u) << c.args[1] << ": " << out;
        EXPECT_EQ(err.rfind(c.err, 0), 0u) << c.args[1] << ": " << err;
        EXPECT_EQ(out.empty(), *c.out == 0) << c.args[1];
        EXPECT_EQ(err.empty(), *c.err == 0) << c.args[1];
        EXPECT_FALSE(tb_device_open()) << "the options start nothing";
    }
}

// The usage names every kind of line.
TEST_F(Startup, HelpNamesTheDevices) {
    std::vector<std::string> args = {"darvi", "-h"};
    auto argv = argv_of(args);
    testing::internal::CaptureStdout();
    darvi_main(2, argv.data());
    const std::string out = testing::internal::GetCapturedStdout();
    for (const char* kind : {"pseudo-terminal", "tcp:HOST:PORT", "tls:HOST:PORT"})
        EXPECT_NE(out.find(kind), std::string::npos) << kind;
}

TEST_F(Startup, WholeRunEndsWithAltXAndClosesTheLog) {
    files(std::string(GOOD_CFG) + "script start.scr\n");
    write("start.scr", "set LOG_FILE darvi.log\n");
    // All input is queued before darvi_main(), which returns only when the run is over. Alt-X must
    // come last, as it is what ends the run.
    tb_feed("CONNECT 2400\r\n");
    tb_type("hi");
    tb_key(KEY_ENTER);
    tb_key(KEY_ALT_X);
    std::vector<std::string> words = {"darvi"};
    auto argv = argv_of(words);
    testing::internal::CaptureStdout();
    int status = darvi_main(1, argv.data());
    // The text is not needed, but the capture has to be ended.
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(status, 0);
    // The start and the exit add nothing to the line. The typed text ends in a bare carriage
    // return because crlf is 0 on a serial device.
    EXPECT_EQ(tb_sent(), "hi\r");
    EXPECT_FALSE(tb_device_open());
    EXPECT_FALSE(log_is_open());
    std::string last = last_row();
    EXPECT_EQ(last.rfind("*** Closing log file ", 0), 0u) << last;
    EXPECT_NE(last.find("darvi.log"), std::string::npos) << last;
    // The log holds what was shown, the received line among it.
    std::ifstream log(dir / "darvi.log");
    // The extra parentheses keep this from being read as a function declaration. The file is read
    // after the run has closed it, so all that was logged has been written out.
    std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("CONNECT 2400"), std::string::npos);
}

}  // namespace
