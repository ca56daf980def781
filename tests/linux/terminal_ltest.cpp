// The terminal side in a child on a pseudo-terminal: the size check at
// start-up, keys once the screen runs, start-up text that outlives the
// screen, and what an update writes.
#include <gtest/gtest.h>

#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include "platform/console.h"
#include "platform/idle.h"
#include "platform/keyboard.h"

namespace {

// Each test body runs in a forked child whose standard streams are a pseudo-terminal, while the
// parent drains the master side into one string and collects the exit code. The parent makes the
// checks on that pair, so a body reports only through its return code and what it writes. Poke
// functions run in the parent and act on the child from outside. A body calls platform_begin first
// and platform_end last, apart from the line two of them print afterwards.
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
    // Text still in the stdio buffer would be copied by the fork and come out a second time,
    // inside the child's output.
    std::fflush(stdout);
    pid_t pid = forkpty(&master, nullptr, nullptr, &ws);
    if (pid == 0) {
        setenv("TERM", "xterm", 1);
        int rc = body();
        std::fflush(stdout);
        // Leaves without the exit handlers and static destructors inherited from the test process;
        // _exit does not flush stdio either, hence the fflush before it.
        _exit(rc);
    }
    Child_run r;
    // Without a poke the flag starts out true, so the empty std::function is never called, which
    // would throw.
    bool poked = !poke;
    for (int i = 0; i < 500; i++) {
        pollfd pf{master, POLLIN, 0};
        if (poll(&pf, 1, 20) > 0) {
            char buf[4096];
            ssize_t n = read(master, buf, sizeof buf);
            // On Linux the master side reads EIO once the child's end is closed, so a negative
            // result is a normal end too.
            if (n <= 0) break;  // the child is gone
            r.output.append(buf, static_cast<size_t>(n));
        }
        if (!poked && !r.output.empty()) {
            // The first output may come just before the child starts to wait; the pause lets it
            // get there.
            usleep(50000);
            poke(pid, master);
            poked = true;
        }
    }
    int st;
    waitpid(pid, &st, 0);
    // A child killed by a signal gives -1, which no test expects.
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    close(master);
    return r;
}

}  // namespace

