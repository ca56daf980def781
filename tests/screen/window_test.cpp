// The message window: wrapping, filters, the bell, placement and the view
// while scrolled back.
#include <cstring>
#include <string>
#include <vector>

#include "commands/commands.h"
#include "commands/settings.h"
#include "config/config.h"
#include "screen/screen.h"
#include "tests/support/fixture.h"

namespace {

class Window : public ClientTest {};

// print_lines takes a plain char pointer, so the text goes in as a writable copy with its own
// ending zero, and the caller's string stays as it was.
void show(const std::string& text, int kind = MSG_PUBLIC) {
    std::vector<char> buf(text.begin(), text.end());
    buf.push_back(0);
    print_lines(kind, buf.data());
}

// The ring's lines from the oldest kept to the newest.
std::vector<std::string> ring_lines() {
    // capture_ptr is the slot the next line goes into, so the slot after it holds the oldest line
    // and the walk ends at the newest. The slot at capture_ptr itself is left out. Slots not yet
    // written are empty and skipped; a blank line still shows up, because its slot holds "\r\n".
    std::vector<std::string> out;
    for (int k = 1; k < capture_count; k++) {
        int j = slot_wrap(capture_ptr + k);
        if (capture[j][0]) out.push_back(capture[j]);
    }
    return out;
}

// The ring's text without the "+" marks and line ends of its lines.
std::string ring_text() {
    // Puts wrapped pieces together again so that a test can compare the whole text whatever the
    // width. Exactly one leading "+" goes from each slot, so a text whose own line begins with "+"
    // would lose it too. The line end is optional, since mprintf output may come without one.
    std::string t;
    for (std::string s : ring_lines()) {
        if (s[0] == '+') s.erase(0, 1);
        if (s.size() >= 2 && s.compare(s.size() - 2, 2, "\r\n") == 0) s.resize(s.size() - 2);
        t += s;
    }
    return t;
}

// The count is of whole strings, not bytes, which is what the multi-byte characters in the cases
// need.
std::string rep(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; i++) out += s;
    return out;
}

// Swaps the ring for one with the given number of slots. The old lines go with the old ring, so
// call it before showing text; the write position returns to 0 to match the fresh slots.
void big_ring(int lines) {
    free_capture(capture, capture_cols);
    ASSERT_EQ(alloc_capture(lines, ti.screenwidth), 1);
    capture_ptr = 0;
}

// One text and what must become of it: the rows as the screen shows them and the slots as the ring
// stores them. The two differ when formatting codes, malformed bytes or zero-width characters are
// kept in the ring but not shown as they came.
struct WrapCase {
    const char* name;
    std::string text;
    std::vector<std::string> rows;
    std::vector<std::string> slots = {};  // when they differ from the rows with "\r\n"
};

