// Numeric replies as the server sends them: what is shown, in which kind and
// colour, and what registration and the other replies change.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#include "channels/channels.h"
#include "commands/commands.h"
#include "commands/settings.h"
#include "config/config.h"
#include "core/client.h"
#include "lists/notify.h"
#include "screen/screen.h"
#include "session/session.h"
#include "tests/support/fixture.h"

namespace {

// The tables name a colour by role, not by number, since the number is known only once the client
// has been reset and its settings are in force.
enum Col { SERVER, WHOIS, ME, ERROR, TEXT };

// Reads my_settings at the moment of the call. The test calls it after client_reset and feed_line,
// so the expected colour is the one in force when the row was drawn.
int colour_value(Col c) {
    switch (c) {
    case SERVER:
        return my_settings.server_col;
    case WHOIS:
        return my_settings.whois_col;
    case ME:
        return my_settings.me_col;
    case ERROR:
        return my_settings.error_col;
    case TEXT:
        return my_settings.text_col;
    }
    // Each of the five enumerators returns inside the switch, so this value is reached only by a
    // Col outside them and gives every path a return.
    return 0;
}

struct ShownCase {
    const char* line;
    // Only the last row is compared, so a case whose text wrapped or drew several rows would have
    // to give the final one here.
    const char* shown;  // the last row of the message window
    // Colour and kind are separate properties: the 401 reply has the error colour but the kind
    // MSG_CRAP, while most other error rows are MSG_ERRORS. A new row needs both set on their own
    // merits.
    Col colour;
    // A bit mask in the same layout as ignore_msgs. The 451 row has MSG_ALL here, so it counts as
    // hidden only with the whole mask set.
    uint16_t kind;
};

// Each reply once as it stands, then with its kind hidden, then with every
// other kind hidden: so the text, the colour and the exact kind are fixed.
TEST(NumericReply, EachReplyShowsItsTextInItsKindAndColour) {
    // The date rows fix the formatting at a time offset of zero. Idle time is split into days,
    // hours, minutes and seconds with zero parts left out: 93784 is 86400 + 2*3600 + 3*60 + 4, so
    // "1 day 2 h 3 min 4 s", and 180000 is 2*86400 + 2*3600, so "2 days 2 h". An idle time of 0
    // still reads "0 s". The value 2200000000 is above 2147483647, the largest signed 32-bit
    // number, so it shows that times are not narrowed to that type.
    const ShownCase cases[] = {
        {":s 002 joe :Your host is irc.x.y\r\n", "*** Your host is irc.x.y", SERVER, MSG_CRAP},
        {":s 003 joe :This server was created today\r\n", "*** This server was created today", SERVER,
         MSG_CRAP},
        {":s 251 joe :There are 3 users\r\n", "*** There are 3 users", SERVER, MSG_CRAP},
        {":s 255 joe :I have 3 clients\r\n", "*** I have 3 clients", SERVER, MSG_CRAP},
        {":s 221 joe +i\r\n", "*** joe mode is +i", ME, MSG_CRAP},
        {":s 301 joe bob :gone fishing\r\n", "*** bob is away (gone fishing)", WHOIS, MSG_CRAP},
        {":s 305 joe :You are no longer marked as being away\r\n",
         "*** You are no longer marked as being away", ME, MSG_CRAP},
        {":s 311 joe bob b pc.x.y * :Bob B\r\n", "*** bob is b@pc.x.y (Bob B)", WHOIS, MSG_CRAP},
        {":s 312 joe bob irc.x.y :The server\r\n", "*** Server irc.x.y (The server)", WHOIS, MSG_CRAP},
        {":s 313 joe bob :is an IRC operator\r\n", "*** bob is an IRC operator", WHOIS, MSG_CRAP},
        {":s 314 joe bob b h.x * :Bob\r\n", "*** bob was b@h.x (Bob)", WHOIS, MSG_CRAP},
        // Today's servers' extra parameters read as sentences.
        {":s 317 joe bob 12 769705972 :seconds idle, signon time\r\n",
         "* bob has been idle 12 s, signed on Mon May 23 15:12:52 1994", WHOIS, MSG_CRAP},
        {":s 317 joe bob 12 :seconds idle\r\n", "* bob has been idle 12 s", WHOIS, MSG_CRAP},
        {":s 317 joe bob :seconds idle\r\n", "*** bob seconds idle", WHOIS, MSG_CRAP},
        {":s 329 joe #c 771234567\r\n", "* #c created Fri Jun 10 07:49:27 1994", WHOIS, MSG_CRAP},
        {":s 329 joe #c :never\r\n", "*** #c never", ERROR, MSG_ERRORS},
        {":s 265 joe 2 5 :Current local users: 2, Max: 5\r\n", "* Local users: 2, max 5", SERVER, MSG_CRAP},
        {":s 266 joe 3 4 :Current global users: 3, Max: 4\r\n", "* Global users: 3, max 4", SERVER, MSG_CRAP},
        {":s 318 joe bob :End of /WHOIS list.\r\n", "*** bob End of /WHOIS list.", WHOIS, MSG_CRAP},
        {":s 319 joe bob :@#c #d\r\n", "*** On @#c #d", WHOIS, MSG_CRAP},
        {":s 322 joe #c 3 :hi\r\n", "*** #c            3     hi", WHOIS, MSG_CRAP},
        {":s 322 joe #a_very_long_name 12345678 :x\r\n", "*** #a_very_lon   12345678 x", WHOIS, MSG_CRAP},
        {":s 324 joe #c +nt\r\n", "*** Mode on #c is +nt", WHOIS, MSG_CRAP},
        {":s 331 joe #c :No topic is set\r\n", "*** No topic set on #c", WHOIS, MSG_CRAP},
        {":s 332 joe #c :the topic\r\n", "*** Topic is the topic", WHOIS, MSG_CRAP},
        {":s 333 joe #c bob 769705972\r\n", "* Topic set by bob on Mon May 23 15:12:52 1994", WHOIS,
         MSG_CRAP},
        {":s 333 joe #c bob!b@pc.x.y 769705972\r\n", "* Topic set by bob on Mon May 23 15:12:52 1994", WHOIS,
         MSG_CRAP},
        {":s 341 joe bob #c\r\n", "*** Inviting bob to #c", WHOIS, MSG_CRAP},
        {":s 352 joe #c b pc.x.y irc.x.y bob H@ :0 Bob B\r\n",
         "*** #c         bob        H@   b@pc.x.y (0 Bob B)", WHOIS, MSG_CRAP},
        {":s 352 joe #channel_too_long b h s bobbybobbyb G :1 B\r\n",
         "*** #channel_t bobbybobbyb G    b@h (1 B)", WHOIS, MSG_CRAP},
        {":s 367 joe #c *!*@x.y bob!b@h 769705972\r\n",
         "*** Ban: #c *!*@x.y by bob on Mon May 23 15:12:52 1994", WHOIS, MSG_CRAP},
        {":s 367 joe #c *!*@x.y\r\n", "*** Ban: #c *!*@x.y", WHOIS, MSG_CRAP},
        // Idle times read as a person would say them.
        {":s 317 joe bob 93784 769705972 :seconds idle, signon time\r\n",
         "* bob has been idle 1 day 2 h 3 min 4 s, signed on Mon May 23 15:12:52 1994", WHOIS, MSG_CRAP},
        {":s 317 joe bob 180000 :seconds idle\r\n", "* bob has been idle 2 days 2 h", WHOIS, MSG_CRAP},
        {":s 317 joe bob 0 :seconds idle\r\n", "* bob has been idle 0 s", WHOIS, MSG_CRAP},
        // After 2038 a time keeps its year.
        {":s 329 joe #c 2200000000\r\n", "* #c created Sun Sep 18 23:06:40 2039", WHOIS, MSG_CRAP},
        {":s 333 joe #c bob 2200000000\r\n", "* Topic set by bob on Sun Sep 18 23:06:40 2039", WHOIS,
         MSG_CRAP},
        // Replies that read as sentences.
        {":s 330 joe bob bobacct :is logged in as\r\n", "* bob is logged in as bobacct", WHOIS, MSG_CRAP},
        {":s 338 joe bob ~b@pc.x.y 10.0.0.7 :Actual user@host, Actual IP\r\n",
         "* bob's actual host is ~b@pc.x.y (10.0.0.7)", WHOIS, MSG_CRAP},
        {":s 338 joe bob 10.0.0.7 :actually using host\r\n", "* bob's actual host is 10.0.0.7", WHOIS,
         MSG_CRAP},
        {":s 396 joe cloak.x.y :is now your displayed host\r\n", "* Your displayed host is now cloak.x.y", ME,
         MSG_CRAP},
        {":s 900 joe joe!j@h joeacct :You are now logged in as joeacct\r\n",
         "* You are now logged in as joeacct", ME, MSG_CRAP},
        {":s 901 joe joe!j@h :You are now logged out\r\n", "* You are now logged out", ME, MSG_CRAP},
        {":s 902 joe :You must use a nick assigned to you\r\n",
         "*** SASL: You must use a nick assigned to you", ERROR, MSG_ERRORS},
        {":s 903 joe :SASL authentication successful\r\n", "* SASL login succeeded", ME, MSG_CRAP},
        {":s 907 joe :You have already authenticated using SASL\r\n",
         "*** SASL: You have already authenticated using SASL", ERROR, MSG_ERRORS},
        {":s 908 joe PLAIN,EXTERNAL :are available SASL mechanisms\r\n",
         "*** SASL mechanisms offered: PLAIN,EXTERNAL", SERVER, MSG_CRAP},
        // Ergo writes a last parameter without its ":".
        {":ergo.test 301 joe bob gone\r\n", "*** bob is away (gone)", WHOIS, MSG_CRAP},
        {":ergo.test 332 joe #c topic\r\n", "*** Topic is topic", WHOIS, MSG_CRAP},
        {":s 368 joe #c :End of Channel Ban List\r\n", "*** #c End of Channel Ban List", WHOIS, MSG_CRAP},
        {":s 372 joe :- Hello\r\n", "*** - Hello", WHOIS, MSG_CRAP},
        {":s 376 joe :End of /MOTD command.\r\n", "*** End of /MOTD command.", WHOIS, MSG_CRAP},
        {":s 391 joe irc.x.y :Monday May 23 1994\r\n", "*** Time from irc.x.y is Monday May 23 1994", WHOIS,
         MSG_CRAP},
        {":s 401 joe bob :No such nick/channel\r\n", "*** bob No such nick/channel", ERROR, MSG_CRAP},
        {":s 402 joe irc.q :No such server\r\n", "*** irc.q No such server from s", ERROR, MSG_ERRORS},
        {":s 404 joe #c :Cannot send to channel\r\n", "*** #c Cannot send to channel from s", ERROR,
         MSG_ERRORS},
        {":s 462 joe :You may not reregister\r\n", "*** You may not reregister from s", ERROR, MSG_ERRORS},
        {":s 472 joe x :is unknown mode char to me\r\n", "*** x is unknown mode char to me from s", ERROR,
         MSG_ERRORS},
        {":s 482 joe #c :You're not channel operator\r\n", "*** #c You're not channel operator from s", ERROR,
         MSG_ERRORS},
        {":s 433 joe bob :Nickname is already in use\r\n", "*** bob is already in use. Type /nick <new nick>",
         ERROR, MSG_ERRORS},
        {":s 451 joe :You have not registered\r\n", "*** Hey, you are not registered! Press Alt-R", ERROR,
         MSG_ALL},
        {":s 471 joe #c :Cannot join channel\r\n", "*** #c Cannot join channel (Channel is full)", ERROR,
         MSG_ERRORS},
        {":s 473 joe #c :Cannot join channel\r\n", "*** #c Cannot join channel (Invite only)", ERROR,
         MSG_ERRORS},
        {":s 474 joe #c :Cannot join channel\r\n", "*** #c Cannot join channel (Banned)", ERROR, MSG_ERRORS},
        {":s 475 joe #c :Cannot join channel\r\n", "*** #c Cannot join channel (Bad channel key)", ERROR,
         MSG_ERRORS},
        {":s 476 joe #c :Bad Channel Mask\r\n", "*** #c Bad Channel Mask (Bad channel mask)", ERROR,
         MSG_ERRORS},
        {":s 474 joe #c\r\n", "*** #c  (Banned)", ERROR, MSG_ERRORS},
        // No handler of their own: the generic dump, always as an error.
        {":s 265 joe :Current local users: 3\r\n", "*** Current local users: 3", ERROR, MSG_ERRORS},
        {":s 403 joe #q :No such channel\r\n", "*** #q No such channel", ERROR, MSG_ERRORS},
        {":s 421 joe FOO :Unknown command\r\n", "*** FOO Unknown command", ERROR, MSG_ERRORS},
        {":s 502 joe :Cant change mode for other users\r\n", "*** Cant change mode for other users", ERROR,
         MSG_ERRORS},
        {":bob!u@h KILL joe :bye\r\n", "*** bye", ERROR, MSG_ERRORS},
    };
    // Three passes for each case, each on a reset client, so that neither the ignore mask nor the
    // rows of one pass can decide the result of the next.
    for (const auto& c : cases) {
        client_reset();
        feed_line(c.line);
        EXPECT_EQ(last_row(), c.shown) << c.line;
        // Checked before the next reset, which clears the row and may change the settings the
        // colour is read from.
        EXPECT_EQ(last_row_attr(), attr_of(colour_value(c.colour))) << c.line;

        client_reset();
        // A set bit in ignore_msgs hides that kind. The cast only changes the type from unsigned
        // to signed 16 bits.
        settings_edit().ignore_msgs = static_cast<int16_t>(c.kind);
        feed_line(c.line);
        EXPECT_TRUE(window_rows().empty()) << "hidden as its own kind: " << c.line;

        client_reset();
        // The complement is taken in int and so has high bits set; the AND with MSG_ALL leaves
        // just the message kinds. Together with the pass before, this pins the kind from both
        // sides: hiding it hides the row, and hiding the rest does not. For the 451 row the mask
        // comes out as 0, so nothing is hidden.
        settings_edit().ignore_msgs = static_cast<int16_t>(MSG_ALL & ~c.kind);
        feed_line(c.line);
        EXPECT_EQ(last_row(), c.shown) << "shown with all other kinds hidden: " << c.line;
    }
}

// No row and nothing sent are checked together, so a reply that is quiet on the screen but answers
// the server would fail too. Silent does not mean without effect: 306 also sets the away flag,
// which the next test covers.
TEST(NumericReply, SilentRepliesShowNothing) {
    const char* lines[] = {
        ":s 004 joe irc.x.y 2.8 oiws biklmnopstv\r\n",
        ":s 306 joe :You have been marked as being away\r\n",
        ":s 366 joe #c :End of /NAMES list.\r\n",
    };
    for (const char* line : lines) {
        client_reset();
        feed_line(line);
        EXPECT_TRUE(window_rows().empty()) << line;
        EXPECT_EQ(tb_sent(), "") << line;
    }
}

// The order matters: 306 comes first so that the flag is 1 when 305 arrives. On a fresh client a
// final 0 would not prove that 305 had cleared it.
TEST(NumericReply, AwayRepliesSetAndClearTheFlag) {
    client_reset();
    feed_line(":s 306 joe :You have been marked as being away\r\n");
    EXPECT_EQ(my_session.away, 1);
    feed_line(":s 305 joe :You are no longer marked as being away\r\n");
    EXPECT_EQ(my_session.away, 0);
}

// The offset is in seconds and is added to the server's time before it is written out. With 3600,
// 15:12:52 becomes 16:12:52; with -86400 the weekday and the date both step back, from Mon May 23
// to Sun May 22. In the 317 case only the sign-on time moves, as the idle time is a length and
// stays "5 s".
TEST(NumericReply, DateTextsFollowTheTimeOffset) {
    struct {
        int32_t offset;
        const char* line;
        const char* shown;
    } cases[] = {
        {3600, ":s 333 joe #c bob 769705972\r\n", "* Topic set by bob on Mon May 23 16:12:52 1994"},
        {-86400, ":s 333 joe #c bob 769705972\r\n", "* Topic set by bob on Sun May 22 15:12:52 1994"},
        {3600, ":s 317 joe bob 5 769705972 :idle\r\n",
         "* bob has been idle 5 s, signed on Mon May 23 16:12:52 1994"},
    };
    for (const auto& c : cases) {
        client_reset();
        config_edit().time_offset = c.offset;
        feed_line(c.line);
        EXPECT_EQ(last_row(), c.shown) << c.line;
    }
}

// C library date texts such as those of ctime end in a newline of their own. If that newline were
// kept beside the line's own end, an empty row would stand between the two replies and the count
// would be 3.
TEST(NumericReply, TopicDateEndsTheLineOnce) {
    client_reset();
    feed_line(":s 333 joe #c bob 769705972\r\n");
    feed_line(":s 332 joe #c :next\r\n");
    auto rows = window_rows();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0], "* Topic set by bob on Mon May 23 15:12:52 1994");
    EXPECT_EQ(rows[1], "*** Topic is next");
}

