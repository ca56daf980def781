// Channel and operator commands as typed: the line each sends, its messages,
// and the state it leaves for the server's replies.
#include <cstring>
#include <string>
#include <vector>
#include "channels/channels.h"
#include "commands/commands.h"
#include "commands/settings.h"
#include "config/config.h"
#include "screen/screen.h"
#include "session/session.h"
#include "tests/support/fixture.h"

namespace {

// Runs channel, operator and list commands as a user would type them and checks the exact bytes
// sent, the rows shown and the global state left behind. The first table tests hand CmdCase rows
// to run_cases, while the KindCase and ListCase tables have loops of their own because they also
// check colours, message kinds, ban mode or the list filter. Channels, session, settings and
// filter are shared globals, so a scenario starts with client_reset, then joins or seeds what it
// needs, and only then runs the command.
struct CmdCase {
    const char* current;  // current channel, "" for none
    bool op;
    const char* cmd;  // as typed, without "/"
    const char* sent;
    const char* shown;  // last row, nullptr for none
};

// Runs each row on a freshly reset client. The checks are EXPECTs, so a failing row does not stop
// the later ones, and the command printed with the failure tells which row it was. A row with a
// shown text has only its last window row compared; nullptr demands a window with no rows at all.
void run_cases(const CmdCase* cases, size_t n) {
    for (size_t i = 0; i < n; i++) {
        const CmdCase& c = cases[i];
        client_reset();
        // An empty current has the terminator as its first character, so no channel is joined and
        // the row's op flag has no effect.
        if (c.current[0]) join_channel(c.current, c.op);
        run_cmd(c.cmd);
        // The whole of the sent bytes is compared, so "" means that nothing may go out, and a
        // changed line ending fails too.
        EXPECT_EQ(tb_sent(), c.sent) << c.cmd;
        if (c.shown)
            EXPECT_EQ(last_row(), c.shown) << c.cmd;
        else
            EXPECT_TRUE(window_rows().empty()) << c.cmd << ": " << last_row();
    }
}

// Line endings are part of what is expected: JOIN, PART and TOPIC end in "\r\n", KICK, MODE and
// INVITE in "\r" alone. A "*" stands for the current channel only as a whole word, so "mode *x +m"
// keeps its "*x". One leading ":" typed before free text counts as the marker and is not doubled:
// "you're out" and ":you're out" give the same line, and "::-)" goes out as the marker followed by
// ":-)".
TEST(ChannelCommands, JoinPartKickModeTopicInvite) {
    const CmdCase cases[] = {
        {"", false, "join #c", "JOIN #c\r\n", nullptr},
        {"", false, "join #c sesame", "JOIN #c sesame\r\n", nullptr},
        {"", false, "join #a,#b", "JOIN #a,#b\r\n", nullptr},
        {"", false, "channel #c", "JOIN #c\r\n", nullptr},
        {"", false, "join -i", "JOIN -i\r\n", nullptr},
        // A name without a channel prefix gets the first of the server's.
        {"", false, "join darvi", "JOIN #darvi\r\n", nullptr},
        {"", false, "join a,#b,&c key", "JOIN #a,#b,&c key\r\n", nullptr},
        {"", false, "join 0", "JOIN 0\r\n", nullptr},
        {"", false, "join", "", "** No JOIN target specified"},
        {"", false, "channel", "", "** No CHANNEL target specified"},
        {"#c", false, "part #d", "PART #d\r\n", nullptr},
        {"#c", false, "part *", "PART #c\r\n", nullptr},
        {"#c", false, "leave", "PART #c\r\n", nullptr},
        {"#c", false, "part back soon", "PART #c :back soon\r\n", nullptr},
        {"", false, "part *", "", "** You are not in any channel!!"},
        {"", false, "part", "", "** You are not in any channel!!"},
        {"", false, "part #d", "PART #d\r\n", nullptr},
        // Free text goes last, whole, after a ":" the user need not type.
        {"#c", false, "part * gone for lunch", "PART #c :gone for lunch\r\n", nullptr},
        {"#c", false, "part #d :gone", "PART #d :gone\r\n", nullptr},
        {"#c", false, "kick #c bob you're out", "KICK #c bob :you're out\r", nullptr},
        {"#c", false, "kick #c bob :you're out", "KICK #c bob :you're out\r", nullptr},
        {"#c", false, "kick #c bob ::-)", "KICK #c bob ::-)\r", nullptr},
        {"#c", false, "kick * bob", "KICK #c bob\r", nullptr},
        {"#c", false, "kick #d", "KICK #d \r", nullptr},
        {"#c", false, "kick", "", nullptr},
        {"#c", false, "mode * +m", "MODE #c +m\r", nullptr},
        {"#c", false, "mode joe -i", "MODE joe -i\r", nullptr},
        {"#c", false, "mode *x +m", "MODE *x +m\r", nullptr},
        {"#c", false, "mode", "", nullptr},
        {"#c", false, "topic", "TOPIC #c\r\n", nullptr},
        {"", false, "topic", "", "** You are not in any channel!!"},
        {"", false, "topic hello", "", "** You are not in any channel!!"},
        // A channel alone asks for its topic; a lone ":" clears it.
        {"#c", false, "topic #d", "TOPIC #d\r\n", nullptr},
        {"", false, "topic #d", "TOPIC #d\r\n", nullptr},
        {"#c", false, "topic #d :", "TOPIC #d :\r\n", nullptr},
        {"#c", false, "topic :", "TOPIC #c :\r\n", nullptr},
        {"#c", false, "topic #d new one", "TOPIC #d :new one\r\n", nullptr},
        {"#c", false, "topic #d :new one", "TOPIC #d :new one\r\n", nullptr},
        {"#c", false, "topic hello #world", "TOPIC #c :hello #world\r\n", nullptr},
        {"#c", false, "invite bob", "INVITE bob #c\r", nullptr},
        {"#c", false, "invite bob #d", "INVITE bob #d\r", nullptr},
        {"#c", false, "invite", "INVITE  #c\r", nullptr},
        {"", false, "invite bob", "INVITE bob \r", nullptr},
    };
    run_cases(cases, std::size(cases));
}

// The newest channel sits at index 0, so after the two joins #a is current. Joining "#B" finds
// "#b" regardless of case, moves it to the front and sends nothing, because the client is already
// in it.
TEST(ChannelCommands, JoinOfAKnownChannelMakesItCurrent) {
    client_reset();
    join_channel("#b");
    join_channel("#a");
    run_cmd("join #B");
    EXPECT_EQ(tb_sent(), "");
    EXPECT_STREQ(channels[0].name, "#b");
    EXPECT_STREQ(channels[1].name, "#a");
}

// With an invitation stored, the option is replaced by the invited channel, and a capital "-I"
// works as well. Without one, "-i" is sent as typed, as the table above expects.
TEST(ChannelCommands, JoinTakesTheInvitation) {
    client_reset();
    session_set_invite("#inv");
    run_cmd("join -I");
    EXPECT_EQ(tb_sent(), "JOIN #inv\r\n");
}

// The prefix added is the first the server names, and its others count as
// prefixes too.
TEST(ChannelCommands, JoinTakesThePrefixOfTheServer) {
    client_reset();
    // CHANTYPES=&! makes "&" the first prefix, so "darvi" becomes "&darvi", while "!x" already
    // starts with a listed prefix and stays as it is.
    feed_line(":irc.example.net 005 joe CHANTYPES=&! NICKLEN=30 :are supported by this server\r\n");
    // Drops anything sent so far, so that the next check sees the JOIN alone.
    tb_sent_clear();
    run_cmd("join darvi,!x");
    EXPECT_EQ(tb_sent(), "JOIN &darvi,!x\r\n");
    // The announced prefixes must not outlive a reset: the same name gets "#" again.
    client_reset();
    run_cmd("join darvi");
    EXPECT_EQ(tb_sent(), "JOIN #darvi\r\n");
}

// The 26 letters are cut after the 19th, "s". The line sent has to carry the same cut nick that
// dest_nick keeps, not the longer one typed.
TEST(ChannelCommands, InviteKeepsANickOfNineteen) {
    client_reset();
    join_channel("#c");
    run_cmd("invite abcdefghijklmnopqrstuvwxyz #d");
    EXPECT_STREQ(dest_nick, "abcdefghijklmnopqrs");
    EXPECT_EQ(tb_sent(), "INVITE abcdefghijklmnopqrs #d\r");
}

// OP and DEOP send their mode change at once and take only the first nick, so "ann" is left out.
// BAN, BANK and UNBAN first ask for the user's host with USERHOST; UNBAN also requests the ban
// list with "MODE #c +b" in the same send. Without a nick, OP, DEOP and UNBAN report a missing
// target, whereas BAN and BANK still send USERHOST with an empty name.
TEST(OperatorCommands, OpDeopBanBankUnban) {
    const CmdCase cases[] = {
        {"#c", true, "op bob", "MODE #c +o bob\r\n", nullptr},
        {"#c", true, "op bob ann", "MODE #c +o bob\r\n", nullptr},
        {"#c", false, "op bob", "", "** Cannot OP bob on #c without op"},
        {"#c", true, "op", "", "** No OP target specified"},
        {"#c", true, "deop bob", "MODE #c -o bob\r\n", nullptr},
        {"#c", false, "deop bob", "", "** Cannot DEOP bob on #c without op"},
        {"#c", true, "deop", "", "** No DEOP target specified"},
        {"#c", true, "ban bob", "USERHOST bob\r\n", "* Banning bob"},
        {"#c", true, "ban", "USERHOST \r\n", "* Banning"},
        {"#c", false, "ban bob", "", "** Cannot ban bob on #c without op"},
        {"", false, "ban bob", "", "** Cannot ban bob on  without op"},
        {"#c", true, "bank bob", "USERHOST bob\r\n", "* Kick/Banning bob"},
        {"#c", true, "bank", "USERHOST \r\n", "* Kick/Banning"},
        {"#c", false, "bank bob", "", "** Cannot BANK bob on #c without op"},
        {"#c", true, "unban bob", "USERHOST bob\rMODE #c +b\r\n", "* Unbanning bob"},
        {"#c", false, "unban bob", "", "** Cannot UNBAN bob on #c without op"},
        {"#c", true, "unban", "", "** No UNBAN target specified"},
    };
    run_cases(cases, std::size(cases));
}

struct KindCase {
    bool op;
    const char* cmd;
    // The message kind that, when ignored on its own, must silence the command's row.
    uint16_t kind;
    bool me_col;  // else ERROR_COL
    // Expected my_session.ban_mode afterwards; a refused command has to leave BAN_NONE.
    int16_t ban_mode;
};

// Colour and kind are separate: a refused BAN is shown in the error colour but belongs to
// MSG_CRAP, while a refused BANK or UNBAN belongs to MSG_ERRORS.
TEST(OperatorCommands, MessagesKindsColoursAndBanMode) {
    const KindCase cases[] = {
        {true, "ban bob", MSG_CRAP, true, BAN_BAN},      {false, "ban bob", MSG_CRAP, false, BAN_NONE},
        {true, "bank bob", MSG_CRAP, true, BAN_KICKBAN}, {false, "bank bob", MSG_ERRORS, false, BAN_NONE},
        {true, "unban bob", MSG_CRAP, true, BAN_UNBAN},  {false, "unban bob", MSG_ERRORS, false, BAN_NONE},
        {false, "op bob", MSG_ERRORS, false, BAN_NONE},  {true, "op", MSG_ERRORS, false, BAN_NONE},
    };
    for (const auto& c : cases) {
        client_reset();
        join_channel("#c", c.op);
        run_cmd(c.cmd);
        EXPECT_EQ(my_session.ban_mode, c.ban_mode) << c.cmd;
        EXPECT_EQ(last_row_attr(), attr_of(c.me_col ? my_settings.me_col : my_settings.error_col)) << c.cmd;
        // The second run needs an empty window, since the row printed by the first would make the
        // check below fail.
        client_reset();
        join_channel("#c", c.op);
        // Only this one kind is ignored, so a row printed under a different kind would still
        // appear and be caught.
        settings_edit().ignore_msgs = static_cast<int16_t>(c.kind);
        run_cmd(c.cmd);
        EXPECT_TRUE(window_rows().empty()) << c.cmd;
    }
}

TEST(OperatorCommands, UnbanEmptiesTheCollectedMasksAndALaterCommandWins) {
    client_reset();
    join_channel("#c", true);
    // Plants a mask as if an earlier UNBAN had collected it; the new UNBAN must start from an
    // empty list.
    copy_cut(unban_line, "old!*@*", sizeof unban_line);
    run_cmd("unban bob");
    EXPECT_STREQ(unban_line, "");
    // ban_mode holds a single pending action, so this BAN replaces the BAN_UNBAN left by the
    // command before.
    run_cmd("ban bob");
    EXPECT_EQ(my_session.ban_mode, BAN_BAN);
}

// UNBAN builds USERHOST and MODE as one line. Here it would need 9 + 250 + 6 + 251 + 5 = 521
// characters, and neither half may go out; the second case needs 9 + 200 + 6 + 201 + 5 = 421 and
// must arrive whole.
TEST(OperatorCommands, ALineTooLongForTheBufferIsNotSentCut) {
    client_reset();
    std::string chan = "#" + std::string(250, 'c');
    join_channel(chan, true);
    std::string nick(250, 'n');
    run_cmd("unban " + nick);
    EXPECT_EQ(tb_sent(), "");
    // The same with names that fit goes out whole.
    client_reset();
    join_channel("#" + std::string(200, 'c'), true);
    run_cmd("unban " + std::string(200, 'n'));
    EXPECT_EQ(tb_sent(),
              "USERHOST " + std::string(200, 'n') + "\rMODE #" + std::string(200, 'c') + " +b\r\n");
}

struct ListCase {
    const char* cmd;
    const char* sent;
    const char* shown;  // nullptr for none
    // One signed byte each, so larger numbers wrap: 300 is kept as 300 - 256 = 44 and 200 as 200 -
    // 256 = -56.
    int8_t min, max;
    // Both are 1 by default; "-private" clears priv and "-public" clears pub.
    uint8_t priv, pub;
};

// A bad number and an unknown option end differently. "-min 0 -max 3" prints an error, leaves min
// at 0, still reads max as 3 and sends the list request. "-min 3 -bar x" sends nothing, though the
// min of 3 read before the unknown option stays in the filter.
TEST(ListCommand, OptionsAndTheLineSent) {
    const ListCase cases[] = {
        {"list", "list \r", nullptr, 0, 0, 1, 1},
        {"list #c*", "list #c*\r", nullptr, 0, 0, 1, 1},
        {"list -min 5", "list \r", nullptr, 5, 0, 1, 1},
        {"list -MIN 5 #x", "list #x\r", nullptr, 5, 0, 1, 1},
        {"list -min 300", "list \r", nullptr, 44, 0, 1, 1},
        {"list -min 200", "list \r", nullptr, -56, 0, 1, 1},
        {"list -max 7 -min 2", "list \r", nullptr, 2, 7, 1, 1},
        {"list -public -private", "list \r", nullptr, 0, 0, 0, 0},
        {"list -public x", "list x\r", nullptr, 0, 0, 1, 0},
        {"list -min", "list \r", "** Must be a number > 0", 0, 0, 1, 1},
        {"list -min 0 -max 3", "list \r", "** Must be a number > 0", 0, 3, 1, 1},
        {"list -max -4", "list \r", "** Must be a number > 0", 0, 0, 1, 1},
        {"list -foo", "", "** Unknown option 'FOO'", 0, 0, 1, 1},
        {"list -min 3 -bar x", "", "** Unknown option 'BAR'", 3, 0, 1, 1},
    };
    for (const auto& c : cases) {
        client_reset();
        // Left over from an earlier /list.
        set_list_filter({9, 9, 0, 0});
        run_cmd(c.cmd);
        EXPECT_EQ(tb_sent(), c.sent) << c.cmd;
        if (c.shown) {
            EXPECT_EQ(last_row(), c.shown) << c.cmd;
            EXPECT_EQ(last_row_attr(), attr_of(my_settings.error_col)) << c.cmd;
        } else {
            EXPECT_TRUE(window_rows().empty()) << c.cmd;
        }
        // The seeded 9, 9, 0, 0 differs from the defaults 0, 0, 1, 1 in every field, so a field
        // the command did not reset shows up in these four checks.
        EXPECT_EQ(list_filter.min, c.min) << c.cmd;
        EXPECT_EQ(list_filter.max, c.max) << c.cmd;
        EXPECT_EQ(list_filter.priv, c.priv) << c.cmd;
        EXPECT_EQ(list_filter.pub, c.pub) << c.cmd;
    }
    client_reset();
    // The unknown option message belongs to MSG_ERRORS, so ignoring that kind leaves the window
    // empty.
    settings_edit().ignore_msgs = MSG_ERRORS;
    run_cmd("list -foo");
    EXPECT_TRUE(window_rows().empty());
}

TEST(ListCommands, ChannelsJoined) {
    client_reset();
    join_channel("#a");
    join_channel("#b", true);
    join_channel("#c");
    // Index 2 is #a, the first channel joined, because later joins go in front of it.
    copy_cut(channels[2].modes, "+nt", sizeof channels[2].modes);
    run_cmd("listc");
    std::vector<std::string> want = {
        "*** Channels joined", "*** 0. #c", "*** 1. #b @", "*** 2. #a +nt", "*** End of /listc",
    };
    EXPECT_EQ(window_rows(), want);
    EXPECT_EQ(last_row_attr(), attr_of(my_settings.whois_col));
}

TEST(ListCommands, ChannelsJoinedWithNoneAndWithAFullTable) {
    client_reset();
    run_cmd("listc");
    std::vector<std::string> none = {"*** Channels joined", "*** End of /listc"};
    EXPECT_EQ(window_rows(), none);

    // Forty lines leave room for the ten channels and both frame rows without scrolling.
    client_reset(40, 80);
    for (int i = 0; i < MAX_CHANNELS; i++) join_channel("#" + std::to_string(i));
    run_cmd("listc");
    auto rows = window_rows();
    // Ten channels plus heading and end line make 12. ASSERT stops here on a mismatch, as the
    // subscripts below need rows 1 and 10 to exist.
    ASSERT_EQ(rows.size(), 12u);
    EXPECT_EQ(rows[1], "*** 0. #9");
    EXPECT_EQ(rows[10], "*** 9. #0");
}

TEST(ListCommands, AutoOpListInWhoisColour) {
    client_reset();
    // Starts from the text colour, so the whois colour checked at the end has to be set by the
    // command itself.
    set_colour(my_settings.text_col);
    run_cmd("listj");
    auto rows = window_rows();
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows.front(), "*** Start of /listj");
    EXPECT_EQ(last_row_attr(), attr_of(my_settings.whois_col));
}

}  // namespace
