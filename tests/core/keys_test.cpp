// The keys: Enter in both modes, the mode and registration keys, editing,
// the history, the visible part of a long line, Tab, and the scroll keys.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "channels/channels.h"
#include "commands/settings.h"
#include "config/config.h"
#include "core/client.h"
#include "platform/keyboard.h"
#include "screen/screen.h"
#include "serial/serial.h"
#include "session/session.h"
#include "tests/support/fixture.h"

namespace {

class Keys : public ClientTest {
protected:
    // Runs the loop until every queued key has been handled.
    void run() {
        for (int i = 0; i < 4 * INPUT_LINE_SIZE && tb_keys_waiting(); i++) main_pass();
        ASSERT_EQ(tb_keys_waiting(), 0u);
    }
    void press(Key key, uint8_t shift = 0, int times = 1) {
        for (int i = 0; i < times; i++) tb_key(key, shift);
        run();
    }
    void type(const std::string& s) {
        tb_type(s);
        run();
    }
    void enter_line(const std::string& s) {
        tb_type(s);
        tb_key(KEY_ENTER);
        run();
    }
};

TEST_F(Keys, EnterInTtyModeSendsTheCharactersAndOneCarriageReturn) {
    const struct {
        const char* typed;
        const char* wire;
    } cases[] = {
        {"hello", "hello\r"},
        {"", "\r"},
        {"ATDT 555 1234", "ATDT 555 1234\r"},
    };
    for (const auto& c : cases) {
        set_irc_mode(0);
        tb_sent_clear();
        enter_line(c.typed);
        EXPECT_EQ(tb_sent(), c.wire) << c.typed;
        EXPECT_STREQ(input_line, "");
        EXPECT_EQ(input_len, 0);
        EXPECT_EQ(tb_row(25), "");
        EXPECT_EQ(hist_head, 0) << "TTY lines are not kept";
    }
}

TEST_F(Keys, EnterInIrcMode) {
    // An empty line does nothing at all.
    press(KEY_ENTER);
    EXPECT_EQ(tb_sent(), "");
    EXPECT_EQ(hist_head, 0);
    EXPECT_TRUE(window_rows().empty());

    // Text with no channel: kept in the history, refused by the dispatcher.
    enter_line("hello");
    EXPECT_EQ(hist_head, 1);
    EXPECT_STREQ(history[0], "hello");
    EXPECT_EQ(tb_sent(), "");
    EXPECT_EQ(last_row(), "** You are not in any channel!!");

    join_channel("#c");
    enter_line("hi all");
    EXPECT_EQ(tb_sent(), "PRIVMSG #c :hi all\r\n");
    EXPECT_EQ(last_row(), "> hi all");
    EXPECT_STREQ(input_line, "");
    EXPECT_EQ(tb_row(25), "");
}

TEST_F(Keys, AltRRegistersAndSwitchesToIrcMode) {
    set_irc_mode(0);
    press(KEY_ALT_R);
    EXPECT_EQ(tb_sent(), "USER j PC VER :Joe Tester\rNICK joe\r\n");
    EXPECT_EQ(my_session.irc_mode, 1);
    EXPECT_EQ(my_session.pending_query, QUERY_OWN_HOST);
    EXPECT_EQ(tb_row(24).substr(13, 3), "IRC");

    // Again at any time, in either mode.
    tb_sent_clear();
    press(KEY_ALT_R);
    EXPECT_EQ(tb_sent(), "USER j PC VER :Joe Tester\rNICK joe\r\n");
}

TEST_F(Keys, AltTTogglesTheMode) {
    press(KEY_ALT_T);
    EXPECT_EQ(my_session.irc_mode, 0);
    EXPECT_EQ(tb_row(24).substr(13, 3), "TTY");
    press(KEY_ALT_T);
    EXPECT_EQ(my_session.irc_mode, 1);
    EXPECT_EQ(tb_row(24).substr(13, 3), "IRC");
    EXPECT_EQ(tb_sent(), "");
}

struct EditCase {
    const char* name;
    int irc_mode;
    const char* typed;
    std::vector<Key> keys;
    const char* line;
    int back;
};

TEST_F(Keys, Editing) {
    const EditCase cases[] = {
        {"backspace at the end", 1, "abc", {KEY_BACKSPACE}, "ab", 0},
        {"backspace after Home does nothing", 1, "abc", {KEY_HOME, KEY_BACKSPACE}, "abc", 3},
        {"backspace in the middle", 1, "abc", {KEY_LEFT, KEY_BACKSPACE}, "ac", 1},
        {"insert in the middle", 1, "abc", {KEY_LEFT, KEY_LEFT, char_key('X')}, "aXbc", 2},
        {"insert at the start", 1, "abc", {KEY_HOME, char_key('X')}, "Xabc", 3},
        {"del at the end does nothing", 1, "abc", {KEY_DEL}, "abc", 0},
        {"del in the middle", 1, "abc", {KEY_LEFT, KEY_LEFT, KEY_DEL}, "ac", 1},
        {"del at the start", 1, "abc", {KEY_HOME, KEY_DEL}, "bc", 2},
        {"left stops at the start", 1, "abc", {KEY_LEFT, KEY_LEFT, KEY_LEFT, KEY_LEFT, KEY_LEFT}, "abc", 3},
        {"right stops at the end", 1, "abc", {KEY_LEFT, KEY_RIGHT, KEY_RIGHT}, "abc", 0},
        {"end", 1, "abc", {KEY_HOME, KEY_END}, "abc", 0},
        {"cursor keys do nothing in TTY mode", 0, "abc", {KEY_LEFT, KEY_HOME}, "abc", 0},
        {"backspace works in TTY mode", 0, "abc", {KEY_BACKSPACE}, "ab", 0},
        {"control keys insert nothing", 1, "ab", {KEY_ESC, ctrl_key('d')}, "ab", 0},
    };
    for (const auto& c : cases) {
        client_reset();
        set_irc_mode(static_cast<int16_t>(c.irc_mode));
        tb_type(c.typed);
        for (Key k : c.keys) {
            uint8_t shift = 0;
            tb_key(key_ascii(k) ? kb_ascii_key(static_cast<uint8_t>(k), &shift) : k, shift);
        }
        run();
        EXPECT_STREQ(input_line, c.line) << c.name;
        EXPECT_EQ(input_len, static_cast<int>(std::string(c.line).size())) << c.name;
        EXPECT_EQ(cursor_back, c.back) << c.name;
        EXPECT_EQ(tb_row(25), c.line) << c.name;
        int x, y;
        tb_cursor(&x, &y);
        EXPECT_EQ(x, input_len - cursor_back + 1) << c.name;
        EXPECT_EQ(y, 25) << c.name;
    }
}

TEST_F(Keys, InputLineIsDrawnInInputColour) {
    type("abc");
    EXPECT_EQ(tb_attr(1, 25) & 0x0F, my_settings.input_col & 0x0F);
}

TEST_F(Keys, LineHoldsAtMostItsSizeAndAFullLineRingsTheBell) {
    set_irc_mode(0);
    settings_edit().beep = 1;
    std::string text(INPUT_MAX, 'q');
    const unsigned bells = con_bells();
    type(text + "rstuv");
    EXPECT_EQ(input_len, INPUT_MAX);
    EXPECT_EQ(con_bells(), bells + 5);  // each refused key said
    EXPECT_EQ(std::string(input_line), text);
    // Insertion in the middle of a full line is ignored too.
    press(KEY_HOME);
    type("z");
    EXPECT_EQ(std::string(input_line), text);
    press(KEY_END);
    press(KEY_ENTER);
    EXPECT_EQ(tb_sent(), text + "\r");
}

TEST_F(Keys, LongLineScrollsByWidthLessTwenty) {
    std::string text;
    for (int i = 0; i < 100; i++) text += static_cast<char>('a' + i % 26);
    type(text);
    EXPECT_EQ(tb_row(25), text.substr(60));
    int x, y;
    tb_cursor(&x, &y);
    EXPECT_EQ(x, 41);
    EXPECT_EQ(y, 25);

    // Back to the start the line shows from its first character again, with
    // at most 79 characters so the last column stays free.
    press(KEY_HOME);
    EXPECT_EQ(tb_row(25), text.substr(0, 79));
    tb_cursor(&x, &y);
    EXPECT_EQ(x, 1);

    // The edit position never reaches column 80: at 79 characters it jumps.
    client_reset();
    type(std::string(78, 'm'));
    tb_cursor(&x, &y);
    EXPECT_EQ(x, 79);
    type("n");
    EXPECT_EQ(tb_row(25), std::string(18, 'm') + "n");
    tb_cursor(&x, &y);
    EXPECT_EQ(x, 20);
}

TEST_F(Keys, Utf8EditingMovesAndRemovesWholeCharacters) {
    const struct {
        const char* name;
        const char* typed;
        std::vector<Key> keys;
        const char* line;
        int back;  // bytes after the edit position
    } cases[] = {
        {"typed as it comes",
         "h\xC3\xA9llo \xE2\x82\xAC \xE6\x97\xA5\xF0\x9F\x98\x80",
         {},
         "h\xC3\xA9llo \xE2\x82\xAC \xE6\x97\xA5\xF0\x9F\x98\x80",
         0},
        {"Left twice and Backspace remove one character",
         "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E",
         {KEY_LEFT, KEY_LEFT, KEY_BACKSPACE},
         "\xE6\x9C\xAC\xE8\xAA\x9E",
         6},
        {"Backspace after a four-byte character", "a\xF0\x9F\x98\x80", {KEY_BACKSPACE}, "a", 0},
        {"Del removes the character at the position",
         "\xC3\xA9\xE2\x82\xAC",
         {KEY_HOME, KEY_DEL},
         "\xE2\x82\xAC",
         3},
        {"Right steps over a whole character",
         "\xC3\xA9\xE2\x82\xAC",
         {KEY_HOME, KEY_RIGHT, KEY_DEL},
         "\xC3\xA9",
         0},
        {"a mark is a character of its own", "e\xCC\x81", {KEY_BACKSPACE}, "e", 0},
        {"inserted in the middle", "\xC3\xA9\xC3\xA9", {KEY_LEFT}, "\xC3\xA9\xE2\x82\xAC\xC3\xA9", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        client_reset();
        type(c.typed);
        for (Key k : c.keys) press(k);
        if (std::string(c.name) == "inserted in the middle") type("\xE2\x82\xAC");
        EXPECT_STREQ(input_line, c.line);
        EXPECT_EQ(input_len, static_cast<int>(strlen(c.line)));
        EXPECT_EQ(cursor_back, c.back);
    }
}

TEST_F(Keys, Utf8LineKeepsItsBytesLimitAndGoesOutAsTyped) {
    // One byte short: a two-byte character no longer fits whole, one byte does.
    type(std::string(INPUT_MAX - 1, 'a'));
    type("\xC3\xA9");
    EXPECT_EQ(input_len, INPUT_MAX - 1);
    type("b");
    EXPECT_EQ(input_len, INPUT_MAX);
    client_reset();
    copy_cut(channels[0].name, "#c", sizeof channels[0].name);
    tb_sent_clear();
    enter_line("h\xC3\xA9llo w\xC3\xB6rld \xE2\x82\xAC \xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E");
    EXPECT_EQ(tb_sent(),
              "PRIVMSG #c :h\xC3\xA9llo w\xC3\xB6rld \xE2\x82\xAC \xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\r\n");
    press(KEY_UP);
    EXPECT_STREQ(input_line, "h\xC3\xA9llo w\xC3\xB6rld \xE2\x82\xAC \xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E");
}

TEST_F(Keys, InputLineScrollsByCells) {
    // Wide characters take two columns: 39 of them fill 78, and the 40th
    // would reach column 80, so the view jumps by 60 columns.
    std::string wide;
    for (int i = 0; i < 40; i++) wide += "\xE6\x97\xA5";
    type(wide);
    int x, y;
    tb_cursor(&x, &y);
    EXPECT_EQ(x, 21);
    EXPECT_EQ(tb_row(25), wide.substr(0, 10 * 3));
    press(KEY_HOME);
    tb_cursor(&x, &y);
    EXPECT_EQ(x, 1);
    EXPECT_EQ(tb_row(25), wide.substr(0, 39 * 3));
}

TEST_F(Keys, FormattingKeysInsertTheirCodesInIrcModeOnly) {
    for (char letter : {'b', 'k', 'u', 'r', ']', 'o'}) press(ctrl_key(letter), KB_CTRL);
    type("x");
    EXPECT_STREQ(input_line, "\x02\x03\x1F\x16\x1D\x0Fx");
    // Each shows as its letter in reverse.
    EXPECT_EQ(tb_row(25), "BKURIOx");
    const uint8_t plain = tb_attr(7, 25);
    EXPECT_EQ(tb_attr(1, 25), static_cast<uint8_t>(((plain & 7) << 4) | ((plain >> 4) & 7)));
    client_reset();
    set_irc_mode(0);
    for (char letter : {'b', 'k', 'u', 'r', ']', 'o'}) press(ctrl_key(letter), KB_CTRL);
    EXPECT_STREQ(input_line, "");
}

TEST_F(Keys, HistoryKeepsNineteenRecallableLines) {
    for (int i = 1; i <= 25; i++) enter_line("line " + std::to_string(i));
    EXPECT_EQ(hist_head, 5);

    std::vector<std::string> recalled;
    for (int i = 0; i < 21; i++) {
        press(KEY_UP);
        recalled.push_back(input_line);
    }
    std::vector<std::string> expected;
    for (int i = 25; i >= 7; i--) expected.push_back("line " + std::to_string(i));
    expected.push_back("line 7");  // the oldest: Up stops there
    expected.push_back("line 7");
    EXPECT_EQ(recalled, expected);

    // Forward again to the newest, then Down clears the line.
    std::vector<std::string> forward;
    for (int i = 0; i < 18; i++) {
        press(KEY_DOWN);
        forward.push_back(input_line);
    }
    EXPECT_EQ(forward.front(), "line 8");
    EXPECT_EQ(forward.back(), "line 25");
    press(KEY_DOWN);
    EXPECT_STREQ(input_line, "");
    EXPECT_EQ(input_len, 0);
    EXPECT_EQ(tb_row(25), "");
    EXPECT_EQ(hist_pos, hist_head);
}

TEST_F(Keys, HistoryEdges) {
    // Up with an empty history leaves the line as it is.
    type("draft");
    press(KEY_UP);
    EXPECT_STREQ(input_line, "draft");

    // Down while not browsing discards what was typed.
    press(KEY_DOWN);
    EXPECT_STREQ(input_line, "");
    EXPECT_EQ(tb_row(25), "");

    // A recalled line replaces the typed one, edit position at its end.
    enter_line("first");
    type("typing");
    press(KEY_LEFT);
    press(KEY_UP);
    EXPECT_STREQ(input_line, "first");
    EXPECT_EQ(cursor_back, 0);
    EXPECT_EQ(tb_row(25), "first");

    // Nothing reaches the history in TTY mode.
    set_irc_mode(0);
    enter_line("tty line");
    EXPECT_EQ(hist_head, 1);
}

// A keypad digit comes as its digit, whatever key shares its place: it
// inserts itself, and no cursor key acts with it.
TEST_F(Keys, KeypadDigitsAreTheirDigitsAlone) {
    for (char digit : {'8', '4', '7', '2', '.'}) {
        client_reset();
        enter_line("older");
        type("ab");
        press(char_key(digit));
        EXPECT_EQ(std::string(input_line), std::string("ab") + digit) << digit;
        EXPECT_EQ(cursor_back, 0) << digit;
    }

    // In TTY mode too only the digit arrives.
    client_reset();
    set_irc_mode(0);
    type("ab");
    press(char_key('8'));
    EXPECT_STREQ(input_line, "ab8");
}

TEST_F(Keys, TabCyclesThroughTheChannels) {
    press(KEY_TAB);  // no channel: nothing
    join_channel("#one");
    press(KEY_TAB);  // one channel: nothing
    EXPECT_STREQ(channels[0].name, "#one");

    client_reset();
    join_channel("C");
    join_channel("B");
    join_channel("A");
    ASSERT_STREQ(channels[0].name, "A");
    ASSERT_STREQ(channels[1].name, "B");
    ASSERT_STREQ(channels[2].name, "C");
    std::vector<std::string> current;
    for (int i = 0; i < 4; i++) {
        press(KEY_TAB);
        current.push_back(channels[0].name);
    }
    EXPECT_EQ(current, (std::vector<std::string>{"C", "B", "A", "C"}));
    EXPECT_NE(tb_row(24).find("C"), std::string::npos);
}

// Typed text stays with the channel it was typed for.
TEST_F(Keys, TabMovesChannelOnlyOnAnEmptyLine) {
    join_channel("#b");
    join_channel("#a");
    type("hello ");
    press(KEY_TAB);
    EXPECT_STREQ(channels[0].name, "#a");
    EXPECT_STREQ(input_line, "hello ");
    press(KEY_ENTER);
    EXPECT_EQ(tb_sent(), "PRIVMSG #a :hello \r\n");
    press(KEY_TAB);
    EXPECT_STREQ(channels[0].name, "#b");
}

TEST_F(Keys, CtrlCInIrcModeSaysOnceHowToLeave) {
    const std::string hint = "* Alt-X leaves Darvi (/quit first to say goodbye)";
    press(ctrl_key('c'), KB_CTRL);
    EXPECT_EQ(last_row(), hint);
    EXPECT_EQ(window_rows().size(), 1u);
    press(ctrl_key('c'), KB_CTRL);
    EXPECT_EQ(window_rows().size(), 1u);
    EXPECT_EQ(tb_sent(), "");
}

TEST_F(Keys, TabWithAFullTable) {
    for (int i = MAX_CHANNELS - 1; i >= 0; i--) join_channel("#c" + std::to_string(i));
    ASSERT_STREQ(channels[MAX_CHANNELS - 1].name, "#c9");
    press(KEY_TAB);
    EXPECT_STREQ(channels[0].name, "#c9");
}

// Fills the message window so that the scroll keys work.
void fill_window() {
    for (int i = 0; i < 30; i++) mprintf(MSG_ALL, "row %d\r\n", i);
    ASSERT_TRUE(scroll_ok);
}

TEST_F(Keys, ShiftDownInIrcModeScrollsAndStepsTheHistory) {
    enter_line("older");
    fill_window();
    press(KEY_UP, KB_SHIFT);  // Shift-Up: the view only
    EXPECT_EQ(capture_offset, 1);
    EXPECT_STREQ(input_line, "");
    press(KEY_UP);
    EXPECT_STREQ(input_line, "older");

    press(KEY_DOWN, KB_SHIFT);
    EXPECT_EQ(capture_offset, 0);
    EXPECT_STREQ(input_line, "") << "the Down row ignores the shift state";
}

TEST_F(Keys, ScrollKeysWorkInTtyMode) {
    set_irc_mode(0);
    fill_window();
    type("kept");
    press(KEY_UP, KB_SHIFT);
    EXPECT_EQ(capture_offset, 1);
    press(KEY_DOWN, KB_SHIFT);
    EXPECT_EQ(capture_offset, 0);
    press(KEY_PGUP);  // PgUp: back as far as the ring holds lines
    EXPECT_EQ(capture_offset, 2);
    press(KEY_PGDN);  // PgDn
    EXPECT_EQ(capture_offset, 0);
    EXPECT_STREQ(input_line, "kept");
}

TEST_F(Keys, TypedLinesThatTheRingRefusesAreReported) {
    tb_hold_tx(true);
    std::string fill(2048 - 4, 'f');
    ASSERT_EQ(tx_buf(TX_QUIET, fill.data(), static_cast<int>(fill.size())), 4);

    // An automatic reply finds the ring full: nothing is said.
    feed_line("PING :irc.example.net\r\n");
    EXPECT_TRUE(window_rows().empty());

    // TTY mode: the line and its CR do not fit.
    set_irc_mode(0);
    enter_line("hello");
    EXPECT_EQ(last_row(), "** Line not sent: transmit buffer full");
    EXPECT_EQ(tb_row(25), "");

    // IRC mode: channel text and commands alike.
    set_irc_mode(1);
    join_channel("#c");
    enter_line("hi all");
    auto rows = window_rows();
    EXPECT_NE(std::find(rows.begin(), rows.end(), "** Line not sent: transmit buffer full"), rows.end());
    size_t before = rows.size();
    enter_line("/join #other");
    rows = window_rows();
    EXPECT_GT(rows.size(), before);
    EXPECT_EQ(rows.back(), "** Line not sent: transmit buffer full");

    // A line that fits goes out and says nothing.
    before = window_rows().size();
    set_irc_mode(0);
    enter_line("ok");
    EXPECT_EQ(window_rows().size(), before);
    EXPECT_EQ(async_tx_pending(&line_port), 2048 - 1);
}

TEST_F(Keys, OnAFullRingTheUsersOwnLinesAreReportedAndTheAutomaticOnesNot) {
    const char refused[] = "** Line not sent: transmit buffer full";
    const struct {
        const char* what;
        void (*act)();
        int reported;
    } cases[] = {
        {"a reply to a CTCP", [] { feed_line(":bob!u@h PRIVMSG joe :\001VERSION\001\r\n"); }, 0},
        {"a reply to PING", [] { feed_line("PING :irc.example.net\r\n"); }, 0},
        {"the registration (Alt-R)", [] { tb_key(KEY_ALT_R); }, 1},
        {"a typed command", [] { tb_type("/quote AWAY"), tb_key(KEY_ENTER); }, 1},
    };
    for (const auto& c : cases) {
        client_reset();
        tb_hold_tx(true);
        std::string fill(2048 - 4, 'f');
        ASSERT_EQ(tx_buf(TX_QUIET, fill.data(), static_cast<int>(fill.size())), 4);
        c.act();
        run_passes();
        EXPECT_EQ(window_count(refused), c.reported) << c.what;
    }
}

TEST_F(Keys, TypedLinesLongerThanALineGoInPiecesThatFit) {
    // The channel's name and the text together pass one IRC line: the text
    // goes in as many messages as it takes, none cut off.
    const std::string chan = "#" + std::string(199, 'c');
    const struct {
        std::string typed, sent, head, tail;
        int pieces;
    } cases[] = {
        {std::string(290, 't'), std::string(290, 't'), "", "", 2},
        {"/me " + std::string(290, 'a'), std::string(290, 'a'), "\001ACTION ", "\001", 2},
        {std::string(200, 'o'), std::string(200, 'o'), "", "", 1},
    };
    for (const auto& c : cases) {
        client_reset();
        join_channel(chan);
        enter_line(c.typed);
        const std::string sent = tb_sent(), start = "PRIVMSG " + chan + " :" + c.head;
        std::string joined;
        int pieces = 0;
        for (size_t at = 0; at < sent.size();) {
            size_t end = sent.find("\r\n", at);
            ASSERT_NE(end, std::string::npos) << sent;
            const std::string line = sent.substr(at, end - at);
            ASSERT_EQ(line.rfind(start, 0), 0u) << line;
            ASSERT_GE(line.size(), start.size() + c.tail.size());
            // ":joe!~j@" and a host of 63 before it, CR LF after it.
            EXPECT_LE(line.size() + 1 + 3 + 1 + 2 + 1 + 63 + 1 + 2, 512u) << line;
            joined += line.substr(start.size(), line.size() - start.size() - c.tail.size());
            pieces++;
            at = end + 2;
        }
        EXPECT_EQ(joined, c.sent) << c.typed;
        EXPECT_EQ(pieces, c.pieces) << c.typed;
    }
    // A line the client sends by itself is dropped without a word.
    client_reset();
    EXPECT_EQ(tx_printf(TX_QUIET, "PRIVMSG #c :%s\r", std::string(490, 'x').c_str()), TX_TOO_LONG);
    EXPECT_TRUE(window_rows().empty());
    EXPECT_EQ(tb_sent(), "");
}

}  // namespace

namespace {

TEST_F(Keys, TtyModeSendsTheControlKeysToTheHost) {
    const struct {
        const char* name;
        Key key;
        uint8_t shift;
        const char* tty;  // what TTY mode sends; IRC mode sends nothing
    } cases[] = {
        {"Ctrl-C", ctrl_key('c'), KB_CTRL, "\x03"},
        {"Ctrl-D", ctrl_key('d'), KB_CTRL, "\x04"},
        {"Ctrl-Z", ctrl_key('z'), KB_CTRL, "\x1a"},
        {"Ctrl-\\", ctrl_key('\\'), KB_CTRL, "\x1c"},
        {"Ctrl-A", ctrl_key('a'), KB_CTRL, "\x01"},
        {"Ctrl-J", ctrl_key('j'), KB_CTRL, "\n"},
        {"Esc", KEY_ESC, 0, "\x1b"},
        // The keys of the input line keep their meaning.
        {"Backspace", KEY_BACKSPACE, 0, ""},
        {"Tab", KEY_TAB, 0, ""},
        {"Ctrl-L", ctrl_key('l'), KB_CTRL, ""},
        {"Alt-T twice", KEY_ALT_T, KB_ALT, ""},
    };
    for (int irc = 0; irc <= 1; irc++) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (irc ? " in IRC mode" : " in TTY mode"));
            set_irc_mode(static_cast<int16_t>(irc));
            tb_sent_clear();
            type("ab");
            press(c.key, c.shift, std::string(c.name) == "Alt-T twice" ? 2 : 1);
            // In TTY mode the typed text goes first, without a CR, and
            // leaves the input line empty: what was typed before the key
            // reaches the host before it.
            const bool to_host = !irc && c.tty[0];
            EXPECT_EQ(tb_sent(), to_host ? std::string("ab") + c.tty : "");
            // Nothing of the key lands in the input line.
            EXPECT_EQ(std::string(input_line), to_host ? "" : c.key == KEY_BACKSPACE ? "a" : "ab");
            press(KEY_ENTER);
        }
    }
}

