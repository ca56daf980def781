/*
 * Checks how load_script runs a file of client commands line by line, and when it refuses or
 * stops. Each test writes short scripts into a scratch directory, runs one by its relative name,
 * then compares the return value, my_settings and the message rows. BEEP and VAX_FLAG serve as
 * markers: both start at 0, so a 1 shows that the line setting it ran. A return of 1 means the
 * script was run, even if its lines failed.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "commands/commands.h"
#include "commands/settings.h"
#include "config/config.h"
#include "platform/keyboard.h"
#include "screen/screen.h"
#include "tests/support/backend.h"
#include "tests/support/fixture.h"
#include "tests/support/scratch_dir.h"

namespace {

class Script : public ClientTest {
protected:
    void write(const char* name, const std::string& text) { scratch.write(name, text); }
    ScratchDir scratch;
};

const std::string BEEP_ON = "* BEEP is ON";
const std::string VAX_ON = "* VAX_FLAG is ON";

// The script text is a std::string rather than a C string so that a case can carry a NUL byte in
// the middle.
struct ScriptCase {
    const char* what;
    std::string file;
    int beep, vax;
    std::vector<std::string> rows;
};

TEST_F(Script, Lines) {
    // The long line has CMD_LINE_SIZE + 20 x's and is run as two pieces, each taken as a command.
    // The error shows only 19 characters of the word, so both rows read the same.
    const ScriptCase cases[] = {
        {"set lines and remarks",
         "set BEEP on\n# set VAX_FLAG on\n#\nset VAX_FLAG on\n",
         1,
         1,
         {BEEP_ON, VAX_ON}},
        {"empty file", "", 0, 0, {}},
        {"empty lines do nothing", "\n\nset BEEP on\n\n", 1, 0, {BEEP_ON}},
        {"a leading / is no command",
         "/set BEEP on\nset VAX_FLAG on\n",
         0,
         1,
         {"** Unknown command: //set (see /help)", VAX_ON}},
        {"leading spaces give an empty word",
         " set BEEP on\n",
         0,
         0,
         {"** Ambiguous command '': about, admin, alias, away, ban, bank, bye, ..."}},
        {"a NUL at a line start ends the script",
         "set BEEP on\n" + std::string(1, '\0') + "set VAX_FLAG on\n",
         1,
         0,
         {BEEP_ON}},
        {"CR LF line ends", "set BEEP on\r\nset VAX_FLAG on\r\n", 1, 1, {BEEP_ON, VAX_ON}},
        {"last line without line feed", "set BEEP on", 1, 0, {BEEP_ON}},
        {"a long line runs in pieces",
         std::string(CMD_LINE_SIZE + 20, 'x') + "\nset BEEP on\n",
         1,
         0,
         {"** Unknown command: /" + std::string(19, 'x') + " (see /help)",
          "** Unknown command: /" + std::string(19, 'x') + " (see /help)", BEEP_ON}},
        {"format characters stay text",
         "%s%n%x\nset BEEP on\n",
         1,
         0,
         {"** Unknown command: /%s%n%x (see /help)", BEEP_ON}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Without the reset, a BEEP turned on by one case would still be 1 in the next, and the
        // rows would pile up.
        client_reset();
        write("test.irc", c.file);
        EXPECT_EQ(load_script("test.irc"), 1);
        EXPECT_EQ(my_settings.beep, c.beep);
        EXPECT_EQ(my_settings.vax_flag, c.vax);
        EXPECT_EQ(window_rows(), c.rows);
    }
}

// The final row list holds BEEP_ON alone, so load_script prints nothing for a name it cannot find.
// The check needs a file system that tells S.IRC from s.irc.
TEST_F(Script, MissingFileAndCaseOfTheName) {
    EXPECT_EQ(load_script("none.irc"), 0);
    write("S.IRC", "set BEEP on\n");
    EXPECT_EQ(load_script("s.irc"), 0);
    EXPECT_EQ(my_settings.beep, 0);
    EXPECT_EQ(load_script("S.IRC"), 1);
    EXPECT_EQ(my_settings.beep, 1);
    EXPECT_EQ(window_rows(), std::vector<std::string>{BEEP_ON});
}

// A plain blocking open of a FIFO waits for a writer, and there is none here, so a loader that did
// that would hang the test.
TEST_F(Script, OnlyARegularFileIsRun) {
    ASSERT_EQ(mkfifo("pipe.irc", 0600), 0);
    EXPECT_EQ(load_script("pipe.irc"), 0);
    EXPECT_EQ(window_rows(), std::vector<std::string>{"*** pipe.irc is not a regular file"});
}

TEST_F(Script, NestedScriptsRunInOrder) {
    write("outer.irc", "set BEEP on\nload inner.irc\nset TEXT_COL RED\n");
    write("inner.irc", "set TEXT_COL GREEN\nset VAX_FLAG on\n");
    EXPECT_EQ(load_script("outer.irc"), 1);
    EXPECT_EQ(my_settings.beep, 1);
    EXPECT_EQ(my_settings.vax_flag, 1);
    // RED is 4 and GREEN is 2, so 4 proves that the outer script went on after its load line, once
    // the inner one had ended.
    EXPECT_EQ(my_settings.text_col, 4);
}

TEST_F(Script, ScriptThatLoadsItselfIsRefusedAtOnce) {
    const std::string again = "* Error: script 'self.irc' is already running, not loaded again";
    // Loading itself many times over must not multiply: each load is refused.
    std::string text;
    for (int i = 0; i < 50; i++) text += "load self.irc\n";
    write("self.irc", text);
    write("other.irc", "load ./self.irc\n");
    // Starting from other.irc runs the script as ./self.irc while its own lines say self.irc, so
    // the check must recognise the file under a different spelling.
    for (const char* start : {"self.irc", "other.irc"}) {
        client_reset();
        EXPECT_EQ(load_script(start), 1);
        int refusals = 0;
        for (const auto& r : window_rows())
            refusals +=
                r == again || r == "* Error: script './self.irc' is already running, not loaded again";
        EXPECT_GT(refusals, 0) << start;
    }
}

// With s0 as the first level, MAX_SCRIPT_DEPTH scripts run and the next is refused. That file
// exists too, so the refusal cannot come from a missing file.
TEST_F(Script, NestingStopsAtItsDepth) {
    // s0 loads s1, s1 loads s2, ...: distinct files, so only the depth stops them.
    for (int i = 0; i < MAX_SCRIPT_DEPTH + 2; i++)
        write(("s" + std::to_string(i) + ".irc").c_str(), "load s" + std::to_string(i + 1) + ".irc\n");
    EXPECT_EQ(load_script("s0.irc"), 1);
    const std::string deep =
        "* Error: scripts nested too deep, 's" + std::to_string(MAX_SCRIPT_DEPTH) + ".irc' not loaded";
    int refusals = 0;
    for (const auto& r : window_rows()) refusals += r == deep;
    EXPECT_EQ(refusals, 1);
    // The depth comes back down: another run is refused at the same place.
    client_reset();
    // If the first run left the depth raised, this one would be refused at a lower number and the
    // expected row would not appear.
    EXPECT_EQ(load_script("s0.irc"), 1);
    refusals = 0;
    for (const auto& r : window_rows()) refusals += r == deep;
    EXPECT_EQ(refusals, 1);
}

TEST_F(Script, TheOpenLogIsNeverRun) {
    const std::string refused = "** Not loading the open log file";
    char line[] = "set LOG_FILE x.log";
    process_cmd(line);
    ASSERT_TRUE(log_is_open());
    EXPECT_EQ(load_script("x.log"), 0);
    EXPECT_EQ(window_rows().back(), refused);
    // A script that makes itself the log stops at the next line.
    write("self.irc", "set LOG_FILE self.irc\nset BEEP on\nset VAX_FLAG on\n");
    client_reset();
    // Once the log is the script itself, rows shown by its commands would be added to the very
    // file being read. The result is still 1, because the first line ran.
    EXPECT_EQ(load_script("self.irc"), 1);
    EXPECT_EQ(my_settings.beep, 0);
    EXPECT_EQ(window_rows().back(), refused);
    log_close();
}

TEST_F(Script, AltXWaitingStopsEveryScriptAndStaysForTheLoop) {
    write("outer.irc", "load inner.irc\nset VAX_FLAG on\n");
    write("inner.irc", "set BEEP on\nset TEXT_COL GREEN\n");
    // The plain key goes in first, so Alt-X has to be found behind another waiting key, without
    // taking either from the queue.
    tb_key(char_key('a'));
    tb_key(KEY_ALT_X);
    EXPECT_EQ(load_script("outer.irc"), 1);
    EXPECT_EQ(my_settings.beep, 1);  // the line under way runs to its end
    EXPECT_NE(my_settings.text_col, 2);
    EXPECT_EQ(my_settings.vax_flag, 0);
    EXPECT_EQ(tb_keys_waiting(), 2u);
    // The next script runs again once the keys are read.
    kb_read();
    kb_read();
    EXPECT_EQ(load_script("inner.irc"), 1);
    EXPECT_EQ(my_settings.text_col, 2);
}

}  // namespace
