// The terminal side in a child on a pseudo-terminal: the size check at
// start-up, keys once the screen runs, start-up text that outlives the
// screen, and what an update writes.
#include <gtest/gtest.h>

#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include "platform/console.h"
#include "platform/idle.h"
#include "platform/keyboard.h"

namespace {

struct Child_run {
    std::string output;
    int status = -1;
};

// Runs body in a child whose terminal is a pty of rows x cols; poke runs
// once the child has written something (to type, or to send a signal).
Child_run run_in_terminal(int rows, int cols, const std::function<int()>& body,
                          const std::function<void(pid_t, int)>& poke = {}) {
    winsize ws{};
    ws.ws_row = static_cast<unsigned short>(rows);
    ws.ws_col = static_cast<unsigned short>(cols);
    int master;
    std::fflush(stdout);
    pid_t pid = forkpty(&master, nullptr, nullptr, &ws);
    if (pid == 0) {
        setenv("TERM", "xterm", 1);
        int rc = body();
        std::fflush(stdout);
        _exit(rc);
    }
    Child_run r;
    bool poked = !poke;
    for (int i = 0; i < 500; i++) {
        pollfd pf{master, POLLIN, 0};
        if (poll(&pf, 1, 20) > 0) {
            char buf[4096];
            ssize_t n = read(master, buf, sizeof buf);
            if (n <= 0) break;  // the child is gone
            r.output.append(buf, static_cast<size_t>(n));
        }
        if (!poked && !r.output.empty()) {
            usleep(50000);
            poke(pid, master);
            poked = true;
        }
    }
    int st;
    waitpid(pid, &st, 0);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    close(master);
    return r;
}

}  // namespace

TEST(LinuxTerminal, SmallTerminalRefused) {
    struct Case {
        int rows, cols, status;
    } cases[] = {{9, 80, 1}, {25, 39, 1}, {10, 40, 0}};
    for (const Case& c : cases) {
        Child_run r = run_in_terminal(c.rows, c.cols, [] {
            int h = 0, w = 0;
            int rc = platform_begin(&h, &w);
            if (rc == 0) std::printf("size %dx%d\n", w, h);
            platform_end(false);
            return rc ? 1 : 0;
        });
        EXPECT_EQ(r.status, c.status) << c.rows << "x" << c.cols;
        const char* want = c.status ? "at least 40 columns and 10 rows" : "size 40x10";
        EXPECT_NE(r.output.find(want), std::string::npos) << r.output;
    }
}

TEST(LinuxTerminal, KeysOnScreenAndStartupTextAfterIt) {
    Child_run r = run_in_terminal(
        24, 80,
        [] {
            int h, w;
            if (platform_begin(&h, &w)) return 2;
            con_puts("Async_open failed, exit code = 32\r\n");
            platform_start_screen();
            con_present();
            Key key = KEY_NONE;
            uint8_t shift = 0;
            for (int i = 0; i < 100 && !key; i++) {
                idle_wait(nullptr, 50);
                if (kb_hit()) {
                    key = kb_read();
                    shift = kb_shift_state();
                }
            }
            platform_end(true);
            std::printf("key %s\n", key == KEY_UP && shift == KB_SHIFT ? "Shift-Up" : "another");
            return 0;
        },
        [](pid_t, int master) { ASSERT_EQ(write(master, "\x1b[1;2A", 6), 6); });
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.output.find("Async_open failed, exit code = 32\r\nkey Shift-Up\r\n"), std::string::npos)
        << testing::PrintToString(r.output);
}

TEST(LinuxTerminal, SignalEndsTheWait) {
    Child_run r = run_in_terminal(
        24, 80,
        [] {
            int h, w;
            if (platform_begin(&h, &w)) return 2;
            std::printf("waiting\n");
            std::fflush(stdout);
            idle_wait(nullptr, 20000);
            std::printf(quit_requested() ? "quit\n" : "still here\n");
            platform_end(false);
            return 0;
        },
        [](pid_t pid, int) { kill(pid, SIGTERM); });
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.output.find("quit"), std::string::npos) << r.output;
}

// Text that moves up a row is scrolled on the terminal with its scroll
// region, not written again: after the second update only the new row's
// text goes out.
TEST(LinuxTerminal, MovedRowsAreScrolledNotRedrawn) {
    Child_run r = run_in_terminal(24, 80, [] {
        int h, w;
        if (platform_begin(&h, &w)) return 2;
        platform_start_screen();
        con_window(1, 1, 80, 22);
        con_gotoxy(1, 22);
        con_puts("alpha");
        con_present();
        static const char mark[] = "<<second update>>";
        if (write(STDOUT_FILENO, mark, sizeof mark - 1) < 0) return 3;
        con_puts("\r\nbravo");
        con_present();
        platform_end(false);
        return 0;
    });
    EXPECT_EQ(r.status, 0);
    const size_t at = r.output.find("<<second update>>");
    ASSERT_NE(at, std::string::npos) << testing::PrintToString(r.output);
    const std::string before = r.output.substr(0, at), after = r.output.substr(at);
    EXPECT_NE(before.find("alpha"), std::string::npos);
    EXPECT_NE(after.find("\x1b[1;22r"), std::string::npos) << testing::PrintToString(after);
    EXPECT_NE(after.find("bravo"), std::string::npos);
    EXPECT_EQ(after.find("alpha"), std::string::npos) << testing::PrintToString(after);
}
