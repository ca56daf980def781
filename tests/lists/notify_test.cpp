// The notify list: its order, the ISON poll with its timing, and the
// sign-on and sign-off reports of the ISON reply.
#include "lists/notify.h"
#include <cstring>
#include <string>
#include <vector>
#include "channels/strings.h"
#include "commands/commands.h"
#include "commands/settings.h"
#include "config/config.h"
#include "core/client.h"
#include "screen/screen.h"
#include "tests/support/fixture.h"

namespace {

using Notify = ClientTest;

// The tests drive two sorted lists: notify_list, the names to watch, and notify_curr, the names
// last seen present. update_notify turns the first into an ISON line, and ison_reply compares the
// answer with the second, reports the differences and updates it. The checks read the names in
// list order, the text sent and the rows shown. A list ends in a node with a null name, so an
// empty list is still one node.
std::vector<std::string> names_of(const Tnotify_list* list) {
    std::vector<std::string> out;
    for (; list->next; list = list->next) out.push_back(list->name);
    EXPECT_EQ(list->name, nullptr);  // the end node
    return out;
}

void reply(const char* text) {
    // ison_reply gets a writable copy, since the cases are string literals; strncpy leaves no end
    // mark when it fills its count, so the last byte is set by hand.
    char copy[600];
    std::strncpy(copy, text, sizeof copy - 1);
    copy[sizeof copy - 1] = 0;
    ison_reply(copy);
}

TEST_F(Notify, SortedUniqueCaseBlind) {
    const Tnotify_list* head = notify_list;
    add_notify(notify_list, "Joe");
    add_notify(notify_list, "bob");
    add_notify(notify_list, "JOE");
    add_notify(notify_list, "");
    add_notify(notify_list, "[x]");  // after the letters, as the byte values go
    add_notify(notify_list, "amy");
    // The second Joe is dropped and the first spelling stays. "[" (5B) comes after "J" (4A) but
    // before "j" (6A), so this order shows that names compare as capitals.
    EXPECT_EQ(names_of(notify_list), (std::vector<std::string>{"amy", "bob", "Joe", "[x]"}));
    // "amy" went in at the front, yet the head pointer is the same: the list can be held by its
    // first node.
    EXPECT_EQ(notify_list, head);
    EXPECT_EQ(scan_notify(notify_list, "JOE"), 1);
    EXPECT_EQ(scan_notify(notify_list, "jo"), 0);
    EXPECT_EQ(scan_notify(notify_list, ""), 0);

    struct RemoveCase {
        const char* name;
        std::vector<std::string> left;
    };
    // The cases run in turn on one list, so each starts from what the one before left; the last
    // removes from an empty list.
    const RemoveCase cases[] = {
        {"nobody", {"amy", "bob", "Joe", "[x]"}},
        {"AMY", {"bob", "Joe", "[x]"}},  // the head node takes the next one's contents
        {"joe", {"bob", "[x]"}},
        {"[x]", {"bob"}},
        {"bob", {}},
        {"bob", {}},
    };
    for (const auto& c : cases) {
        remove_notify(notify_list, c.name);
        EXPECT_EQ(names_of(notify_list), c.left) << c.name;
    }
    EXPECT_EQ(notify_list, head);
}

TEST_F(Notify, PollLine) {
    notify_welcome();
    update_notify();
    EXPECT_EQ(tb_sent(), "");  // an empty list is never polled
    add_notify(notify_list, "Joe");
    add_notify(notify_list, "bob");
    update_notify();
    // Every name is followed by a blank, the last one too.
    EXPECT_EQ(tb_sent(), "ISON bob Joe \r\n");
}

// The names an ISON line on the wire carries.
std::vector<std::string> polled(const std::string& sent) {
    EXPECT_EQ(sent.rfind("ISON ", 0), 0u);
    // The size test keeps substr from throwing on a text shorter than three bytes.
    EXPECT_EQ(sent.substr(sent.size() > 3 ? sent.size() - 3 : 0), " \r\n");
    std::vector<std::string> out;
    size_t pos = 5;
    // For "ISON bob Joe " with CR LF, 15 bytes, pos goes 5, 9, 13 and stops, as only the line end
    // is left.
    while (pos + 3 <= sent.size()) {
        size_t sp = sent.find(' ', pos);
        if (sp == std::string::npos || sp == pos) break;
        out.push_back(sent.substr(pos, sp - pos));
        pos = sp + 1;
    }
    return out;
}

// Looks through the whole window, so the reports of earlier steps are counted again in later ones.
std::vector<std::string> unpolled_reports() {
    const std::string lead = "*** Notify list too long for one ISON, ";
    std::vector<std::string> out;
    for (const auto& r : window_rows())
        if (r.rfind(lead, 0) == 0) out.push_back(r.substr(lead.size()));
    return out;
}

TEST_F(Notify, PollThatWouldNotFitCarriesWhatFitsAndNamesTheRestOnce) {
    client_reset(60, 80);
    notify_welcome();
    // 24 names of 20 characters take 504 bytes of names: more than a line.
    std::vector<std::string> names;
    for (char c = 'a'; c < 'a' + 24; c++) names.push_back(std::string(1, c) + std::string(19, 'n'));
    for (size_t i = 0; i < names.size(); i += 6) {
        std::string cmd = "notify";
        for (size_t j = i; j < i + 6; j++) cmd += " " + names[j];
        run_cmd(cmd);
    }
    update_notify();
    std::string sent = tb_sent();
    EXPECT_LE(sent.size(), TX_LINE_SIZE);  // the line and its line feed
    auto carried = polled(sent);
    EXPECT_EQ(carried, std::vector<std::string>(names.begin(), names.begin() + 23));
    EXPECT_EQ(unpolled_reports(), (std::vector<std::string>{names[23] + " not polled"}));

    // A short name still fits after the one left out, and the name left out
    // is not named again.
    run_cmd("notify zz");
    tb_sent_clear();
    update_notify();
    carried = polled(tb_sent());
    EXPECT_EQ(carried.back(), "zz");
    EXPECT_EQ(unpolled_reports().size(), 1u);

    // A name that sorts early pushes a later one out: that one is named now.
    run_cmd("notify " + std::string(15, '0'));
    auto reports = unpolled_reports();
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[1], names[22] + " not polled");
    tb_sent_clear();
    update_notify();
    EXPECT_LE(tb_sent().size(), TX_LINE_SIZE);
}