// The filter compares the user count of a 322 line, here 3, with the minimum: a minimum of 3 lets
// it through and 4 does not. The case with a maximum of 2 and both flags at 0 is still shown.
TEST(NumericReply, ChannelListHonoursTheMinimumOnly) {
    struct {
        // The minimum is a signed byte, so 200 is held as 200 - 256 = -56. Compared as signed, a
        // count of 3 is above it, and such a minimum filters nothing out here.
        int8_t min, max;
        uint8_t priv, pub;
        const char* line;
        bool shown;
    } cases[] = {
        {5, 0, 1, 1, ":s 322 joe #c 3 :hi\r\n", false},  {0, 0, 1, 1, ":s 322 joe #c 3 :hi\r\n", true},
        {3, 0, 1, 1, ":s 322 joe #c 3 :hi\r\n", true},   {4, 0, 1, 1, ":s 322 joe #c 3 :hi\r\n", false},
        {-56, 0, 1, 1, ":s 322 joe #c 3 :hi\r\n", true},  // /list -min 200
        {0, 2, 0, 0, ":s 322 joe #c 3 :hi\r\n", true},  // recorded, not applied
        {2, 0, 1, 1, ":s 322 joe #c 3\r\n", true},
    };
    for (const auto& c : cases) {
        client_reset();
        set_list_filter({c.min, c.max, c.priv, c.pub});
        feed_line(c.line);
        // An empty window stands for a filtered line, which works because the reset leaves no
        // earlier rows behind.
        EXPECT_EQ(!window_rows().empty(), c.shown) << int(c.min) << " " << c.line;
    }
    client_reset();
    feed_line(":s 322 joe #c 3\r\n");
    // With no topic the row ends after the count, without trailing blanks. The name fills 11
    // columns and is cut to that, as "#a_very_lon" in the big table shows; the count starts at the
    // left of its own column, and a longer one such as 12345678 is not cut.
    EXPECT_EQ(last_row(), "*** #c            3");
}

