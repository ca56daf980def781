/*
 * Checks how one server line is cut into words, prefix parts, trailing text and numeric, and what
 * the client then shows, sends or changes because of it. The tokenizer tests go through parse(),
 * which fills a Parsed; the dispatch tests push a line through feed_line and look at the last
 * window row, its colour, the bytes sent and the session. Window, settings and channel table are
 * shared by the cases of a table, so several loops call client_reset before each case, and what a
 * case needs has to be set after that call. The last tests compare the date helpers and the
 * highlight search with fixed results.
 */
#include <cstring>
#include <string>

#include "channels/channels.h"
#include "commands/commands.h"
#include "commands/settings.h"
#include "config/config.h"
#include "core/client.h"
#include "screen/screen.h"
#include "server/server.h"
#include "session/session.h"
#include "tests/support/fixture.h"

namespace {

// Row of the newest message in the message window, 0 when it is empty.
struct Parsed {
    // Pointers kept in l, such as trailing, lead into line below, so the two have to live equally
    // long. A copied Parsed would still point into the buffer of the first one.
    Tline l;
    char line[RX_LINE_SIZE];
};

// parse_line works in place: the Tline keeps pointers into the line.
void parse(Parsed& p, const std::string& text) {
    // parse_line needs a writable buffer, which the c_str() of a const string is not. The text is
    // cut to RX_LINE_SIZE here, before it is parsed.
    copy_cut(p.line, text.c_str(), sizeof p.line);
    parse_line(p.l, p.line);
}

class LineTest : public ClientTest {};

// What one line must split into. w0 is the prefix without its colon, and a word the line does not
// have is expected as "", not as a null pointer.
struct SplitCase {
    const char* line;
    const char* w0;
    const char* w1;
    const char* w2;
    const char* w3;
    const char* trailing;  // nullptr: none
    int has_user;
    const char* nick;
    const char* user;
    const char* host;
    int numeric;
};

// A "!" in the prefix sets has_user, even with no nick before it or no host after it; the first
// "@" ends the user, so "a!b@c@d" gives host "c@d". A plain server name leaves nick, user and host
// empty. The numeric wraps as a signed 16-bit value: 70000 becomes 4464, and 99999 becomes -31073.
TEST_F(LineTest, SplitsWordsTrailingAndPrefix) {
    const SplitCase cases[] = {
        {":irc.x.y 001 joe :Welcome to IRC\r\n", "irc.x.y", "001", "joe", "", "Welcome to IRC", 0, "", "", "",
         1},
        {":joe!~j@h.b.z PRIVMSG #c :hi there\r\n", "joe!~j@h.b.z", "PRIVMSG", "#c", "", "hi there", 1, "joe",
         "~j", "h.b.z", 0},
        // Only a word-initial colon starts the trailing text.
        {":a!b@c PRIVMSG #c :x :y z\r\n", "a!b@c", "PRIVMSG", "#c", "", "x :y z", 1, "a", "b", "c", 0},
        {":s 005 joe A=b:c :are supported\r\n", "s", "005", "joe", "A=b:c", "are supported", 0, "", "", "",
         5},
        // Two spaces give an empty word between them.
        {":a b  c\r\n", "a", "b", "c", "", nullptr, 0, "", "", "", 0},  // one separator, as ircu writes
        {":s 324 joe #c\r\n", "s", "324", "joe", "#c", nullptr, 0, "", "", "", 324},
        {":joe!j MODE joe +i\r\n", "joe!j", "MODE", "joe", "+i", nullptr, 1, "joe", "", "", 0},
        {":!j@h PRIVMSG #c :x\r\n", "!j@h", "PRIVMSG", "#c", "", "x", 1, "", "j", "h", 0},
        {":a!b@c@d QUIT :\r\n", "a!b@c@d", "QUIT", "", "", "", 1, "a", "b", "c@d", 0},
        {":s 433 joe bob :in use\r\n", "s", "433", "joe", "bob", "in use", 0, "", "", "", 433},
        // atol's reading: leading digits, then cut to 16 bits.
        {":s 12abc joe :x\r\n", "s", "12abc", "joe", "", "x", 0, "", "", "", 12},
        {":s 70000 joe :x\r\n", "s", "70000", "joe", "", "x", 0, "", "", "", 70000 - 65536},
        {":s 99999 joe :x\r\n", "s", "99999", "joe", "", "x", 0, "", "", "", 99999 - 131072},
        {":s -5 joe :x\r\n", "s", "-5", "joe", "", "x", 0, "", "", "", -5},
        {":s INVITE joe :x\r\n", "s", "INVITE", "joe", "", "x", 0, "", "", "", 0},
    };
    for (const auto& c : cases) {
        Parsed p;
        parse(p, c.line);
        EXPECT_STREQ(p.l.words[0], c.w0) << c.line;
        EXPECT_STREQ(p.l.words[1], c.w1) << c.line;
        EXPECT_STREQ(p.l.words[2], c.w2) << c.line;
        EXPECT_STREQ(p.l.words[3], c.w3) << c.line;
        for (int i = 4; i < WORDS; i++) EXPECT_STREQ(p.l.words[i], "") << c.line;
        // No trailing text and an empty one are different results: ":s 324 joe #c" gives a null
        // pointer, "QUIT :" gives "".
        if (c.trailing) {
            ASSERT_NE(p.l.trailing, nullptr) << c.line;
            EXPECT_STREQ(p.l.trailing, c.trailing) << c.line;
        } else {
            EXPECT_EQ(p.l.trailing, nullptr) << c.line;
        }
        EXPECT_EQ(p.l.has_user, c.has_user) << c.line;
        EXPECT_STREQ(p.l.from_nick, c.nick) << c.line;
        EXPECT_STREQ(p.l.from_user, c.user) << c.line;
        EXPECT_STREQ(p.l.from_host, c.host) << c.line;
        EXPECT_EQ(p.l.numeric, c.numeric) << c.line;
    }
    // Lines that fit are parsed without a word in the window; the error text of get_words would
    // show up here.
    EXPECT_TRUE(window_rows().empty());
}

struct EndCase {
    int vax;
    const char* line;
    const char* trailing;
};

// Both values of vax_flag must give the same text for CR LF and for a lone LF. A CR in the middle
// is dropped too and the text closes up: "he\rl\rlo" reads "hello". An empty text stays an empty
// string and does not turn into a null pointer.
TEST_F(LineTest, CutsTheLineEndOffTheTrailingText) {
    const EndCase cases[] = {
        {0, ":s NOTICE * :hello\r\n", "hello"},
        {0, ":s NOTICE * :lf-only-ending\n", "lf-only-ending"},
        {1, ":s NOTICE * :hello\n", "hello"},
        {1, ":s NOTICE * :hello\r\n", "hello"},  // no CR is left in the text
        {0, ":s NOTICE * :he\rl\rlo\r\n", "hello"},
        {0, ":s NOTICE * :\n", ""},
        {0, ":s NOTICE * :\r\n", ""},
        {1, ":s NOTICE * :\n", ""},
    };
    for (const auto& c : cases) {
        // Nothing resets the settings between these cases, so each one writes the flag itself; a 1
        // from the case before would otherwise stay.
        settings_edit().vax_flag = static_cast<int16_t>(c.vax);
        Parsed p;
        parse(p, c.line);
        ASSERT_NE(p.l.trailing, nullptr) << c.line;
        EXPECT_STREQ(p.l.trailing, c.trailing) << c.vax << " " << c.line;
    }
}

// Each piece is cut to its own field and the rest of it is skipped, so the words behind it keep
// their places and the trailing "x" is still found. The prefix has 40 + 1 + 60 + 1 + 100 = 202
// characters and fits in a word of 299, so the cuts seen are those of nick, user and host.
TEST_F(LineTest, CutsLongWordsAndPrefixParts) {
    std::string nick(40, 'n'), user(60, 'u'), host(100, 'h'), word(400, 'w');
    Parsed p;
    parse(p, ":" + nick + "!" + user + "@" + host + " PRIVMSG " + word + " :x\r\n");
    EXPECT_EQ(std::string(p.l.from_nick), nick.substr(0, NICK_SIZE - 1));
    EXPECT_EQ(std::string(p.l.from_user), user.substr(0, 49));
    EXPECT_EQ(std::string(p.l.from_host), host.substr(0, 79));
    EXPECT_EQ(std::string(p.l.words[2]), word.substr(0, 299));
    ASSERT_NE(p.l.trailing, nullptr);
    EXPECT_STREQ(p.l.trailing, "x");
}

// The line already has two words, ":s" and "001", so n middle words make n + 2 in all. They are
// numbered from m0, which lets a test tell which one was stored last.
std::string with_middle_words(int n, const std::string& end) {
    std::string s = ":s 001";
    for (int i = 0; i < n; i++) s += " m" + std::to_string(i);
    return s + end;
}

struct CountCase {
    int middle;
    const char* end;
    bool error;
    bool trailing;
};

// With 17 middle words the line has 19 and parses; with 18 it has 20, which is reported as an
// error and leaves trailing null even if the line has a text.
TEST_F(LineTest, TwentyWordsOverflowTheWordsArray) {
    const CountCase cases[] = {
        {17, " :text\r\n", false, true},
        {17, "\r\n", false, false},
        {18, " :text\r\n", true, false},
        // The line end right after the twentieth word is still one too many.
        {18, "\r\n", true, false},
        {25, " :text\r\n", true, false},
    };
    for (const auto& c : cases) {
        client_reset();
        Parsed p;
        parse(p, with_middle_words(c.middle, c.end));
        EXPECT_EQ(p.l.trailing != nullptr, c.trailing) << c.middle << c.end;
        EXPECT_EQ(last_row() == "ERROR in get_words!", c.error) << c.middle << c.end;
        // The words read before the overflow are kept. At most 18 middle words are stored, in
        // words[2] to words[19], so with 25 of them the last one found is m17 in words[19].
        int stored = c.middle < 18 ? c.middle : 18;
        EXPECT_EQ(std::string(p.l.words[2 + stored - 1]), "m" + std::to_string(stored - 1));
    }
}

// Running out of text before a line end is reported like too many words, with a null result. The
// words read so far remain, and the slots after them are empty.
TEST_F(LineTest, AStringWithoutLineEndRunsIntoTheLimit) {
    Twords w;
    char src[] = "s 001 joe";
    EXPECT_EQ(get_words(src, w), nullptr);
    EXPECT_STREQ(w[2], "joe");
    EXPECT_STREQ(w[3], "");
    EXPECT_EQ(last_row(), "ERROR in get_words!");
}

// A shell host that prints a file, a modem, a web server: whatever its
// lines look like, TTY mode outside a session shows them and does nothing
// more. Nothing goes back to the host, and no state changes.
TEST_F(LineTest, TtyModeOutsideASessionOnlyShowsTheLine) {
    const struct {
        const char* line;
        const char* shown;
    } cases[] = {
        {"PING :$(touch x)\r\n", "PING :$(touch x)"},
        {"PING\r\n", "PING"},
        // A terminal shows the CTCP delimiters as nothing.
        {":bob!u@h PRIVMSG joe :\001VERSION\001\r\n", ":bob!u@h PRIVMSG joe :VERSION"},
        {":bob!u@h PRIVMSG joe :\001PING $(rm -rf ~)\001\r\n", ":bob!u@h PRIVMSG joe :PING $(rm -rf ~)"},
        {"ERROR\r\n", "ERROR"},
        {"404 Not Found\r\n", "404 Not Found"},
        {":irc.x.y 001 joe :Welcome\r\n", ":irc.x.y 001 joe :Welcome"},
        {":joe!j@h NICK :mallory\r\n", ":joe!j@h NICK :mallory"},
        {":joe!j@h JOIN :#trap\r\n", ":joe!j@h JOIN :#trap"},
        {":s 303 joe :bob\r\n", ":s 303 joe :bob"},
        {"100%s %n %d\r\n", "100%s %n %d"},
    };
    set_irc_mode(0);
    login_begin();  // even with a registration of ours under way
    // Drops what the set-up may have sent, so that the check after the loop sees only answers to
    // the lines.
    tb_sent_clear();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        feed_line(c.line);
        EXPECT_EQ(last_row(), c.shown);
    }
    // Looked at once, after all the lines: there is no reset in the loop, so an answer or a change
    // caused by one of them would still be there. The NICK line would have changed the nick, and
    // the JOIN line would have filled channels[0].
    EXPECT_EQ(tb_sent(), "");
    EXPECT_STREQ(my_session.nick, "joe");
    EXPECT_EQ(channels[0].name[0], 0);
    EXPECT_EQ(my_session.irc_mode, 0);
    // The 001 line would have started a session, since a registration was under way; outside IRC
    // mode it must not.
    EXPECT_FALSE(irc_session_active());
}

