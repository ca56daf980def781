// SET variables: every kind with its changes, errors and display, and the
// log file that LOG_FILE opens and /logclose closes.
#include <unistd.h>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>
#include "commands/commands.h"
#include "commands/settings.h"
#include "config/config.h"
#include "screen/screen.h"
#include "tests/support/fixture.h"
#include "tests/support/scratch_dir.h"

namespace {

using Set = ClientTest;

struct SetCase {
    const char* cmd;
    std::vector<std::string> shown;  // the rows the command adds
};

// Runs one /set and returns the message rows it added.
std::vector<std::string> set_rows(const std::string& cmd) {
    // Cutting at the old row count assumes the earlier rows stay where they were, so a test using
    // this must not fill the window.
    size_t before = window_rows().size();
    run_cmd(cmd);
    auto rows = window_rows();
    return std::vector<std::string>(rows.begin() + static_cast<long>(before), rows.end());
}

// The cases share one state and run in order: each display shows what the commands before it left.
// A bad value gives an error and then the unchanged setting, while an unknown name gives the error
// alone. Names match in any case but must be complete, so neither BEE nor BEEPS reaches BEEP.
TEST_F(Set, BooleanValues) {
    const SetCase cases[] = {
        {"set BEEP", {"* BEEP is OFF"}},
        {"set BEEP maybe", {"*** SET Error: BEEP can only be ON,OFF or TOGGLE", "* BEEP is OFF"}},
        // The value is compared whole, so a trailing space is refused.
        {"set BEEP on ", {"*** SET Error: BEEP can only be ON,OFF or TOGGLE", "* BEEP is OFF"}},
        {"set Beep ON", {"* BEEP is ON"}},
        {"set beep toggle", {"* BEEP is OFF"}},
        {"set BEEP TOGGLE", {"* BEEP is ON"}},
        {"set BEEP off", {"* BEEP is OFF"}},
        {"set BEE on", {"* SET Error: Variable 'BEE' unknown."}},
        {"set BEEPS on", {"* SET Error: Variable 'BEEPS' unknown."}},
    };
    for (const auto& c : cases) EXPECT_EQ(set_rows(c.cmd), c.shown) << c.cmd;
    EXPECT_EQ(my_settings.beep, 0);
}

// A leading F adds 128 to the colour number: white is 15 and fwhite 143, black is 0 and Fblack
// 128. Only the first word counts, so "white more words" is WHITE. There is no reset between
// cases, and the two refused values are expected to show the 128 that Fblack stored.
TEST_F(Set, ColourValues) {
    struct ColourCase {
        const char* value;
        int16_t stored;
        const char* shown;
    };
    const ColourCase cases[] = {
        {"fwhite", 143, "* TEXT_COL is FWHITE"},
        {"lightred", 12, "* TEXT_COL is LIGHTRED"},
        {"white more words", 15, "* TEXT_COL is WHITE"},
        {"Fblack", 128, "* TEXT_COL is FBLACK"},
        {"f", 128, "* TEXT_COL is FBLACK"},  // refused: the old value stays
        {"purple", 128, "* TEXT_COL is FBLACK"},
        {"blue", 1, "* TEXT_COL is BLUE"},
    };
    for (const auto& c : cases) {
        auto rows = set_rows(std::string("set TEXT_COL ") + c.value);
        // Calling back() on an empty vector is undefined, so the test has to stop here if nothing
        // was shown.
        ASSERT_FALSE(rows.empty());
        // Only the last row is compared, since a refused value puts its error row before the
        // display.
        EXPECT_EQ(rows.back(), c.shown) << c.value;
        EXPECT_EQ(my_settings.text_col, c.stored) << c.value;
    }
    // The error row names the variable that was being set, here ME_COL, whose start-up value of 12
    // stays.
    EXPECT_EQ(set_rows("set ME_COL f"),
              (std::vector<std::string>{"*** SET Error: ME_COL must be a COLOUR", "* ME_COL is LIGHTRED"}));
    EXPECT_EQ(my_settings.me_col, 12);
}

// set_col returns the colour number, or -1 when the first word is no colour name. A name ends at a
// blank or at the end of the text, so "yellow x" gives 14 but "yellowx" gives -1. A lone F has no
// name after it and is refused as well.
TEST_F(Set, ColourNames) {
    struct NameCase {
        const char* text;
        int16_t colour;
    };
    const NameCase cases[] = {
        {"BLACK", 0},     {"brown", 6},    {"DarkGray", 8}, {"LIGHTMAGENTA", 13},
        {"yellow x", 14}, {"yellowx", -1}, {"", -1},        {"F", -1},
    };
    for (const auto& c : cases) EXPECT_EQ(set_col(c.text), c.colour) << c.text;
    // Every colour of the text mode has exactly one name.
    std::vector<int> named(16, 0);
    // The table ends at the entry whose name is null. The range is asserted first because the
    // colour is then used as an index into the 16 counters.
    for (const Tcolor* c = colors; c->name; c++) {
        ASSERT_GE(c->colour, 0);
        ASSERT_LT(c->colour, 16);
        named[c->colour]++;
        EXPECT_EQ(set_col(c->name), c->colour) << c->name;
    }
    // Sixteen counters that are all 1 rule out both a colour without a name and a colour named
    // twice.
    EXPECT_EQ(named, std::vector<int>(16, 1));
}

// msg_strings opens with NONE, whose bit is 0, and the loop walks the entries after it up to the
// null name. After the loop m points at that closing entry, so the last check reads its bit, not
// that of a real kind.
TEST_F(Set, KindNamesCoverEveryKindOnce) {
    unsigned seen = 0;
    const Tmsg_string* m = msg_strings;
    EXPECT_STREQ(m->name, "NONE");
    EXPECT_EQ(m->bit, 0);
    for (m++; m->name; m++) {
        // Taking one away and masking clears the lowest set bit, which leaves 0 for a single bit:
        // 128 & 127 is 0, while 3 & 2 would be 2.
        EXPECT_EQ(m->bit & (m->bit - 1), 0) << m->name;  // one bit each
        EXPECT_EQ(seen & m->bit, 0u) << m->name;
        seen |= m->bit;
    }
    // Since no bit appeared twice, equality with MSG_ALL means that a new kind needs both a bit in
    // the mask and a name in the table.
    EXPECT_EQ(seen, static_cast<unsigned>(MSG_ALL));
    EXPECT_EQ(m->bit, 0xffff);
}

// Words are applied from left to right. "all -crap" is 4095 - 128 = 3967, and "none public Mode"
// is 1 + 256 = 257. A minus before NONE turns every kind on: the mask starts at 0, "-none" makes
// it 4095, and taking off PUBLIC and CRAP leaves 3966.
TEST_F(Set, MessageMask) {
    struct MaskCase {
        const char* value;
        int16_t stored;
        std::vector<std::string> shown;
    };
    const MaskCase cases[] = {
        {"all -crap",
         3967,
         {"* IGNORE_MSGS is PUBLIC MSGS NOTICES WALLS NOTES SNOTES ACTIONS MODE CTCP NOTIFY ERRORS"}},
        {"-all", 0, {"* IGNORE_MSGS is NONE"}},
        {"none", 0, {"* IGNORE_MSGS is NONE"}},
        {"-none -public -crap",
         4095 & ~1 & ~128,
         {"* IGNORE_MSGS is MSGS NOTICES WALLS NOTES SNOTES ACTIONS MODE CTCP NOTIFY ERRORS"}},
        // With CRAP ignored the display itself is hidden.
        {"none crap", 128, {}},
        {"none public Mode", 257, {"* IGNORE_MSGS is PUBLIC MODE"}},
        // The words before a bad one stay in force, those after it do not.
        {"none msgs bogus ctcp", 2, {"*** SET Error. Unknown msg type \"BOGUS\"", "* IGNORE_MSGS is MSGS"}},
        // Two spaces give an empty word, which is no kind name.
        {"none public  msgs", 1, {"*** SET Error. Unknown msg type \"\"", "* IGNORE_MSGS is PUBLIC"}},
    };
    for (const auto& c : cases) {
        // The reset also puts the mask back to nothing ignored. Otherwise the case that ignores
        // CRAP would hide the rows of the case after it.
        client_reset(25, 132);  // the longest display on one row
        EXPECT_EQ(set_rows(std::string("set IGNORE_MSGS ") + c.value), c.shown) << c.value;
        EXPECT_EQ(my_settings.ignore_msgs, c.stored) << c.value;
    }
}

// Exactly one blank separates the name from the text, and everything behind it is kept as typed,
// including double blanks and case.
TEST_F(Set, StringValues) {
    // A string with no value shows as a bare NULL, whereas a stored text is shown in quotes.
    EXPECT_EQ(set_rows("set HELP_SERVER"), (std::vector<std::string>{"* HELP_SERVER is NULL"}));
    EXPECT_EQ(set_rows("set CTCP_FINGER_REPLY gone  fishing"),
              (std::vector<std::string>{"* CTCP_FINGER_REPLY is \"gone  fishing\""}));
    EXPECT_STREQ(my_settings.ctcp_finger_reply, "gone  fishing");
    // Two spaces after the name: the text keeps one leading space.
    run_cmd("set HIGHLIGHT  bob");
    EXPECT_STREQ(my_settings.highlight, " bob");
    // The quotes in the display make the kept leading blank visible.
    EXPECT_EQ(last_row(), "* HIGHLIGHT is \" bob\"");
    // An empty value only shows the text; it cannot empty it.
    run_cmd("set HIGHLIGHT ");
    EXPECT_STREQ(my_settings.highlight, " bob");
}

TEST_F(Set, ListingOfAllVariables) {
    // The listing takes 37 rows: one for each of the 35 variables, plus the start and end rows. A
    // taller window is needed if many more variables are added.
    client_reset(40, 80);  // room for the whole listing
    run_cmd("set");
    auto rows = window_rows();
    ASSERT_GE(rows.size(), 2u);
    EXPECT_EQ(rows.front(), "*** Start of SET variables");
    EXPECT_EQ(rows.back(), "*** End of /SET");
    std::vector<std::string> names;
    // The bounds skip the start and end rows. Writing i + 1 < size() avoids a subtraction on an
    // unsigned value.
    for (size_t i = 1; i + 1 < rows.size(); i++) {
        const std::string& r = rows[i];
        ASSERT_EQ(r.rfind("* ", 0), 0u) << r;
        // Cuts the name out between "* " and " is ": in "* BEEP is ON" the blank before "is" is at
        // 6, so 6 - 2 = 4 characters are taken from position 2.
        names.push_back(r.substr(2, r.find(" is ") - 2));
    }
    // The order counts as well as the names. WHO_COL comes before WHOIS_COL, although a plain byte
    // sort would put the I (73) ahead of the underscore (95).
    const std::vector<std::string> expect = {"ACTION_COL",
                                             "BEEP",
                                             "BG_COL",
                                             "COLOURS",
                                             "CTCP_FINGER_REPLY",
                                             "CTCP_USERINFO_REPLY",
                                             "DOWNLOAD_DIR",
                                             "ERROR_COL",
                                             "HELP_SERVER",
                                             "HIGHLIGHT",
                                             "HIGHLIGHT_COL",
                                             "IGNORE_MSGS",
                                             "INPUT_COL",
                                             "KEEPALIVE",
                                             "LOG_FILE",
                                             "ME_COL",
                                             "MSWIN",
                                             "NICK_COL",
                                             "NOTICE_COL",
                                             "OTHER_COL",
                                             "PRVMSG_COL",
                                             "SERVER_COL",
                                             "SLBG_COL",
                                             "SLCHAN_COL",
                                             "SLFILL_COL",
                                             "SLMODE_COL",
                                             "SLNICK_COL",
                                             "STOP_NICKC",
                                             "TERMINAL",
                                             "TERMINAL_BS",
                                             "TEXT_COL",
                                             "TIMESTAMP",
                                             "VAX_FLAG",
                                             "WHO_COL",
                                             "WHOIS_COL"};
    EXPECT_EQ(names, expect);
    // Start-up values as they show.
    EXPECT_EQ(rows[1], "* ACTION_COL is LIGHTGRAY");
    // Row 0 is the start line, so a row's index is the variable's place in the list above, counted
    // from 1. A variable added near the front moves all the later indexes.
    EXPECT_EQ(rows[4], "* COLOURS is ON");
    EXPECT_EQ(rows[7], "* DOWNLOAD_DIR is NULL");
    EXPECT_EQ(rows[10], "* HIGHLIGHT is \"joe\"");
    EXPECT_EQ(rows[12], "* IGNORE_MSGS is NONE");
    EXPECT_EQ(rows[14], "* KEEPALIVE is 120");
    EXPECT_EQ(rows[15], "* LOG_FILE is NULL");
    // set_modify gets writable arrays here. It returns 0 for the full listing and -1 both for a
    // name alone and for an unknown name, so -1 by itself does not tell an error from a plain
    // display.
    char none[] = "", beep[] = "BEEP", bad[] = "BEE on";
    EXPECT_EQ(set_modify(none), 0);
    EXPECT_EQ(set_modify(beep), -1);
    EXPECT_EQ(set_modify(bad), -1);
}

// One refused command gives both colours: its error is on the first row and the display of the old
// value on the second. The mask keeps the low four bits of the attribute, which hold the text
// colour.
TEST_F(Set, ListingIsInWhoisColourAndErrorsInErrorColour) {
    run_cmd("set BEEP maybe");
    EXPECT_EQ(tb_attr(1, 1) & 0x0F, my_settings.error_col);
    EXPECT_EQ(tb_attr(1, 2) & 0x0F, my_settings.whois_col);
}

// A scratch directory as the current directory, for the file-name rows.
class SetFile : public ClientTest {
protected:
    // Reads in binary so that line ends are compared exactly as written. A file that cannot be
    // opened gives an empty string.
    static std::string bytes(const std::string& path) {
        std::ifstream f(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(f), {});
    }
    ScratchDir scratch;
    // Must stay declared after scratch, because members are initialised in declaration order and
    // this one reads scratch's path.
    std::string dir = scratch.path().string();
};

TEST_F(SetFile, LogFileKeepsItsCaseAndIsMadeAbsolute) {
    run_cmd("set LOG_FILE Chat.Log");
    std::string path = dir + "/Chat.Log";
    // Building a std::string from a null pointer is undefined, so the test stops here if no name
    // was stored.
    ASSERT_NE(my_log.file, nullptr);
    EXPECT_EQ(std::string(my_log.file), path);
    EXPECT_TRUE(log_is_open());
    EXPECT_EQ(my_log.state, LOG_WRITING);
    auto rows = window_rows();
    ASSERT_GE(rows.size(), 2u);
    EXPECT_EQ(rows[rows.size() - 2], "*** SET: Log file opened");
    // The whole path is expected on one row, which holds only while the scratch directory's path
    // is short enough not to wrap.
    EXPECT_EQ(rows.back(), "* LOG_FILE is \"" + path + "\"");
    EXPECT_TRUE(std::filesystem::exists(path));

    // Dots are resolved.
    std::filesystem::create_directory(dir + "/sub");
    run_cmd("set LOG_FILE sub/../sub/./x.log");
    EXPECT_EQ(std::string(my_log.file), dir + "/sub/x.log");
    rows = window_rows();
    // Changing the log gives three rows: the old file closed, the new one opened, then the
    // display. The closing message is therefore third from the end.
    EXPECT_EQ(rows[rows.size() - 3], "*** SET: Closing old log file");
}

// The name is dropped together with the failed open, so my_log never names a file that is not
// open.
TEST_F(SetFile, LogFileThatCannotBeOpenedIsUnset) {
    run_cmd("set LOG_FILE nosuchdir/x.log");
    EXPECT_EQ(my_log.file, nullptr);
    EXPECT_FALSE(log_is_open());
    auto rows = window_rows();
    ASSERT_GE(rows.size(), 3u);
    // The message and its reason, wrapped at a blank onto a "+" row.
    const std::string& cont = rows[rows.size() - 2];
    ASSERT_EQ(cont.substr(0, 1), "+");
    // Where the message breaks depends on the length of the scratch path. Joining the two rows
    // again, with the blank put back in place of the plus, makes the check independent of it.
    EXPECT_EQ(rows[rows.size() - 3] + " " + cont.substr(1),
              "*** SET: Unable to open " + dir + "/nosuchdir/x.log: No such file or directory");
    EXPECT_EQ(rows.back(), "* LOG_FILE is NULL");
}

TEST_F(SetFile, NameThatCannotBeMadeAbsoluteIsRefused) {
    run_cmd("set LOG_FILE a.log");
    std::string path = dir + "/a.log";
    FILE* open_log = my_log.fp;
    // A current directory that no longer exists gives nothing to stand on.
    std::filesystem::create_directory(dir + "/gone");
    // The process stays in the directory while it is removed, so a relative name can no longer be
    // turned into an absolute one.
    ASSERT_EQ(chdir((dir + "/gone").c_str()), 0);
    std::filesystem::remove(dir + "/gone");
    run_cmd("set LOG_FILE b.log");
    // Goes back before any check, so that a failing one cannot leave the process in a directory
    // that is gone.
    ASSERT_EQ(chdir(dir.c_str()), 0);
    auto rows = window_rows();
    ASSERT_GE(rows.size(), 2u);
    EXPECT_EQ(rows[rows.size() - 2], "*** SET Error: Illegal file name");
    EXPECT_EQ(rows.back(), "* LOG_FILE is \"" + path + "\"");
    // The same FILE pointer and the same name show that the new name was refused before the old
    // log was touched.
    EXPECT_EQ(my_log.fp, open_log);  // the open log is left alone
    EXPECT_EQ(std::string(my_log.file), path);
}

// The file is opened before its own opening message is shown and closed after its closing message,
// so both are in it. What is typed before the close is logged; what is typed after it is not.
TEST_F(SetFile, LogHoldsTheShownLinesUntilLogclose) {
    run_cmd("set LOG_FILE talk.log");
    std::string path = dir + "/talk.log";
    join_channel("#c");
    type_input("hello there");
    run_cmd("logclose");
    EXPECT_FALSE(log_is_open());
    EXPECT_EQ(my_log.file, nullptr);
    EXPECT_EQ(last_row(), "*** Closing log file " + path);
    type_input("not logged");
    run_cmd("logclose");
    EXPECT_EQ(last_row(), "*** No log file open!");
    run_cmd("set LOG_FILE");
    EXPECT_EQ(last_row(), "* LOG_FILE is NULL");
    // Each shown line followed by one CR; the closing message is the last.
    EXPECT_EQ(bytes(path),
              "*** SET: Log file opened\n"
              "* LOG_FILE is \"" +
                  path +
                  "\"\n"
                  "> hello there\n"
                  "*** Closing log file " +
                  path + "\n");
}

TEST_F(SetFile, ReopeningAppends) {
    std::string path = dir + "/a.log";
    run_cmd("set LOG_FILE a.log");
    run_cmd("logclose");
    run_cmd("set LOG_FILE a.log");
    run_cmd("logclose");
    std::string once =
        "*** SET: Log file opened\n* LOG_FILE is \"" + path + "\"\n" + "*** Closing log file " + path + "\n";
    // Each session writes the same three lines, so twice that text means the second open added to
    // the end and did not empty the file.
    EXPECT_EQ(bytes(path), once + once);
}

}  // namespace