// Covers both outcomes of a 324 reply. While QUERY_JOIN_MODE is pending, the reply is stored
// without being shown and uses up the query; after that, the same numeric is stored and shown.
TEST(NumericReply, ChannelModeReplyAfterOwnJoinIsTakenSilently) {
    client_reset();
    join_channel("#c");
    // Stands in for the mode request that follows the user's own join. The channel must be joined
    // first, since the reply is stored in its entry.
    set_pending_query(QUERY_JOIN_MODE);
    feed_line(":s 324 joe #c +ntk sesame\r\n");
    EXPECT_TRUE(window_rows().empty());
    EXPECT_EQ(my_session.pending_query, QUERY_NONE);
    EXPECT_STREQ(channels[0].modes, "+ntk");
    // The key is taken from the parameter after the mode word and kept apart, so modes holds
    // "+ntk" without "sesame".
    EXPECT_STREQ(channels[0].key, "sesame");

    // The next one is asked for by the user and shown.
    feed_line(":s 324 joe #c +tn\r\n");
    EXPECT_EQ(last_row(), "*** Mode on #c is +tn");
    EXPECT_STREQ(channels[0].modes, "+tn");
    EXPECT_EQ(my_session.pending_query, QUERY_NONE);
}

// A pending query of another sort must not swallow a mode reply. Only QUERY_JOIN_MODE makes it
// silent, so QUERY_OWN_HOST is still waiting afterwards for its own 302.
TEST(NumericReply, ChannelModeReplyDuringRegistrationIsShown) {
    client_reset();
    // The second argument joins as channel operator, which the mode text records as a leading "@".
    join_channel("#c", true);
    set_pending_query(QUERY_OWN_HOST);
    feed_line(":s 324 joe #c +s\r\n");
    EXPECT_EQ(last_row(), "*** Mode on #c is +s");
    EXPECT_EQ(my_session.pending_query, QUERY_OWN_HOST);
    // The reply replaces the mode word behind the "@" but keeps the mark itself. Losing it here
    // would make the client forget its operator status on each mode query.
    EXPECT_STREQ(channels[0].modes, "@+s");

    // A mode word sent as trailing text is read all the same.
    feed_line(":s 324 joe #c :+nt\r\n");
    EXPECT_EQ(last_row(), "*** Mode on #c is +nt");
    EXPECT_STREQ(channels[0].modes, "@+nt");
}