// Alt-T in a registered session: the raw lines are shown, and the session
// lives on, PONG and the channel table included. The session's end (the
// server's ERROR) turns TTY mode back into a terminal.
TEST_F(LineTest, TtyModeInsideASessionHandlesTheLineToo) {
    set_irc_mode(1);
    // Has to come before the 001: a welcome starts a session only while a registration is under
    // way.
    login_begin();
    feed_line(":irc.x.y 001 joe :Welcome\r\n");
    ASSERT_TRUE(irc_session_active());
    set_irc_mode(0);
    // The welcome may have drawn an answer of its own; it is dropped so that the PONG stands
    // alone.
    tb_sent_clear();
    feed_line("PING :irc.x.y\r\n");
    EXPECT_EQ(last_row(), "PING :irc.x.y");
    EXPECT_EQ(tb_sent(), "PONG :irc.x.y\r");
    feed_line(":joe!j@h JOIN :#c\r\n");
    EXPECT_STREQ(channels[0].name, "#c");
    // ERROR ends the session while the mode is still 0. From here on the same kind of PING that
    // was answered above is only shown.
    feed_line("ERROR :Closing link\r\n");
    EXPECT_FALSE(irc_session_active());
    tb_sent_clear();
    feed_line("PING :again\r\n");
    EXPECT_EQ(tb_sent(), "");
}