// Each text is checked twice, on the screen and in the ring, because the cells a text takes and
// the bytes it is stored in follow different rules.
TEST_F(Window, ScreenLinesAndSlots) {
    const std::string a70(70, 'a'), x200(200, 'x');
    // On 80 columns a line stays whole while its text and the CR LF fit in 78 cells, so 76
    // characters pass and 77 break. A broken line fills up to 78 cells, and each further row
    // spends one on its "+": 200 = 78 + 77 + 45. The blank at a break is dropped. Tabs become
    // blanks before storage and count cells, not bytes: after "c" and a two-cell character the
    // column is 19, so five blanks lead to 24. A continuation slot repeats the active colour with
    // two digits each, "4,2" becoming "04,02".
    const WrapCase cases[] = {
        {"76 characters stay on one line",
         std::string(38, 'a') + " " + std::string(37, 'b') + "\r\n",
         {std::string(38, 'a') + " " + std::string(37, 'b')}},
        {"76 characters and the line end fill the row exactly",
         std::string(76, 'a') + "\r\n",
         {std::string(76, 'a')}},
        {"more bytes than the row has, but not more characters",
         rep("\xC3\xA9", 76) + "\r\n",
         {rep("\xC3\xA9", 76)}},
        {"formatting codes take no room and stay in the ring",
         std::string(70, 'a') + "\x02\x02\x1F\x16\x02\x02"
                                "bbbbbb\r\n",
         {std::string(70, 'a') + "bbbbbb"},
         {std::string(70, 'a') + "\x02\x02\x1F\x16\x02\x02"
                                 "bbbbbb\r\n"}},
        {"77 characters break at the last blank", a70 + " " + std::string(6, 'b') + "\r\n", {a70, "+bbbbbb"}},
        {"200 characters without a blank are cut hard",
         x200 + "\r\n",
         {std::string(78, 'x'), "+" + std::string(77, 'x'), "+" + std::string(45, 'x')}},
        {"a blank at position 0 is no break",
         " " + x200 + "\r\n",
         {" " + std::string(77, 'x'), "+" + std::string(77, 'x'), "+" + std::string(46, 'x')}},
        {"the own line's mark stays with its text",
         "> " + x200 + "\r\n",
         {"> " + std::string(76, 'x'), "+" + std::string(77, 'x'), "+" + std::string(47, 'x')}},
        {"the mark's blank is a break only further on",
         ">  " + std::string(80, 'x') + "\r\n",
         {">  " + std::string(75, 'x'), "+" + std::string(5, 'x')}},
        {"a blank right at the limit breaks there",
         std::string(78, 'a') + " bb\r\n",
         {std::string(78, 'a'), "+bb"}},
        {"two-byte characters count as one",
         rep("\xC3\xA9", 100) + "\r\n",
         {rep("\xC3\xA9", 78), "+" + rep("\xC3\xA9", 22)}},
        {"characters past the row's end do not move the break",
         a70 + " " + std::string(7, 'b') + "\xC3\xA9\xC3\xA9\r\n",
         {a70, "+bbbbbbb\xC3\xA9\xC3\xA9"}},
        {"no break inside a character",
         std::string(77, 'a') + "\xC3\xA9\xC3\xA9\r\n",
         {std::string(77, 'a') + "\xC3\xA9", "+\xC3\xA9"}},
        {"a full line of four-byte characters fits its slot",
         rep("\xF0\x9D\x90\x80", 100) + "\r\n",
         {rep("\xF0\x9D\x90\x80", 78), "+" + rep("\xF0\x9D\x90\x80", 22)}},
        {"malformed bytes count one each and stay as they came",
         std::string(76, 'a') + "\xC3\x28\xFE\r\n",
         {std::string(76, 'a') + "\xE2\x94\x9C(", "+\xE2\x96\xA0"},
         {std::string(76, 'a') + "\xC3(\r\n", "+\xFE\r\n"}},
        {"wide characters count two cells",
         rep("\xE6\x97\xA5", 50) + "\r\n",
         {rep("\xE6\x97\xA5", 39), "+" + rep("\xE6\x97\xA5", 11)}},
        {"a wide character that would pass the limit starts the next line",
         std::string(77, 'a') + "\xF0\x9F\x98\x80z\r\n",
         {std::string(77, 'a'), "+\xF0\x9F\x98\x80z"}},
        {"combining marks take no cell", rep("e\xCC\x81", 76) + "\r\n", {rep("e\xCC\x81", 76)}},
        {"zero-width characters take none and are not shown",
         std::string(76, 'a') + "\xE2\x80\x8B\r\n",
         {std::string(76, 'a')},
         {std::string(76, 'a') + "\xE2\x80\x8B\r\n"}},
        {"percent signs are text, not a format", "50% %s %n\r\n", {"50% %s %n"}},
        {"formatting codes alone make an empty line", "\x02\x16\x1F\r\n", {""}, {"\x02\x16\x1F\r\n"}},
        {"colour digits take no room",
         std::string(70, 'a') + "\x03"
                                "04,12"
                                "bbbbbb\x03\r\n",
         {std::string(70, 'a') + "bbbbbb"},
         {std::string(70, 'a') + "\x03"
                                 "04,12"
                                 "bbbbbb\x03\r\n"}},
        {"a continuation line starts in the formatting the line had there",
         "\x03"
         "4,2\x02" +
             std::string(70, 'a') + " \x1F" + std::string(10, 'b') + "\r\n",
         {std::string(70, 'a'), "+" + std::string(10, 'b')},
         {"\x03"
          "4,2\x02" +
              std::string(70, 'a') + "\r\n",
          "+\x03"
          "04,02\x02\x1F" +
              std::string(10, 'b') + "\r\n"}},
        {"tabs are blanks to the next multiple of 8",
         "a\tb\x02\tc\xE6\x97\xA5\td\r\n",
         {"a       b       c日     d"},
         {"a       b\x02       c\xE6\x97\xA5     d\r\n"}},
    };
    for (const WrapCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case needs an empty ring and a window that starts at row 1, or the row numbers and
        // the slot comparison below would include the case before.
        client_reset();
        show(c.text);
        for (size_t i = 0; i < c.rows.size(); i++) EXPECT_EQ(tb_row(static_cast<int>(i) + 1), c.rows[i]) << i;
        // The row after the last expected one must be empty, which catches a continuation row too
        // many.
        EXPECT_EQ(tb_row(static_cast<int>(c.rows.size()) + 1), "");
        std::vector<std::string> want = c.slots;
        // Without slots of its own a case expects each row stored as shown, plus its line end.
        if (want.empty())
            for (const std::string& r : c.rows) want.push_back(r + "\r\n");
        EXPECT_EQ(ring_lines(), want);
    }
}

