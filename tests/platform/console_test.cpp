// The console grid: window, cursor, control characters, scrolling, clearing,
// moving text and decoding bytes into cells.
#include <gtest/gtest.h>

#include <string>

#include "platform/console.h"
#include "tests/support/backend.h"

namespace {

struct Cursor {
    int x, y;
};

Cursor where() { return {con_wherex(), con_wherey()}; }

}  // namespace

TEST(Console, StartState) {
    tb_reset(25, 80);
    Ttext_info ti;
    con_textinfo(&ti);
    EXPECT_EQ(ti.winleft, 1);
    EXPECT_EQ(ti.wintop, 1);
    EXPECT_EQ(ti.winright, 80);
    EXPECT_EQ(ti.winbottom, 25);
    EXPECT_EQ(ti.attribute, 7);
    EXPECT_EQ(ti.screenheight, 25);
    EXPECT_EQ(ti.screenwidth, 80);
    EXPECT_EQ(tb_char(80, 25), U' ');
    EXPECT_EQ(tb_attr(80, 25), 7);
}

TEST(Console, ControlCharacters) {
    struct Case {
        const char* text;
        const char* row1;
        const char* row2;
        int x, y;
        unsigned bells;
    } cases[] = {
        {"abc", "abc", "", 4, 1, 0},
        {"abc\rX", "Xbc", "", 2, 1, 0},
        {"abc\nX", "abc", "   X", 5, 2, 0},
        {"abc\r\nX", "abc", "X", 2, 2, 0},
        {"abc\bX", "abX", "", 4, 1, 0},
        {"\bX", "X", "", 2, 1, 0},          // BS stops at column 1
        {"a\ab\a", "ab", "", 3, 1, 2},      // BEL writes nothing
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        tb_reset(5, 10);
        con_puts(c.text);
        EXPECT_EQ(tb_row(1), c.row1);
        EXPECT_EQ(tb_row(2), c.row2);
        EXPECT_EQ(con_wherex(), c.x);
        EXPECT_EQ(con_wherey(), c.y);
        EXPECT_EQ(con_bells(), c.bells);
    }
}

TEST(Console, WrapsOnlyWhenTheNextCharacterComes) {
    tb_reset(5, 10);
    con_puts("0123456789");
    EXPECT_EQ(con_wherex(), 11);  // past the right edge, still on row 1
    EXPECT_EQ(con_wherey(), 1);
    int x, y;
    con_cursor(&x, &y);
    EXPECT_EQ(x, 10);
    EXPECT_EQ(y, 1);
    EXPECT_EQ(tb_row(2), "");
    con_puts("A");
    EXPECT_EQ(tb_row(2), "A");
    EXPECT_EQ(where().x, 2);
    EXPECT_EQ(where().y, 2);

    // A full row followed by CR LF takes one row, not two.
    tb_reset(5, 10);
    con_puts("0123456789\r\nB");
    EXPECT_EQ(tb_row(2), "B");
}

TEST(Console, WindowRelativeCursorAndWrap) {
    tb_reset(10, 20);
    con_window(5, 3, 8, 6);
    con_gotoxy(2, 2);
    EXPECT_EQ(where().x, 2);
    EXPECT_EQ(where().y, 2);
    int x, y;
    con_cursor(&x, &y);
    EXPECT_EQ(x, 6);
    EXPECT_EQ(y, 4);
    con_gotoxy(5, 1);  // outside the window: ignored
    con_gotoxy(1, 5);
    con_gotoxy(0, 1);
    EXPECT_EQ(where().x, 2);
    EXPECT_EQ(where().y, 2);
    con_puts("abcdef\rZ");
    EXPECT_EQ(tb_row(4), "     abc");
    EXPECT_EQ(tb_row(5), "    Zef");
}

TEST(Console, ScrollsTheWindowOnlyWhenScrollingIsOn) {
    for (int on : {1, 0}) {
        SCOPED_TRACE(on);
        tb_reset(6, 10);
        con_puts("top");
        con_window(1, 2, 10, 4);
        con_textattr(0x1E);
        con_set_scroll(on);
        con_puts("one\r\ntwo\r\nthree\r\nfour");
        EXPECT_EQ(tb_row(1), "top");  // outside the window, never moves
        if (on) {
            EXPECT_EQ(tb_row(2), "two");
            EXPECT_EQ(tb_row(3), "three");
            EXPECT_EQ(tb_row(4), "four");
            EXPECT_EQ(tb_attr(10, 4), 0x1E);  // the new row is cleared in the current attribute
        } else {
            EXPECT_EQ(tb_row(2), "one");
            EXPECT_EQ(tb_row(3), "two");
            EXPECT_EQ(tb_row(4), "foure");  // stays on the bottom row and overwrites
        }
        EXPECT_EQ(tb_row(5), "");
        EXPECT_EQ(con_wherey(), 3);
    }
}

TEST(Console, WrapAtTheBottomScrolls) {
    tb_reset(3, 4);
    con_puts("abcdefghijklmn");
    EXPECT_EQ(tb_row(1), "efgh");
    EXPECT_EQ(tb_row(2), "ijkl");
    EXPECT_EQ(tb_row(3), "mn");
}

TEST(Console, Colours) {
    tb_reset(5, 10);
    struct Step {
        void (*call)(int);
        int value;
        uint8_t attr;
    } steps[] = {
        {con_textbackground, 1, 0x17},
        {con_textcolor, 14, 0x1E},
        {con_textcolor, 0x8C, 0x9C},   // blink kept with the colour
        {con_textcolor, 0x7F, 0x1F},   // only bits 0-3 and 7 of the colour
        {con_textbackground, 12, 0x4F}, // only three background bits
        {con_textattr, 0x70, 0x70},
    };
    for (const Step& s : steps) {
        s.call(s.value);
        Ttext_info ti;
        con_textinfo(&ti);
        EXPECT_EQ(ti.attribute, s.attr) << s.value;
    }
    con_puts("x");
    EXPECT_EQ(tb_attr(1, 1), 0x70);
}