// A welcome that no registration of ours asked for starts no session.
TEST_F(LineTest, AWelcomeNotAskedForStartsNoSession) {
    set_irc_mode(1);
    // The same welcome as in the test above, but with no login_begin before it.
    feed_line(":irc.x.y 001 joe :Welcome\r\n");
    EXPECT_FALSE(irc_session_active());
}

// The PONG repeats the text of the PING and ends in a lone CR, unlike the MODE lines, which end in
// CR LF.
TEST_F(LineTest, InIrcModeAPingIsAnsweredSilently) {
    feed_line("PING :irc.x.y\r\n");
    EXPECT_EQ(tb_sent(), "PONG :irc.x.y\r");
    EXPECT_TRUE(window_rows().empty());
}

struct ColourCase {
    const char* line;
    // A pointer to member, so the colour is read from my_settings at the time of the check, after
    // the reset and the change of error_col.
    int16_t Tsettings::*colour;
};

TEST_F(LineTest, NumericsChooseTheirColourBeforeTheHandler) {
    // 372 and 371 are dumped in whatever colour the tokenizer chose.
    const ColourCase cases[] = {
        {":s 372 joe :- Hello\r\n", &Tsettings::whois_col},
        {":s 371 joe :info\r\n", &Tsettings::whois_col},
        {":s 433 joe bob :in use\r\n", &Tsettings::error_col},
    };
    for (const auto& c : cases) {
        client_reset();
        settings_edit().error_col = 4;
        feed_line(c.line);
        ASSERT_NE(last_row_y(), 0) << c.line;
        // Only the low four bits of the setting are compared with the row's colour; higher bits
        // make no difference here.
        EXPECT_EQ(last_row_colour(), my_settings.*c.colour & 0x0F) << c.line;
    }
}