// In the mode text, a leading "@" means that the user is operator on that channel, and the mode
// word follows it.
struct NamesCase {
    const char* nick;
    const char* channel;  // joined before the reply
    const char* modes;  // its mode text before
    const char* line;
    const char* after;  // its mode text after
};

// Rules for the walk through a 353 list: channel and nick are compared without regard to case, the
// whole name must match, and the "@" is put in front of the mode text once, so "@+nt" does not
// become "@@+nt". The user's name without "@" leaves "+nt" as it was, as does "@" on somebody
// else.
TEST(NumericReply, NamesReplyMarksOwnOperatorStatus) {
    const NamesCase cases[] = {
        {"joe", "#c", "+nt", ":s 353 joe = #c :bob @joe +ann\r\n", "@+nt"},
        {"joe", "#c", "", ":s 353 joe = #C :@JOE\r\n", "@"},
        {"joe", "#c", "@+nt", ":s 353 joe = #c :@joe\r\n", "@+nt"},
        {"joe", "#c", "+nt", ":s 353 joe = #c :joe @bob\r\n", "+nt"},
        {"joe", "#c", "+nt", ":s 353 joe = #c :@joex @jo\r\n", "+nt"},
        {"joe", "#c", "+nt", ":s 353 joe = #c :bob  @joe\r\n", "+nt"},  // the walk ends at an empty name
        {"joe", "#c", "+nt", ":s 353 joe = #d :@joe\r\n", "+nt"},  // another channel
        {"joe", "#c", "+nt", ":s 353 joe = #c\r\n", "+nt"},
        // A nick of the full 31 characters still finds itself behind the "@",
        // and a longer name is not cut down to equal a shorter nick.
        {"abcdefghijklmnopqrstuvwxyz01234", "#c", "", ":s 353 x = #c :@abcdefghijklmnopqrstuvwxyz01234\r\n",
         "@"},
        {"abcdefghijklmnopqrstuvwxyz01234", "#c", "", ":s 353 x = #c :@abcdefghijklmnopqrstuvwxyz01234X\r\n",
         ""},
        {"abcdefghijklmnopqrs", "#c", "", ":s 353 x = #c :@abcdefghijklmnopqrsX\r\n", ""},
        {"abcdefghijklmnopqr", "#c", "", ":s 353 x = #c :@abcdefghijklmnopqrs\r\n", ""},
    };
    for (const auto& c : cases) {
        client_reset();
        // The walk looks for this nick and not for the reply's first parameter: the long-nick
        // cases address the reply to "x" and still find the match.
        session_set_nick(c.nick);
        join_channel(c.channel);
        // Written after the join, straight into the channel's entry, to start each case from a
        // chosen mode text.
        copy_cut(channels[0].modes, c.modes, sizeof channels[0].modes);
        feed_line(c.line);
        EXPECT_STREQ(channels[0].modes, c.after) << c.line;
    }
    client_reset();
    join_channel("#c");
    feed_line(":s 353 joe = #c :bob @joe\r\n");
    // Marking the operator status does not consume the reply; it is shown as well, with its
    // parameters in the order received.
    EXPECT_EQ(last_row(), "*** = #c bob @joe");
}

