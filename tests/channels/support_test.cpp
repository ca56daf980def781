// The server's own rules from its 005 reply, with the lines today's servers
// send: which letters take a parameter, who is an operator, which channels
// have modes.
#include <string>
#include <vector>
#include "channels/channels.h"
#include "config/config.h"
#include "screen/screen.h"
#include "session/session.h"
#include "tests/support/client_state.h"
#include "tests/support/fixture.h"

namespace {

const char* const solanum_005[] = {
    ":molybdenum.libera.chat 005 joe CALLERID=g WHOX ETRACE FNC SAFELIST ELIST=CMNTU KNOCK MONITOR=100 "
    "CHANTYPES=# EXCEPTS INVEX CHANMODES=eIbq,k,flj,CFLMPQRSTcgimnprstuz :are supported by this server\r\n",
    ":molybdenum.libera.chat 005 joe CHANLIMIT=#:250 PREFIX=(ov)@+ MAXLIST=bqeI:100 MODES=4 "
    "NETWORK=Libera.Chat STATUSMSG=@+ CASEMAPPING=rfc1459 NICKLEN=16 MAXNICKLEN=16 CHANNELLEN=50 "
    "TOPICLEN=390 DEAF=D :are supported by this server\r\n",
};
const char* const unreal_005[] = {
    ":irc.unrealircd.org 005 joe AWAYLEN=307 BOT=B CASEMAPPING=ascii CHANLIMIT=#:10 "
    "CHANMODES=beI,fkL,lFH,cdimnprstzCDGKMNOPQRSTVZ CHANNELLEN=32 CHANTYPES=# CHATHISTORY=50 "
    "CLIENTTAGDENY=*,-draft/typing,-typing,-draft/reply DEAF=d ELIST=MNUCT EXCEPTS :are supported by "
    "this server\r\n",
    ":irc.unrealircd.org 005 joe EXTBAN=~,acfjmnpqrtCGIOST EXTJWT=1 INVEX KICKLEN=307 KNOCK "
    "MAXLIST=b:60,e:60,I:60 MAXNICKLEN=30 MINNICKLEN=0 MODES=12 MONITOR=128 NAMELEN=50 "
    "NETWORK=UnrealIRCd NICKLEN=30 PREFIX=(qaohv)~&@%+ :are supported by this server\r\n",
};
const char* const ergo_005[] = {
    ":ergo.test 005 joe AWAYLEN=390 BOT=B CASEMAPPING=ascii CHANLIMIT=#:100 CHANMODES=Ibe,k,fl,CEMRUimnstu "
    "CHANNELLEN=64 CHANTYPES=# CHATHISTORY=1000 ELIST=U EXCEPTS EXTJWT=* EXTBAN=,m FORWARD=f INVEX "
    "KICKLEN=390 :are supported by this server\r\n",
    ":ergo.test 005 joe MAXLIST=beI:100 MAXTARGETS=4 MODES MONITOR=100 NETWORK=ErgoTest NICKLEN=32 "
    "PREFIX=(qaohv)~&@%+ STATUSMSG=~&@%+ TARGMAX=NAMES:1,LIST:1,KICK:,WHOIS:1,USERHOST:10 TOPICLEN=390 "
    "UTF8MAPPING=rfc8265 UTF8ONLY WHOX :are supported by this server\r\n",
};
// ircu puts two blanks before the text of its second 005.
const char* const ircu_005[] = {
    ":hub.undernet.org 005 joe MAXNICKLEN=15 TOPICLEN=160 AWAYLEN=160 KICKLEN=160 CHANNELLEN=200 "
    "MAXCHANNELLEN=200 CHANTYPES=#& PREFIX=(ov)@+ STATUSMSG=@+ CHANMODES=b,AkU,Ll,imnpstrDdRcC "
    "CASEMAPPING=rfc1459 NETWORK=UnderNet :are supported by this server\r\n",
    ":hub.undernet.org 005 joe WHOX WALLCHOPS WALLVOICES USERIP CPRIVMSG CPRIVNOTICE SILENCE=25 "
    "MODES=6 MAXCHANNELS=20 MAXBANS=50 NICKLEN=12  :are supported by this server\r\n",
};

class Support : public ClientTest {
protected:
    void server(const char* const* lines, size_t n) {
        for (size_t i = 0; i < n; i++) feed_line(lines[i]);
    }
    template <size_t N>
    void server(const char* const (&lines)[N]) {
        server(lines, N);
    }
};

struct TypedCase {
    const char* const* isupport;  // null: no 005 came
    const char* line;
    const char* modes;
    const char* limit;
    const char* key;
};

// Parameters go to their letters by the server's types, so that the key
// kept for the status line and the rejoin is the real one.
TEST_F(Support, ParametersGoToLettersByTheServersTypes) {
    const TypedCase cases[] = {
        // solanum: f (forward) takes a channel when set, then l its number.
        {solanum_005, ":op!o@h MODE #c +fl #ch 10", "+lf", "10", ""},
        {nullptr, ":op!o@h MODE #c +fl #ch 10", "+lf", "#ch", ""},
        // UnrealIRCd: H (history) is type C; k gets the key.
        {unreal_005, ":op!o@h MODE #c +Hk 100:1440 key", "+kH", "", "key"},
        {unreal_005, ":op!o@h MODE #c +fL 5:10 #over", "+fL", "", ""},
        // solanum's q is a list: the mask is its own, joe gets the op.
        {solanum_005, ":op!o@h MODE #c +qo mask joe", "@+", "", ""},
        {solanum_005, ":op!o@h MODE #c +Cj-q 3:5 mask", "+Cj", "", ""},
        // Ergo: f takes a channel, C and R are modes of the channel.
        {ergo_005, ":op!o@h MODE #c +fCR #elsewhere", "+fCR", "", ""},
        // ircu: A and U are passwords both ways, k the key.
        {ircu_005, ":op!o@h MODE #c +AUk apass upass key", "+kAU", "", "key"},
    };
    for (const auto& c : cases) {
        client_reset();
        if (c.isupport) server(c.isupport, 2);
        join_channel("#c");
        copy_cut(channels[0].modes, "+", sizeof channels[0].modes);
        feed_line(std::string(c.line) + "\r\n");
        EXPECT_STREQ(channels[0].modes, c.modes) << c.line;
        EXPECT_STREQ(channels[0].limit, c.limit) << c.line;
        EXPECT_STREQ(channels[0].key, c.key) << c.line;
    }
}

TEST_F(Support, TheModeReplyIsTypedLikeAModeLine) {
    server(unreal_005);
    join_channel("#c");
    feed_line(":irc.unrealircd.org 324 joe #c +nHlk 100:1440 20 key\r\n");
    EXPECT_STREQ(channels[0].limit, "20");
    EXPECT_STREQ(channels[0].key, "key");
}

// After the link is lost the channel is joined again with its real key.
TEST_F(Support, RejoinAfterALostLinkUsesTheRealKey) {
    server(unreal_005);
    join_channel("#c");
    feed_line(":op!o@h MODE #c +Hk 100:1440 sesame\r\n");
    forget_channels();
    set_pending_query(QUERY_OWN_HOST);
    tb_sent_clear();
    feed_line(":irc.unrealircd.org 001 joe :Welcome\r\n");
    EXPECT_NE(tb_sent().find("JOIN #c sesame\r\n"), std::string::npos) << tb_sent();
}

struct RankCase {
    const char* const* isupport;
    std::vector<const char*> lines;
    bool op;
};

TEST_F(Support, RanksAtOrAboveTheOperatorsMakeTheUserOperator) {
    const RankCase cases[] = {
        {unreal_005, {":op!o@h MODE #c +q joe"}, true},
        {unreal_005, {":op!o@h MODE #c +a joe"}, true},
        {unreal_005, {":op!o@h MODE #c +h joe"}, false},
        // Every rank is kept: taking one leaves the other.
        {unreal_005, {":op!o@h MODE #c +qo joe joe", ":op!o@h MODE #c -o joe"}, true},
        {unreal_005, {":op!o@h MODE #c +qo joe joe", ":op!o@h MODE #c -qo joe joe"}, false},
        // multi-prefix names show every rank.
        {unreal_005, {":irc.unrealircd.org 353 joe = #c :~@+joe bob"}, true},
        {unreal_005, {":irc.unrealircd.org 353 joe = #c :%+joe bob"}, false},
        {ergo_005, {":ergo.test 353 joe = #c :~joe", ":op!o@h MODE #c -q joe"}, false},
        {solanum_005, {":op!o@h MODE #c +o joe"}, true},
        {solanum_005, {":op!o@h MODE #c +v joe"}, false},
    };
    for (const auto& c : cases) {
        client_reset();
        server(c.isupport, 2);
        join_channel("#c");
        for (const char* line : c.lines) feed_line(std::string(line) + "\r\n");
        EXPECT_EQ(channels[0].modes[0] == '@', c.op) << c.lines.back();
    }
}

// IRCnet's "+" channels have no modes: no query for them after the join.
TEST_F(Support, AChannelWithoutModesIsNotAskedForThem) {
    feed_line(
        ":irc.ircnet.test 005 joe CHANTYPES=#&!+ PREFIX=(ov)@+ CHANMODES=beIR,k,l,imnpstaqr :are "
        "supported\r\n");
    for (const char* chan : {"+plus", "#hash"}) {
        tb_sent_clear();
        feed_line(std::string(":joe!j@h JOIN :") + chan + "\r\n");
        const std::string query = std::string("MODE ") + chan + " \r\n";
        EXPECT_EQ(tb_sent(), chan[0] == '+' ? "" : query) << chan;
    }
    EXPECT_STREQ(chantypes(), "#&!+");
}

TEST_F(Support, TheStatusLineShowsEveryLetter) {
    server(solanum_005);
    join_channel("#c");
    feed_line(":irc 324 joe #c +nt\r\n");
    feed_line(":op!o@h MODE #c +CRj 3:5\r\n");
    EXPECT_NE(tb_row(ti.screenheight - 1).find("#c (+ntCRj)"), std::string::npos)
        << tb_row(ti.screenheight - 1);
}

TEST_F(Support, NicklenIsTheServersOwn) {
    EXPECT_EQ(nick_limit(), NICK_SIZE - 1);
    server(ergo_005);
    EXPECT_EQ(nick_limit(), 32);
    server(ircu_005);
    EXPECT_EQ(nick_limit(), 12);
    EXPECT_STREQ(chantypes(), "#&");
    EXPECT_EQ(monitor_limit(), 100);
}

}  // namespace
