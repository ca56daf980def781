// The screen following its terminal: repainting on Ctrl-L, /redraw and
// after a stop.
#include <gtest/gtest.h>

#include <string>

#include "config/file.h"
#include "core/client.h"
#include "platform/console.h"
#include "screen/screen.h"
#include "tests/support/fixture.h"

namespace {

constexpr uint16_t CTRL_L = 0x260C;

class Terminal : public ClientTest {
protected:
    void SetUp() override {
        ClientTest::SetUp();
        my_config.irc_mode = 0;  // received lines shown as they came
    }
    void receive(const std::string& bytes) {
        tb_feed(bytes);
        for (int i = 0; i < 50; i++) main_pass();
    }
    void settle() {
        for (int i = 0; i < 50 && (tb_keys_waiting() || my_config.port.rx_free < my_config.port.rx_size); i++)
            main_pass();
        main_pass();
    }
};

// Text that reached the grid by another road than the screen's own (as a
// stale terminal would show it) is gone after each kind of repaint, and the
// whole layout stands again: window, status line and the line being typed.
TEST_F(Terminal, EveryRepaintRestoresTheWholeScreen)
{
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
        my_config.irc_mode = 0;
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
