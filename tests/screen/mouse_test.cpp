// The mouse pointer: shown when a driver is there, never in the way of what
// the program writes, and the driver left as it was found.
#include <cstdint>
#include <string>
#include <vector>

#include "config/config.h"
#include "screen/mouse.h"
#include "screen/screen.h"
#include "tests/support/fixture.h"

namespace {

class MousePointer : public ClientTest {};

// The Linux terminal has no driver: the program asks once and then leaves
// the driver alone, whatever it shows.
TEST_F(MousePointer, WithoutADriverNothingButTheQuestionReachesIt) {
    tb_mouse_driver(false);
    {
        Mouse m;
        EXPECT_EQ(Mouse::exists, 0);
        Mouse::yLimit(0, 199);
        Mouse::Enable();
        Mouse::Show();
        Mouse::Hide();
        char text[] = "hello\r\n";
        print_lines(MSG_ALL, text);
    }
    EXPECT_EQ(tb_mouse_calls(), (std::vector<uint16_t>{0x0000}));
    EXPECT_EQ(last_row(), "hello");
}

TEST_F(MousePointer, ShowsAndHidesEndInTheStateOfTheLastCall) {
    const struct {
        const char* steps;  // e: enable, s: show, h: hide
        int visible;
    } cases[] = {
        {"s", 0},  // not enabled yet: nothing is shown
        {"es", 1}, {"esss", 1}, {"essh", 0}, {"eshh", 0}, {"eshhs", 1}, {"ehs", 1},
    };
    for (const auto& c : cases) {
        tb_mouse_driver(true);
        Mouse m;
        EXPECT_EQ(Mouse::exists, 1);
        for (const char* s = c.steps; *s; s++) {
            if (*s == 'e') Mouse::Enable();
            if (*s == 's') Mouse::Show();
            if (*s == 'h') Mouse::Hide();
        }
        EXPECT_EQ(Mouse::visible, c.visible) << c.steps;
    }
}

TEST_F(MousePointer, AnotherProgramsHandlerIsPutBackAtTheEnd) {
    tb_mouse_driver(true, 3, 0x001F, 0x1234, 0x5678);
    uint16_t mask, seg, off;
    {
        Mouse m;
        EXPECT_EQ(Mouse::buttons, 3);
        tb_mouse_handler(&mask, &seg, &off);
        EXPECT_EQ(mask, 0);  // out of the way while we run
    }
    tb_mouse_handler(&mask, &seg, &off);
    EXPECT_EQ(mask, 0x001F);
    EXPECT_EQ(seg, 0x1234);
    EXPECT_EQ(off, 0x5678);
}

TEST_F(MousePointer, WritingAndScrollingLeaveThePointerShown) {
    tb_mouse_driver(true);
    Mouse m;
    Mouse::Enable();
    Mouse::Show();
    free_capture(capture, capture_cols);
    ASSERT_EQ(alloc_capture(100, 80), 1);
    capture_ptr = 0;
    for (int i = 0; i < 40; i++) {
        char text[] = "line\r\n";
        print_lines(MSG_PUBLIC, text);
    }
    char text[] = "one more\r\n";
    print_lines(MSG_PUBLIC, text);
    EXPECT_EQ(last_row(), "one more");
    EXPECT_EQ(Mouse::visible, 1);

    scroll_line_back();
    EXPECT_EQ(last_row(), "line");
    scroll_line_fwd();
    scroll_page_back();
    scroll_page_fwd();
    redraw_screen();
    draw_status();
    EXPECT_EQ(last_row(), "one more");
    EXPECT_EQ(Mouse::visible, 1);
}

}  // namespace
