// /help and the help tables: every command, SET variable, key and
// configuration key has its row, /help shows them, and the built manual
// page lists them all.
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>
#include "commands/commands.h"
#include "commands/settings.h"
#include "config/config.h"
#include "platform/console.h"
#include "tests/support/fixture.h"

namespace {

using Help = ClientTest;

// Checks that the help tables agree with the command and variable tables, that the manual page has
// an entry for each of their names, and that /help prints the right rows. The HelpTables tests
// walk the tables directly, each up to the entry whose name is null, and command_names gives two
// of them the command list. The manual test reads the page from DARVI_MAN_PAGE, so the page has to
// be generated before it runs. The Help tests type /help and search the message window.
std::vector<std::string> command_names() {
    std::vector<std::string> names;
    for (const Tinput_cmd* c = input_cmds; c->name; c++) names.push_back(c->name);
    return names;
}

TEST(HelpTables, EveryCommandHasOneRowAndEveryRowACommand) {
    // A multiset keeps duplicates, so the count of 1 required below catches a doubled row as well
    // as a missing one.
    std::multiset<std::string> rows;
    for (const Thelp_cmd* h = help_cmds; h->name; h++) {
        rows.insert(h->name);
        EXPECT_NE(h->text[0], 0) << h->name;
        // The example runs the command it stands under.
        EXPECT_EQ(std::string(h->example).rfind(std::string("/") + h->name, 0), 0u) << h->name;
    }
    for (const std::string& name : command_names())
        EXPECT_EQ(rows.count(name), 1u) << "/" << name << " needs one row in help_cmds";
    // The other direction: a row whose name is no command is help for something that cannot be
    // run.
    std::vector<std::string> names = command_names();
    for (const std::string& row : rows)
        EXPECT_NE(std::find(names.begin(), names.end(), row), names.end())
            << row << " has help but no command";
}

// The two tables are matched by position, not by name, so inserting or moving a variable means
// doing the same in help_sets.
TEST(HelpTables, SetRowsFollowTheVariables) {
    // Declared outside the loop because the last check needs the index just past the final
    // variable, where help_sets must end too.
    int i = 0;
    for (; variables[i].name; i++) {
        // ASSERT rather than EXPECT: if help_sets ends early, going on would compare against its
        // null name and then read beyond the end.
        ASSERT_NE(help_sets[i].name, nullptr) << variables[i].name << " needs a row in help_sets";
        EXPECT_STREQ(help_sets[i].name, variables[i].name);
        EXPECT_NE(help_sets[i].form[0], 0) << variables[i].name;
    }
    EXPECT_EQ(help_sets[i].name, nullptr) << "help_sets has a row for no variable";
}

// The reader works from the same rows as the help, so a key cannot be read
// without its help; each row must say what it takes and does, once.
TEST(HelpTables, EveryConfigurationKeyHasItsHelp) {
    std::set<std::string> names;
    for (const Tconfig_key* k = config_keys; k->name; k++) {
        // insert reports false in second when the name is already in the set, which is how a
        // repeated key is found.
        EXPECT_TRUE(names.insert(k->name).second) << k->name << " has two rows";
        EXPECT_NE(k->form[0], 0) << k->name;
        EXPECT_NE(k->text[0], 0) << k->name;
        // The default the README and the manual page show is the reader's.
        ASSERT_NE(k->start_text, nullptr) << k->name;
        EXPECT_NE(k->start_text[0], 0) << k->name;
        // Only plain numbers have their shown default compared with the start value; for example,
        // a start of 5 must be shown as exactly "5". Other types need only a non-empty text.
        if (k->type == CK_NUMBER) EXPECT_EQ(k->start_text, std::to_string(k->start)) << k->name;
        // A key is stored at an offset within one of two records. The field must end inside the
        // record the row names, or storing its value would write past it.
        EXPECT_LE(k->offset + k->size, k->record == CR_SETTINGS ? sizeof(Tsettings) : sizeof(Tconfig))
            << k->name;
        // A number goes into a field of 1, 2 or 4 bytes.
        const bool text = k->type == CK_WORD || k->type == CK_LINE || k->type == CK_HEAP_WORD ||
                          k->type == CK_HEAP_LINE || k->type == CK_HEAP_VALUE || k->type == CK_PIN ||
                          k->type == CK_CAPTURE;
        if (!text) EXPECT_TRUE(k->size == 1 || k->size == 2 || k->size == 4) << k->name;
    }
}

// The sections of the generated page, by heading.
std::string section(const std::string& page, const std::string& heading) {
    // The newlines on both sides make the whole line match, so "KEYS" cannot be found inside a
    // longer heading. An absent section gives "", in which every later search for an entry fails.
    size_t at = page.find("\n.SH " + heading + "\n");
    if (at == std::string::npos) return "";
    // Moves to the newline that ends the heading line, not past it: for "KEYS" the match is 10
    // characters long and this adds 9. Keeping that newline lets the next search see a heading
    // that follows directly.
    at += heading.size() + 5;
    size_t end = page.find("\n.SH ", at);
    // The last section has no heading after it and runs to the end of the page.
    return page.substr(at, end == std::string::npos ? std::string::npos : end - at);
}

// A table entry's name as the page shows it: roff escapes the hyphens.
std::string roffed(std::string s) {
    // Inserting the backslash pushes the hyphen one place on, so the search resumes two places
    // later; one place would find the same hyphen forever. "Alt-R" has it at 3, becomes "Alt\-R",
    // and the search goes on at 5.
    for (size_t at = 0; (at = s.find('-', at)) != std::string::npos; at += 2) s.insert(at, "\\");
    return s;
}

TEST(HelpTables, ManualPageListsTheTables) {
    std::ifstream in(DARVI_MAN_PAGE);
    ASSERT_TRUE(in) << DARVI_MAN_PAGE;
    std::stringstream text;
    text << in.rdbuf();
    const std::string page = text.str();
    // These markers are the places the generator fills in; one still present means its table never
    // reached the page.
    for (const char* marker : {"@VERSION@", "@COMMANDS@", "@SET_VARIABLES@", "@KEYS@", "@CONFIGURATION@"})
        EXPECT_EQ(page.find(marker), std::string::npos) << marker << " was left in the page";

    // Searching only the matching section keeps a name mentioned elsewhere from counting. The
    // closing "\fR" in the pattern ends the name, so the entry for "listc" cannot stand in for
    // "list".
    const std::string commands = section(page, "COMMANDS");
    for (const std::string& name : command_names())
        EXPECT_NE(commands.find(".TP\n\\fB/" + name + "\\fR"), std::string::npos)
            << "/" << name << " is missing from the page's COMMANDS";
    const std::string sets = section(page, "SET VARIABLES");
    for (int i = 0; variables[i].name; i++)
        EXPECT_NE(sets.find(".TP\n\\fB" + roffed(variables[i].name) + "\\fR"), std::string::npos)
            << variables[i].name;
    const std::string keys = section(page, "KEYS");
    for (const Thelp_row* k = help_keys; k->name; k++)
        EXPECT_NE(keys.find(".TP\n\\fB" + roffed(k->name) + "\\fR"), std::string::npos) << k->name;
    const std::string config = section(page, "CONFIGURATION");
    for (const Tconfig_key* k = config_keys; k->name; k++)
        EXPECT_NE(config.find(".TP\n\\fB" + roffed(k->name) + "\\fR"), std::string::npos) << k->name;
}

// The text must lie within a single row; a text wrapped over two rows is not found, so callers
// need a window wide enough.
bool shown(const std::vector<std::string>& rows, const std::string& text) {
    for (const std::string& r : rows)
        if (r.find(text) != std::string::npos) return true;
    return false;
}

TEST_F(Help, ListsEveryCommandWithItsArgumentsAndText) {
    client_reset(70, 160);  // no row wraps
    run_cmd("help");
    std::vector<std::string> rows = window_rows();
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows.back(), "*** End of /help");
    for (const Thelp_cmd* h = help_cmds; h->name; h++) {
        // The space is added only when there are arguments, so a command without any is expected
        // as "* /name - text" with single spaces.
        std::string args = h->args[0] ? std::string(" ") + h->args : "";
        EXPECT_TRUE(shown(rows, std::string("* /") + h->name + args + " - " + h->text)) << h->name;
    }
    // The low four bits of the attribute are the foreground colour; this looks at the first
    // message row.
    EXPECT_EQ(tb_attr(1, 1) & 0x0F, my_settings.whois_col);
}