TEST_F(Keys, AltCSendsABreakInEitherMode) {
    for (int irc = 0; irc <= 1; irc++) {
        set_irc_mode(static_cast<int16_t>(irc));
        press(KEY_ALT_C, KB_ALT);
        EXPECT_EQ(tb_breaks(), irc + 1);
        EXPECT_EQ(last_row(), "*** Break sent");
        EXPECT_EQ(tb_sent(), "");
    }
}

}  // namespace

namespace {

// Full lines, whose echoes fill the received line past its end while the
// input line is still drawn (found by fuzzing: the line had lost its NUL).
TEST_F(Keys, FullLinesInTtyModeGoOutAndAreEchoedWhole) {
    client_reset(40, 80);  // the echo of a full line on the window whole
    set_irc_mode(0);
    config_edit().tty_echo = 1;
    const std::string line(INPUT_MAX, 'q');
    tb_type(line + "x");  // one more is refused
    tb_key(KEY_ENTER);
    run();
    run_passes();
    EXPECT_EQ(tb_sent(), line + "\r");
    EXPECT_STREQ(input_line, "");
    std::string shown;
    for (const auto& r : window_rows()) shown += r[0] == '+' ? r.substr(1) : r;
    EXPECT_EQ(shown, line);
    for (int i = 0; i < 3; i++) enter_line(line);
    EXPECT_EQ(tb_sent(), line + "\r" + line + "\r" + line + "\r" + line + "\r");
    EXPECT_STREQ(input_line, "");
}

}  // namespace