// The limit follows the screen width: at 40 columns it is 38 cells, so 100 characters fall into 38
// + 37 + 25.
TEST_F(Window, NarrowScreenWrapsAtItsWidth) {
    client_reset(25, 40);
    show(std::string(100, 'z') + "\r\n");
    EXPECT_EQ(tb_row(1), std::string(38, 'z'));
    EXPECT_EQ(tb_row(2), "+" + std::string(37, 'z'));
    EXPECT_EQ(tb_row(3), "+" + std::string(25, 'z'));
}

// The text is longer than a row, so it is stored in several slots; ring_text joins them, and only
// the cut at 399 bytes remains to be seen.
TEST_F(Window, MprintfCutsLongOutputAtItsBuffer) {
    mprintf(MSG_ALL, "%s", std::string(600, 'q').c_str());
    EXPECT_EQ(ring_text(), std::string(399, 'q'));

    client_reset();
    // 300 two-byte characters: a cut at 399 bytes would split the last one.
    mprintf(MSG_ALL, "%s", rep("\xC3\xA9", 300).c_str());
    // 199 characters take 398 bytes. The 200th would need bytes 399 and 400, so it is dropped
    // whole and one byte of room stays unused.
    EXPECT_EQ(ring_text(), rep("\xC3\xA9", 199));
}

// Formats of %s alone are put together without the C library; whatever
// the format, the text shown and the count returned are snprintf's.
TEST_F(Window, MprintfGivesWhatSnprintfGives) {
    // Static, so that the lambdas below can use them without a capture; only a lambda without
    // captures converts to the plain function pointer in Case.
    static const std::string long_a(250, 'a'), long_b(250, 'b'), a398(398, 'a');
    static const char* volatile no_text = nullptr;  // hidden from the compiler's format check
    struct Case {
        const char* name;
        // The count is the full length the format asks for, not what was kept. Two texts of 250
        // around a "-" give 501, while the ring holds 250 + 1 + 148 = 399 bytes. With 398 bytes
        // before a two-byte character, the text ends at 398 and the count is still 401. Line ends
        // count as well, though ring_text takes them off: "(bob) hi there" is 14 characters and
        // returns 16.
        int (*call)();
        std::string shown;
        int count;
    } cases[] = {
        {"pieces and text", [] { return mprintf(MSG_ALL, "(%s) %s\r\n", "bob", "hi there"); },
         "(bob) hi there", 16},
        {"no conversion", [] { return mprintf(MSG_ALL, "** plain\r\n"); }, "** plain", 10},
        {"empty pieces", [] { return mprintf(MSG_ALL, "%s%s<%s>", "", "", ""); }, "<>", 2},
        {"a null text", [] { return mprintf(MSG_ALL, "[%s]", no_text); }, "[(null)]", 8},
        {"a percent sign", [] { return mprintf(MSG_ALL, "100%% %s", "sure"); }, "100% sure", 9},
        {"other conversions", [] { return mprintf(MSG_ALL, "%d %3s|%.2s", 42, "a", "xyz"); }, "42   a|xy", 9},
        {"cut at the buffer", [] { return mprintf(MSG_ALL, "%s-%s", long_a.c_str(), long_b.c_str()); },
         long_a + "-" + std::string(148, 'b'), 501},
        {"cut inside a character", [] { return mprintf(MSG_ALL, "%s%s", a398.c_str(), "\xC3\xA9z"); }, a398,
         401},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        client_reset();
        EXPECT_EQ(c.call(), c.count);
        EXPECT_EQ(ring_text(), c.shown);
    }
}