// Putting "@" in front of a text that already fills the array must push out the last character
// instead of the terminator. The length therefore stays at sizeof - 1 while the first character
// changes.
TEST(NumericReply, ANamesMarkFillingTheModeTextKeepsItInBounds) {
    client_reset();
    join_channel("#c");
    // One less than the array size leaves the last byte for the terminator, so this is the longest
    // text the field can hold.
    std::string full(sizeof channels[0].modes - 1, 'n');
    copy_cut(channels[0].modes, full.c_str(), sizeof channels[0].modes);
    feed_line(":s 353 joe = #c :@joe\r\n");
    EXPECT_EQ(channels[0].modes[0], '@');
    EXPECT_EQ(std::strlen(channels[0].modes), sizeof channels[0].modes - 1);
}

// Follows registration from 001 to the own address. A pending QUERY_OWN_HOST tells the client that
// it is registering: 001 then sets the nick to the one the server used, "joe_" in place of "joe",
// and asks for the address under that new nick. The query stays pending until the 302 answers it.
TEST(Registration, WelcomeTakesTheNickAndAsksForTheOwnHost) {
    client_reset();
    set_pending_query(QUERY_OWN_HOST);
    feed_line(":s 001 joe_ :Welcome to IRC\r\n");
    EXPECT_STREQ(my_session.nick, "joe_");
    EXPECT_EQ(tb_sent(), "USERHOST joe_\r\n");
    EXPECT_EQ(my_session.pending_query, QUERY_OWN_HOST);
    EXPECT_EQ(last_row(), "*** Welcome to IRC");
    EXPECT_EQ(last_row_attr(), attr_of(my_settings.server_col));

    // Emptied so that the later check for nothing sent sees only what the 302 causes.
    tb_sent_clear();
    // The entry has the form nick=+user@host. The sign after "=" is dropped, so the stored user is
    // "j" and the stored host "h.b.z".
    feed_line(":s 302 joe_ :joe_=+j@h.b.z\r\n");
    EXPECT_EQ(last_row(), "* Your host is h.b.z");
    EXPECT_EQ(last_row_attr(), attr_of(my_settings.me_col));
    ASSERT_NE(my_session.host, nullptr);
    EXPECT_STREQ(my_session.host, "h.b.z");
    ASSERT_NE(my_session.host_user, nullptr);
    EXPECT_STREQ(my_session.host_user, "j");
    // The answer clears the query. This is what turns the next 302 into an ordinary reply that is
    // shown and not stored.
    EXPECT_EQ(my_session.pending_query, QUERY_NONE);
    EXPECT_EQ(tb_sent(), "");

    // Later replies are shown, and leave the own address alone.
    feed_line(":s 302 joe_ :joe_=+k@other.host\r\n");
    EXPECT_EQ(last_row(), "*** (joe_!k@other.host)");
    EXPECT_STREQ(my_session.host, "h.b.z");
    EXPECT_STREQ(my_session.host_user, "j");
}

// The poll follows the USERHOST line in the same answer to 001. With an empty list, as in the test
// before, no ISON is sent at all.
TEST(Registration, WelcomeSendsTheFirstNotifyPoll) {
    client_reset();
    // Added before the 001 arrives, because the poll is built from the list at that moment.
    add_notify(notify_list, "bob");
    set_pending_query(QUERY_OWN_HOST);
    feed_line(":s 001 joe :Welcome\r\n");
    EXPECT_EQ(tb_sent(), "USERHOST joe\r\nISON bob \r\n");
}

// Without a pending QUERY_OWN_HOST a 001 is only text: the nick "other" is not taken over and no
// USERHOST goes out.
TEST(Registration, WelcomeOutsideRegistrationOnlyShows) {
    client_reset();
    feed_line(":s 001 other :Welcome\r\n");
    EXPECT_STREQ(my_session.nick, "joe");
    EXPECT_EQ(tb_sent(), "");
    EXPECT_EQ(last_row(), "*** Welcome");
}

// Servers allow nicks of 30 characters and more: 63 are kept whole.
TEST(Registration, LongNickFromTheServerIsKeptWhole) {
    // 26 + 10 + 26 + 1 characters make exactly 63.
    const std::string nick = "abcdefghijklmnopqrstuvwxyz0123456789abcdefghijklmnopqrstuvwxyz0";
    client_reset();
    set_pending_query(QUERY_OWN_HOST);
    feed_line(":s 001 " + nick + " :Welcome\r\n");
    EXPECT_EQ(std::string(my_session.nick), nick);
    EXPECT_EQ(tb_sent(), "USERHOST " + nick + "\r\n");

    client_reset();
    set_pending_query(QUERY_OWN_HOST);
    // With five more characters the name has 68, and the first 63 are kept. The cut is made at the
    // end, so the result equals the nick of the first half.
    feed_line(":s 001 " + nick + "56789 :Welcome\r\n");
    EXPECT_EQ(std::string(my_session.nick), nick);
}

// An own-host query that is set again stores again, replacing both parts. In "=-~j" the "-" is the
// sign and is dropped, while "~" belongs to the user name and is kept.
TEST(Registration, ASecondRegistrationReplacesTheOwnAddress) {
    client_reset();
    set_pending_query(QUERY_OWN_HOST);
    feed_line(":s 302 joe :joe=+j@first.host\r\n");
    set_pending_query(QUERY_OWN_HOST);
    feed_line(":s 302 joe :joe=-~j@second.host\r\n");
    EXPECT_STREQ(my_session.host, "second.host");
    EXPECT_STREQ(my_session.host_user, "~j");
}

// A 302 is read in the light of two pieces of session state, the ban mode and the pending query;
// the cases set both and check what becomes of the ban mode.
struct UserhostCase {
    int16_t ban_mode;
    int16_t pending;
    const char* line;
    const char* shown;  // nullptr: nothing shown
    int16_t ban_mode_after;
};