struct DispatchCase {
    const char* line;
    const char* shown;
};

// Small letters make privmsg, topic and join unknown, while quit, Part, kick, notice and wAlLoPs
// still reach their handlers. The generic dump leaves out the first three words, so "KICKS #c ann"
// shows as "*** ann", without the channel.
TEST_F(LineTest, DispatchHonoursTheCaseOfEachName) {
    // Exact-case names in another case fall through to the generic dump.
    const DispatchCase cases[] = {
        {":bob!u@h privmsg #c :hi\r\n", "*** hi"},
        {":bob!u@h topic #c :new\r\n", "*** new"},
        {":bob!u@h join :#c\r\n", "*** #c"},
        {":bob!u@h quit :bye\r\n", "** Signoff bob (bye)"},
        {":bob!u@h Part #c\r\n", "* bob has left #c"},
        {":bob!u@h kick #c ann\r\n", "* ann has been kicked off #c by bob"},
        {":bob!u@h notice joe :hi\r\n", "-bob- hi"},
        {":bob!u@h PRIVMSG #c :hi\r\n", "(bob) hi"},
        {":bob!u@h wAlLoPs :x\r\n", "*** Wallops from bob: x"},
        {":bob!u@h KICKS #c ann\r\n", "*** ann"},  // a name is matched whole
        {":bob!u@h kIC #c ann\r\n", "*** ann"},
    };
    for (const auto& c : cases) {
        client_reset();
        join_channel("#c");
        feed_line(c.line);
        EXPECT_EQ(last_row(), c.shown) << c.line;
    }
    client_reset();
    // Our own nick joins, but in small letters: the line is dumped and no channel is entered. With
    // "JOIN" in capitals the same line puts #c into the table.
    feed_line(":joe!u@h join :#c\r\n");
    EXPECT_EQ(find_channel("#c"), -1);
}

