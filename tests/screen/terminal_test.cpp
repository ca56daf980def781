// The screen following its terminal: repainting on Ctrl-L, /redraw and
// after a stop.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "config/config.h"
#include "core/client.h"
#include "platform/console.h"
#include "screen/screen.h"
#include "serial/serial.h"
#include "session/session.h"
#include "tests/support/fixture.h"

namespace {

constexpr Key CTRL_L = ctrl_key('l');

class Terminal : public ClientTest {
protected:
    void SetUp() override {
        ClientTest::SetUp();
        set_irc_mode(0);  // received lines shown as they came
    }
    void receive(const std::string& bytes) {
        tb_feed(bytes);
        for (int i = 0; i < 50; i++) main_pass();
    }
    void settle() {
        for (int i = 0; i < 50 && (tb_keys_waiting() || line_port.rx_free < line_port.rx_size); i++)
            main_pass();
        main_pass();
    }
};

// Text that reached the grid by another road than the screen's own (as a
// stale terminal would show it) is gone after each kind of repaint, and the
// whole layout stands again: window, status line and the line being typed.
TEST_F(Terminal, EveryRepaintRestoresTheWholeScreen) {
    const struct {
        const char* name;
        void (*ask)();
    } cases[] = {
        {"Ctrl-L", [] { tb_key(CTRL_L); }},
        {"resumed after a stop", [] { tb_resume(); }},
        {"/redraw", [] { run_cmd("redraw"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        client_reset();
        set_irc_mode(0);
        receive("first line\r\nsecond line\r\n");
        tb_type("half typed");
        settle();
        const std::string status = tb_row(24);
        for (int y : {1, 5, 24, 25}) {
            con_window(1, 1, 80, 25);
            con_gotoxy(1, y);
            con_puts("GARBAGE GARBAGE");
        }
        const unsigned before = tb_repaints();
        c.ask();
        settle();
        EXPECT_EQ(tb_repaints(), before + 1);
        const std::string last = window_rows().back();
        EXPECT_EQ(last, "second line");
        EXPECT_EQ(tb_row(5), "");
        EXPECT_EQ(tb_row(24), status);
        if (std::string(c.name) != "/redraw") {
            EXPECT_EQ(tb_row(25), "half typed");
            int x, y;
            tb_cursor(&x, &y);
            EXPECT_EQ(y, 25);
            EXPECT_EQ(x, 11);
        }
    }
}

}  // namespace

namespace {

std::string words(int n, int seed) {
    std::string s;
    for (int i = 0; i < n; i++) s += "w" + std::to_string(seed) + "_" + std::to_string(i) + " ";
    s.pop_back();
    return s;
}

// The message window's rows, each "+" continuation joined back to the row
// before it at a blank.
std::vector<std::string> shown_messages() {
    std::vector<std::string> out;
    for (const std::string& row : window_rows()) {
        if (row[0] == '+' && !out.empty())
            out.back() += " " + row.substr(1);
        else
            out.push_back(row);
    }
    return out;
}

// Resizing, as a window dragged from 80 x 25 to 60 x 20, 100 x 30 and back
// again, with lines arriving and a line half received across every step.
TEST_F(Terminal, ResizeLaysTheWholeScreenOutAgainFromTheRing) {
    capture_release();
    ASSERT_TRUE(alloc_capture(300, 80));
    config_edit().capture_lines = 300;
    for (int i = 0; i < 40; i++) receive(words(12, i) + "\r\n");
    const struct { int h, w; } sizes[] = {{20, 60}, {30, 100}, {25, 80}};
    int n = 40;
    for (const auto& size : sizes) {
        SCOPED_TRACE(std::to_string(size.w) + " x " + std::to_string(size.h));
        receive("half a li");
        tb_resize(size.h, size.w);
        receive("ne\r\n");
        receive(words(12, n++) + "\r\n");
        ASSERT_EQ(con_rows(), size.h);
        ASSERT_EQ(con_cols(), size.w);
        EXPECT_EQ(tb_row(size.h - 1).substr(0, 4), "=joe");
        EXPECT_EQ(tb_row(size.h - 1).size(), static_cast<size_t>(size.w));
        EXPECT_EQ(tb_row(size.h - 2), "");
        for (int y = 1; y <= size.h - 3; y++) EXPECT_LE(tb_row(y).size(), static_cast<size_t>(size.w)) << y;
        // The newest messages, wrapped to the width, fill the window to its
        // bottom row; the half line arrived whole.
        std::vector<std::string> msgs = shown_messages();
        ASSERT_GE(msgs.size(), 3u);
        EXPECT_EQ(msgs.back(), words(12, n - 1));
        EXPECT_EQ(msgs[msgs.size() - 2], "half a line");
        EXPECT_EQ(msgs[msgs.size() - 3], words(12, n - 2));
        EXPECT_FALSE(tb_row(size.h - 3).empty());
        // The ring keeps its memory: its line count follows the width.
        EXPECT_EQ(capture_count, 300 * 81 / (size.w + 1));
        // Typing still works, on the bottom row.
        tb_sent_clear();
        tb_type("typed");
        settle();
        EXPECT_EQ(tb_row(size.h), "typed");
        tb_key(KEY_ENTER);
        settle();
        EXPECT_EQ(tb_sent(), "typed\r");
    }
    // Scrolling back reaches the lines from before the first resize.
    for (int i = 0; i < 30; i++) tb_key(KEY_PGUP);
    settle();
    EXPECT_EQ(window_rows().front(), words(12, 0));
}

}  // namespace