struct IgnoreCase {
    int ignore, kind;
    bool shown;
};

TEST_F(Window, IgnoreMask) {
    // A line is hidden as soon as its kind is among those in the mask. MSG_ALL is hidden by
    // MSG_CRAP and by MSG_NOTIFY alike, so one ignored kind is enough for it; with an empty mask
    // it is shown.
    const IgnoreCase cases[] = {
        {0, MSG_ALL, true},
        {0, MSG_PUBLIC, true},
        {MSG_CRAP, MSG_PUBLIC, true},
        {MSG_CRAP, MSG_CRAP, false},
        {MSG_CRAP, MSG_ALL, false},
        {MSG_NOTIFY, MSG_ALL, false},
        {MSG_PUBLIC | MSG_MSGS, MSG_MSGS, false},
        {MSG_PUBLIC | MSG_MSGS, MSG_NOTICES, true},
    };
    for (const IgnoreCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "ignore " << c.ignore << " kind " << c.kind);
        client_reset();
        settings_edit().ignore_msgs = static_cast<int16_t>(c.ignore);
        show("hello\r\n", c.kind);
        EXPECT_EQ(tb_row(1), c.shown ? "hello" : "");
        // An ignored line is not stored either: the write position stays at 0, so scrolling back
        // cannot bring the line up.
        EXPECT_EQ(capture_ptr, c.shown ? 1 : 0);
    }
}

struct BeepCase {
    int beep;
    std::string text;
    unsigned bells;
    std::string row;
};

TEST_F(Window, BellRingsOnlyWithBeepAndNeverReachesTheRing) {
    // The bell takes no cell and is removed even with beep off. In the last case it stands after
    // 80 characters, in the part that wraps to the second row, and still rings exactly once.
    const BeepCase cases[] = {
        {0, "ding\a\r\n", 0, "ding"},
        {1, "ding\a\r\n", 1, "ding"},
        {1, "\a\atwo\r\n", 2, "two"},
        {1, std::string(80, 'b') + "\a\r\n", 1, std::string(78, 'b')},
    };
    for (const BeepCase& c : cases) {
        SCOPED_TRACE(c.text);
        client_reset();
        settings_edit().beep = static_cast<int16_t>(c.beep);
        // Bells are compared as a difference, so those of earlier cases do not matter.
        unsigned before = tb_bells();
        show(c.text);
        EXPECT_EQ(tb_bells() - before, c.bells);
        EXPECT_EQ(tb_row(1), c.row);
        for (const std::string& s : ring_lines()) EXPECT_EQ(s.find('\a'), std::string::npos);
    }
}

// A 25-row screen has a window of 22 rows, and this follows it through the moment it becomes full.
TEST_F(Window, LinesStandOneBelowTheOtherUntilTheWindowFills) {
    for (int i = 0; i < 21; i++) show("line " + std::to_string(i) + "\r\n");
    EXPECT_EQ(scroll_ok, 0);
    EXPECT_EQ(tb_row(1), "line 0");
    EXPECT_EQ(tb_row(21), "line 20");
    show("line 21\r\n");
    EXPECT_EQ(scroll_ok, 1);
    EXPECT_EQ(tb_row(1), "line 0");
    EXPECT_EQ(tb_row(22), "line 21");
    show("line 22\r\n");
    EXPECT_EQ(tb_row(1), "line 1");
    EXPECT_EQ(tb_row(22), "line 22");
    EXPECT_EQ(tb_row(23), "");
    int x, y;
    tb_cursor(&x, &y);
    // After a line end the cursor rests in row 23, just below the window, and that row must stay
    // empty.
    EXPECT_EQ(y, 23);
}