// The first three cases show that an empty reply comes before everything else: it reports and
// cancels any ban mode, even with an own-host query pending. The last case shows that a ban mode
// in turn comes before the own-host query, since no "Your host is" appears. In between, only the
// first of several entries is used, a missing user or host reads as empty, a nick is cut at 63
// characters, and the operator mark "*" stays in the shown text.
TEST(UserhostReply, CasesInOrder) {
    const UserhostCase cases[] = {
        {BAN_BAN, QUERY_NONE, ":s 302 joe :\r\n", "*** Sorry! Not here", BAN_NONE},
        {BAN_UNBAN, QUERY_NONE, ":s 302 joe\r\n", "*** Sorry! Not here", BAN_NONE},
        {BAN_KICKBAN, QUERY_OWN_HOST, ":s 302 joe :\r\n", "*** Sorry! Not here", BAN_NONE},
        {BAN_NONE, QUERY_NONE, ":s 302 joe :op*=-o@x.y\r\n", "*** (op*!o@x.y)", BAN_NONE},
        {BAN_NONE, QUERY_NONE, ":s 302 joe :bob=+b@h1 ann=+a@h2\r\n", "*** (bob!b@h1)", BAN_NONE},
        {BAN_NONE, QUERY_NONE, ":s 302 joe :bob=+b@h1 \r\n", "*** (bob!b@h1)", BAN_NONE},
        {BAN_NONE, QUERY_NONE, ":s 302 joe :bob\r\n", "*** (bob!@)", BAN_NONE},
        {BAN_NONE, QUERY_NONE, ":s 302 joe :bob=\r\n", "*** (bob!@)", BAN_NONE},
        {BAN_NONE, QUERY_NONE, ":s 302 joe :bob=+b\r\n", "*** (bob!b@)", BAN_NONE},
        {BAN_NONE, QUERY_NONE, ":s 302 joe :bob=+b@\r\n", "*** (bob!b@)", BAN_NONE},
        {BAN_NONE, QUERY_NONE,
         ":s 302 joe :abcdefghijklmnopqrstuvwxyz0123456789abcdefghijklmnopqrstuvwxyz0123456789=+b@h\r\n",
         "*** (abcdefghijklmnopqrstuvwxyz0123456789abcdefghijklmnopqrstuvwxyz0!b@h)", BAN_NONE},
        {BAN_UNBAN, QUERY_NONE, ":s 302 joe :bob=+b@pc.x.y\r\n", nullptr, BAN_UNBAN},
        {BAN_UNBAN, QUERY_OWN_HOST, ":s 302 joe :bob=+b@pc.x.y\r\n", nullptr, BAN_UNBAN},
    };
    for (const auto& c : cases) {
        client_reset();
        join_channel("#c", true);
        set_ban_mode(c.ban_mode);
        set_pending_query(c.pending);
        feed_line(c.line);
        if (c.shown)
            EXPECT_EQ(last_row(), c.shown) << c.line;
        else
            EXPECT_TRUE(window_rows().empty()) << c.line;
        EXPECT_EQ(my_session.ban_mode, c.ban_mode_after) << c.line;
        // Also holds for the unban cases: a 302 only records the target, and the MODE line waits
        // for the entries of the ban list.
        EXPECT_EQ(tb_sent(), "") << c.line;
    }
    client_reset();
    set_ban_mode(BAN_BAN);
    // The refusal text is compared in the table above without its colour, so that is checked here
    // once.
    feed_line(":s 302 joe :\r\n");
    EXPECT_EQ(last_row_attr(), attr_of(my_settings.error_col));
}

// The three unban_ globals are what the entries of the ban list are matched against later. A "*"
// left on the nick would make "op*" miss a mask written for "op", so it is removed, while the "~"
// of the user name is part of the real address and stays.
TEST(UserhostReply, UnbanRecordsTheTargetWithoutTheOperatorMark) {
    struct {
        const char* line;
        const char *nick, *user, *host;
    } cases[] = {
        {":s 302 joe :bob=+b@pc.x.y\r\n", "bob", "b", "pc.x.y"},
        {":s 302 joe :op*=-~o@x.y\r\n", "op", "~o", "x.y"},
    };
    for (const auto& c : cases) {
        client_reset();
        join_channel("#c", true);
        set_ban_mode(BAN_UNBAN);
        feed_line(c.line);
        EXPECT_STREQ(unban_nick, c.nick) << c.line;
        EXPECT_STREQ(unban_user, c.user) << c.line;
        EXPECT_STREQ(unban_host, c.host) << c.line;
    }
}

// What the ban lines must be: the masks made of the reply's user and host,
// blurred by scramble, the host first and then the user name.
std::string blurred(const char* text, std::vector<std::string>& order) {
    // scramble changes its argument in place, so the literal is copied to a buffer that can be
    // written.
    char t[100];
    copy_cut(t, text, sizeof t);
    scramble(t);
    order.push_back(t);
    return t;
}

// The expected masks are made by running scramble in the test with the same seed as the client
// will use. This works only while the client draws no other random numbers between taking the
// reply and blurring, and blurs the host first.
TEST(UserhostReply, BanSendsBothMasksBlurredHostFirst) {
    for (unsigned seed : {1u, 7u, 12345u}) {
        client_reset();
        join_channel("#c", true);
        std::vector<std::string> order;
        srand(seed);
        std::string host = blurred("pc.x.y", order);
        std::string user = blurred("bobby", order);
        // Starts the sequence again from the same point, so the client's scramble calls repeat the
        // draws made just above.
        srand(seed);
        set_ban_mode(BAN_BAN);
        feed_line(":s 302 joe :bob=+bobby@pc.x.y\r\n");
        // The user is blurred once and the result is used in both masks. A second blurring for the
        // wide mask could give another text and would also use up further draws.
        EXPECT_EQ(tb_sent(), "MODE #c +bb *!" + user + "@" + host + " *!" + user + "@*\r\n\n");
        EXPECT_EQ(my_session.ban_mode, BAN_NONE);
        EXPECT_TRUE(window_rows().empty());
    }
}

