// The scroll-back ring: the scroll keys, their limits and the redraw.
#include <string>
#include <vector>

#include "commands/settings.h"
#include "config/config.h"
#include "screen/screen.h"
#include "tests/support/fixture.h"

namespace {

// Prints numbered lines into the scroll-back ring, moves the view with the scroll functions, then
// compares the screen rows and the status field with the expected range. The view depends on
// shared globals: capture_ptr is where the next line goes, and capture_offset is how many lines
// the view stands above the newest ones. The window shows 22 lines, so the offset ends at the
// number of kept lines minus 22. A test that wants another ring size calls ring_of before it
// prints, since that drops the old ring.
class Capture : public ClientTest {};

void show(const std::string& text) {
    // print_lines takes a writable char pointer, hence the copy; the characters alone carry no
    // terminator, so a 0 is added.
    std::vector<char> buf(text.begin(), text.end());
    buf.push_back(0);
    print_lines(MSG_PUBLIC, buf.data());
}

void lines(int from, int to) {
    for (int i = from; i < to; i++) show("line " + std::to_string(i) + "\r\n");
}

void ring_of(int n) {
    free_capture(capture, capture_cols);
    // A failed ASSERT leaves only this helper; the calling test runs on.
    ASSERT_EQ(alloc_capture(n, ti.screenwidth), 1);
    capture_ptr = 0;
}

// The window as the lines "line a" to "line b", top to bottom.
void expect_window(int a, int b) {
    std::vector<std::string> want;
    for (int i = a; i <= b; i++) want.push_back("line " + std::to_string(i));
    EXPECT_EQ(window_rows(), want);
}

std::string scroll_field() { return tb_row(24).substr(17, 6); }

TEST_F(Capture, DefaultRingScrollsBackTwoLines) {
    // Thirty lines leave 8 to 29 in the window, and the default ring holds just two older ones:
    // five presses stop at 2.
    lines(0, 30);
    for (int i = 0; i < 5; i++) scroll_line_back();
    EXPECT_EQ(capture_offset, 2);
    EXPECT_EQ(scroll_field(), "[   2]");
    expect_window(6, 27);
    scroll_page_back();
    EXPECT_EQ(capture_offset, 2);
}

TEST_F(Capture, ScrollKeysWaitForTheWindowToFill) {
    ring_of(100);
    lines(0, 5);
    void (*keys[])() = {scroll_line_back, scroll_page_back, scroll_page_fwd, scroll_line_fwd};
    for (auto key : keys) {
        key();
        EXPECT_EQ(capture_offset, 0);
        expect_window(0, 4);
    }
    EXPECT_EQ(scroll_field(), "[----]");
}

TEST_F(Capture, ScrollingBackStopsAtTheOldestLine) {
    ring_of(100);
    lines(0, 30);
    scroll_page_back();
    EXPECT_EQ(capture_offset, 8);
    EXPECT_EQ(scroll_field(), "[   8]");
    expect_window(0, 21);
    scroll_page_back();
    scroll_line_back();
    EXPECT_EQ(capture_offset, 8);
    expect_window(0, 21);

    // Fewer lines back than a page: PgDn returns to the bottom.
    scroll_page_fwd();
    EXPECT_EQ(capture_offset, 0);
    EXPECT_EQ(scroll_field(), "[----]");
    expect_window(8, 29);
    scroll_page_fwd();
    scroll_line_fwd();
    EXPECT_EQ(capture_offset, 0);
    expect_window(8, 29);
}

TEST_F(Capture, PageBackOn25RowsMovesBy21) {
    ring_of(100);
    lines(0, 60);
    scroll_page_back();
    EXPECT_EQ(capture_offset, 21);
    expect_window(17, 38);
    scroll_page_back();
    EXPECT_EQ(capture_offset, 38);  // only 17 more lines are older
    expect_window(0, 21);
    scroll_page_fwd();
    EXPECT_EQ(capture_offset, 17);
    expect_window(21, 42);
    scroll_line_fwd();
    EXPECT_EQ(capture_offset, 16);
    expect_window(22, 43);
}

TEST_F(Capture, LinesComeBackInTheirOwnColours) {
    ring_of(100);
    for (int i = 0; i < 30; i++) {
        set_colour(i % 2 ? my_settings.me_col : my_settings.error_col);
        show("line " + std::to_string(i) + "\r\n");
    }
    scroll_page_back();
    const int bg = my_settings.bg_col << 4;
    EXPECT_EQ(tb_attr(1, 1), bg | my_settings.error_col);
    EXPECT_EQ(tb_attr(1, 2), bg | my_settings.me_col);
    scroll_line_fwd();
    EXPECT_EQ(tb_attr(1, 22), bg | my_settings.error_col);  // line 22
}

TEST_F(Capture, ARingPast64KBWorks) {
    ring_of(1264);
    EXPECT_GT(static_cast<long>(capture_slot_size) * capture_count, 65536L);
    lines(0, 1300);
    EXPECT_EQ(std::string(capture[slot_wrap(capture_ptr - 1)]), "line 1299\r\n");
    // The ring keeps 1263 lines: 1299 back to 37.
    for (int i = 0; i < 100; i++) scroll_page_back();
    // A hundred pages of 21 would be 2100 lines, well past the 1241 there are.
    EXPECT_EQ(capture_offset, 1263 - 22);
    expect_window(37, 58);
    for (int i = 0; i < 100; i++) scroll_page_fwd();
    expect_window(1278, 1299);
}

TEST_F(Capture, RedrawRebuildsTheView) {
    ring_of(100);
    lines(0, 30);
    scroll_line_back();
    con_gotoxy(5, 5);
    con_puts("junk");
    redraw_screen();
    EXPECT_EQ(capture_offset, 1);
    expect_window(7, 28);
    EXPECT_EQ(scroll_field(), "[   1]");
}

TEST_F(Capture, RedrawBeforeTheWindowFillsKeepsLinesAtTheTop) {
    lines(0, 3);
    redraw_screen();
    expect_window(0, 2);
    show("line 3\r\n");
    EXPECT_EQ(tb_row(4), "line 3");
}

TEST_F(Capture, LineWithoutLineEndKeepsItsRowOnRedraw) {
    ring_of(100);
    lines(0, 25);
    show("no end");
    show("\r\n");
    lines(25, 30);
    scroll_page_back();
    scroll_page_fwd();
    std::vector<std::string> rows;
    for (int y = 1; y <= 22; y++) rows.push_back(tb_row(y));
    EXPECT_EQ(rows[15], "no end");
    EXPECT_EQ(rows[16], "");
    EXPECT_EQ(rows[21], "line 29");
}

TEST_F(Capture, AllocFailsCleanlyOnNonsense) {
    free_capture(capture, capture_cols);
    EXPECT_EQ(alloc_capture(0, 80), 0);
    EXPECT_EQ(capture, nullptr);
}

}  // namespace