TEST_F(Window, EachLineKeepsItsColour) {
    set_colour(my_settings.me_col);
    show("mine\r\n");
    set_colour(my_settings.error_col);
    show("oops\r\n");
    // An attribute holds the background in its high four bits and the text colour in the low four.
    // The ring keeps one such byte per slot, so a line can be drawn again in its own colour later.
    const uint8_t bg = static_cast<uint8_t>(my_settings.bg_col << 4);
    EXPECT_EQ(tb_attr(1, 1), bg | my_settings.me_col);
    EXPECT_EQ(tb_attr(1, 2), bg | my_settings.error_col);
    EXPECT_EQ(capture_cols[0], bg | my_settings.me_col);
    EXPECT_EQ(capture_cols[1], bg | my_settings.error_col);
}

TEST_F(Window, SetColourKeepsTheBackground) {
    // Bits 4 to 6 are replaced by the background setting, here 1, while bit 7 and the low four
    // bits pass through. So 0x8C becomes 0x9C, and 0x7E loses its 7 and becomes 0x1E.
    const int cases[][2] = {{12, 0x1C}, {0x8C, 0x9C}, {0x7E, 0x0E | 0x10}};
    for (const auto& c : cases) {
        set_colour(c[0]);
        Ttext_info t;
        con_textinfo(&t);
        EXPECT_EQ(t.attribute, c[1]) << c[0];
    }
}

TEST_F(Window, ScrolledBackViewKeepsItsDistance) {
    // 100 slots hold all 30 lines and the two added later, so no line that the view needs is
    // overwritten.
    big_ring(100);
    for (int i = 0; i < 30; i++) show("line " + std::to_string(i) + "\r\n");
    scroll_line_back();
    scroll_line_back();
    ASSERT_EQ(capture_offset, 2);
    EXPECT_EQ(tb_row(1), "line 6");
    EXPECT_EQ(tb_row(22), "line 27");

    // Two new screen lines: the older lines move up by two rows.
    set_colour(my_settings.error_col);
    show(std::string(100, 'n') + "\r\n");
    // The offset counts screen lines back from the newest one. It stays at 2 while two lines are
    // added, so the view itself moves on by two, and the new text is still out of sight below it.
    EXPECT_EQ(capture_offset, 2);
    EXPECT_EQ(tb_row(1), "line 8");
    EXPECT_EQ(tb_row(21), "line 28");
    EXPECT_EQ(tb_row(22), "line 29");
    // The lines that came into view bring their own colour.
    EXPECT_EQ(tb_attr(1, 22), (my_settings.bg_col << 4) | my_settings.text_col);
    std::vector<std::string> slots = ring_lines();
    ASSERT_GE(slots.size(), 2u);
    EXPECT_EQ(slots[slots.size() - 2], std::string(78, 'n') + "\r\n");
    EXPECT_EQ(slots.back(), "+" + std::string(22, 'n') + "\r\n");
    // The newest line is in the slot before the write position; slot_wrap takes care of a position
    // of 0, where that slot is the last of the ring.
    EXPECT_EQ(capture_cols[slot_wrap(capture_ptr - 1)], (my_settings.bg_col << 4) | my_settings.error_col);

    // Two steps forward use up the offset, and the lines that arrived meanwhile appear with the
    // colour they were stored in.
    scroll_line_fwd();
    scroll_line_fwd();
    EXPECT_EQ(capture_offset, 0);
    EXPECT_EQ(tb_row(20), "line 29");
    EXPECT_EQ(tb_row(21), std::string(78, 'n'));
    EXPECT_EQ(tb_row(22), "+" + std::string(22, 'n'));
    EXPECT_EQ(tb_attr(1, 22), (my_settings.bg_col << 4) | my_settings.error_col);
}

