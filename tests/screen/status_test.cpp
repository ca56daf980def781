// The status line: its fields, their colours, and what it leaves behind.
#include <cstring>
#include <string>

#include "channels/channels.h"
#include "commands/settings.h"
#include "config/config.h"
#include "screen/screen.h"
#include "session/session.h"
#include "tests/support/fixture.h"

namespace {

class StatusLine : public ClientTest {};

// The inputs of one status line. The test copies the texts into the session and into channels[0],
// and an empty channel name stands for being in no channel.
struct StatusCase {
    const char* name;
    const char* nick;
    int irc_mode;
    int offset;
    const char* channel;
    const char* modes;
    const char* limit;
    const char* key;
    std::string row;  // before the fill that runs to the right edge
};

TEST_F(StatusLine, Fields) {
    // The columns are fixed: the nick has 2 to 12, IRC or TTY 14 to 16, the scroll offset 18 to
    // 23, and the channel name starts at 25. A nick of 17 letters is therefore cut after its 11th,
    // "k". The operator's "@" is taken out of the modes and put in column 24, and a lone "+" gives
    // no brackets.
    const StatusCase cases[] = {
        {"no channel", "joe", 1, 0, "", "", "", "", "=joe=========IRC=[----]"},
        {"TTY mode, scrolled back", "joe", 0, 5, "", "", "", "", "=joe=========TTY=[   5]"},
        {"wide offset", "joe", 1, 1241, "", "", "", "", "=joe=========IRC=[1241]"},
        {"no nick", "", 1, 0, "", "", "", "", "=============IRC=[----]"},
        {"long nick is cut inside its field", "abcdefghijklmnopq", 1, 0, "", "", "", "",
         "=abcdefghijk=IRC=[----]"},
        {"Ergo's 32-byte nick beside a channel", "abcdefghijklmnopqrstuvwxyz012345", 1, 0, "#c", "@nt", "",
         "", "=abcdefghijk=IRC=[----]@#c (nt)"},
        {"channel without modes", "joe", 1, 0, "#c", "", "", "", "=joe=========IRC=[----]=#c"},
        {"operator, no other modes", "joe", 1, 0, "#c", "@", "", "", "=joe=========IRC=[----]@#c"},
        {"a 324 of no modes", "joe", 1, 0, "#c", "+", "", "", "=joe=========IRC=[----]=#c"},
        {"operator, 324 of no modes", "joe", 1, 0, "#c", "@+", "", "", "=joe=========IRC=[----]@#c"},
        {"modes, limit and key", "joe", 1, 0, "#c", "nt", "20", "abc",
         "=joe=========IRC=[----]=#c (nt 20 abc)"},
        {"operator with modes and key", "joe", 1, 0, "#c", "@s", "", "k", "=joe=========IRC=[----]@#c (s k)"},
    };
    for (const StatusCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The fixture's SetUp runs once for the whole test, so each case resets the client to lose
        // the fields of the one before.
        client_reset();
        session_set_nick(c.nick);
        set_irc_mode(static_cast<int16_t>(c.irc_mode));
        capture_offset = static_cast<int16_t>(c.offset);
        copy_cut(channels[0].name, c.channel, sizeof channels[0].name);
        copy_cut(channels[0].modes, c.modes, sizeof channels[0].modes);
        copy_cut(channels[0].limit, c.limit, sizeof channels[0].limit);
        copy_cut(channels[0].key, c.key, sizeof channels[0].key);
        draw_status();
        // The fill is counted in bytes, which works because each expected row is ASCII, one byte
        // to a cell.
        EXPECT_EQ(tb_row(24), c.row + std::string(80 - c.row.size(), '='));
        capture_offset = 0;
    }
}

TEST_F(StatusLine, ColoursCursorAndWindow) {
    copy_cut(channels[0].name, "#c", sizeof channels[0].name);
    copy_cut(channels[0].modes, "@", sizeof channels[0].modes);
    // The window ends at row 23, above the status line, so draw_status() has to widen it to draw
    // at all. Afterwards the cursor is back at 7,5, but the window stays at its full 25 rows.
    con_window(1, 1, 80, 23);
    con_gotoxy(7, 5);
    draw_status();
    const int bg = my_settings.slbg_col << 4;
    // Pairs of column and foreground colour. Columns 1, 13 and 80 are fill, 2 is the nick, 14 the
    // mode, 18 the offset, which shares the mode's colour, and 24 and 25 belong to the channel.
    const int cols[][2] = {{1, my_settings.slfill_col},  {2, my_settings.slnick_col},
                           {13, my_settings.slfill_col}, {14, my_settings.slmode_col},
                           {18, my_settings.slmode_col}, {24, my_settings.slchan_col},
                           {25, my_settings.slchan_col}, {80, my_settings.slfill_col}};
    for (const auto& c : cols) EXPECT_EQ(tb_attr(c[0], 24), bg | c[1]) << "column " << c[0];
    int x, y;
    tb_cursor(&x, &y);
    EXPECT_EQ(x, 7);
    EXPECT_EQ(y, 5);
    Ttext_info t;
    con_textinfo(&t);
    EXPECT_EQ(t.winbottom, 25);
    // Only three bits of the background are compared, since the top bit of the attribute is blink.
    EXPECT_EQ((t.attribute >> 4) & 7, my_settings.bg_col);
}

TEST_F(StatusLine, StopsAtTheRightEdge) {
    copy_cut(channels[0].name, ("#" + std::string(120, 'l')).c_str(), sizeof channels[0].name);
    copy_cut(channels[0].modes, "nt", sizeof channels[0].modes);
    draw_status();
    // The "#" stands in column 25, so 55 of the letters fit before column 80. The modes after the
    // name are lost, and the empty row 25 shows that nothing wrapped into the input line.
    EXPECT_EQ(tb_row(24), "=joe=========IRC=[----]=#" + std::string(55, 'l'));
    EXPECT_EQ(tb_row(25), "");
    // Control bytes in a name cannot move the cursor off the line.
    copy_cut(channels[0].name, "#a\r\nb", sizeof channels[0].name);
    channels[0].modes[0] = 0;
    draw_status();
    EXPECT_EQ(tb_row(24), "=joe=========IRC=[----]=#a??b" + std::string(51, '='));
    EXPECT_EQ(tb_row(25), "");  // Wide characters are cut by cells, never in half.
    std::string wide;
    for (int i = 0; i < 30; i++) wide += "\xE6\x97\xA5";
    copy_cut(channels[0].name, ("#" + wide).c_str(), sizeof channels[0].name);
    draw_status();
    // After the "#" 55 cells are left. Each character takes two, so 27 of them fill 54, and the
    // odd last cell gets the fill. Each is three bytes long, hence 27 * 3.
    EXPECT_EQ(tb_row(24), "=joe=========IRC=[----]=#" + wide.substr(0, 27 * 3) + "=");
    EXPECT_EQ(tb_row(25), "");
}

// On a wide screen the fill and a long name of several-byte characters
// still run exactly to the edge.
TEST_F(StatusLine, WideScreenAndLongNames) {
    std::string e_acute;
    // Each character is two bytes but one cell, so a width counted in bytes would go wrong: at 200
    // columns, 25 + 140 cells leave 35 for the fill, and at 150 columns 125 characters fit. In the
    // third case the bytes that are not valid UTF-8 are shown as one character each, which makes
    // 31 cells before the fill.
    for (int i = 0; i < 140; i++) e_acute += "\xC3\xA9";
    struct Case {
        int width;
        std::string name;
        std::string row;
    } cases[] = {
        {200, "#" + e_acute, "=joe=========IRC=[----]=#" + e_acute + std::string(200 - 25 - 140, '=')},
        {150, "#" + e_acute, "=joe=========IRC=[----]=#" + e_acute.substr(0, 2 * 125)},
        {161,
         "#\xE2\x82"
         "ab\xC0\xAF",
         "=joe=========IRC=[----]=#\xCE\x93\xC3\xA9"
         "ab\xE2\x94\x94\xC2\xBB" +
             std::string(161 - 31, '=')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        client_reset(25, c.width);
        copy_cut(channels[0].name, c.name.c_str(), sizeof channels[0].name);
        draw_status();
        EXPECT_EQ(tb_row(24), c.row);
        EXPECT_EQ(tb_row(25), "");
    }
}

TEST_F(StatusLine, SetModeClearsTheScreenInTheBackground) {
    con_gotoxy(3, 3);
    // Text put straight on the grid shows that set_mode() really clears it. The cell at 40,10 was
    // never written to, so its background comes from the clearing itself.
    con_puts("stale");
    set_mode();
    EXPECT_EQ(tb_row(3), "");
    EXPECT_EQ(tb_attr(40, 10) >> 4, my_settings.bg_col);
    EXPECT_EQ(tb_row(24).substr(0, 17), "=joe=========IRC=");
    Ttext_info t;
    con_textinfo(&t);
    EXPECT_EQ(t.wintop, 1);
    EXPECT_EQ(t.winbottom, 25);
}

}  // namespace