TEST(Console, ClearToEndOfLineStaysInTheWindow) {
    tb_reset(5, 10);
    con_puts("0123456789");
    con_window(3, 1, 7, 5);
    con_gotoxy(2, 1);
    con_textbackground(4);
    con_clreol();
    EXPECT_EQ(tb_row(1), "012    789");
    EXPECT_EQ(tb_attr(3, 1), 7);
    EXPECT_EQ(tb_attr(4, 1), 0x47);
    EXPECT_EQ(tb_attr(7, 1), 0x47);
    EXPECT_EQ(tb_attr(8, 1), 7);
    EXPECT_EQ(where().x, 2);  // the cursor does not move
}

TEST(Console, ClearScreenClearsTheWindowOnly) {
    tb_reset(4, 6);
    for (int y = 1; y <= 4; y++) con_puts("xxxxxx");
    con_window(2, 2, 5, 3);
    con_gotoxy(3, 2);
    con_clrscr();
    EXPECT_EQ(tb_row(1), "xxxxxx");
    EXPECT_EQ(tb_row(2), "x    x");
    EXPECT_EQ(tb_row(3), "x    x");
    EXPECT_EQ(tb_row(4), "xxxxxx");
    EXPECT_EQ(where().x, 1);
    EXPECT_EQ(where().y, 1);
}

TEST(Console, MoveTextOverlapping) {
    struct Case {
        int left, top, right, bottom, dl, dt;
        const char* rows[4];
    } cases[] = {
        {1, 1, 4, 3, 1, 2, {"abcd", "abcd", "efgh", "ijkl"}},   // down by one
        {1, 2, 4, 4, 1, 1, {"efgh", "ijkl", "mnop", "mnop"}},   // up by one
        {1, 1, 3, 4, 2, 1, {"aabc", "eefg", "iijk", "mmno"}},   // right by one
        {2, 1, 4, 4, 1, 1, {"bcdd", "fghh", "jkll", "nopp"}},   // left by one
        {1, 1, 4, 4, 2, 2, {"abcd", "efgh", "ijkl", "mnop"}},   // would leave the screen: ignored
    };
    for (const Case& c : cases) {
        tb_reset(4, 4);
        con_puts("abcdefghijklmnop");
        con_movetext(c.left, c.top, c.right, c.bottom, c.dl, c.dt);
        for (int y = 1; y <= 4; y++) EXPECT_EQ(tb_row(y), c.rows[y - 1]) << c.left << c.top << " row " << y;
    }
}

TEST(Console, DecodesUtf8AndShowsOtherBytesAsCodePage437) {
    struct Case {
        const char* bytes;
        std::u32string cells;
    } cases[] = {
        {"caf\xC3\xA9", U"caf\u00E9"},
        {"\xE2\x82\xAC", U"\u20AC"},
        {"\xF0\x9F\x98\x80!", U"\U0001F600!"},
        {"\xE9t\xE9", U"\u0398t\u0398"},             // Latin-1 text: each byte its glyph
        {"\xC3" "A", U"\u251CA"},                    // lead byte without its continuation
        {"\xE2\x82" "A", U"\u0393\u00E9A"},          // cut short
        {"\xC0\xAF", U"\u2514\u00BB"},               // overlong
        {"\xED\xA0\x80", U"\u03C6\u00E1\u00C7"},     // surrogate
        {"\xF4\x90\x80\x80", U"\u2320\u00C9\u00C7\u00C7"},  // beyond U+10FFFF
        {"\xC2\x85", U"\u252C\u00E0"},               // a C1 control is no character here
        {"\x80\xBF", U"\u00C7\u2510"},               // stray continuation bytes
        {"\x01\x1B\x7F\xFF", U"\u263A\u2190\u2302\u00A0"},  // controls show their glyphs
        {"\x0C\x0B\x09", U"\u2640\u2642\u25CB"},
    };
    for (const Case& c : cases) {
        tb_reset(3, 20);
        con_puts(c.bytes);
        std::u32string got;
        for (size_t x = 1; x <= c.cells.size(); x++) got += tb_char(static_cast<int>(x), 1);
        EXPECT_EQ(got, c.cells) << c.bytes;
        EXPECT_EQ(con_wherex(), static_cast<int>(c.cells.size()) + 1) << c.bytes;
    }
}

TEST(Console, PutchWritesOneByte) {
    tb_reset(3, 10);
    con_putch('a');
    con_putch(0xC3);  // one byte alone is never a sequence
    con_putch('\r');
    con_putch('b');
    EXPECT_EQ(tb_char(1, 1), U'b');
    EXPECT_EQ(tb_char(2, 1), U'\u251C');
}

TEST(Console, DirtyOnlyWhenCellsChange) {
    tb_reset(3, 10);
    con_clear_dirty();
    con_gotoxy(3, 2);
    EXPECT_FALSE(con_dirty());
    con_puts(" ");  // a blank over a blank changes nothing
    EXPECT_FALSE(con_dirty());
    con_puts("x");
    EXPECT_TRUE(con_dirty());
    con_clear_dirty();
    con_textattr(0x12);
    con_gotoxy(4, 2);
    con_clreol();
    EXPECT_TRUE(con_dirty());
}