// The pending unban is sent after a handled line, a notice without a prefix, an empty line and a
// dumped numeric alike, so it must not hang on one handler or on an early return.
TEST_F(LineTest, PendingUnbanRunsAfterEveryLine) {
    const char* lines[] = {":bob!u@h PRIVMSG #c :hi\r\n", "NOTICE AUTH :x\r\n", "\r\n",
                           ":s 372 joe :- x\r\n"};
    for (const char* line : lines) {
        client_reset();
        join_channel("#c");
        // The pending unban is built by hand: the mask, a count of 1 and the state that says it is
        // ready to go. Sending it brings the count back to 0.
        copy_cut(unban_line, "m1", sizeof unban_line);
        unban_count = 1;
        unban_state = UNBAN_SEND;
        feed_line(line);
        EXPECT_EQ(tb_sent(), "MODE #c -b m1\r\n") << line;
        EXPECT_EQ(unban_count, 0) << line;
    }
}

struct DumpCase {
    const char* line;
    int kind;
    int with_from;
    const char* shown;
};

// The dump shows the words from the fourth on, then the trailing text, then " from " and the
// prefix if asked for. With neither words nor text, "*** " is followed directly by " from s",
// hence the two blanks.
TEST_F(LineTest, DumpLineShowsTheGenericForm) {
    const DumpCase cases[] = {
        {":s 372 joe :- Hello\r\n", MSG_CRAP, 0, "*** - Hello"},
        {":s 404 joe #c :Cannot send\r\n", MSG_ERRORS, 1, "*** #c Cannot send from s"},
        {":s 329 joe #c 771234567\r\n", MSG_ERRORS, 0, "*** #c 771234567"},
        {":s 366 joe\r\n", MSG_CRAP, 1, "***  from s"},
    };
    for (const auto& c : cases) {
        client_reset();
        Parsed p;
        parse(p, c.line);
        // MSG_CRAP keeps the colour that is current, so one has to be chosen first; MSG_ERRORS
        // replaces it with error_col.
        set_colour(my_settings.whois_col);
        dump_line(c.kind, p.l.words, p.l.trailing, c.with_from);
        EXPECT_EQ(last_row(), c.shown) << c.line;
        int want = c.kind == MSG_ERRORS ? my_settings.error_col : my_settings.whois_col;
        EXPECT_EQ(last_row_colour(), want & 0x0F) << c.line;
    }
}

TEST_F(LineTest, DumpLineKeepsTheWordsBetweenTheThirdAndTheFirstEmpty) {
    Parsed p;
    parse(p, ":s 999 joe a b c :t\r\n");
    // An empty word ends the list: "a" in words[3] is shown, "b" is wiped out, and "c" in words[5]
    // is no longer reached although it is still there.
    p.l.words[4][0] = 0;
    dump_line(MSG_CRAP, p.l.words, p.l.trailing, 0);
    EXPECT_EQ(window_rows(), std::vector<std::string>{"*** a t"});
}

TEST_F(LineTest, DumpLineCutsWhatDoesNotFitAndKeepsTheEnd) {
    // 299 characters is the longest word that is kept whole. The prefix, 999, joe and the 16 long
    // words make 19, the most that parse without an error.
    std::string prefix(299, 'p');
    std::string line = ":" + prefix + " 999 joe";
    for (int i = 0; i < 16; i++) line += " " + std::string(299, static_cast<char>('a' + i));
    line += " :" + std::string(200, 'T') + "\r\n";
    // The line has 5312 characters, so it gets a buffer of its own. It is parsed once and both
    // rounds of the loop dump the same l.
    static char big[8000];
    copy_cut(big, line.c_str(), sizeof big);
    Tline l;
    parse_line(l, big);
    for (int with_from = 0; with_from <= 1; with_from++) {
        // A screen wide enough for the whole message on one row: a text
        // that lost its line end to the cut would show one character more.
        client_reset(25, 512);
        dump_line(MSG_ERRORS, l.words, l.trailing, with_from);
        const std::vector<std::string> rows = window_rows();
        ASSERT_EQ(rows.size(), 1u) << with_from;
        const std::string& out = rows[0];
        EXPECT_EQ(out.size(), SHOWN_LINE_SIZE - 3) << with_from;
        // With the sender, " from " and the prefix take 305 characters at the end, so fewer of the
        // first word can remain; only its first 100 are looked at.
        size_t shown = with_from ? 100 : 299;
        EXPECT_EQ(out.substr(0, 4 + shown), "*** " + std::string(shown, 'a'));
        std::string tail = with_from ? " from " + prefix : "";
        // Without this check a row shorter than the tail would make the unsigned difference wrap,
        // and substr would throw.
        ASSERT_GE(out.size(), tail.size());
        EXPECT_EQ(out.substr(out.size() - tail.size()), tail) << with_from;
    }
}

