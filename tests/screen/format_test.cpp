// IRC formatting codes: how a line's codes colour and style its cells, what
// malformed codes leave as text, and COLOURS OFF.
#include <cstring>
#include <string>
#include <vector>

#include "commands/settings.h"
#include "config/config.h"
#include "screen/screen.h"
#include "tests/support/fixture.h"

namespace {

// Feeds lines with IRC codes to the formatter and checks the cells they give, the text left after
// stripping and what the ring keeps. fmt_code reads a code into a Tformat, fmt_attr turns that
// state and a base attribute into colours and a style, and fmt_state_codes writes the state back
// as codes. An attribute has the background in its high four bits and the foreground in its low
// four, where 8 is the bright bit. The last two tests go through print_lines, and so through the
// colours setting and the ring.
class Format : public ClientTest {};

// Cells written from column 1 of row 1 over the attribute 0x17 (light gray
// on blue): each as its character, its attribute and its style.
struct Tshown {
    std::string text;
    std::vector<int> attrs;
    std::vector<int> styles;
};

Tshown write(const std::string& line) {
    con_window(1, 1, 80, 25);
    con_gotoxy(1, 1);
    con_textattr(0x17);
    // Clears the row in the base attribute, so that a short line does not show cells of the case
    // before it.
    con_clreol();
    fmt_write(line.c_str(), 0x17);
    Tshown s;
    int x = 1;
    // Counts bytes of the row as columns, which holds because the cases show plain ASCII only.
    for (const std::string row = tb_row(1); x <= static_cast<int>(row.size()); x++) {
        s.text += static_cast<char>(tb_char(x, 1));
        s.attrs.push_back(tb_attr(x, 1));
        s.styles.push_back(con_cell(x, 1).style);
    }
    return s;
}

TEST_F(Format, CodesColourAndStyleTheCells) {
    // A hex escape swallows every hex digit after it, so code and text need separate literals: in
    // one piece, \x034a would be a single escape. Two cases traced: 04,03 is IRC red on green, PC
    // 12 on 2, so 0x2C. Reversing 4,3 puts 12 in the background, which loses its bright bit and
    // becomes 4, so 0x42.
    struct Case {
        const char* name;
        std::string line;
        std::string text;
        std::vector<int> attrs;
        std::vector<int> styles = {};  // empty: all 0
        // One case a line, its literals split where a code ends.
        // clang-format off
    } cases[] = {
        {"plain text keeps the base", "ab", "ab", {0x17, 0x17}},
        {"foreground: IRC red is the PC's light red", "\x03" "4a", "a", {0x1C}},
        {"two digits and a background", "\x03" "04,03a", "a", {0x2C}},
        {"a bright background shows dim", "\x03" "0,12a", "a", {0x1F}},
        {"colour without digits ends colouring", "\x03" "4a\x03" "b", "ab", {0x1C, 0x17}},
        {"a colour code at the end", "a\x03", "a", {0x17}},
        {"99 is the default", "\x03" "4,3a\x03" "99,99b", "ab", {0x2C, 0x17}},
        {"at most two digits: the third is text", "\x03" "123", "3", {0x19}},
        {"a comma without a background is text", "\x03" "4,x", ",x", {0x1C, 0x1C}},
        {"a comma right after the code is text", "\x03" ",5", ",5", {0x17, 0x17}},
        {"a background alone keeps the foreground", "\x03" "4a\x03" "99,1b", "ab", {0x1C, 0x07}},
        {"extended colours show in the default", "\x03" "52a", "a", {0x17}},
        {"bold is the bright foreground", "\x02" "a\x02" "b", "ab", {0x1F, 0x17}},
        {"reverse swaps the colours", "\x03" "4,3\x16" "a", "a", {0x42}},
        {"hex colours: the nearest PC colour", "\x04" "FF0000a\x04" "00ff00,0000A0b", "ab", {0x14, 0x12}},
        {"hex colours without six digits end colouring", "\x03" "4a\x04" "FF00b", "aFF00b",
         {0x1C, 0x17, 0x17, 0x17, 0x17, 0x17}},
        {"reset ends everything", "\x03" "4\x02\x1F" "a\x0F" "b", "ab", {0x1C, 0x17}, {CON_UNDERLINE, 0}},
        {"underline, italic and strikethrough are styles", "\x1F" "a\x1D" "b\x1E" "c", "abc", {0x17, 0x17, 0x17},
         {CON_UNDERLINE, CON_UNDERLINE | CON_ITALIC, CON_UNDERLINE | CON_ITALIC | CON_STRIKE}},
        {"monospace is ignored", "\x11" "a", "a", {0x17}},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Tshown s = write(c.line);
        EXPECT_EQ(s.text, c.text);
        EXPECT_EQ(s.attrs, c.attrs);
        EXPECT_EQ(s.styles, c.styles.empty() ? std::vector<int>(c.text.size(), 0) : c.styles);
    }
    // What follows the line is in the base again.
    Ttext_info t;
    con_textinfo(&t);
    EXPECT_EQ(t.attribute, 0x17);
}

// Bold is the bright foreground: the default text colour leaves it room.
TEST_F(Format, BoldStandsOutFromTheDefaultText) {
    config_defaults();
    // Bold sets the bright bit, as in 7 to 15. A default text colour of 8 or more would have it
    // already, and the two cells would match.
    const uint8_t base = static_cast<uint8_t>(my_settings.bg_col << 4 | my_settings.text_col);
    con_gotoxy(1, 1);
    fmt_write(
        "a\x02"
        "b",
        base);
    EXPECT_EQ(tb_attr(1, 1), base);
    EXPECT_NE(tb_attr(2, 1), base);
}

TEST_F(Format, StripRemovesWholeCodes) {
    const char* cases[][2] = {
        {"\x03"
         "04,12red\x03 plain",
         "red plain"},
        {"\x03"
         "123",
         "3"},
        {"\x03"
         "4,x",
         ",x"},
        {"\x04"
         "123456,ABCDEFx\x04"
         "12y",
         "x12y"},
        {"\x02\x1D\x1E\x11\x16\x1F\x0F", ""},
        {"no codes at all", "no codes at all"},
        {"a\x03", "a"},
    };
    for (const auto& c : cases) {
        // fmt_strip gets a writable copy. A hex code with fewer than six digits loses only its
        // code byte, so the 12 before the y stays as text.
        std::string s = c[0];
        EXPECT_STREQ(fmt_strip(s.data()), c[1]) << c[0];
    }
}

TEST_F(Format, StateCodesBringAFreshLineToTheSameState) {
    Tformat f;
    const std::string line =
        "\x03"
        "4,2\x02\x1D\x04"
        "00AA00";
    // Steps by the length fmt_code returns; the line holds codes and no text.
    for (const char* s = line.c_str(); *s;) s += fmt_code(s, &f);
    char codes[16];
    fmt_state_codes(f, codes);
    Tformat g;
    for (const char* s = codes; *s;) s += fmt_code(s, &g);
    uint8_t fs, gs;
    // Compares what the two states show, not their fields; the styles come back through the last
    // argument.
    EXPECT_EQ(fmt_attr(f, 0x17, &fs), fmt_attr(g, 0x17, &gs));
    EXPECT_EQ(fs, gs);
    // The hex green replaces the red of the first code: 00AA00 is PC 2, and bold makes it 10.
    EXPECT_EQ(fmt_attr(g, 0x17, &gs), 0x1A);  // bright green on blue
    Tformat none;
    // A fresh state needs no codes.
    EXPECT_EQ(fmt_state_codes(none, codes), 0);
}

TEST_F(Format, ColoursOffRemovesTheCodes) {
    settings_edit().colours = 0;
    char text[] =
        "\x03"
        "4,2red\x02 bold\r\n";
    con_textattr(0x17);
    print_lines(MSG_PUBLIC, text);
    EXPECT_EQ(tb_row(1), "red bold");
    // Column 1 is in "red" and column 5 in "bold": neither the colour nor the bold took effect.
    EXPECT_EQ(tb_attr(1, 1), tb_attr(5, 1));
    // The ring holds the stripped text too, so scrolling back cannot bring these colours up again.
    EXPECT_STREQ(capture[slot_wrap(capture_ptr - 1)], "red bold\r\n");
}

TEST_F(Format, ScrollBackShowsTheColoursAgain) {
    char text[] =
        "\x03"
        "4red\r\n";
    set_colour(7);
    print_lines(MSG_PUBLIC, text);
    const uint8_t red = tb_attr(1, 1);
    EXPECT_EQ(red & 0x0F, 12);
    // With the red line this makes 23 lines for 22 rows, which pushes it just off the top.
    for (int i = 0; i < 22; i++) mprintf(MSG_PUBLIC, "line %d\r\n", i);
    // The limit of 40 presses ends the loop if the line never returns; the ASSERT then reports it.
    for (int i = 0; i < 40 && tb_row(1) != "red"; i++) scroll_line_back();
    ASSERT_EQ(tb_row(1), "red");
    EXPECT_EQ(tb_attr(1, 1), red);
}

}  // namespace