// The mode letters and their parameters go in the same order: "-o" takes "bob" and "+bb" the two
// masks. The nick has lost its "*" in both the MODE and the KICK line, and the kick goes last,
// after the bans are in place.
TEST(UserhostReply, KickBanTakesOpBansAndKicks) {
    for (unsigned seed : {2u, 99u}) {
        client_reset();
        join_channel("#c", true);
        std::vector<std::string> order;
        srand(seed);
        std::string host = blurred("pc.x.y", order);
        std::string user = blurred("bobby", order);
        srand(seed);
        set_ban_mode(BAN_KICKBAN);
        feed_line(":s 302 joe :bob*=+bobby@pc.x.y\r\n");
        EXPECT_EQ(tb_sent(),
                  "MODE #c -o+bb bob *!" + user + "@" + host + " *!" + user + "@*\r\n\nKICK #c bob\n\n");
        EXPECT_EQ(my_session.ban_mode, BAN_NONE);
    }
}

TEST(UserhostReply, BanMasksOnlyEverTurnCharactersIntoQuestionMarks) {
    client_reset();
    join_channel("#c", true);
    // A user name no blurred "b" can stand for.
    session_edit().host_user = strdup("joe-j");
    // Seeded once, outside the loop, so the twenty rounds run on through the sequence and meet
    // different blurs instead of repeating one.
    srand(3);
    for (int i = 0; i < 20; i++) {
        tb_sent_clear();
        // Set in each round because a completed ban puts the mode back to BAN_NONE, and the next
        // 302 would merely be shown.
        set_ban_mode(BAN_BAN);
        feed_line(":s 302 joe :bob=+b@pc.x.y\r\n");
        std::string s = tb_sent();
        const std::string head = "MODE #c +bb *!";
        // Ends the test if the line is too short or different, since substr throws when it is
        // asked to start beyond the end of the string.
        ASSERT_EQ(s.compare(0, head.size(), head), 0) << s;
        // Offsets after the head, for example in "b@p?.x.y *!b@*": the user is at 0, the "@" at 1,
        // the six characters of the host at 2 to 7, and the second mask starts at 8. This holds
        // because blurring replaces characters one for one and keeps the length.
        std::string user1 = s.substr(head.size(), 1);
        std::string host = s.substr(head.size() + 2, 6);
        EXPECT_TRUE(user1 == "b" || user1 == "?") << s;
        for (size_t k = 0; k < host.size(); k++) EXPECT_TRUE(host[k] == "pc.x.y"[k] || host[k] == '?') << s;
        EXPECT_EQ(s.substr(head.size() + 1, 1), "@") << s;
        EXPECT_EQ(s.substr(head.size() + 8), " *!" + user1 + "@*\r\n\n") << s;
    }
}

// Ergo names every user "~u": "*!~u@*" would ban the user too, so it is
// not sent, and the other mask goes alone.
TEST(UserhostReply, ABanMaskThatCoversTheUserIsNotSent) {
    // Both modes are run, as each builds its own MODE line and has to leave out the mask in its
    // own way.
    for (int16_t mode : {BAN_BAN, BAN_KICKBAN}) {
        client_reset();
        join_channel("#c", true);
        set_pending_query(QUERY_OWN_HOST);
        // Gives the client its own address, user "~u" at "me.ergo", through the normal own-host
        // path. The check for masks that cover the user compares against this.
        feed_line(":ergo.test 302 joe :joe=+~u@me.ergo\r\n");
        set_ban_mode(mode);
        tb_sent_clear();
        feed_line(":ergo.test 302 joe :bob=+~u@bob.ergo\r\n");
        const std::string sent = tb_sent();
        // The wide mask ends in "@*", followed by a blank if another parameter comes after it and
        // by "\r" if it is the last, so both forms are looked for.
        EXPECT_EQ(sent.find("@* "), std::string::npos) << sent;
        EXPECT_EQ(sent.find("@*\r"), std::string::npos) << sent;
        // One mask left means one "b" in the mode letters. The mask with the host can go out,
        // since "bob.ergo" has 8 characters and blurring keeps that length, so it cannot match the
        // 7 of "me.ergo". The "-o" is sent although the reply does not mark bob with "*".
        EXPECT_NE(sent.find(mode == BAN_BAN ? "MODE #c +b *!" : "MODE #c -o+b bob *!"), std::string::npos)
            << sent;
        // rfind with position 0 tests for a prefix only. The rest of the row holds the mask, whose
        // blur differs from run to run.
        EXPECT_EQ(last_row().rfind("** Not banning *!", 0), 0u) << last_row();
    }
}

// The whole course of /unban: the command asks for the target's address and the ban list, the 302
// records the address, each 367 is matched against it, and matching masks are gathered until three
// are held or the 368 ends the list.
TEST(UnbanFlow, ThreeMasksGoAtOnceAndTheRestWithTheEndOfTheList) {
    client_reset();
    join_channel("#c", true);
    run_cmd("unban bob");
    // The address is asked for first because the list entries can be matched only once the 302 has
    // been taken.
    EXPECT_EQ(tb_sent(), "USERHOST bob\rMODE #c +b\r\n");
    tb_sent_clear();
    feed_line(":s 302 joe :bob=+b@pc.x.y\r\n");
    feed_line(":s 367 joe #c *!*@*.x.y joe 769705972\r\n");
    feed_line(":s 367 joe #c *!k@* joe 769705972\r\n");  // does not cover bob
    feed_line(":s 367 joe #c bob!*@* joe 769705972\r\n");
    EXPECT_EQ(tb_sent(), "");
    feed_line(":s 367 joe #c *!b@* joe 769705972\r\n");
    EXPECT_EQ(tb_sent(), "MODE #c -bbb *!*@*.x.y bob!*@* *!b@*\r\n");
    // The count goes back to 0 with the sending, so that the next match starts a new line instead
    // of repeating the first three.
    EXPECT_EQ(unban_count, 0);
    tb_sent_clear();
    // The "?" stands for the one-letter user "b" and "pc.*" for the host, so this fourth match is
    // held alone until the list ends.
    feed_line(":s 367 joe #c *!?@pc.* joe 769705972\r\n");
    EXPECT_EQ(tb_sent(), "");
    feed_line(":s 368 joe #c :End of Channel Ban List\r\n");
    EXPECT_EQ(tb_sent(), "MODE #c -b *!?@pc.*\r\n");
    EXPECT_EQ(my_session.ban_mode, BAN_NONE);
    EXPECT_EQ(unban_count, 0);
    EXPECT_EQ(last_row(), "* Finished /unban");
    EXPECT_EQ(last_row_attr(), attr_of(my_settings.me_col));
    // Nothing of the list itself was shown.
    auto rows = window_rows();
    // The two rows are the notice at the start and the one at the end.
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0], "* Unbanning bob");
}