namespace {

// A bracketed paste: the terminal's start mark, the text (each line end as
// the terminal sends it), the end mark.
class Paste : public Keys {
protected:
    void paste(const std::vector<std::string>& lines, Key line_end = KEY_ENTER) {
        tb_key(KEY_PASTE_START);
        for (size_t i = 0; i < lines.size(); i++) {
            if (i > 0) tb_key(line_end);
            tb_type(lines[i]);
        }
        tb_key(KEY_PASTE_END);
        // A long paste is a key a pass, as the terminal's bytes come.
        for (int i = 0; i < 20000 && tb_keys_waiting(); i++) main_pass();
        ASSERT_EQ(tb_keys_waiting(), 0u);
    }
};

TEST_F(Paste, SeveralLinesInIrcModeAskFirst) {
    join_channel("#c");
    tb_sent_clear();
    paste({"one", "/me waves", "caf\xC3\xA9"});
    EXPECT_EQ(tb_sent(), "");
    EXPECT_EQ(last_row(), "* Paste 3 lines? Enter sends, Esc drops");
    type("x");  // nothing is typed while the question stands
    EXPECT_STREQ(input_line, "");
    press(KEY_ENTER);
    EXPECT_EQ(tb_sent(),
              "PRIVMSG #c :one\r\nPRIVMSG #c :\x01"
              "ACTION waves\x01\r\nPRIVMSG #c :caf\xC3\xA9\r\n");
    EXPECT_STREQ(input_line, "");
    EXPECT_STREQ(history[hist_head - 1], "caf\xC3\xA9");

    // Esc drops them, and the keys after act again.
    tb_sent_clear();
    paste({"two", "three", ""});
    EXPECT_EQ(last_row(), "* Paste 2 lines? Enter sends, Esc drops");
    press(KEY_ESC);
    EXPECT_EQ(last_row(), "* Paste dropped");
    press(KEY_ENTER);
    EXPECT_EQ(tb_sent(), "");
    type("ok");
    EXPECT_STREQ(input_line, "ok");
}

TEST_F(Paste, OneLineIsInsertedAsTyped) {
    join_channel("#c");
    tb_sent_clear();
    type("ab");
    press(KEY_LEFT);
    // Its line end sends nothing; a tab is a blank.
    paste({"x\ty\xE2\x82\xAC", ""});
    EXPECT_STREQ(input_line,
                 "ax y\xE2\x82\xAC"
                 "b");
    EXPECT_EQ(cursor_back, 1);
    EXPECT_EQ(tb_sent(), "");
}

// TTY mode: a paste goes to the host as it was pasted, as a terminal sends
// it: tabs kept, lines of any length whole, each line end a CR, the last
// line without one as it stands.
TEST_F(Paste, InTtyModeGoesToTheHostAsPasted) {
    const std::string long_line = std::string(200, 'A') + "\t" + std::string(199, 'B');
    const struct {
        Key line_end;
        std::vector<std::string> lines;
        std::string wire;
    } cases[] = {
        {KEY_ENTER, {"ATZ", "ATDT 5"}, "ATZ\rATDT 5"},
        {KEY_ENTER, {"one", "two", "three"}, "one\rtwo\rthree"},
        {ctrl_key('j'), {"a", "b", ""}, "a\rb\r"},
        {KEY_ENTER, {long_line, ""}, long_line + "\r"},
        {KEY_ENTER, {"x\ty\xE2\x82\xAC"}, "x\ty\xE2\x82\xAC"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.wire);
        client_reset();
        set_irc_mode(0);
        tb_sent_clear();
        paste(c.lines, c.line_end);
        EXPECT_EQ(tb_sent(), c.wire);
        EXPECT_STREQ(input_line, "");
    }
    // A CR LF is one line end; what was typed before goes first.
    client_reset();
    set_irc_mode(0);
    tb_sent_clear();
    type("ls ");
    tb_key(KEY_PASTE_START);
    tb_type("a");
    tb_key(KEY_ENTER);
    tb_key(ctrl_key('j'));
    tb_type("b");
    tb_key(KEY_PASTE_END);
    run();
    EXPECT_EQ(tb_sent(), "ls a\rb");
    EXPECT_STREQ(input_line, "");
}

// A paste larger than the transmit ring goes whole, as the ring takes it.
TEST_F(Paste, InTtyModeALargePasteGoesAsTheRingTakesIt) {
    set_irc_mode(0);
    tb_hold_tx(true);
    std::vector<std::string> lines(10, std::string(399, 'q'));
    lines.push_back("");
    paste(lines);
    EXPECT_EQ(async_tx_pending(&line_port), static_cast<int>(TX_RING_SIZE));
    tb_hold_tx(false);
    for (int i = 0; i < 50; i++) main_pass();
    std::string want;
    for (int i = 0; i < 10; i++) want += std::string(399, 'q') + "\r";
    EXPECT_EQ(tb_sent(), want);
}

TEST_F(Paste, ALongPasteKeepsWhatFits) {
    join_channel("#c");
    tb_sent_clear();
    std::vector<std::string> lines(20, std::string(299, 'p'));
    paste(lines);
    const auto rows = window_rows();
    EXPECT_EQ(std::count(rows.begin(), rows.end(), "* Paste cut: only its first 4096 bytes are kept"), 1);
    EXPECT_EQ(last_row(), "* Paste 14 lines? Enter sends, Esc drops");
    press(KEY_ENTER);
    // 13 whole lines and the start of the 14th, each within the line's limit.
    const std::string full = "PRIVMSG #c :" + std::string(299, 'p') + "\r\n";
    std::string want;
    for (int i = 0; i < 13; i++) want += full;
    want += "PRIVMSG #c :" + std::string(4096 - 13 * 300, 'p') + "\r\n";
    EXPECT_EQ(tb_sent(), want);
}

}  // namespace
