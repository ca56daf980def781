// Conversation commands: the line each sends, what each shows, and the
// notify, alias, load and logclose commands.
#include <unistd.h>
#include <climits>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>
#include "commands/commands.h"
#include "commands/settings.h"
#include "config/config.h"
#include "lists/alias.h"
#include "lists/notify.h"
#include "screen/screen.h"
#include "tests/support/fixture.h"
#include "tests/support/scratch_dir.h"

namespace {

using Talk = ClientTest;

struct TalkCase {
    const char* cmd;
    bool in_channel;  // with #c as the current channel
    const char* sent;
    const char* shown;  // last message row, "" for none
    // A pointer to a member lets the check read the colour currently in my_settings, so the table
    // needs no fixed colour numbers.
    int16_t Tsettings::*colour;  // colour of that row, or null
};

// The wire text is compared byte for byte, line end included: NOTICE ends in CR alone, the others
// in CR LF. DESCRIBE and CTCP send their text in capitals, while ME keeps it as typed. MSG takes a
// leading colon off the wire text but still echoes it.
TEST_F(Talk, WireLinesAndEchoes) {
    // The control byte is written in octal because such an escape stops after three digits. In
    // hex, the A and C of ACTION would be read as part of the number.
    const TalkCase cases[] = {
        {"msg bob hi there", false, "PRIVMSG bob :hi there\r\n", "-> *bob* hi there", &Tsettings::prvmsg_col},
        {"msg bob", false, "PRIVMSG bob :\r\n", "-> *bob*", &Tsettings::prvmsg_col},
        {"msg bob :hi there", false, "PRIVMSG bob :hi there\r\n", "-> *bob* :hi there",
         &Tsettings::prvmsg_col},
        {"notice bob hello there friend", false, "notice bob :hello there friend\r",
         "-> -bob- hello there friend", &Tsettings::notice_col},
        {"notice bob :hello", false, "notice bob :hello\r", "-> -bob- hello", &Tsettings::notice_col},
        // As typed, ended like every other line.
        {"quote KNOCK #darvi :let me in", false, "KNOCK #darvi :let me in\r\n", "", nullptr},
        {"raw OPER joe secret", false, "OPER joe secret\r\n", "", nullptr},
        {"notice bob", false, "notice bob\r", "", nullptr},
        {"msg", false, "", "** No MSG target specified", &Tsettings::error_col},
        {"me waves", true, "PRIVMSG #c :\001ACTION waves\001\r\n", "* Action: joe waves",
         &Tsettings::action_col},
        {"me waves", false, "", "", nullptr},
        {"describe bob waves", false, "PRIVMSG bob :\001ACTION WAVES\001\r\n", "* Action -> bob: joe WAVES",
         &Tsettings::action_col},
        {"describe", true, "", "** No DESCRIBE target specified", &Tsettings::error_col},
        {"ctcp bob version", false, "PRIVMSG bob :\001VERSION\001\r\n", "* CTCP: bob VERSION",
         &Tsettings::prvmsg_col},
        {"ctcp bob userinfo x", false, "PRIVMSG bob :\001USERINFO X\001\r\n", "* CTCP: bob USERINFO X",
         &Tsettings::prvmsg_col},
        {"ctcp", false, "", "** No CTCP target specified", &Tsettings::error_col},
        {"ping bob", false, "PRIVMSG bob :\001PING 769705972\001\r\n", "", nullptr},
        {"ping", false, "", "** No PING target specified", &Tsettings::error_col},
        {"away at lunch", false, "AWAY :at lunch\r\n", "** You are now marked as away", &Tsettings::me_col},
        {"away", false, "AWAY :\r\n", "", nullptr},
        {"away :at lunch", false, "AWAY :at lunch\r\n", "** You are now marked as away", &Tsettings::me_col},
        {"quit see you", true, "QUIT :see you\r\n", "", nullptr},
        {"bye", false, "QUIT :\r\n", "", nullptr},
        {"exit now", false, "QUIT :now\r\n", "", nullptr},
        {"signoff", false, "QUIT :\r\n", "", nullptr},
        {"quit :see you", false, "QUIT :see you\r\n", "", nullptr},
    };
    for (const auto& c : cases) {
        client_reset();
        if (c.in_channel) join_channel("#c");
        run_cmd(c.cmd);
        EXPECT_EQ(tb_sent(), c.sent) << c.cmd;
        EXPECT_EQ(last_row(), c.shown) << c.cmd;
        if (c.colour) {
            // Screen rows count from 1, so the number of rows is also the position of the last
            // one.
            int y = static_cast<int>(window_rows().size());
            EXPECT_EQ(tb_attr(1, y) & 0x0F, my_settings.*c.colour) << c.cmd;
        }
    }
}

// The number after PING is the clock in seconds when the command runs, and the word after the nick
// is not sent.
TEST_F(Talk, PingCarriesTheCurrentClock) {
    tb_set_epoch(800000000);
    run_cmd("ping bob extra");
    EXPECT_EQ(tb_sent(), "PRIVMSG bob :\001PING 800000000\001\r\n");
}

// The cut to 19 characters applies both to the remembered target and to the line sent, so the two
// always agree.
TEST_F(Talk, MsgTargetIsCutToANick) {
    run_cmd("msg " + std::string(30, 'n') + " hi");
    EXPECT_EQ(std::string(dest_nick), std::string(19, 'n'));
    EXPECT_EQ(tb_sent(), "PRIVMSG " + std::string(19, 'n') + " :hi\r\n");
}

TEST_F(Talk, NotifyAddsRemovesAndShows) {
    run_cmd("notify Joe bob");
    EXPECT_EQ(window_rows(),
              (std::vector<std::string>{"*** Adding Joe to notify list", "*** Adding bob to notify list"}));
    char reply[] = "bob";
    // ison_reply fills the list of people present. Without it the Present row would have no names,
    // as no server answers in this test.
    ison_reply(reply);
    run_cmd("notify");
    auto rows = window_rows();
    ASSERT_GE(rows.size(), 2u);
    // Joe was added first but bob is listed first, so the listing does not follow the order of
    // adding.
    EXPECT_EQ(rows[rows.size() - 2], "***  Notify: bob Joe");
    EXPECT_EQ(rows.back(), "*** Present: bob");
    EXPECT_EQ(tb_attr(1, static_cast<int>(rows.size())) & 0x0F, my_settings.whois_col);

    // Removal takes the name off both lists and names it without the minus.
    run_cmd("notify -BOB");
    // The name is matched in any case but reported as typed, so BOB removes bob.
    EXPECT_EQ(last_row(), "*** Removing BOB from notify list");
    EXPECT_EQ(scan_notify(notify_list, "bob"), 0);
    EXPECT_EQ(scan_notify(notify_curr, "bob"), 0);
    // Removing a name that is not on the list gives the same message as a real removal.
    run_cmd("notify -nobody");
    EXPECT_EQ(last_row(), "*** Removing nobody from notify list");
    run_cmd("notify");
    rows = window_rows();
    EXPECT_EQ(rows[rows.size() - 2], "***  Notify: Joe");
    EXPECT_EQ(rows.back(), "*** Present:");
    EXPECT_EQ(tb_sent(), "");
}

TEST_F(Talk, NotifyStopsAtAnEmptyWord) {
    run_cmd("notify amy  bea");
    EXPECT_EQ(window_rows(), (std::vector<std::string>{"*** Adding amy to notify list"}));
    EXPECT_EQ(scan_notify(notify_list, "bea"), 0);
}

TEST_F(Talk, LongNotifyListingGoesOnUnderItsLabel) {
    client_reset(60, 80);
    // More names than one 500-byte line holds.
    std::vector<std::string> names;
    // Each name is 19 characters and takes 20 with its blank, so 26 names need 520. That is more
    // than one line holds, hence the two labels expected below.
    for (char c = 'a'; c <= 'z'; c++) {
        names.push_back(std::string(1, c) + std::string(18, 'x'));
        // Adding straight to the list avoids the message row that /notify would show for each
        // name.
        add_notify(notify_list, names.back().c_str());
    }
    run_cmd("notify");
    std::string all;
    int labels = 0;
    for (const auto& r : window_rows()) {
        if (r.rfind("***  Notify:", 0) == 0) labels++;
        // The line feed between rows keeps a name split over two rows from being found, so each
        // name has to stand whole on one row.
        all += r + "\n";
    }
    EXPECT_EQ(labels, 2);
    for (const auto& n : names) EXPECT_NE(all.find(n), std::string::npos) << n;
}

// Alias names are kept in capitals and found in any case, while the text after the name stays as
// typed. A name alone only asks for that alias, so "alias j" after the removal reports it missing
// and defines nothing.
TEST_F(Talk, AliasListRemoveAndShow) {
    run_cmd("alias j join $*");
    run_cmd("alias hi msg $C hello");
    run_cmd("alias");
    auto rows = window_rows();
    ASSERT_GE(rows.size(), 3u);
    EXPECT_EQ(rows[rows.size() - 3], "* HI msg $C hello");
    EXPECT_EQ(rows[rows.size() - 2], "* J join $*");
    EXPECT_EQ(rows.back(), "*** End of /ALIAS");
    run_cmd("alias -j");
    EXPECT_EQ(last_row(), "* Alias 'J' removed");
    run_cmd("alias j");
    EXPECT_EQ(last_row(), "* No alias j");
    // Defining, listing and removing aliases must not run them, so nothing may have been sent.
    EXPECT_EQ(tb_sent(), "");
}

TEST_F(Talk, LoadWithoutAName) {
    run_cmd("load");
    EXPECT_EQ(last_row(), "* Error: No /load file specified");
    EXPECT_EQ(tb_attr(1, 1) & 0x0F, my_settings.error_col);
}

TEST_F(Talk, LogcloseWithNoLog) {
    run_cmd("logclose");
    EXPECT_EQ(last_row(), "*** No log file open!");
}

// Scripts run in a scratch directory.
class TalkLoad : public ClientTest {
protected:
    // Makes the bare file names in these tests refer to a directory of their own.
    ScratchDir scratch;
};

TEST_F(TalkLoad, ScriptRunsAndIsReportedByName) {
    {
        // The inner block closes the stream before /load reads the file. Without it the text could
        // still be in the stream's buffer.
        std::ofstream f("start.irc");
        f << "# set up\nset BEEP on\nnotify bob amy\nalias j join $*\n";
    }
    run_cmd("load start.irc");
    EXPECT_EQ(my_settings.beep, 1);
    EXPECT_EQ(scan_notify(notify_list, "amy"), 1);
    ASSERT_NE(find_alias("j"), nullptr);
    // The name /load reports is its own, whatever the script's commands did.
    EXPECT_EQ(last_row(), "* Script 'start.irc' loaded!");
    EXPECT_EQ(tb_attr(1, static_cast<int>(window_rows().size())) & 0x0F, my_settings.me_col);
}

// load_script prints nothing for a missing file, so this message comes from the /load command
// itself. It is the first row shown, hence the fixed row 1 in the colour check.
TEST_F(TalkLoad, MissingScript) {
    run_cmd("load nosuch.irc");
    EXPECT_EQ(last_row(), "* Error: Unable to /load 'nosuch.irc.'");
    EXPECT_EQ(tb_attr(1, 1) & 0x0F, my_settings.error_col);
}

}  // namespace
