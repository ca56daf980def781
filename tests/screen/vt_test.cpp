// Terminal mode: the host's screen in the message window, its colours as
// the client's, its keys as an xterm sends them, and what it may answer.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "commands/settings.h"
#include "config/config.h"
#include "core/client.h"
#include "platform/keyboard.h"
#include "screen/screen.h"
#include "screen/vt.h"
#include "session/session.h"
#include "tests/support/fixture.h"
#include "tests/support/scratch_dir.h"

namespace {

class TerminalMode : public ClientTest {
protected:
    void SetUp() override {
        ClientTest::SetUp();
        set_irc_mode(0);
        settings_edit().terminal = 1;
        run_passes(1);
        tb_sent_clear();
    }
    void receive(const std::string& bytes) {
        tb_feed(bytes);
        run_passes(4);
    }
    std::string sent_for(Key key, uint8_t shift = 0) {
        tb_sent_clear();
        tb_key(key, shift);
        run_passes(1);
        return tb_sent();
    }
    uint8_t base() const { return attr_of(my_settings.text_col); }
};

TEST_F(TerminalMode, TheWindowIsTheHostsScreenWithTheStatusAndTheHint) {
    receive("\x1b[2J\x1b[1;1Htop left\x1b[22;75Hcorner\x1b[10;30Hmiddle\x1b[3;1Hgone\x1b[2K");
    EXPECT_EQ(tb_row(1), "top left");
    EXPECT_EQ(tb_row(10), std::string(29, ' ') + "middle");
    EXPECT_EQ(tb_row(22), std::string(74, ' ') + "corner");
    EXPECT_EQ(tb_row(3), "");
    EXPECT_EQ(tb_row(24).substr(13, 2), "VT");
    EXPECT_EQ(tb_row(25).rfind("Terminal mode: Alt-K", 0), 0u) << tb_row(25);
    int x, y;
    tb_cursor(&x, &y);
    EXPECT_EQ(y, 3);  // the host's cursor, where the erase left it
    // A cursor sent past the screen stays on it: row 23 is not the host's.
    receive("\x1b[99;99HZ");
    EXPECT_EQ(tb_row(22).back(), 'Z');
    EXPECT_EQ(tb_row(23), "");
}

TEST_F(TerminalMode, HostColoursAreTheNearestOfTheClients) {
    const uint8_t bg = base() & 0x70;
    const uint8_t fg = base() & 0x0F;
    struct Case {
        const char* name;
        const char* sgr;
        uint8_t attr;
    } cases[] = {
        {"default", "0", base()},
        {"red", "31", static_cast<uint8_t>(bg | 4)},
        {"bright red", "91", static_cast<uint8_t>(bg | 12)},
        {"bold blue is light blue", "1;34", static_cast<uint8_t>(bg | 9)},
        {"red background", "41", static_cast<uint8_t>(0x40 | fg)},
        {"256: pure red", "38;5;196", static_cast<uint8_t>(bg | 4)},
        {"256: white of the cube", "38;5;231", static_cast<uint8_t>(bg | 15)},
        {"256: dark grey of the ramp", "38;5;238", static_cast<uint8_t>(bg | 8)},
        {"256: light grey of the ramp", "38;5;248", static_cast<uint8_t>(bg | 7)},
        {"direct green", "38;2;0;255;0", static_cast<uint8_t>(bg | 2)},
        {"direct background yellow-brown", "48;2;170;85;0", static_cast<uint8_t>(0x60 | fg)},
        {"reverse", "7", static_cast<uint8_t>(((base() & 0x07) << 4) | ((base() >> 4) & 0x07) | (fg & 0x08))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        receive(std::string("\x1b[H\x1b[0;") + c.sgr + "mX\x1b[0m");
        EXPECT_EQ(tb_char(1, 1), U'X');
        EXPECT_EQ(tb_attr(1, 1), c.attr);
    }
}

TEST_F(TerminalMode, KeysGoAsAnXtermSendsThem) {
    const uint8_t S = KB_SHIFT, C = KB_CTRL, A = KB_ALT;
    struct Case {
        const char* name;
        Key key;
        uint8_t shift;
        std::string sent;
    } cases[] = {
        {"Up", KEY_UP, 0, "\x1b[A"},
        {"Ctrl-Left", KEY_LEFT, C, "\x1b[1;5D"},
        {"Shift-Up goes to the host too", KEY_UP, S, "\x1b[1;2A"},
        {"Home", KEY_HOME, 0, "\x1b[H"},
        {"End", KEY_END, 0, "\x1b[F"},
        {"Insert", KEY_INS, 0, "\x1b[2~"},
        {"Delete", KEY_DEL, 0, "\x1b[3~"},
        {"PgUp", KEY_PGUP, 0, "\x1b[5~"},
        {"PgDn", KEY_PGDN, 0, "\x1b[6~"},
        {"F1", KEY_F1, 0, "\x1bOP"},
        {"F10", KEY_F10, 0, "\x1b[21~"},
        {"F12", KEY_F12, 0, "\x1b[24~"},
        {"Enter", KEY_ENTER, 0, "\r"},
        {"Backspace", KEY_BACKSPACE, 0, "\x7f"},
        {"Alt-Backspace", KEY_BACKSPACE, A, "\x1b\x7f"},
        {"Tab", KEY_TAB, 0, "\t"},
        {"Shift-Tab", KEY_TAB, S, "\x1b[Z"},
        {"Esc", KEY_ESC, 0, "\x1b"},
        {"Ctrl-C", ctrl_key('c'), C, "\x03"},
        {"Ctrl-L is the host's", ctrl_key('l'), C, "\x0c"},
        {"a", char_key('a'), 0, "a"},
        {"Alt-b", KEY_ALT_B, A,
         "\x1b"
         "b"},
        {"Alt-Shift-b", KEY_ALT_B, A | S,
         "\x1b"
         "B"},
        {"Alt-1", KEY_ALT_1, A,
         "\x1b"
         "1"},
    };
    for (const Case& c : cases) EXPECT_EQ(sent_for(c.key, c.shift), c.sent) << c.name;
    settings_edit().terminal_bs = 1;
    EXPECT_EQ(sent_for(KEY_BACKSPACE), "\b");
    tb_sent_clear();
    tb_type("é");
    run_passes(1);
    EXPECT_EQ(tb_sent(), "\xc3\xa9");
}

TEST_F(TerminalMode, TheHostsModesChangeTheKeys) {
    receive("\x1b[?1h");  // application cursor keys, as vi and less ask
    EXPECT_EQ(sent_for(KEY_UP), "\x1bOA");
    receive("\x1b[?1l");
    EXPECT_EQ(sent_for(KEY_UP), "\x1b[A");
    // A paste inside the marks only where the host asked for them; its
    // line ends as CR, one for a CR LF.
    auto paste = [this](const std::string& text) {
        tb_sent_clear();
        tb_key(KEY_PASTE_START);
        tb_type(text);
        tb_key(KEY_ENTER);
        tb_key(ctrl_key('j'), KB_CTRL);  // the LF of a CR LF
        tb_key(KEY_PASTE_END);
        run_passes(1);
        return tb_sent();
    };
    EXPECT_EQ(paste("a\tb"), "a\tb\r");
    receive("\x1b[?2004h");
    EXPECT_EQ(paste("ls"), "\x1b[200~ls\r\x1b[201~");
}

TEST_F(TerminalMode, TheClientsOwnKeysStayTheClients) {
    EXPECT_EQ(sent_for(KEY_ALT_T), "");
    EXPECT_EQ(my_session.irc_mode, 1);
    EXPECT_EQ(tb_row(24).substr(13, 3), "IRC");
    EXPECT_EQ(sent_for(KEY_ALT_T), "");
    EXPECT_EQ(tb_row(24).substr(13, 2), "VT");
    EXPECT_EQ(sent_for(KEY_ALT_C), "");
    EXPECT_EQ(tb_breaks(), 1);
    // Alt-K: back to the line terminal, with its input line.
    EXPECT_EQ(sent_for(KEY_ALT_K), "");
    EXPECT_EQ(my_settings.terminal, 0);
    EXPECT_EQ(tb_row(24).substr(13, 3), "TTY");
    EXPECT_EQ(tb_row(25), "");
    tb_type("typed");
    run_passes(1);
    EXPECT_EQ(tb_row(25), "typed");
    EXPECT_EQ(tb_sent(), "");
    // In IRC mode Alt-K does nothing.
    set_irc_mode(1);
    sent_for(KEY_ALT_K);
    EXPECT_EQ(my_settings.terminal, 0);
}

TEST_F(TerminalMode, TheScreenOutlivesIrcModeAndLineMode) {
    receive("\x1b[2J\x1b[5;3Hstays");
    tb_key(KEY_ALT_T);
    run_passes(1);
    EXPECT_NE(tb_row(5), "  stays");
    tb_key(KEY_ALT_T);
    run_passes(1);
    EXPECT_EQ(tb_row(5), "  stays");
    run_cmd("set terminal off");
    run_passes(1);
    EXPECT_NE(tb_row(5), "  stays");
    run_cmd("set terminal on");
    run_passes(1);
    EXPECT_EQ(tb_row(5), "  stays");
}

// Alt-T on a registered session shows its lines, and keeps it alive:
// terminal mode waits for the session's end.
TEST_F(TerminalMode, AnIrcSessionStaysOneOfLines) {
    irc_session_begin();
    run_passes(1);
    EXPECT_EQ(tb_row(24).substr(13, 3), "TTY");
    receive("PING :irc.x.y\r\n");
    EXPECT_NE(tb_sent().find("PONG"), std::string::npos) << tb_sent();
    EXPECT_EQ(window_count("PING :irc.x.y"), 1);
    irc_session_end();
    run_passes(1);
    EXPECT_EQ(tb_row(24).substr(13, 2), "VT");
    tb_sent_clear();
    receive("PING :irc.x.y\r\n");
    EXPECT_EQ(tb_sent(), "");
}

TEST_F(TerminalMode, OnlyNumbersGoBack) {
    struct Case {
        const char* name;
        std::string query, answer;
    } cases[] = {
        {"cursor position", "\x1b[4;7H\x1b[6n", "\x1b[4;7R"},
        {"status", "\x1b[5n", "\x1b[0n"},
        {"secondary attributes", "\x1b[>c", "\x1b[>"},
        {"a setting report", "\x1bP$qm\x1b\\", ""},
        {"a mode report", "\x1b[?1$p", ""},
        {"a title report", "\x1b]2;x\x07\x1b[21t", ""},
    };
    for (const Case& c : cases) {
        tb_sent_clear();
        receive(c.query);
        EXPECT_EQ(tb_sent().substr(0, c.answer.size()), c.answer) << c.name;
        if (c.answer.empty()) {
            EXPECT_EQ(tb_sent(), "") << c.name;
        }
    }
    tb_sent_clear();
    receive("\x1b[c");
    EXPECT_EQ(tb_sent().substr(0, 3), "\x1b[?");
    EXPECT_EQ(tb_sent().back(), 'c');
}

TEST_F(TerminalMode, TheTitleStandsOnTheStatusLineReadableAndCut) {
    receive("\x1b]2;build\x01 host " + std::string(100, 'x') + "\x07");
    const std::string status = tb_row(24);
    EXPECT_NE(status.find("build host xxx"), std::string::npos) << status;
    EXPECT_EQ(status.size(), 80u);
    EXPECT_EQ(status.substr(76), "====");
}

TEST_F(TerminalMode, RowsThatLeaveTheTopGoToTheScrollBackAndTheLog) {
    ScratchDir scratch;
    ASSERT_EQ(log_open("vt.log"), 1);
    std::string rows;
    for (int i = 1; i <= 30; i++) rows += "row " + std::to_string(i) + "\r\n";
    receive(rows);  // 31 rows with the empty one the last line end opens
    EXPECT_EQ(tb_row(1), "row 10");
    // The alternate screen's rows are nobody's to keep.
    std::string alt = "\x1b[?1049h";
    for (int i = 1; i <= 30; i++) alt += "alt " + std::to_string(i) + "\r\n";
    receive(alt + "\x1b[?1049l");
    EXPECT_EQ(tb_row(1), "row 10");
    fflush(my_log.fp);
    const std::string logged = scratch.read("vt.log");
    EXPECT_NE(logged.find("row 1\nrow 2\n"), std::string::npos) << logged;
    EXPECT_NE(logged.find("row 9\n"), std::string::npos) << logged;
    EXPECT_EQ(logged.find("row 10"), std::string::npos) << logged;
    EXPECT_EQ(logged.find("alt"), std::string::npos) << logged;
    // Shift-PgUp shows the newest rows that left, Shift-PgDn the screen again.
    tb_key(KEY_PGUP, KB_SHIFT);
    run_passes(1);
    const auto back = window_rows();
    EXPECT_NE(std::find(back.begin(), back.end(), "row 9"), back.end());
    EXPECT_EQ(tb_sent(), "");
    receive("");
    tb_key(KEY_PGDN, KB_SHIFT);
    run_passes(1);
    EXPECT_EQ(tb_row(1), "row 10");
    log_close();
}

TEST_F(TerminalMode, ANewSizeIsTheEmulatorsSize) {
    int rows, cols;
    vt_size(&rows, &cols);
    EXPECT_EQ(rows, 22);
    EXPECT_EQ(cols, 80);
    tb_resize(30, 100);
    run_passes(1);
    vt_size(&rows, &cols);
    EXPECT_EQ(rows, 27);
    EXPECT_EQ(cols, 100);
    receive("\x1b[27;100HE");
    EXPECT_EQ(tb_char(100, 27), U'E');
    EXPECT_EQ(tb_row(29).substr(13, 2), "VT");
}

// Nothing of the last column reaches the row below, however wide the
// console makes its text: a wide character that a narrower screen cut in
// half is a blank, and so is a character with a mark that the emulator
// joins to it and the console does not (U+0601).
TEST_F(TerminalMode, TheLastColumnStaysInItsRow) {
    receive("\x1b[22;80Hy\xd8\x81");
    EXPECT_EQ(tb_row(23), "");
    receive("\x1b[2J\x1b[22;78Hx\xe4\xbd\xa0");
    EXPECT_EQ(tb_char(79, 22), U'\u4f60');
    tb_resize(25, 79);
    run_passes(2);
    EXPECT_EQ(tb_row(22), std::string(77, ' ') + "x");
    EXPECT_EQ(tb_row(23), "");
    EXPECT_EQ(tb_row(25).rfind("Terminal mode", 0), 0u);
}

// More than 16 arguments in one CSI overrun the emulator's own array: the
// ones past the 16th never reach it, wherever the reads cut the sequence.
TEST_F(TerminalMode, ACsiWithManyArgumentsKeepsItsFirstSixteen) {
    std::string many = "\x1b[H\x1b[31";
    for (int i = 0; i < 40; i++) many += i % 2 ? ";1" : ":";
    many += "mX\x1b[0m";
    for (size_t cut : {size_t{0}, size_t{9}, size_t{30}}) {
        tb_feed(many.substr(0, cut));
        run_passes(2);
        receive(many.substr(cut));
        EXPECT_EQ(tb_char(1, 1), U'X');
        EXPECT_EQ(tb_attr(1, 1) & 0x07, 4) << cut;  // red: the first argument took effect
    }
    // An escape waits over a byte it does not take: "[" after it still begins a CSI.
    std::string waiting = "\x1b[H\x1b\xd4\x01[32";
    for (int i = 0; i < 40; i++) waiting += ";1";
    receive(waiting + "mY\x1b[0m");
    EXPECT_EQ(tb_char(1, 1), U'Y');
    EXPECT_EQ(tb_attr(1, 1) & 0x07, 2);
    // The emulator takes "[" after an escape's intermediates for a CSI too.
    std::string after_intermediate = "\x1b[H\x1b(%[33";
    for (int i = 0; i < 40; i++) after_intermediate += i % 2 ? ";1" : ":";
    receive(after_intermediate + "mZ\x1b[0m");
    EXPECT_EQ(tb_char(1, 1), U'Z');
    EXPECT_EQ(tb_attr(1, 1) & 0x07, 6);
}

// REP repeats the character before it; with none before it the emulator
// would loop for ever.
TEST_F(TerminalMode, RepeatsOnlyAPrintableCharacter) {
    receive("\x1b[2J\x1b[H\x1b[5b\x1b[1;1Hab\x1b[3bc\r\n\x1b[2b|\x1b[31m\x1b[2b|");
    EXPECT_EQ(tb_row(1), "abbbbc");
    EXPECT_EQ(tb_row(2), "||");  // neither REP had a character just before it
}

// The text of a DCS or an OSC string is not shown: a REP after one has
// nothing to repeat, however the string ends.
TEST_F(TerminalMode, AStringIsNoCharacterToRepeat) {
    receive("\x1bP;,[6n\x1b[b\x1b(]0;x\x07\x1b[2b\x1b]2;y\x18\x1b[3bZ\x1b[2b");
    EXPECT_EQ(tb_row(1), "ZZZ");
}

TEST_F(TerminalMode, WideCharactersAndLineDrawingTakeTheirCells) {
    receive("\x1b[H\xe4\xb8\xad|\x1b(0lqk\x1b(B|");
    EXPECT_EQ(tb_char(1, 1), U'\u4e2d');
    EXPECT_EQ(tb_char(3, 1), U'|');
    EXPECT_EQ(tb_char(4, 1), U'\u250c');
    EXPECT_EQ(tb_char(5, 1), U'\u2500');
    EXPECT_EQ(tb_char(6, 1), U'\u2510');
    EXPECT_EQ(tb_char(7, 1), U'|');
}

}  // namespace