TEST(LinuxTerminal, SmallTerminalRefused) {
    struct Case {
        // One row too few, one column too few, then the exact minimum, which must pass.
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
            // Longer than the parent's 500 passes of 20 ms, so "quit" is read only if the signal
            // cuts the wait short.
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
        // Row 22 is the window's last, so the later line feed has to scroll.
        con_gotoxy(1, 22);
        con_puts("alpha");
        con_present();
        // Written straight to the terminal, past the screen code, to split the output into before
        // and after the second update.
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

namespace {

// The modes a shell reads lines in, as the terminal had them before.
bool same_modes(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_lflag == b.c_lflag &&
           a.c_cc[VMIN] == b.c_cc[VMIN] && a.c_cc[VTIME] == b.c_cc[VTIME];
}

// The screen in a process of its own on the terminal, drawn once, which
// then does what rest says and ends; the terminal's modes before it in
// *before.
pid_t screen_process(termios* before, const std::function<void()>& rest) {
    if (tcgetattr(STDIN_FILENO, before) != 0) return -1;
    std::fflush(stdout);
    const pid_t pid = fork();
    if (pid == 0) {
        int h, w;
        if (platform_begin(&h, &w)) _exit(2);
        platform_start_screen();
        con_puts("on-screen");
        con_present();
        rest();
        std::fflush(stdout);
        _exit(0);
    }
    return pid;
}

}  // namespace

// However the program ends, the terminal is left as the shell had it: its
// modes, the normal screen, the cursor shown, the keypad in its normal mode
// and plain attributes.
TEST(LinuxTerminal, EveryEndGivesTheTerminalBack) {
    struct Case {
        const char* name;
        void (*end)();
    } cases[] = {
        {"platform_end", [] { platform_end(false); }},
        {"a fault", [] { raise(SIGSEGV); }},
        {"an abort", [] { abort(); }},
    };
    for (const Case& c : cases) {
        Child_run r = run_in_terminal(24, 80, [&c] {
            termios before, after;
            const pid_t pid = screen_process(&before, c.end);
            if (pid < 0) return 2;
            int st;
            waitpid(pid, &st, 0);
            tcgetattr(STDIN_FILENO, &after);
            std::printf("\r\n%s\r\n", same_modes(before, after) ? "modes as before" : "modes changed");
            return 0;
        });
        EXPECT_EQ(r.status, 0) << c.name;
        const size_t text = r.output.find("on-screen");
        ASSERT_NE(text, std::string::npos) << c.name << testing::PrintToString(r.output);
        const std::string after = r.output.substr(text);
        for (const char* seq : {"\x1b(B\x1b[m", "\x1b[?25h", "\x1b[?1049l", "\x1b[?1l\x1b>", "\x1b[?2004l"})
            EXPECT_NE(after.find(seq), std::string::npos)
                << c.name << ": no " << testing::PrintToString(std::string(seq)) << " in "
                << testing::PrintToString(after);
        EXPECT_NE(after.find("modes as before"), std::string::npos)
            << c.name << testing::PrintToString(after);
    }
}

// A stop gives the terminal back to the shell for its time, and the screen
// takes it again once the program is continued.
TEST(LinuxTerminal, AStopGivesTheTerminalBackForItsTime) {
    Child_run r = run_in_terminal(24, 80, [] {
        termios before, stopped;
        const pid_t pid = screen_process(&before, [&before] {
            int h, w;
            raise(SIGTSTP);
            const bool resumed = term_changed(&h, &w) == TERM_RESUMED;  // stops in here
            termios now;
            tcgetattr(STDIN_FILENO, &now);
            platform_end(false);
            std::printf("%s, %s\n", resumed ? "resumed" : "not resumed",
                        same_modes(before, now) ? "the shell's modes" : "the screen's modes");
        });
        if (pid < 0) return 2;
        int st;
        waitpid(pid, &st, WUNTRACED);
        tcgetattr(STDIN_FILENO, &stopped);
        std::printf("stopped: %s, with %s\r\n", WIFSTOPPED(st) ? "yes" : "no",
                    same_modes(before, stopped) ? "the shell's modes" : "the screen's modes");
        std::fflush(stdout);
        kill(pid, SIGCONT);
        waitpid(pid, &st, 0);
        return WIFEXITED(st) ? WEXITSTATUS(st) : 3;
    });
    EXPECT_EQ(r.status, 0);
    const size_t stopped = r.output.find("stopped: yes, with the shell's modes");
    ASSERT_NE(stopped, std::string::npos) << testing::PrintToString(r.output);
    // Given back before the stop: the normal screen; taken again after it.
    EXPECT_NE(r.output.substr(0, stopped).find("\x1b[?1049l"), std::string::npos);
    const std::string after = r.output.substr(stopped);
    EXPECT_NE(after.find("\x1b[?1049h"), std::string::npos) << testing::PrintToString(after);
    EXPECT_NE(after.find("resumed, the screen's modes"), std::string::npos) << testing::PrintToString(after);
}

// vt100's entry asks for delays ("$<5>") that a terminal with flow control,
// as it says it has, does without: no NULs are written for them.
TEST(LinuxTerminal, NoPaddingWhereTheTerminalHasFlowControl) {
    Child_run r = run_in_terminal(24, 80, [] {
        setenv("TERM", "vt100", 1);
        termios before;
        const pid_t pid = screen_process(&before, [] { platform_end(false); });
        int st;
        return pid > 0 && waitpid(pid, &st, 0) == pid ? 0 : 2;
    });
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.output.find("on-screen"), std::string::npos) << testing::PrintToString(r.output);
    EXPECT_EQ(r.output.find('\0'), std::string::npos) << testing::PrintToString(r.output);
}