TEST_F(Notify, PollTiming) {
    struct Step {
        int hour, minute, second;
        int due;
    };
    // The last poll at 10:41:59; the clock then reads each time in turn.
    const Step steps[] = {
        {10, 41, 59, 0}, {10, 42, 0, 1},  {10, 42, 30, 0}, {10, 42, 59, 0}, {10, 43, 0, 1}, {10, 43, 1, 0},
        {23, 59, 10, 1}, {23, 59, 59, 0}, {0, 0, 0, 1},    {0, 0, 30, 0},   {0, 1, 0, 1},
    };
    dostime_t last, now;
    tb_set_time(1994, 5, 23, 10, 41, 59);
    // Set once only; from here on notify_check moves it at each poll that is due.
    update_time(&last);
    for (const auto& s : steps) {
        // The steps after midnight are the ones with an hour below 10, and they belong to the next
        // day.
        int day = s.hour < 10 ? 24 : 23;
        tb_set_time(1994, 5, day, s.hour, s.minute, s.second);
        update_time(&now);
        // An interval of 1 means a new minute, not 60 seconds: 10:41:59 to 10:42:00 is due after
        // one second, 10:42:00 to 10:42:59 is not.
        EXPECT_EQ(notify_check(&now, &last, 1), s.due) << s.hour << ":" << s.minute << ":" << s.second;
        if (s.due) {
            EXPECT_EQ(last.hour, s.hour);
            EXPECT_EQ(last.minute, s.minute);
        }
    }
}

TEST_F(Notify, LongerIntervals) {
    dostime_t last{10, 40, 0, 0}, now{10, 44, 0, 0};
    EXPECT_EQ(notify_check(&now, &last, 5), 0);
    // A check that is not due must leave the last time alone, or the five minutes would start over
    // with each check and never be reached.
    EXPECT_EQ(last.minute, 40);
    now.minute = 45;
    EXPECT_EQ(notify_check(&now, &last, 5), 1);
}

