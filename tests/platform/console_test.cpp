// The console grid: window, cursor, control characters, scrolling, clearing,
// moving text and decoding bytes into cells.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ascii.h"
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
        {"abc", "abc", "", 4, 1, 0},        {"abc\rX", "Xbc", "", 2, 1, 0},
        {"abc\nX", "abc", "   X", 5, 2, 0}, {"abc\r\nX", "abc", "X", 2, 2, 0},
        {"abc\bX", "abX", "", 4, 1, 0},     {"\bX", "X", "", 2, 1, 0},  // BS stops at column 1
        {"a\ab\a", "ab", "", 3, 1, 2},  // BEL writes nothing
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
        {con_textbackground, 1, 0x17},  {con_textcolor, 14, 0x1E},
        {con_textcolor, 0x8C, 0x9C},  // blink kept with the colour
        {con_textcolor, 0x7F, 0x1F},  // only bits 0-3 and 7 of the colour
        {con_textbackground, 12, 0x4F},  // only three background bits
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
        {1, 1, 4, 3, 1, 2, {"abcd", "abcd", "efgh", "ijkl"}},  // down by one
        {1, 2, 4, 4, 1, 1, {"efgh", "ijkl", "mnop", "mnop"}},  // up by one
        {1, 1, 3, 4, 2, 1, {"aabc", "eefg", "iijk", "mmno"}},  // right by one
        {2, 1, 4, 4, 1, 1, {"bcdd", "fghh", "jkll", "nopp"}},  // left by one
        {1, 1, 4, 4, 2, 2, {"abcd", "efgh", "ijkl", "mnop"}},  // would leave the screen: ignored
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
        {"\xF0\x9D\x90\x80!", U"\U0001D400!"},
        {"\xE9t\xE9", U"\u0398t\u0398"},  // Latin-1 text: each byte its glyph
        {"\xC3"
         "A",
         U"\u251CA"},  // lead byte without its continuation
        {"\xE2\x82"
         "A",
         U"\u0393\u00E9A"},  // cut short
        {"\xC0\xAF", U"\u2514\u00BB"},  // overlong
        {"\xED\xA0\x80", U"\u03C6\u00E1\u00C7"},  // surrogate
        {"\xF4\x90\x80\x80", U"\u2320\u00C9\u00C7\u00C7"},  // beyond U+10FFFF
        {"\xC2\x85", U"\u252C\u00E0"},  // a C1 control is no character here
        {"\x80\xBF", U"\u00C7\u2510"},  // stray continuation bytes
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

// Cells as tb_row reads them back, with "|" for the right half of a wide character.
std::string cells_of(int y) {
    std::string s;
    for (int x = 1; x <= con_cols(); x++) {
        const Tcell& c = con_cell(x, y);
        if (c.ch == CON_WIDE_RIGHT) {
            s += '|';
            continue;
        }
        char32_t both[2] = {c.ch, c.mark};
        for (char32_t ch : both) {
            if (!ch) continue;
            if (ch < 0x80)
                s += static_cast<char>(ch);
            else if (ch < 0x800)
                s += {static_cast<char>(0xC0 | (ch >> 6)), static_cast<char>(0x80 | (ch & 0x3F))};
            else if (ch < 0x10000)
                s += {static_cast<char>(0xE0 | (ch >> 12)), static_cast<char>(0x80 | ((ch >> 6) & 0x3F)),
                      static_cast<char>(0x80 | (ch & 0x3F))};
            else
                s += {static_cast<char>(0xF0 | (ch >> 18)), static_cast<char>(0x80 | ((ch >> 12) & 0x3F)),
                      static_cast<char>(0x80 | ((ch >> 6) & 0x3F)), static_cast<char>(0x80 | (ch & 0x3F))};
        }
    }
    return s;
}

// Encoding is checked against the written-out bytes, and each character
// read back whole; what is no character gives no bytes.
TEST(Console, EncodesUtf8) {
    struct Case {
        char32_t ch;
        const char* bytes;
    } cases[] = {
        {U'A', "A"},
        {U'\u00E9', "\xC3\xA9"},
        {U'\u07FF', "\xDF\xBF"},
        {U'\u20AC', "\xE2\x82\xAC"},
        {U'\uFFFD', "\xEF\xBF\xBD"},
        {U'\U0001F600', "\xF0\x9F\x98\x80"},
        {U'\U0010FFFF', "\xF4\x8F\xBF\xBF"},
        {0xD800, ""},
        {0x110000, ""},
    };
    for (const auto& c : cases) {
        char b[5] = {};
        const int n = con_utf8_put(c.ch, b);
        EXPECT_EQ(std::string(b, static_cast<size_t>(n)), c.bytes) << std::hex << static_cast<uint32_t>(c.ch);
        char32_t back = 0;
        if (n > 1) {
            EXPECT_EQ(con_utf8(b, &back), n);
            EXPECT_EQ(back, c.ch);
        }
    }
}