TEST_F(Window, BellStaysSilentWhileScrolledBack) {
    big_ring(100);
    settings_edit().beep = 1;
    // More lines than the window has rows, so that there is something to scroll back to.
    for (int i = 0; i < 30; i++) show("line\r\n");
    scroll_line_back();
    unsigned before = tb_bells();
    show("ding\a\r\n");
    EXPECT_EQ(tb_bells(), before);
    EXPECT_EQ(ring_lines().back(), "ding\r\n");
}

struct StampCase {
    const char* name;
    std::string text;
    std::vector<std::string> rows;
};

TEST_F(Window, TimestampPutsTheLocalTimeBeforeEachMessage) {
    const std::string x200(200, 'x');
    // The time and its blank take 6 of the 78 cells, leaving 72 for text. Continuation rows have 6
    // blanks and the "+", leaving 71, so 200 = 72 + 71 + 57. The own line's mark takes two more
    // from the first row: 70 + 71 + 59.
    const StampCase cases[] = {
        {"a short line", "hello\r\n", {"09:05 hello"}},
        {"continuation rows stand under the text, not the time",
         x200 + "\r\n",
         {"09:05 " + std::string(72, 'x'), "      +" + std::string(71, 'x'),
          "      +" + std::string(57, 'x')}},
        {"the time's blank is no break",
         std::string(74, 'a') + "\r\n",
         {"09:05 " + std::string(72, 'a'), "      +aa"}},
        {"nor the own line's mark",
         "> " + x200 + "\r\n",
         {"09:05 > " + std::string(70, 'x'), "      +" + std::string(71, 'x'),
          "      +" + std::string(59, 'x')}},
        {"a blank line stays blank", "\r\n", {""}},
    };
    for (const StampCase& c : cases) {
        SCOPED_TRACE(c.name);
        client_reset();
        // The clock is set before the SET command because its confirmation is stamped too. The 59
        // seconds show that the time is cut to the minute, not rounded up to 09:06.
        tb_set_time(1994, 5, 23, 9, 5, 59);
        EXPECT_EQ(set_modify(const_cast<char*>("TIMESTAMP ON")), -1);
        show(c.text);
        // Below the SET confirmation, which has its time too.
        EXPECT_EQ(tb_row(1), "09:05 * TIMESTAMP is ON");
        for (size_t i = 0; i < c.rows.size(); i++) EXPECT_EQ(tb_row(static_cast<int>(i) + 2), c.rows[i]) << i;
        EXPECT_EQ(tb_row(static_cast<int>(c.rows.size()) + 2), "");
    }

    // Off (the start) shows the text alone, as does the terminal's own text.
    client_reset();
    show("hello\r\n");
    // Set directly, which prints no confirmation, so the two texts stand in rows 1 and 2. The
    // setting is on for the second one, yet print_marked with a last argument of 0 leaves the time
    // out.
    settings_edit().timestamp = 1;
    char host[] = "from the host\r\n";
    print_marked(MSG_ALL, host, 0);
    EXPECT_EQ(tb_row(1), "hello");
    EXPECT_EQ(tb_row(2), "from the host");
}

TEST_F(Window, AResizeKeepsEachMessagesTime) {
    big_ring(100);
    settings_edit().timestamp = 1;
    tb_set_time(1994, 5, 23, 9, 5, 0);
    show(std::string(200, 'x') + "\r\n");
    show("short\r\n");
    // The clock moves on before the resize, so a time taken anew while wrapping would show as
    // 23:59 instead of the 09:05 at which the messages came.
    tb_set_time(1994, 5, 23, 23, 59, 0);
    screen_resize(25, 60);
    // The pieces cut for 80 columns are joined and wrapped again for 60, where the limit is 58
    // cells: 200 = 52 + 51 + 51 + 46. Each message gets its time back on its first row only.
    EXPECT_EQ(tb_row(1), "09:05 " + std::string(52, 'x'));
    EXPECT_EQ(tb_row(2), "      +" + std::string(51, 'x'));
    EXPECT_EQ(tb_row(3), "      +" + std::string(51, 'x'));
    EXPECT_EQ(tb_row(4), "      +" + std::string(46, 'x'));
    EXPECT_EQ(tb_row(5), "09:05 short");
    EXPECT_EQ(tb_row(6), "");
}

}  // namespace
