// A screen without colours: what each kind of message is drawn in, and that
// no colour reaches the grid from the settings, IRC codes or a host.
#include <cstring>
#include <string>

#include "channels/channels.h"
#include "commands/commands.h"
#include "commands/settings.h"
#include "config/config.h"
#include "core/client.h"
#include "screen/screen.h"
#include "session/session.h"
#include "tests/support/fixture.h"

namespace {

// SetUp replaces the fixture's own SetUp without calling it, so mono_reset has to do the whole
// reset itself. It is static and separate from SetUp so that the table tests can start each of
// their cases from the same fresh monochrome screen.
class NoColour : public ClientTest {
protected:
    void SetUp() override { mono_reset(); }
    // The order matters: client_reset() comes first, the colours are then taken away, and only
    // after that does set_mode() set the screen up, so the screen is cleared and its status line
    // drawn with no colour at hand. Joining #c gives the lines that the tests feed in a channel to
    // land in.
    static void mono_reset() {
        client_reset();
        tb_colour(false);
        set_mode();
        set_colour(my_settings.text_col);
        join_channel("#c");
    }
};

// The attribute of the first cell of the newest row that holds text.
uint8_t shown_in(const std::string& text) {
    // The search runs from the bottom up, so the newest of several matching rows wins. It starts
    // at screenheight - 3, row 22 of 25, because the three rows below it are the blank row, the
    // status line and the input line.
    for (int y = ti.screenheight - 3; y >= 1; y--) {
        const std::string row = tb_row(y);
        const size_t at = row.find(text);
        // The byte offset serves as a column only while the text before the match is one byte to a
        // cell, so the rows searched here must be ASCII up to that point. The attribute is that of
        // the match, not of the start of the row.
        if (at != std::string::npos) return tb_attr(static_cast<int>(at) + 1, y);
    }
    // A fatal assertion cannot be used in a function that returns a value, so the failure is
    // recorded and the 0 only fills the return.
    ADD_FAILURE() << "not shown: " << text;
    return 0;
}

// Whether every cell of the screen has an attribute a monochrome card knew
// (blink aside): plain, bold, reverse, or reverse and bold.
bool only_mono_cells() {
    for (int y = 1; y <= con_rows(); y++)
        for (int x = 1; x <= con_cols(); x++) {
            const uint8_t a = tb_attr(x, y) & 0x7F;
            if (a != MONO_PLAIN && a != MONO_BOLD && a != MONO_REVERSE && a != (MONO_REVERSE | 0x08)) {
                // The braces turn the uint8_t into an int, which would otherwise be printed as a
                // character. Returning at the first bad cell keeps a wrongly coloured screen from
                // reporting every cell it has.
                ADD_FAILURE() << "cell " << x << "," << y << " attribute " << int{a};
                return false;
            }
        }
    return true;
}

// These two share one signature so that a KindCase can hold either of them in act: one plays the
// server, the other the user at the keyboard.
void received(const std::string& line) { feed_line(line); }
void typed(const std::string& line) { type_input(line); }

// One message and the attribute its row must have. An empty shown means that the wording is not
// checked and the newest row is taken, whatever it says.
struct KindCase {
    const char* name;
    void (*act)(const std::string&);
    std::string line;
    const char* shown;  // a piece of the row it gives
    uint8_t attr;
};

TEST_F(NoColour, EachKindOfMessageIsPlainOrBold) {
    // The nick is joe, which is why "hi joe" counts as a highlight and is bold while "hello all"
    // is plain. What the user sends or does is bold as well, and what others do is plain.
    const KindCase cases[] = {
        {"a channel message", received, ":bob!u@h PRIVMSG #c :hello all\r\n", "(bob) hello all", MONO_PLAIN},
        {"a highlight", received, ":bob!u@h PRIVMSG #c :hi joe\r\n", "(bob) hi joe", MONO_BOLD},
        {"a private message", received, ":bob!u@h PRIVMSG joe :psst\r\n", "*bob* psst", MONO_PLAIN},
        {"a notice", received, ":bob!u@h NOTICE #c :all\r\n", "-bob:#c- all", MONO_PLAIN},
        {"another's join", received, ":ann!u@h JOIN :#c\r\n", "* ann (u@h) has joined #c", MONO_PLAIN},
        {"another's nick change", received, ":ann!u@h NICK :anna\r\n", "** ann is now known as anna",
         MONO_PLAIN},
        {"a server reply", received, ":srv 372 joe :- the motd\r\n", "- the motd", MONO_PLAIN},
        {"a server error", received, ":srv 401 joe nobody :No such nick\r\n", "nobody", MONO_PLAIN},
        {"another's action", received, ":bob!u@h PRIVMSG #c :\001ACTION waves\001\r\n", "bob waves",
         MONO_PLAIN},
        {"the own join", received, ":joe!u@h JOIN :#d\r\n", "* You have joined #d", MONO_BOLD},
        {"the own nick change", received, ":joe!u@h NICK :joseph\r\n", "** You are now known as joseph",
         MONO_BOLD},
        {"own text", typed, "hello there", "> hello there", MONO_BOLD},
        {"an own private message", typed, "/msg bob psst", "-> *bob* psst", MONO_BOLD},
        {"an own action", typed, "/me waves", "* Action: joe waves", MONO_BOLD},
        {"a command error", typed, "/msg", "", MONO_PLAIN},
        {"a listing", typed, "/set TEXT_COL", "TEXT_COL", MONO_PLAIN},
    };
    for (const KindCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs its own reset: rows of an earlier case could match the search, and the
        // case that renames joe to joseph would spoil the later "* Action: joe waves".
        mono_reset();
        c.act(c.line);
        // An empty string is found at offset 0 of any row, even a blank one, so shown_in() would
        // look at the bottom row of the window whatever it held.
        if (c.shown[0])
            EXPECT_EQ(shown_in(c.shown), c.attr);
        else
            EXPECT_EQ(last_row_attr(), c.attr) << last_row();
        EXPECT_TRUE(only_mono_cells());
        // The line after it is plain again.
        received(":bob!u@h PRIVMSG #c :next\r\n");
        // This catches a bold attribute that stays set after a message and leaks into the next
        // one.
        EXPECT_EQ(shown_in("next"), MONO_PLAIN);
    }
}

TEST_F(NoColour, StatusLineIsReverseAndInputLinePlain) {
    session_edit().nick[0] = 'j';
    // With an operator sign and two modes, the status line has its channel and mode fields to draw
    // and not just the fill.
    copy_cut(channels[0].modes, "@nt", sizeof channels[0].modes);
    draw_status();
    tb_type("abc");
    run_passes();
    const int h = ti.screenheight;
    for (int x = 1; x <= ti.screenwidth; x++) {
        EXPECT_EQ(tb_attr(x, h - 1), MONO_REVERSE) << x;
        // The mask 0x70 keeps only the background bits, so this says that no cell of the input
        // line is reversed. The row above the status line must be fully plain, which shows that
        // the reverse does not spill upwards.
        EXPECT_EQ(tb_attr(x, h) & 0x70, 0) << x;
        EXPECT_EQ(tb_attr(x, h - 2), MONO_PLAIN) << x;
    }
    EXPECT_EQ(tb_row(h), "abc");
    EXPECT_EQ(tb_attr(1, h), MONO_PLAIN);
    EXPECT_TRUE(only_mono_cells());
}

// One formatted text, with the attribute and the style expected on the first cell of piece. They
// are separate values because underline and italic are held in the cell's style and leave its
// attribute plain.
struct CodeCase {
    const char* name;
    std::string text;  // after "(bob) "
    const char* piece;
    uint8_t attr;
    uint8_t style;
};

TEST_F(NoColour, IrcCodesKeepTheirBoldReverseAndUnderlineButNoColour) {
    // In octal, so that no letter or digit after a code is taken into it.
    const CodeCase cases[] = {
        {"a foreground", "\0034red\003 x", "red", MONO_PLAIN, 0},
        {"a foreground and background", "\0034,2both\003 x", "both", MONO_PLAIN, 0},
        {"a hex colour", "\004FF0000hex\004 x", "hex", MONO_PLAIN, 0},
        {"bold", "\002thick\002 x", "thick", MONO_BOLD, 0},
        {"bold in a colour", "\0034\002both\002\003 x", "both", MONO_BOLD, 0},
        {"reverse", "\026back\026 x", "back", MONO_REVERSE, 0},
        {"reverse in a colour", "\0034,3\026back\026\003 x", "back", MONO_REVERSE, 0},
        {"underline", "\037under\037 x", "under", MONO_PLAIN, CON_UNDERLINE},
        {"italic", "\035slant\035 x", "slant", MONO_PLAIN, CON_ITALIC},
    };
    for (const CodeCase& c : cases) {
        SCOPED_TRACE(c.name);
        mono_reset();
        received(":bob!u@h PRIVMSG #c :" + c.text + "\r\n");
        const int y = last_row_y();
        const size_t at = tb_row(y).find(c.piece);
        // This has to be fatal: with no match, the column worked out below would be meaningless.
        ASSERT_NE(at, std::string::npos) << tb_row(y);
        const int x = static_cast<int>(at) + 1;
        EXPECT_EQ(tb_attr(x, y), c.attr);
        EXPECT_EQ(con_cell(x, y).style, c.style);
        EXPECT_TRUE(only_mono_cells());
    }
}

TEST_F(NoColour, TheHostsColoursFallAwayItsBoldAndReverseStay) {
    set_irc_mode(0);
    // Each stretch has its own start column: red at 1, bold at 5, reverse at 10 and plain at 18.
    // The 0 in "0;7" drops the bold and the blue background first, so the third word is plain
    // reverse and not reverse and bold.
    const std::string line = "\033[31mred \033[1;44mbold \033[0;7mreverse\033[0m plain\r\n";
    tty_line(line.data(), line.size());
    const int y = last_row_y();
    EXPECT_EQ(tb_row(y), "red bold reverse plain");
    EXPECT_EQ(tb_attr(1, y), MONO_PLAIN);
    EXPECT_EQ(tb_attr(5, y), MONO_BOLD);
    EXPECT_EQ(tb_attr(10, y), MONO_REVERSE);
    EXPECT_EQ(tb_attr(18, y), MONO_PLAIN);
    EXPECT_TRUE(only_mono_cells());
}

TEST_F(NoColour, ScrollBackAndRedrawKeepBoldAndPlain) {
    received(":bob!u@h PRIVMSG #c :hi joe\r\n");
    typed("mine");
    received(":bob!u@h PRIVMSG #c :theirs\r\n");
    // One line more than the window holds: the first is brought back.
    for (int i = 0; i < ti.screenheight - 5; i++)
        received(":bob!u@h PRIVMSG #c :filler " + std::to_string(i) + "\r\n");
    // The highlight must have left the window; otherwise the check after scrolling would read the
    // old cells and not a row drawn again from the scroll-back.
    ASSERT_EQ(window_count("(bob) hi joe"), 0);
    scroll_line_back();
    EXPECT_EQ(shown_in("(bob) hi joe"), MONO_BOLD);
    EXPECT_EQ(shown_in("> mine"), MONO_BOLD);
    EXPECT_EQ(shown_in("(bob) theirs"), MONO_PLAIN);
    EXPECT_TRUE(only_mono_cells());
    scroll_line_fwd();
    for (int i = 0; i < 16; i++) received(":bob!u@h PRIVMSG #c :more " + std::to_string(i) + "\r\n");
    typed("last of mine");
    // The redraw paints the rows anew, so bold and plain have to come from what was stored with
    // each line and not from the colour last set.
    redraw_screen();
    EXPECT_EQ(shown_in("> last of mine"), MONO_BOLD);
    EXPECT_EQ(shown_in("(bob) more 15"), MONO_PLAIN);
    EXPECT_TRUE(only_mono_cells());
}

TEST_F(NoColour, TheSettingsKeepTheirValues) {
    run_cmd("set TEXT_COL RED");
    run_cmd("set SLBG_COL GREEN");
    // The numbers stay those of the colours, 4 for RED and 2 for GREEN, and the listing still
    // names RED. Only the drawing leaves the colour out, which the last check shows by setting
    // text_col and drawing with it.
    EXPECT_EQ(my_settings.text_col, 4);
    EXPECT_EQ(my_settings.slbg_col, 2);
    EXPECT_EQ(my_settings.bg_col, 1);
    run_cmd("set TEXT_COL");
    EXPECT_NE(last_row().find("RED"), std::string::npos) << last_row();
    set_colour(my_settings.text_col);
    draw_status();
    EXPECT_TRUE(only_mono_cells());
}

// With colours the same calls give the SET values, over BG_COL.
TEST(WithColour, OwnTextAndHighlightsKeepTheirColours) {
    // There is no fixture here, so the test resets the client itself and leaves out
    // tb_colour(false) and the steps that follow it in mono_reset().
    client_reset();
    join_channel("#c");
    type_input("hello");
    EXPECT_EQ(last_row_attr(), attr_of(my_settings.text_col));
    feed_line(":bob!u@h PRIVMSG #c :hi joe\r\n");
    EXPECT_EQ(last_row_attr(), attr_of(my_settings.highlight_col));
    type_input("/me waves");
    EXPECT_EQ(last_row_attr(), attr_of(my_settings.action_col));
    // The shift leaves the background half of the attribute, here of the first cell of the status
    // line.
    EXPECT_EQ(tb_attr(1, ti.screenheight - 1) >> 4, my_settings.slbg_col);
}

}  // namespace