TEST_F(Notify, SignonAndSignoff) {
    struct ReplyCase {
        const char* text;
        std::vector<std::string> shown;
        std::vector<std::string> present;
    };
    // notify_curr carries over from case to case. Sign-ons come first, in the order of the reply,
    // then sign-offs in list order; a name in other capitals is the same name and keeps its first
    // spelling.
    const ReplyCase cases[] = {
        {"bob ", {"*** Signon: bob"}, {"bob"}},
        {"bob", {}, {"bob"}},
        {"", {"*** Signoff: bob"}, {}},
        {"cat amy  bob", {"*** Signon: cat", "*** Signon: amy", "*** Signon: bob"}, {"amy", "bob", "cat"}},
        // Two neighbours gone in one reply: both are reported and removed.
        {"cat", {"*** Signoff: amy", "*** Signoff: bob"}, {"cat"}},
        {"CAT", {}, {"cat"}},
        {"dan cat", {"*** Signon: dan"}, {"cat", "dan"}},
        {"amy", {"*** Signon: amy", "*** Signoff: cat", "*** Signoff: dan"}, {"amy"}},
    };
    for (const auto& c : cases) {
        // The window keeps the rows of earlier cases, so only those past this count belong to the
        // present one.
        size_t before = window_rows().size();
        reply(c.text);
        auto rows = window_rows();
        EXPECT_EQ(std::vector<std::string>(rows.begin() + static_cast<long>(before), rows.end()), c.shown)
            << '"' << c.text << '"';
        EXPECT_EQ(names_of(notify_curr), c.present) << '"' << c.text << '"';
    }
    // A null reply counts as an empty one: amy, left from the last case, signs off.
    ison_reply(nullptr);
    EXPECT_EQ(last_row(), "*** Signoff: amy");
    EXPECT_TRUE(names_of(notify_curr).empty());
}

TEST_F(Notify, ReplyNamesAreCutToANick) {
    // A 25-character nick is a nick today: kept whole, so that it matches
    // its watched name; past a nick's field the name is cut.
    reply((std::string(25, 'q') + " bob " + std::string(NICK_SIZE + 5, 'z')).c_str());
    EXPECT_EQ(names_of(notify_curr),
              (std::vector<std::string>{"bob", std::string(25, 'q'), std::string(NICK_SIZE - 1, 'z')}));
}

TEST_F(Notify, ReportsAreOfTheNotifyKind) {
    settings_edit().ignore_msgs = MSG_NOTIFY;
    reply("bob");
    EXPECT_TRUE(window_rows().empty());
    EXPECT_EQ(names_of(notify_curr), (std::vector<std::string>{"bob"}));
    settings_edit().ignore_msgs = 0;
}

TEST_F(Notify, ReplyFromTheServer) {
    feed_line(":s 303 joe :bob \r\n");
    EXPECT_EQ(last_row(), "*** Signon: bob");
    EXPECT_EQ(tb_attr(1, 1) & 0x0F, my_settings.whois_col);
    feed_line(":s 303 joe :\r\n");
    EXPECT_EQ(last_row(), "*** Signoff: bob");
    EXPECT_TRUE(names_of(notify_curr).empty());
}

// MONITOR, where the server's 005 offers it, in place of the ISON poll:
// the welcome, then the 005 lines as the servers send them.
class Monitor : public ClientTest {
protected:
    static std::string take() {
        std::string s = tb_sent();
        tb_sent_clear();
        return s;
    }
    // Registered and welcomed, watching names; what went out is taken.
    static void welcomed(const std::vector<std::string>& names) {
        for (const auto& n : names) add_notify(notify_list, n.c_str());
        init_irc();
        feed_line(":irc.example.net 001 joe :Welcome to the network joe\r\n");
        take();
    }
    static std::vector<std::string> shown_after(size_t before) {
        auto rows = window_rows();
        return std::vector<std::string>(rows.begin() + static_cast<long>(before), rows.end());
    }
};