struct TimeCase {
    int y, mo, d, h, mi, s;
    const char* text;
};

// The time comes from the test clock. The text has 24 characters and no newline, unlike that of
// asctime, and a day below 10 is padded with a blank: "May  5". The function returns the buffer it
// was given.
TEST_F(LineTest, TimeToStringHasTheAsctimeForm) {
    const TimeCase cases[] = {
        {1994, 5, 5, 9, 3, 7, "Thu May  5 09:03:07 1994"},
        {1994, 5, 23, 15, 12, 52, "Mon May 23 15:12:52 1994"},
        {1999, 12, 31, 23, 59, 59, "Fri Dec 31 23:59:59 1999"},
        {2000, 1, 1, 0, 0, 0, "Sat Jan  1 00:00:00 2000"},
        {2024, 2, 29, 12, 0, 0, "Thu Feb 29 12:00:00 2024"},
    };
    for (const auto& c : cases) {
        tb_set_time(c.y, c.mo, c.d, c.h, c.mi, c.s);
        char dst[26];
        // Filled with a letter first, so that a missing final zero shows up in the comparison.
        std::memset(dst, 'Z', sizeof dst);
        EXPECT_EQ(time_to_string(dst), dst);
        EXPECT_STREQ(dst, c.text);
    }
}

struct DateCase {
    int32_t t;
    const char* text;
};

// The seconds are counted from 1970 and shown without a shift for a time zone: 0 is midnight of
// January 1st. The last case is the largest value an int32_t holds.
TEST_F(LineTest, DateTextOfACalendarTime) {
    const DateCase cases[] = {
        {769705972, "Mon May 23 15:12:52 1994"},
        {0, "Thu Jan  1 00:00:00 1970"},
        {771234567, "Fri Jun 10 07:49:27 1994"},
        {2147483647, "Tue Jan 19 03:14:07 2038"},
    };
    for (const auto& c : cases) {
        char dst[26];
        std::memset(dst, 'Z', sizeof dst);
        date_text(dst, c.t);
        EXPECT_STREQ(dst, c.text) << c.t;
    }
}

struct HighlightCase {
    const char* message;
    const char* pattern;
    int result;
};

// A null message or pattern finds nothing. An empty pattern is found in a message that has text,
// but not in an empty one. After a false start the search goes on from the next character: in
// "jjjoe" it fails at the first two and matches at the third.
TEST_F(LineTest, CheckHighlightFindsThePatternAnywhereInAnyCase) {
    const HighlightCase cases[] = {
        {"hello joe", "joe", 1},
        {"JOE!", "joe", 1},
        {"hi jOe there", "JoE", 1},
        {"jo", "joe", 0},
        {"j o e", "joe", 0},
        {"", "joe", 0},
        {nullptr, "joe", 0},
        {"anything", "", 1},
        {"", "", 0},
        {"abc", nullptr, 0},
        {"joe", "joe", 1},  // the whole message
        {"hello jo", "joe", 0},  // the start of it at the very end
        {"jjjoe", "joe", 1},  // after first characters that lead nowhere
        {"Jo jO JOx jOE", "joe", 1},  // both cases of the first character, in turn
        {"JOX joX", "jox", 1},
        {"[joe]", "{joe}", 0},  // brackets are not letters: no folding
        {"{JOE}", "{joe}", 1},
        {"it costs 5$", "5$", 1},
        {"caf\xC3\xA9 \xC3\x89", "\xC3\xA9", 1},
        {"\xC3\x89", "\xC3\xA9", 0},  // only a to z fold
    };
    // A null char pointer must not be streamed, so the failure text prints "(none)" in its place.
    for (const auto& c : cases)
        EXPECT_EQ(check_highlight(c.message, c.pattern), c.result)
            << (c.message ? c.message : "(none)") << " / " << (c.pattern ? c.pattern : "(none)");
}

}  // namespace