// Each expected entry is the beginning of a row, not the whole of it, and other rows may stand
// between two entries.
struct HelpCase {
    const char* typed;
    std::vector<std::string> shown;  // rows, in order, among the window's
};

// One matching command gets a heading, its text and an example; several matches, as for "user",
// get a line each. The words keys, config and files bring up whole topics, and "set" shows the
// command's own heading followed by the variables.
TEST_F(Help, OneCommandByPrefixKeysSetAndUnknown) {
    const HelpCase cases[] = {
        {"help jo",
         {"*** /join <channel> [key] | -i",
          "* Join a channel (or make a joined one current); darvi means #darvi; -i joins the last "
          "invitation.",
          "* Example: /join #darvi", "*** End of /help"}},
        // A name typed in full wins over the longer names it begins.
        {"help WHO", {"*** /who [mask]", "* Example: /who #darvi", "*** End of /help"}},
        {"help me", {"*** /me <text>", "* SET: ACTION_COL", "* Example: /me waves"}},
        // Several candidates: each on one line.
        {"help user",
         {"*** Commands beginning with 'user'", "* /userhost <nick> ... - Show the user and host of nicks.",
          "* /users [server] - List the users logged in on the server's host.", "*** End of /help"}},
        {"help keys",
         {"*** Keys", "* Alt-R - Register with the IRC server (USER and NICK) and switch to IRC mode.",
          "*** End of /help"}},
        {"help set",
         {"*** /set [VARIABLE [value]]", "*** SET variables", "* BEEP ON|OFF|TOGGLE - ON: bell",
          "* TEXT_COL colour - Default text of the message window; LIGHTGRAY at start",
          "* A colour is one of BLACK", "*** End of /help"}},
        {"help config",
         {"*** DARVI.CFG keys (lines of KEY VALUE)",
          "* nick nick - Your nick, at most 19 characters (required).",
          "* comvctr decimal - The PC port's interrupt vector; kept, not used.", "*** End of /help"}},
        {"help files",
         {"*** File transfers (ZMODEM, YMODEM, XMODEM through lrzsz)", "* TTY mode only.",
          "* Alt-S sends a file", "* Received files go to download_dir", "*** End of /help"}},
        {"help xyzzy", {"** No help for 'xyzzy': /help lists the commands"}},
    };
    for (const auto& c : cases) {
        client_reset(70, 120);
        run_cmd(c.typed);
        std::vector<std::string> rows = window_rows();
        // Kept across the expected entries, so the search only moves forward and rows in the wrong
        // order fail. Once an entry is not found, it stays at rows.size() and the entries after it
        // fail as well.
        size_t at = 0;
        for (const std::string& want : c.shown) {
            while (at < rows.size() && rows[at].rfind(want, 0) != 0) at++;
            EXPECT_LT(at, rows.size()) << c.typed << ": no row " << want << " in order";
        }
        // Help is answered locally, so nothing may reach the server, not even for an unknown word.
        EXPECT_EQ(tb_sent(), "") << c.typed;
    }
}

}  // namespace