// The number of "b" letters follows the number of masks held, here two. One mask is as wide as
// possible and the other spells out the full address, and both count as covering bob.
TEST(UnbanFlow, TwoLeftOverMasksGoTogether) {
    client_reset();
    join_channel("#c", true);
    set_ban_mode(BAN_UNBAN);
    feed_line(":s 302 joe :bob=+b@pc.x.y\r\n");
    feed_line(":s 367 joe #c *!*@* joe 1\r\n");
    feed_line(":s 367 joe #c bob!b@pc.x.y joe 1\r\n");
    feed_line(":s 368 joe #c :End\r\n");
    EXPECT_EQ(tb_sent(), "MODE #c -bb *!*@* bob!b@pc.x.y\r\n");
}

// An entry without "!" cannot be split into nick and address, so it is reported and not queued.
// The flow itself goes on and finishes normally, with nothing to send.
TEST(UnbanFlow, MaskWithoutBangIsReportedAndKept) {
    client_reset();
    join_channel("#c", true);
    set_ban_mode(BAN_UNBAN);
    feed_line(":s 302 joe :bob=+b@pc.x.y\r\n");
    feed_line(":s 367 joe #c nobang joe 1\r\n");
    EXPECT_EQ(last_row(), "*** BUG! Unable to process unban nobang");
    feed_line(":s 368 joe #c :End\r\n");
    EXPECT_EQ(tb_sent(), "");
    EXPECT_EQ(last_row(), "* Finished /unban");
}

// The command has already asked for the ban list when the empty 302 arrives, so the list still
// comes in. With the ban mode cancelled, its entries and its end are shown like those of any other
// list, and no ban is removed.
TEST(UnbanFlow, EmptyUserhostReplyCancelsAndTheListIsShown) {
    client_reset();
    join_channel("#c", true);
    run_cmd("unban ghost");
    tb_sent_clear();
    feed_line(":s 302 joe :\r\n");
    EXPECT_EQ(last_row(), "*** Sorry! Not here");
    EXPECT_EQ(my_session.ban_mode, BAN_NONE);
    feed_line(":s 367 joe #c *!*@* joe 1\r\n");
    // The time 1 is one second after the start of 1970; the day is padded to two columns, hence
    // the double blank.
    EXPECT_EQ(last_row(), "*** Ban: #c *!*@* by joe on Thu Jan  1 00:00:01 1970");
    feed_line(":s 368 joe #c :End of Channel Ban List\r\n");
    EXPECT_EQ(last_row(), "*** #c End of Channel Ban List");
    EXPECT_EQ(tb_sent(), "");
}

TEST(UnbanFlow, LongMasksNeverOverfillTheUnbanLine) {
    client_reset();
    join_channel("#c", true);
    set_ban_mode(BAN_UNBAN);
    feed_line(":s 302 joe :bob=+b@pc.x.y\r\n");
    // Masks of about 90 characters: three of them do not fit the line's
    // 200 bytes, so the two held go out before the third is taken.
    feed_line(":s 367 joe #c *!b*@" + std::string(84, '*') + " joe 1\r\n");
    feed_line(":s 367 joe #c *!*b@" + std::string(84, '*') + " joe 1\r\n");
    EXPECT_EQ(tb_sent(), "");
    feed_line(":s 367 joe #c *!*b*@" + std::string(84, '*') + " joe 1\r\n");
    // The masks have 89, 89 and 90 characters. Two with a blank between them take 179, and a third
    // would bring the text past 200, so the pair goes early as "-bb" and not at the usual three.
    EXPECT_EQ(tb_sent(),
              "MODE #c -bb *!b*@" + std::string(84, '*') + " *!*b@" + std::string(84, '*') + "\r\n");
    tb_sent_clear();
    feed_line(":s 368 joe #c :End\r\n");
    // The mask that forced the early sending is not lost: it became the first of a new line and
    // goes with the end of the list.
    EXPECT_EQ(tb_sent(), "MODE #c -b *!*b*@" + std::string(84, '*') + "\r\n");
    // Strictly less, as the terminator needs a byte of the array too.
    EXPECT_LT(std::strlen(unban_line), sizeof unban_line);
}

// The mask has 2 + 220 + 2 = 224 characters, more than the line can hold even when empty. The mask
// already held is sent first, then the long one in a line of its own without passing through
// unban_line, so the end of the list finds nothing left.
TEST(UnbanFlow, AMaskLongerThanTheUnbanLineIsRemovedOnItsOwn) {
    client_reset();
    join_channel("#c", true);
    set_ban_mode(BAN_UNBAN);
    feed_line(":s 302 joe :bob=+b@pc.x.y\r\n");
    feed_line(":s 367 joe #c *!*@* joe 1\r\n");
    std::string huge = "*!" + std::string(220, '*') + "@*";
    feed_line(":s 367 joe #c " + huge + " joe 1\r\n");
    EXPECT_EQ(tb_sent(), "MODE #c -b *!*@*\r\nMODE #c -b " + huge + "\r\n");
    tb_sent_clear();
    feed_line(":s 368 joe #c :End\r\n");
    EXPECT_EQ(tb_sent(), "");
}

TEST(NumericReply, AJoinRefusalAtTheLimitOfTheLineStaysInBounds) {
    client_reset();
    std::string head = ":s 474 joe #c :";
    // The whole line fills the receive buffer to its last byte.
    std::string text(RX_LINE_SIZE - 1 - head.size() - 2, 'x');
    feed_line(head + text + "\r\n");
    auto rows = window_rows();
    // Stops here on an empty window, because front() on an empty vector is undefined.
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows.front(), "*** #c");  // the long word wraps to the next rows
    EXPECT_GT(rows.size(), 1u);
}

}  // namespace
