// The mouse pointer: which driver calls the program makes, and when.
#include <cstdint>
#include <string>
#include <vector>

#include "config/file.h"
#include "screen/mouse.h"
#include "screen/screen.h"
#include "tests/support/fixture.h"

namespace {

class MousePointer : public ClientTest {};

using Calls = std::vector<uint16_t>;

// Calls made since the mark.
Calls since(size_t mark) {
    Calls all = tb_mouse_calls();
    return Calls(all.begin() + static_cast<long>(mark), all.end());
}

TEST_F(MousePointer, WithoutADriverOnlyTheResetReachesIt) {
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
    EXPECT_EQ(tb_mouse_calls(), (Calls{0x0000}));
}

TEST_F(MousePointer, DriverCallsOverALife) {
    tb_mouse_driver(true, 3, 0x001F, 0x1234, 0x5678);
    {
        Mouse m;
        EXPECT_EQ(Mouse::exists, 1);
        EXPECT_EQ(Mouse::buttons, 3);
        EXPECT_EQ(Mouse::visible, 0);
        uint16_t mask, seg, off;
        tb_mouse_handler(&mask, &seg, &off);
        EXPECT_EQ(mask, 0);  // the other program's handler is out while we run
        EXPECT_EQ(seg, 0);
        EXPECT_EQ(off, 0);

        Mouse::Show();  // not enabled yet: nothing
        Mouse::yLimit(0, 8 * 25 - 1);
        Mouse::Enable();
        Mouse::Show();
        Mouse::Show();
        EXPECT_EQ(Mouse::visible, 1);
        Mouse::Hide();
        Mouse::Hide();
        EXPECT_EQ(Mouse::visible, 0);
        Mouse::Show();
        EXPECT_EQ(Mouse::visible, 1);
    }
    EXPECT_EQ(tb_mouse_calls(), (Calls{0x0000, 0x0014, 0x0008, 0x0001, 0x0001, 0x0002, 0x0001, 0x0000, 0x0014}));
    uint16_t mask, seg, off;
    tb_mouse_handler(&mask, &seg, &off);
    EXPECT_EQ(mask, 0x001F);
    EXPECT_EQ(seg, 0x1234);
    EXPECT_EQ(off, 0x5678);
}

TEST_F(MousePointer, NoHandlerToPutBack) {
    tb_mouse_driver(true, 2, 0, 0, 0);
    { Mouse m; }
    EXPECT_EQ(tb_mouse_calls(), (Calls{0x0000, 0x0014, 0x0000}));
}

TEST_F(MousePointer, WritersHideThePointerAndPageKeysDoNot) {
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

    size_t mark = tb_mouse_calls().size();
    char text[] = "one more\r\n";
    print_lines(MSG_PUBLIC, text);
    EXPECT_EQ(since(mark), (Calls{0x0002, 0x0001}));

    mark = tb_mouse_calls().size();
    scroll_line_back();
    scroll_line_fwd();
    EXPECT_EQ(since(mark), (Calls{0x0002, 0x0001, 0x0002, 0x0001}));

    mark = tb_mouse_calls().size();
    scroll_page_back();
    scroll_page_fwd();
    redraw_screen();
    draw_status();
    EXPECT_EQ(since(mark), Calls{});

    mark = tb_mouse_calls().size();
    char hidden[] = "ignored\r\n";
    my_config.ignore_msgs = MSG_PUBLIC;
    print_lines(MSG_PUBLIC, hidden);
    EXPECT_EQ(since(mark), Calls{});
}

}  // namespace