TEST(Console, CharacterWidths) {
    struct Case {
        char32_t ch;
        int width;
    } cases[] = {
        {U'a', 1},      {U'\u00E9', 1},     {U'\u20AC', 1},     {U'\u65E5', 2}, {U'\uAC00', 2},
        {U'\uFF21', 2}, {U'\U0001F600', 2}, {U'\U0001F44D', 2}, {U'\u2764', 1}, {U'\U0001D400', 1},
        {U'\u0301', 0}, {U'\u20DD', 0},     {U'\uFE0F', 0},     {U'\u200B', 0}, {U'\u202E', 0},
        {U'\u3000', 2}, {U'\u303F', 1},     {U'\U00020000', 2}, {U'\u1160', 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(con_char_width(c.ch), c.width) << std::hex << static_cast<uint32_t>(c.ch);
    EXPECT_TRUE(con_char_joins(U'\u0301'));
    EXPECT_FALSE(con_char_joins(U'\u200D'));  // a joiner, but no mark: dropped
    EXPECT_FALSE(con_char_joins(U'\u202E'));  // nor may an override reorder the row
}

TEST(Console, WideAndCombiningCharacters) {
    struct Case {
        const char* name;
        const char* bytes;
        std::vector<std::string> rows;  // of a 3 x 6 window
        int x, y;  // the cursor after
    } cases[] = {
        {"wide takes two cells", "\xE6\x97\xA5\xE6\x9C\xAC!", {"日|本|! "}, 6, 1},
        {"straddling the edge starts the next row", "abcde\xE6\x97\xA5", {"abcde ", "日|    "}, 3, 2},
        {"filling the row exactly", "abcd\xE6\x97\xA5x", {"abcd日|", "x     "}, 2, 2},
        {"a mark joins the cell before", "e\xCC\x81x", {"e\xCC\x81x    "}, 3, 1},
        {"a mark after a wide character joins its left half", "\xE6\x97\xA5\xCC\x81", {"日́|    "}, 3, 1},
        {"a mark at the row's start is dropped", "\xCC\x81x", {"x     "}, 2, 1},
        {"a second mark is dropped", "e\xCC\x81\xCC\x88", {"e\xCC\x81     "}, 2, 1},
        {"zero-width characters take no cell",
         "a\xE2\x80\x8B\xE2\x80\xAE"
         "b",
         {"ab    "},
         3,
         1},
        {"a mark after the row filled joins its last cell",
         "abcdef\xCC\x81",
         {"abcdef\xCC\x81", "      "},
         7,
         1},
        {"writing over a left half blanks the right", "\xE6\x97\xA5\xE6\x9C\xAC\ra", {"a 本|  "}, 2, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tb_reset(4, 6);
        con_window(1, 1, 6, 3);
        con_puts(c.bytes);
        for (size_t i = 0; i < c.rows.size(); i++) EXPECT_EQ(cells_of(static_cast<int>(i) + 1), c.rows[i]);
        EXPECT_EQ(con_wherex(), c.x);
        EXPECT_EQ(con_wherey(), c.y);
    }
}

TEST(Console, WritingOverTheRightHalfBlanksTheLeft) {
    tb_reset(4, 6);
    con_puts("\xE6\x97\xA5\xE6\x9C\xAC");
    con_gotoxy(2, 1);
    con_puts("a");
    EXPECT_EQ(cells_of(1), " a本|  ");
    con_gotoxy(4, 1);
    con_clreol();
    EXPECT_EQ(cells_of(1), " a    ");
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

namespace {

// The screen as text, one string of characters per row, and the same
// rectangle copy done the plain way, cell by cell through a copy.
using Screen = std::vector<std::u32string>;

Screen screen_now() {
    Screen s;
    for (int y = 1; y <= con_rows(); y++) {
        std::u32string row;
        for (int x = 1; x <= con_cols(); x++) row += tb_char(x, y);
        s.push_back(row);
    }
    return s;
}

void model_move(Screen& s, int left, int top, int right, int bottom, int dl, int dt) {
    Screen copy = s;
    for (int y = top; y <= bottom; y++)
        for (int x = left; x <= right; x++)
            s[static_cast<size_t>(dt + y - top - 1)][static_cast<size_t>(dl + x - left - 1)] =
                copy[static_cast<size_t>(y - 1)][static_cast<size_t>(x - 1)];
}

// Every row gets a text of its own, so that a move that puts one row's
// cells in two places shows.
void fill_distinct(int h, int w, char first) {
    con_window(1, 1, w, h);
    for (int y = 1; y <= h; y++) {
        con_gotoxy(1, y);
        for (int x = 1; x <= w; x++) con_putch(first + (y * 7 + x) % 26);
    }
}

}  // namespace

// Whole-width moves turn rows over instead of copying them; whatever the
// order of moves, the screen must read as if each had copied its cells, and
// each row must still be a row of its own afterwards.
TEST(Console, MovesOfWholeRowsReadLikeCopies) {
    const int h = 6, w = 5;
    tb_reset(h, w);
    fill_distinct(h, w, 'a');
    Screen model = screen_now();
    for (int top = 1; top <= h; top++)
        for (int bottom = top; bottom <= h; bottom++)
            for (int dt = 1; dt + (bottom - top) <= h; dt++) {
                SCOPED_TRACE(testing::Message() << "rows " << top << "-" << bottom << " to " << dt);
                con_movetext(1, top, w, bottom, 1, dt);
                model_move(model, 1, top, w, bottom, 1, dt);
                ASSERT_EQ(screen_now(), model);
                // One new cell in each row, to be seen in that row alone.
                con_window(1, 1, w, h);
                for (int y = 1; y <= h; y++) {
                    con_gotoxy(1 + (top + y) % w, y);
                    con_putch('A' + y);
                    model[static_cast<size_t>(y - 1)][static_cast<size_t>((top + y) % w)] = U'A' + y;
                }
                ASSERT_EQ(screen_now(), model);
            }
}

TEST(Console, MovesOfPartRowsBetweenWholeRowMoves) {
    struct Move {
        int left, top, right, bottom, dl, dt;
    } moves[] = {
        {1, 2, 6, 5, 1, 1},  // whole rows up
        {2, 1, 4, 3, 3, 2},  // a block down and right, overlapping
        {1, 1, 6, 4, 1, 3},  // whole rows down, overlapping
        {3, 2, 6, 6, 1, 1},  // a block up and left
        {1, 1, 5, 6, 2, 1},  // all rows but the last column, right by one
        {1, 4, 6, 6, 1, 1},  // whole rows up, apart
        {2, 3, 2, 3, 2, 3},  // onto itself
    };
    tb_reset(6, 6);
    fill_distinct(6, 6, 'a');
    Screen model = screen_now();
    for (const Move& m : moves) {
        SCOPED_TRACE(testing::Message() << m.left << "," << m.top << " " << m.right << "," << m.bottom);
        con_movetext(m.left, m.top, m.right, m.bottom, m.dl, m.dt);
        model_move(model, m.left, m.top, m.right, m.bottom, m.dl, m.dt);
        EXPECT_EQ(screen_now(), model);
    }
}

// The window scrolls by turning its rows when it is as wide as the screen
// and by copying cells when it is not; either way only the window moves.
TEST(Console, ScrollingKeepsRowsOutsideTheWindow) {
    for (int left : {1, 2}) {
        SCOPED_TRACE(left);
        tb_reset(6, 5);
        fill_distinct(6, 5, 'a');
        Screen model = screen_now();
        con_window(left, 2, 5, 4);
        con_gotoxy(1, 3);
        for (int i = 0; i < 4; i++) {
            con_puts("\r\n");
            Screen copy = model;
            for (int y = 2; y < 4; y++)
                for (int x = left; x <= 5; x++)
                    model[static_cast<size_t>(y - 1)][static_cast<size_t>(x - 1)] =
                        copy[static_cast<size_t>(y)][static_cast<size_t>(x - 1)];
            for (int x = left; x <= 5; x++) model[3][static_cast<size_t>(x - 1)] = U' ';
            ASSERT_EQ(screen_now(), model) << "line feed " << i;
        }
        con_puts("xy");
        EXPECT_EQ(tb_char(left, 4), U'x');
        EXPECT_EQ(tb_char(left, 3), model[2][static_cast<size_t>(left - 1)]);
    }
}

TEST(Console, DirtyOnlyWhenAMoveChangesCells) {
    struct Case {
        const char* rows[5];
        int top, bottom, dt;
        bool dirty;
    } cases[] = {
        {{"ab", "ab", "ab", "ab", "ab"}, 2, 5, 1, false},  // all alike
        {{"a", "b", "a", "b", "a"}, 3, 5, 1, false},  // up by the period
        {{"a", "b", "a", "b", "a"}, 1, 3, 3, false},  // down by the period
        {{"a", "b", "a", "b", "a"}, 2, 5, 1, true},
        {{"a", "a", "a", "a", "b"}, 1, 2, 4, true},  // apart, onto the one that differs
        {{"a", "a", "a", "a", "b"}, 1, 2, 3, false},  // apart, onto alike rows
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.top << "-" << c.bottom << " to " << c.dt);
        tb_reset(5, 4);
        for (int y = 1; y <= 5; y++) {
            con_gotoxy(1, y);
            con_puts(c.rows[y - 1]);
        }
        con_clear_dirty();
        con_movetext(1, c.top, 4, c.bottom, 1, c.dt);
        EXPECT_EQ(con_dirty(), c.dirty);
    }
    // The new bottom row of a scroll is cleared in the current attribute:
    // a change even when the text above was blank.
    tb_reset(3, 4);
    con_clear_dirty();
    con_textattr(0x17);
    con_gotoxy(1, 3);
    con_puts("\n");
    EXPECT_TRUE(con_dirty());
    EXPECT_EQ(tb_attr(1, 3), 0x17);
    EXPECT_EQ(tb_attr(1, 2), 7);
}

TEST(Console, ScrollOfWholeRows) {
    struct Case {
        int top, bottom;
        const char* rows[4];
    } cases[] = {
        {2, 4, {"abcd", "ijkl", "mnop", ""}},     {1, 4, {"efgh", "ijkl", "mnop", ""}},
        {1, 2, {"efgh", "", "ijkl", "mnop"}},     {3, 3, {"abcd", "efgh", "", "mnop"}},  // one row: cleared
        {0, 4, {"abcd", "efgh", "ijkl", "mnop"}},  // off the screen: ignored
        {2, 5, {"abcd", "efgh", "ijkl", "mnop"}}, {3, 2, {"abcd", "efgh", "ijkl", "mnop"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.top << "-" << c.bottom);
        tb_reset(4, 4);
        con_puts("abcdefghijklmnop");
        con_gotoxy(2, 3);
        con_textattr(0x17);
        con_scroll_rows(c.top, c.bottom);
        for (int y = 1; y <= 4; y++) EXPECT_EQ(tb_row(y), c.rows[y - 1]) << "row " << y;
        for (int y = 1; y <= 4; y++) EXPECT_EQ(tb_attr(1, y), c.rows[y - 1][0] ? 7 : 0x17) << "row " << y;
        EXPECT_EQ(where().x, 2);  // the cursor stays
        EXPECT_EQ(where().y, 3);
    }
    // A change only when a row's cells do: blank rows in the attribute
    // they are cleared in stay as they were.
    const struct {
        const char* rows[3];
        bool dirty;
    } dirt[] = {
        {{"", "", ""}, false},
        {{"ab", "ab", "ab"}, true},  // the bottom row is cleared
        {{"ab", "", ""}, true},
        {{"", "", "ab"}, true},
    };
    for (const auto& d : dirt) {
        SCOPED_TRACE(testing::Message() << d.rows[0] << "/" << d.rows[1] << "/" << d.rows[2]);
        tb_reset(3, 4);
        for (int y = 1; y <= 3; y++) {
            con_gotoxy(1, y);
            con_puts(d.rows[y - 1]);
        }
        con_clear_dirty();
        con_scroll_rows(1, 3);
        EXPECT_EQ(con_dirty(), d.dirty);
    }
}

// Printable text is written in runs; the run must end at the first other
// byte wherever it stands, and at the window's edge. Writing the same bytes
// one at a time, where nothing is taken in runs, must give the same screen.
TEST(Console, RunsOfTextEndWhereTheyShould) {
    const uint8_t others[] = {0x01, 0x07, 0x08, 0x0D, 0x1F, 0x7F, 0x80, 0xBF, 0xFF, 0x0A};
    for (uint8_t other : others)
        for (int at = 0; at < 19; at++) {
            SCOPED_TRACE(testing::Message() << "byte " << int(other) << " after " << at);
            std::string text;
            for (int i = 0; i < at; i++) text += static_cast<char>('!' + i * 5 % 90);
            text += static_cast<char>(other);
            text += "~ tail of the text";
            Screen by_byte, by_run;
            Cursor where_byte{}, where_run{};
            for (int pass = 0; pass < 2; pass++) {
                tb_reset(6, 11);
                con_window(2, 2, 9, 5);
                con_gotoxy(3, 1);
                if (pass == 0)
                    for (char c : text) con_putch(static_cast<uint8_t>(c));
                else
                    con_puts(text.c_str());
                (pass == 0 ? by_byte : by_run) = screen_now();
                (pass == 0 ? where_byte : where_run) = where();
            }
            EXPECT_EQ(by_run, by_byte);
            EXPECT_EQ(where_run.x, where_byte.x);
            EXPECT_EQ(where_run.y, where_byte.y);
        }
}

// Presenters pass over rows whose version they have drawn and look for
// moved rows by version, so a version must change with every write to the
// row's text, travel with the text, and never stand for two texts.
TEST(Console, RowVersionsFollowTheText) {
    auto versions = [] {
        std::vector<uint64_t> v;
        for (int y = 1; y <= con_rows(); y++) v.push_back(con_row_version(y));
        return v;
    };
    auto all_different = [](const std::vector<uint64_t>& v) {
        for (size_t i = 0; i < v.size(); i++)
            for (size_t j = i + 1; j < v.size(); j++)
                if (v[i] == v[j]) return false;
        return true;
    };
    tb_reset(5, 6);
    fill_distinct(5, 6, 'a');
    std::vector<uint64_t> before = versions();
    EXPECT_TRUE(all_different(before));
    EXPECT_EQ(con_row_version(0), 0u);
    EXPECT_EQ(con_row_version(6), 0u);

    con_gotoxy(2, 3);  // no write, no change
    EXPECT_EQ(versions(), before);

    struct Step {
        const char* name;
        void (*act)();
        std::vector<int> from;  // the row each row's text came from (0: written)
    } steps[] = {
        {"a character",
         [] {
             con_gotoxy(2, 3);
             con_puts("Z");
         },
         {1, 2, 0, 4, 5}},
        {"clear to the end",
         [] {
             con_gotoxy(4, 5);
             con_clreol();
         },
         {1, 2, 3, 4, 0}},
        {"whole rows up", [] { con_movetext(1, 2, 6, 5, 1, 1); }, {2, 3, 4, 5, 0}},
        {"a scroll of whole rows", [] { con_scroll_rows(2, 5); }, {1, 3, 4, 5, 0}},
        {"whole rows down, apart", [] { con_movetext(1, 1, 6, 2, 1, 4); }, {1, 2, 3, 0, 0}},
        {"part rows", [] { con_movetext(2, 1, 3, 2, 4, 2); }, {1, 0, 0, 4, 5}},
        {"a scroll of the whole screen",
         [] {
             con_window(1, 1, 6, 5);
             con_gotoxy(1, 5);
             con_puts("\n");
         },
         {2, 3, 4, 5, 0}},
        {"a scroll of a narrower window",
         [] {
             con_window(2, 2, 6, 4);
             con_gotoxy(1, 3);
             con_puts("\n");
         },
         {1, 0, 0, 0, 5}},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        before = versions();
        s.act();
        std::vector<uint64_t> now = versions();
        EXPECT_TRUE(all_different(now));
        for (size_t y = 0; y < now.size(); y++) {
            int from = s.from[y];
            if (from)
                EXPECT_EQ(now[y], before[static_cast<size_t>(from - 1)]) << "row " << y + 1;
            else
                for (uint64_t b : before) EXPECT_NE(now[y], b) << "row " << y + 1;
        }
    }
}

// A run of plain ASCII ends at the first byte that is not taken, wherever
// it falls in the eight-byte words, for both kinds of run.
TEST(AsciiSpan, EndsAtTheFirstByteNotTaken) {
    struct Case {
        unsigned char stop;
        bool taken_by_layout, taken_by_console;  // ascii_span<false>, ascii_span<true>
    };
    const Case cases[] = {
        {0x1F, false, false}, {0x20, true, true},   {0x7E, true, true},
        {0x7F, true, false},  {0x80, false, false}, {0xFF, false, false},
    };
    for (const Case& c : cases) {
        for (size_t at = 0; at < 20; at++) {
            std::vector<unsigned char> s(24, 'a');
            s[at] = c.stop;
            EXPECT_EQ(ascii_span<false>(s.data(), s.size()), c.taken_by_layout ? s.size() : at)
                << std::hex << +c.stop << " at " << at;
            EXPECT_EQ(ascii_span<true>(s.data(), s.size()), c.taken_by_console ? s.size() : at)
                << std::hex << +c.stop << " at " << at;
            EXPECT_LE(ascii_span<true>(s.data(), at), at);  // never past max
        }
    }
}