TEST_F(Monitor, TheListGoesToTheServersMonitorWhereItHasOne) {
    struct Case {
        const char* name;
        std::vector<std::string> isupport;
        const char* sent;  // after the last 005 line
    } cases[] = {
        {"solanum",
         {":tungsten.libera.chat 005 joe ETRACE WHOX FNC KNOCK SAFELIST ELIST=CTU CALLERID=g MONITOR=100 "
          "CHANTYPES=# EXCEPTS INVEX :are supported by this server\r\n"},
         "MONITOR + amy,bob,Joe\r\n"},
        {"InspIRCd",
         {":irc.inspircd.test 005 joe AWAYLEN=200 CASEMAPPING=ascii "
          "CHANMODES=IXbeg,k,Hfjl,ACKMNOPQRSTcimnprstz "
          "CHANTYPES=# :are supported by this server\r\n",
          ":irc.inspircd.test 005 joe MAXLIST=I:100,X:100,b:100,e:100,g:100 MODES=20 MONITOR=30 NETWORK=Test "
          "NICKLEN=30 :are supported by this server\r\n"},
         "MONITOR + amy,bob,Joe\r\n"},
        {"UnrealIRCd",
         {":irc.example.org 005 joe MONITOR=128 NAMELEN=50 NAMESX NETWORK=ExampleNET NICKLEN=30 "
          "PREFIX=(qaohv)~&@%+ QUITLEN=307 SAFELIST SILENCE=15 WATCH=128 WATCHOPTS=A WHOX :are supported by "
          "this server\r\n"},
         "MONITOR + amy,bob,Joe\r\n"},
        {"Ergo",
         {":ergo.test 005 joe MAXLIST=beI:100 MAXTARGETS=4 MODES MONITOR=100 NETWORK=ErgoTest NICKLEN=32 "
          "PREFIX=(qaohv)~&@%+ UTF8ONLY WHOX :are supported by this server\r\n"},
         "MONITOR + amy,bob,Joe\r\n"},
        {"a MONITOR without a limit",
         {":irc.x 005 joe MONITOR :are supported by this server\r\n"},
         "MONITOR + amy,bob,Joe\r\n"},
        // Servers without it: the ISON poll goes on exactly as before.
        {"ircd-hybrid",
         {":irc.hybrid.test 005 joe CALLERID CASEMAPPING=rfc1459 DEAF=D KICKLEN=180 MODES=4 PREFIX=(ov)@+ "
          "STATUSMSG=@+ EXCEPTS=e INVEX=I NICKLEN=30 NETWORK=EFnet :are supported by this server\r\n"},
         ""},
        {"ngircd",
         {":irc.ngircd.test 005 joe RFC2812 IRCD=ngIRCd CHARSET=UTF-8 CASEMAPPING=ascii PREFIX=(qaohv)~&@%+ "
          "CHANTYPES=#&+ CHANMODES=beI,k,l,imMnOPQRstVz CHANLIMIT=#&+:10 :are supported on this server\r\n"},
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        client_reset();
        welcomed({"Joe", "bob", "amy"});
        for (const auto& line : c.isupport) feed_line(line);
        EXPECT_EQ(take(), c.sent);
        // The minute's poll asks only for what MONITOR does not watch.
        update_notify();
        EXPECT_EQ(take(), c.sent[0] ? "" : "ISON amy bob Joe \r\n");
    }
}

TEST_F(Monitor, ItsRepliesSayWhoComesAndGoes) {
    welcomed({"Joe", "bob", "amy"});
    feed_line(":irc.example.net 005 joe MONITOR=100 :are supported by this server\r\n");
    take();
    struct Step {
        const char* line;
        std::vector<std::string> shown;
        std::vector<std::string> present;
    } steps[] = {
        {":irc.example.net 730 joe :joe!u@h,bob!b@example.org\r\n",
         {"*** Signon: joe", "*** Signon: bob"},
         {"bob", "joe"}},
        // Said again (a second MONITOR +), nothing new.
        {":irc.example.net 730 joe :bob!b@example.org\r\n", {}, {"bob", "joe"}},
        // Ergo writes a lone target without the colon.
        {":ergo.test 730 joe amy!a@h\r\n", {"*** Signon: amy"}, {"amy", "bob", "joe"}},
        {":irc.example.net 731 joe :joe,bob\r\n", {"*** Signoff: joe", "*** Signoff: bob"}, {"amy"}},
        {":irc.example.net 731 joe :cat\r\n", {}, {"amy"}},
        // A name nobody watches is no sign-on of ours.
        {":irc.example.net 730 joe :eve!e@h\r\n", {}, {"amy"}},
        // An ISON reply, say to a poll sent before the 005, that does not
        // name amy does not make her gone: MONITOR watches her.
        {":irc.example.net 303 joe :\r\n", {}, {"amy"}},
    };
    for (const Step& st : steps) {
        SCOPED_TRACE(st.line);
        const size_t before = window_rows().size();
        feed_line(st.line);
        EXPECT_EQ(shown_after(before), st.shown);
        EXPECT_EQ(names_of(notify_curr), st.present);
    }
    EXPECT_EQ(take(), "");
}

TEST_F(Monitor, EditsOfTheListGoAtOnce) {
    welcomed({"bob"});
    feed_line(":irc.example.net 005 joe MONITOR=100 :are supported by this server\r\n");
    take();
    run_cmd("notify cat amy");
    EXPECT_EQ(take(), "MONITOR + cat\r\nMONITOR + amy\r\n");
    feed_line(":irc.example.net 730 joe :amy!a@h\r\n");
    run_cmd("notify -AMY");
    EXPECT_EQ(take(), "MONITOR - amy\r\n");
    EXPECT_TRUE(names_of(notify_curr).empty());
    // A name already on the list is not handed over twice; one not on it
    // is not taken away.
    run_cmd("notify bob -dan");
    EXPECT_EQ(take(), "");
}

TEST_F(Monitor, WhatTheServersLimitLeavesOutStaysWithIson) {
    welcomed({"Joe", "bob", "amy"});
    feed_line(":irc.example.net 005 joe MONITOR=2 :are supported by this server\r\n");
    EXPECT_EQ(take(), "MONITOR + amy,bob\r\n");
    EXPECT_EQ(last_row(), "*** MONITOR list full, Joe polled with ISON");
    update_notify();
    EXPECT_EQ(take(), "ISON Joe \r\n");
    // Joe's sign-on and sign-off come from ISON, the others' from MONITOR.
    feed_line(":irc.example.net 730 joe :amy!a@h\r\n");
    feed_line(":irc.example.net 303 joe :Joe\r\n");
    EXPECT_EQ(names_of(notify_curr), (std::vector<std::string>{"amy", "Joe"}));
    feed_line(":irc.example.net 303 joe :\r\n");
    EXPECT_EQ(last_row(), "*** Signoff: Joe");
    EXPECT_EQ(names_of(notify_curr), (std::vector<std::string>{"amy"}));
    // The server's list full after all (734): those go back to ISON.
    run_cmd("notify -bob");
    EXPECT_EQ(take(), "MONITOR - bob\r\n");
    run_cmd("notify cat");
    EXPECT_EQ(take(), "MONITOR + cat\r\n");
    feed_line(":irc.example.net 734 joe 2 cat :Monitor list is full.\r\n");
    EXPECT_EQ(last_row(), "*** MONITOR list full, cat polled with ISON");
    update_notify();
    EXPECT_EQ(take(), "ISON cat Joe \r\n");
}

TEST_F(Monitor, AFullLineOfTargetsIsFollowedByAnother) {
    std::vector<std::string> names;
    for (int i = 0; i < 40; i++) names.push_back("watched_nick_" + std::to_string(100 + i));
    welcomed(names);
    feed_line(":irc.example.net 005 joe MONITOR :are supported by this server\r\n");
    std::string sent = take(), all;
    size_t lines = 0;
    for (size_t at = 0; at < sent.size(); lines++) {
        const size_t end = sent.find("\r\n", at);
        ASSERT_NE(end, std::string::npos);
        const std::string line = sent.substr(at, end - at);
        EXPECT_LE(line.size() + 2, 512u);
        ASSERT_EQ(line.rfind("MONITOR + ", 0), 0u);
        all += (all.empty() ? "" : ",") + line.substr(10);
        at = end + 2;
    }
    EXPECT_EQ(lines, 2u);
    std::string expected;
    for (const auto& n : names) expected += (expected.empty() ? "" : ",") + n;
    EXPECT_EQ(all, expected);
}

TEST_F(Monitor, ANewSessionGetsTheListAgain) {
    welcomed({"bob"});
    feed_line(":irc.example.net 005 joe MONITOR=100 :are supported by this server\r\n");
    EXPECT_EQ(take(), "MONITOR + bob\r\n");
    // The link is lost and the server takes us back; until its 005 says
    // so again, the poll is ISON's.
    feed_line("ERROR :Closing Link: joe (Ping timeout: 240 seconds)\r\n");
    init_irc();
    feed_line(":irc.example.net 001 joe :Welcome to the network joe\r\n");
    EXPECT_NE(take().find("ISON bob \r\n"), std::string::npos);
    feed_line(":irc.example.net 005 joe MONITOR=100 :are supported by this server\r\n");
    EXPECT_EQ(take(), "MONITOR + bob\r\n");
}

TEST_F(Monitor, TheServersListShownAsAListing) {
    feed_line(":irc.example.net 732 joe :bob,amy!a@h\r\n");
    EXPECT_EQ(last_row(), "*** MONITOR list: bob, amy!a@h");
    feed_line(":irc.example.net 733 joe :End of MONITOR list\r\n");
    EXPECT_EQ(last_row(), "*** End of MONITOR list");
}

}  // namespace
