// TTY mode's terminal: the host's escape sequences and controls on one row,
// whatever the reads cut them into, and a prompt shown before its LF.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "commands/settings.h"
#include "config/config.h"
#include "core/client.h"
#include "screen/screen.h"
#include "session/session.h"
#include "tests/support/fixture.h"

namespace {

// The high digit is the background and the low digit the foreground. rendered() passes it to
// row_text() as the attribute a row starts from, so text in this attribute gets no mark until
// another one has come before it.
constexpr uint8_t BASE = 0x1F;  // white on blue, as TEXT_COL on BG_COL starts

// The row's text with each attribute mark written as {XY}, the attribute in hex.
std::string rendered(const std::string& bytes, const std::vector<size_t>& cuts = {}) {
    // The row is static and keeps its cells between calls, so it has to be reset each time. The
    // parser state is a fresh local and is carried from one tty_feed() to the next, which is what
    // lets a sequence go on across a cut.
    static Trow row;
    Tansi st;
    row_reset(&row);
    size_t at = 0;
    // The cuts are offsets in rising order. Each pass feeds the bytes up to the next cut, and the
    // call after the loop feeds the rest, or everything if there are no cuts.
    for (size_t cut : cuts) {
        tty_feed(&st, &row, bytes.data() + at, cut - at);
        at = cut;
    }
    tty_feed(&st, &row, bytes.data() + at, bytes.size() - at);
    // Seven bytes a cell are enough for a three-byte mark and a four-byte UTF-8 character, with 8
    // more for the line's end.
    char out[TTY_CELLS * 7 + 8];
    row_text(&row, BASE, out, sizeof out);
    std::string s;
    for (const char* p = out; *p; p++) {
        // A mark is three bytes: ATTR_MARK, then the foreground and the background, each in the
        // low half of its byte. They are printed the other way round, so that {1C} reads like the
        // attribute 0x1C. Testing both bytes first keeps the read from passing the end of the
        // string.
        if (*p == ATTR_MARK && p[1] && p[2]) {
            char hex[8];
            snprintf(hex, sizeof hex, "{%X%X}", p[2] & 0x0F, p[1] & 0x0F);
            s += hex;
            p += 2;
        } else {
            s += *p;
        }
    }
    return s;
}

// One input and its rendered row. shown ends in a line end even where bytes has none, because
// row_text() adds it.
struct RowCase {
    const char* name;
    std::string bytes;
    std::string shown;
};

// Red is 4 in an attribute and bold adds 8, so "1;31" on the blue background gives {1C}. Reverse
// swaps the colours but leaves the bright bit with the foreground: 1F becomes {79}. A CR moves
// without erasing: after "20%", "30" overwrites two cells and the "%" stays. In the tab case "y"
// lands on the ninth cell, over the "i".
const RowCase row_cases[] = {
    {"plain", "hello\r\n", "hello\r\n"},
    {"bold red then reset", "\x1b[1;31mred\x1b[0m ok", "{1C}red{1F} ok\r\n"},
    {"bright and background", "\x1b[92;40mg\x1b[39mw\x1b[49m.", "{0A}g{0F}w{1F}.\r\n"},
    {"reverse", "\x1b[7mr\x1b[27mn", "{79}r{1F}n\r\n"},
    {"ESC [ m resets", "\x1b[31ma\x1b[mb", "{14}a{1F}b\r\n"},
    {"256 colours are no attributes", "\x1b[38;5;1mx", "x\r\n"},
    {"cursor and erase sequences go whole", "\x1b[2J\x1b[H\x1b[?1049h\x1b[25;1Hgone", "gone\r\n"},
    {"OSC ends at BEL",
     "\x1b]0;title\x07"
     "after",
     "after\r\n"},
    {"OSC ends at ST", "\x1b]2;t\x1b\\after", "after\r\n"},
    {"DCS goes to ST, BEL included", "\x1bPq\x07#1\x1b\\x", "x\r\n"},
    // A string the host never ends hides no more than its own line.
    {"an OSC without its end ends with the line", "\x1b]0;title\nafter", "after\r\n"},
    {"a DCS without its end ends with the line", "\x1bPq#1\nafter", "after\r\n"},
    {"a string ends after 4 KiB of it", "\x1b]" + std::string(4096, 't') + "after", "after\r\n"},
    {"SS3 takes one character", "\x1bOAb", "b\r\n"},
    {"charset selection", "\x1b(Bx\x1b)0y", "xy\r\n"},
    {"two-byte escapes",
     "\x1b"
     "c\x1b"
     "7a\x1b"
     "8",
     "a\r\n"},
    {"CAN breaks a sequence off", "\x1b[31\x18x", "x\r\n"},
    {"backspace overwrites", "abc\b\bX", "aXc\r\n"},
    {"erasing backspace", "ab\b \b", "a \r\n"},
    {"backspace at the start", "\b\bx", "x\r\n"},
    {"CR returns to the start", "10%\r20%\r30", "30%\r\n"},
    {"the line's own CR", "line\r\r\n", "line\r\n"},
    {"tab to the next stop", "a\tb", "a       b\r\n"},
    {"tab over text keeps it", "abcdefghij\rx\ty", "xbcdefghyj\r\n"},
    {"other controls draw nothing",
     "a\x0e\x0f\x01\x7f"
     "b",
     "ab\r\n"},
    {"the mark byte never passes",
     "a\x1a"
     "AAb",
     "aAAb\r\n"},
    {"bell", "ding\a", "ding\a\r\n"},
    {"UTF-8 is one cell", "h\xc3\xa9\bE", "hE\r\n"},
};

TEST(TtyRow, SequencesAndControlsAsATerminalShowsThem) {
    for (const RowCase& c : row_cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(rendered(c.bytes), c.shown);
    }
}

TEST(TtyRow, TheSameWhereverTheReadsCut) {
    for (const RowCase& c : row_cases) {
        SCOPED_TRACE(c.name);
        // Starting at 1 and stopping before the size keeps both parts from being empty, so each
        // cut falls inside the bytes.
        for (size_t cut = 1; cut < c.bytes.size(); cut++) {
            // UTF-8 is taken whole within a read only; its cut is the loop's
            // business (rx_line holds the whole line).
            if (static_cast<unsigned char>(c.bytes[cut]) >= 0x80) continue;
            EXPECT_EQ(rendered(c.bytes, {cut}), c.shown) << "cut at " << cut;
        }
        // Now all the cuts are made in one run, so that ASCII input arrives a byte at a time and a
        // sequence has to survive several cuts in a row.
        std::vector<size_t> every;
        for (size_t i = 1; i < c.bytes.size(); i++)
            if (static_cast<unsigned char>(c.bytes[i]) < 0x80) every.push_back(i);
        EXPECT_EQ(rendered(c.bytes, every), c.shown);
    }
}

TEST(TtyRow, StaysInsideItsBuffers) {
    // Parameters without end, and more cells than a row holds.
    std::string many = "\x1b[" + std::string(500, '9') + ";" + std::string(100, ';') + "31mx";
    // Neither the number of 500 digits nor the long run of empty parameters may stop the closing
    // 31 from taking effect: the result is red on blue, {14}.
    EXPECT_EQ(rendered(many), "{14}x\r\n");
    std::string wide;
    // The colour changes with each character, so each cell needs its own mark, and the character
    // is three bytes long. That presses on the output buffer as well as on the row.
    for (int i = 0; i < 1200; i++) wide += "\x1b[3" + std::to_string(i % 8) + "m\xe2\x82\xac";
    std::string s = rendered(wide);
    EXPECT_LT(s.size(), size_t{TTY_CELLS * 12});
    // The line's end must still be there although the row was too long to be kept whole.
    EXPECT_EQ(s.substr(s.size() - 2), "\r\n");
}

class TtyScreen : public ClientTest {
protected:
    // The base SetUp comes first because it resets the client; TTY mode is then chosen on top of
    // that.
    void SetUp() override {
        ClientTest::SetUp();
        set_irc_mode(0);
    }
    static void idle() { run_passes(); }
};

TEST_F(TtyScreen, ColoursReachTheCells) {
    tb_feed("\x1b[1;31mred\x1b[0m plain\r\n");
    idle();
    ASSERT_EQ(last_row(), "red plain");
    EXPECT_EQ(tb_attr(1, 1) & 0x0F, 12);  // bright red
    EXPECT_EQ(tb_attr(5, 1) & 0x0F, my_settings.text_col & 0x0F);
    // The colours of the text do not stay for the next message.
    feed_line(":x NOTICE joe :after\r\n");
    // The second row is checked because the message arrives after coloured text and must be drawn
    // in TEXT_COL again.
    EXPECT_EQ(tb_attr(1, 2) & 0x0F, my_settings.text_col & 0x0F);
}

// A terminal's row is the window's whole width: a line that fits takes one
// row and no more, a longer one goes on after a "+".
TEST_F(TtyScreen, ALineTakesTheWholeWidthOfItsRow) {
    const int w = ti.screenwidth;
    // The "+" takes a cell of its row, so a continuation holds one character less. For 2 * w
    // characters that gives w, then w - 1, then the last one on a third row.
    const struct {
        int len;
        std::vector<std::string> rows;
    } cases[] = {
        {w - 3, {std::string(w - 3, 'x')}},
        {w - 2, {std::string(w - 2, 'x')}},
        {w, {std::string(w, 'x')}},
        {w + 1, {std::string(w, 'x'), "+x"}},
        {2 * w, {std::string(w, 'x'), "+" + std::string(w - 1, 'x'), "+x"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.len);
        client_reset();
        set_irc_mode(0);
        tb_feed(std::string(static_cast<size_t>(c.len), 'x') + "\r\nnext\a\r\n");
        idle();
        std::vector<std::string> want = c.rows;
        want.push_back("next");
        // The whole window is compared, so a blank row added after a line of exactly w characters
        // would show up here. The bell after "next" leaves nothing on the row.
        EXPECT_EQ(window_rows(), want);
    }
}

TEST_F(TtyScreen, ColoursComeBackWithTheScrollBack) {
    tb_feed("\x1b[32mgreen\x1b[0m\r\n");
    for (int i = 0; i < 23; i++) tb_feed("line " + std::to_string(i) + "\r\n");
    for (int i = 0; i < 20; i++) idle();
    ASSERT_EQ(tb_row(1), "line 1");
    scroll_line_back();
    scroll_line_back();
    ASSERT_EQ(tb_row(1), "green");
    EXPECT_EQ(tb_attr(1, 1) & 0x0F, 2);
}

TEST_F(TtyScreen, APromptShowsAfterTheQuietTimeAndIsReplacedByItsLine) {
    config_edit().tty_echo = 1;
    tb_feed("Welcome\r\nlog");
    idle();
    EXPECT_EQ(window_rows(), std::vector<std::string>{"Welcome"});
    tb_advance_ms(30);
    // These bytes start the quiet time again. The next check comes 60 ms after "log" but only 30
    // ms after "in: ", so nothing may show yet; 30 ms later the prompt appears.
    tb_feed("in: ");
    idle();
    tb_advance_ms(30);
    idle();
    EXPECT_EQ(window_rows(), std::vector<std::string>{"Welcome"}) << "50 ms since the last byte only";
    tb_advance_ms(30);
    idle();
    EXPECT_EQ(window_rows(), (std::vector<std::string>{"Welcome", "login:"}));

    // The typed answer echoed, then the host's line end: one row, logged once.
    tb_type("joe");
    tb_key(KEY_ENTER);
    idle();
    EXPECT_EQ(tb_sent(), "joe\r");
    EXPECT_EQ(window_rows(), (std::vector<std::string>{"Welcome", "login: joe"}));
    // The host's line end closes the row that already holds the prompt and the echoed answer. It
    // must not add an empty row or show "login: joe" a second time.
    tb_feed("\r\nPassword: ");
    idle();
    tb_advance_ms(60);
    idle();
    EXPECT_EQ(window_rows(), (std::vector<std::string>{"Welcome", "login: joe", "Password:"}));
    tb_feed("x\r\n");
    idle();
    EXPECT_EQ(window_rows(), (std::vector<std::string>{"Welcome", "login: joe", "Password: x"}));
    // The scroll-back gets a line only when it is complete, so the prompts have no entries of
    // their own and the fourth entry is still empty.
    EXPECT_EQ(capture[1], std::string("login: joe\r\n"));
    EXPECT_EQ(capture[2], std::string("Password: x\r\n"));
    EXPECT_EQ(capture[3][0], 0);
}

TEST_F(TtyScreen, APromptOnAFullWindowTakesTheBottomRowOnce) {
    for (int i = 0; i < 30; i++) tb_feed("line " + std::to_string(i) + "\r\n");
    for (int i = 0; i < 20; i++) idle();
    ASSERT_EQ(last_row(), "line 29");
    tb_feed("Password: ");
    idle();
    tb_advance_ms(60);
    idle();
    EXPECT_EQ(tb_row(22), "Password:");
    EXPECT_EQ(tb_row(21), "line 29");
    // A message in between takes the row; the prompt comes back after it.
    set_colour(my_settings.error_col);
    mprintf(MSG_ALL, "*** note\r\n");
    EXPECT_EQ(tb_row(22), "*** note");
    EXPECT_EQ(tb_row(21), "line 29");
    idle();
    EXPECT_EQ(tb_row(22), "Password:");
    EXPECT_EQ(tb_row(21), "*** note");
    // The line end turns the prompt into an ordinary line where it stands: the rows do not move
    // and "Password:" is not repeated.
    tb_feed("\r\n");
    idle();
    EXPECT_EQ(tb_row(22), "Password:");
    EXPECT_EQ(tb_row(21), "*** note");
    EXPECT_EQ(tb_row(20), "line 29");
}

TEST_F(TtyScreen, WithoutLocalEchoTheHostsEchoIsTheOnlyOne) {
    config_edit().tty_echo = 0;
    tb_feed("login: ");
    tb_advance_ms(60);
    idle();
    tb_type("joe");
    tb_key(KEY_ENTER);
    idle();
    // This is the only "joe" that may be drawn. If the typed one were shown too, the row would
    // hold the name twice.
    tb_feed("joe\r\n");
    idle();
    EXPECT_EQ(window_rows(), std::vector<std::string>{"login: joe"});
}

TEST_F(TtyScreen, IrcModeKeepsWaitingForTheLineFeed) {
    set_irc_mode(1);
    tb_feed(":irc.x.y NOTICE joe :half");
    // Half a second is well past the quiet time that brings up a prompt in TTY mode, yet an
    // unfinished IRC line must stay hidden.
    tb_advance_ms(500);
    idle();
    EXPECT_TRUE(window_rows().empty());
}

TEST_F(TtyScreen, TheLocalEchoIsNotHandledAsReceived) {
    config_edit().tty_echo = 1;
    tb_type("PING :me");
    tb_key(KEY_ENTER);
    idle();
    // The line end completes a row made up only of the local echo. This is the point at which
    // "PING :me" could be taken for a line from the host and answered.
    tb_feed("\r\n");
    idle();
    EXPECT_EQ(last_row(), "PING :me");
    EXPECT_EQ(tb_sent(), "PING :me\r") << "no PONG to its own echo";
}

}  // namespace
