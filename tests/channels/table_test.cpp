/*
 * Checks the channel table, whose rows lie in the global channels array without gaps, the current
 * channel in row 0. The tests join channels with add_channel, set a row's modes, limit and key by
 * hand, then pass tokenized server lines to update_modes or setchannel_mode and read the rows
 * back. Since the table is shared, the loops over mode cases call client_reset before each one.
 * Several tests pass a name that lies inside the table, because the rows move while such a call is
 * running.
 */
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "channels/channels.h"
#include "config/config.h"
#include "server/server.h"
#include "session/session.h"
#include "tests/support/fixture.h"

namespace {

// Free rows are dropped from the end only. A hole between two channels stays in the result as an
// empty string, so a comparison with the expected names fails on it.
std::vector<std::string> names() {
    std::vector<std::string> v;
    for (int i = 0; i < MAX_CHANNELS; i++) v.push_back(channels[i].name);
    while (!v.empty() && v.back().empty()) v.pop_back();
    return v;
}

// The last name joined ends in row 0, so joining #a, #b, #c gives the rows #c, #b, #a.
void fill(const std::vector<std::string>& joined) {
    for (const auto& n : joined) add_channel(n.c_str());
}

// The words array of a server line, as the tokenizer makes it.
struct Words {
    char line[1000];
    Twords w;
    // Starts past the leading colon, which the lines here must therefore have. Word 0 is then the
    // sender and word 1 the command; a MODE line has its channel in word 2, its letters in word 3
    // and the first parameter in word 4.
    explicit Words(const std::string& text) {
        copy_cut(line, text.c_str(), sizeof line);
        get_words(line + 1, w);
    }
};

// Writes the fields directly, without the reordering change_mode does, so a test can start from
// any text. The name is left alone, so the channel must have been added first.
void set_row(int row, const char* modes, const char* limit, const char* key) {
    copy_cut(channels[row].modes, modes, sizeof channels[row].modes);
    copy_cut(channels[row].limit, limit, sizeof channels[row].limit);
    copy_cut(channels[row].key, key, sizeof channels[row].key);
}

using V = std::vector<std::string>;

class Table : public ClientTest {};

TEST_F(Table, JoinsMakeTheChannelCurrentAndKeepTheirRows) {
    fill({"#a", "#b", "#c"});
    EXPECT_EQ(names(), (V{"#c", "#b", "#a"}));
    set_row(2, "+nt", "20", "abc");
    // Returns 1 for a channel that was already there, 0 for a new one and -1 when refused. The
    // name is found without regard to case, and the row keeps its old spelling "#a".
    EXPECT_EQ(add_channel("#A"), 1);
    EXPECT_EQ(names(), (V{"#a", "#c", "#b"}));
    EXPECT_STREQ(channels[0].modes, "+nt");
    EXPECT_STREQ(channels[0].limit, "20");
    EXPECT_STREQ(channels[0].key, "abc");
    // Row 1 now holds #c, which never had modes; the fields must travel with their own channel.
    EXPECT_EQ(channels[1].modes[0], 0);
    EXPECT_EQ(add_channel("#d"), 0);
    EXPECT_EQ(names(), (V{"#d", "#a", "#c", "#b"}));
    // Row 0 held "+nt" a moment ago, so this shows that a new channel does not inherit the fields
    // of the row it takes.
    EXPECT_EQ(channels[0].modes[0], 0);
    EXPECT_EQ(channels[0].limit[0], 0);
    EXPECT_EQ(channels[0].key[0], 0);
}

TEST_F(Table, ANameFromTheTableItselfRotatesIt) {
    fill({"#c", "#b", "#a"});  // rows A, B, C
    set_row(2, "@+t", "", "k");
    const V expect[] = {{"#c", "#a", "#b"}, {"#b", "#c", "#a"}, {"#a", "#b", "#c"}};
    for (const auto& e : expect) {
        // The argument points into the row that is about to move, and the shifting writes over it.
        // add_channel must not read the name from there afterwards.
        EXPECT_EQ(add_channel(channels[2].name), 1);
        EXPECT_EQ(names(), e);
    }
    // Three turns of three rows bring the table back to where it began, with the fields still
    // beside #c.
    EXPECT_STREQ(channels[2].modes, "@+t");
    EXPECT_STREQ(channels[2].key, "k");
}

TEST_F(Table, AFullTableRefusesANewChannel) {
    V ten;
    for (int i = 0; i < MAX_CHANNELS; i++) ten.push_back("#" + std::to_string(i));
    fill(ten);
    V before = names();
    EXPECT_EQ(add_channel("#new"), -1);
    // A refusal changes nothing: no channel is dropped to make room and the order stays.
    EXPECT_EQ(names(), before);
    EXPECT_EQ(find_channel("#new"), -1);
    // One of the ten still moves to the front.
    EXPECT_EQ(add_channel("#0"), 1);
    EXPECT_EQ(names().front(), "#0");
    // The 10 here and the row 9 below are written out and hold while MAX_CHANNELS is 10.
    EXPECT_EQ(names().size(), 10u);
    EXPECT_EQ(add_channel(channels[9].name), 1);
    // With #0 moved to the front, #1 had become the last row.
    EXPECT_EQ(names().front(), "#1");
}

// An empty name marks a free row, where a search stops, so a row stored under it would hide the
// rows behind it. A null name is refused the same way.
TEST_F(Table, AnEmptyNameIsRefused) {
    EXPECT_EQ(add_channel(""), -1);
    EXPECT_TRUE(names().empty());
    fill({"#a", "#b"});
    EXPECT_EQ(add_channel(""), -1);
    EXPECT_EQ(names(), (V{"#b", "#a"}));
    EXPECT_EQ(add_channel(nullptr), -1);
    EXPECT_EQ(names(), (V{"#b", "#a"}));
}

TEST_F(Table, ALongNameIsCutToItsField) {
    std::string longer = "#" + std::string(400, 'x');
    EXPECT_EQ(add_channel(longer.c_str()), 0);
    // The field keeps 299 characters and the NUL.
    EXPECT_EQ(std::string(channels[0].name), longer.substr(0, 299));
    // The same long name finds its row again.
    add_channel("#b");
    // The lookup has to allow for the cut as well; comparing all 401 characters with the stored
    // 299 would find nothing and add a second row.
    EXPECT_EQ(add_channel(longer.c_str()), 1);
    EXPECT_EQ(names().size(), 2u);
}

TEST_F(Table, FindStopsAtTheFirstFreeRow) {
    fill({"#a", "#b"});
    EXPECT_EQ(find_channel("#B"), 0);
    EXPECT_EQ(find_channel("#a"), 1);
    EXPECT_EQ(find_channel("#z"), -1);
    // An empty name must not match the free row that ends the search.
    EXPECT_EQ(find_channel(""), -1);
    // A stray row past the free one is never looked at.
    copy_cut(channels[5].name, "#stray", sizeof channels[5].name);
    EXPECT_EQ(find_channel("#stray"), -1);
}

struct PartCase {
    V joined;  // in join order
    const char* part;
    // The names from row 0 down, so the reverse of the join order above less the parted channel.
    V after;
};

TEST_F(Table, PartRemovesTheRowAndClosesTheGap) {
    V ten;
    for (int i = 0; i < MAX_CHANNELS; i++) ten.push_back("#" + std::to_string(i));
    // Walks backwards and stops one short of the first element, which leaves out #0.
    V nine_left(ten.rbegin(), ten.rend() - 1);  // #9 ... #1
    const PartCase cases[] = {
        {{"#a", "#b", "#c"}, "#c", {"#b", "#a"}},
        {{"#a", "#b", "#c"}, "#B", {"#c", "#a"}},
        {{"#a", "#b", "#c"}, "#a", {"#c", "#b"}},
        {{"#a", "#b", "#c"}, "#z", {"#c", "#b", "#a"}},
        {{"#a", "#b", "#c"}, "", {"#c", "#b", "#a"}},
        {{"#a"}, "#a", {}},
        {ten, "#0", nine_left},
    };
    for (const auto& c : cases) {
        client_reset();
        fill(c.joined);
        part_channel(c.part);
        EXPECT_EQ(names(), c.after) << c.part;
        // Closing the gap moves rows up, so the row that was last must be emptied or its channel
        // would stand there twice.
        for (int i = static_cast<int>(c.after.size()); i < MAX_CHANNELS; i++) {
            EXPECT_EQ(channels[i].name[0], 0) << c.part << " row " << i;
            EXPECT_EQ(channels[i].modes[0], 0) << c.part << " row " << i;
        }
    }
}

TEST_F(Table, PartWithANameFromTheTable) {
    fill({"#a", "#b", "#c"});
    // The name passed is overwritten by "#a" when the gap closes. Comparing with it again after
    // that would remove #a too.
    part_channel(channels[1].name);
    EXPECT_EQ(names(), (V{"#c", "#a"}));
}

TEST_F(Table, InitClearsEveryRow) {
    fill({"#a", "#b"});
    // Gives each field something to lose, so that the checks below mean more than that the table
    // was empty.
    set_row(0, "@+t", "5", "k");
    init_channels();
    for (int i = 0; i < MAX_CHANNELS; i++) {
        EXPECT_EQ(channels[i].name[0], 0);
        EXPECT_EQ(channels[i].modes[0], 0);
        EXPECT_EQ(channels[i].limit[0], 0);
        EXPECT_EQ(channels[i].key[0], 0);
    }
}

struct ChangeCase {
    const char* modes;
    int set;
    char letter;
    const char* after;
};

// Known letters come out in the order p, m, s, i, n, t, l, k and others follow in the order they
// had: "+xyzt" with i becomes "+itxyz". The '@' and '+' stay in front, and text after a blank is
// dropped, as in "+kt extra" with s giving "+stk".
TEST_F(Table, ChangeModeRewritesTheLettersInTheirOrder) {
    const ChangeCase cases[] = {
        {"@+tn", 1, 'k', "@+ntk"},     {"+tn", 0, 't', "+n"},
        {"+tn", 1, 't', "+nt"},        {"", 1, 'l', "l"},
        {"+n", 0, 'k', "+n"},          {"+xyzt", 1, 'i', "+itxyz"},
        {"+kt extra", 1, 's', "+stk"}, {"@", 0, 'o', "@"},
        {"@", 1, 'm', "@m"},
    };
    for (const auto& c : cases) {
        client_reset();
        add_channel("#c");
        set_row(0, c.modes, "", "");
        change_mode(0, c.set, c.letter);
        EXPECT_STREQ(channels[0].modes, c.after) << c.modes << " " << c.set << c.letter;
    }
}

TEST_F(Table, ChangeModeOnAFullModeText) {
    add_channel("#c");
    std::string junk(199, 'x');
    set_row(0, junk.c_str(), "", "");
    change_mode(0, 1, 't');
    // The field was full, so the t placed in front pushes the last x out.
    EXPECT_EQ(std::string(channels[0].modes), "t" + std::string(198, 'x'));
    // Row numbers just outside the table on either side; the calls have to return without using
    // them as an index.
    change_mode(-1, 1, 't');
    change_mode(MAX_CHANNELS, 1, 't');
}

struct ModeCase {
    const char* modes;  // before
    const char* line;
    const char* after;
    const char* limit;
    const char* key;
};

// Our nick is joe, so o sets or clears the '@' for him alone. For anybody else o still uses up its
// word: in "+ok amy thekey" k gets "thekey". Letters are read from the one word after the channel,
// so the later "+l 9" in the Iv row sets no limit. Without a PREFIX reply h takes no nick, and k
// gets "bob".
TEST_F(Table, UpdateModesAppliesAModeLine) {
    const ModeCase cases[] = {
        {"+tn", ":s MODE #c +o joe", "@+tn", "", ""},
        {"@+tn", ":s MODE #c -o JOE", "+tn", "", ""},
        {"+tn", ":s MODE #c +o bob", "+tn", "", ""},
        {"@+tn", ":s MODE #c -o bob", "@+tn", "", ""},
        {"@+tn", ":s MODE #c +o joe", "@+tn", "", ""},
        {"+tn", ":s MODE #c +o", "+tn", "", ""},
        {"+tn", ":s MODE #c +k sesame", "+ntk", "", "sesame"},
        {"@+tn", ":s MODE #c +k sesame", "@+ntk", "", "sesame"},
        {"+nt", ":s MODE #c +l 20", "+ntl", "20", ""},
        {"+nt", ":s MODE #c +l", "+ntl", "", ""},
        // A word without a sign removes.
        {"+tn", ":s MODE #c t", "+n", "", ""},
        {"", ":s MODE #c +psmi", "pmsi", "", ""},
        {"+psmint", ":s MODE #c -p+t-sm", "+int", "", ""},
        // Each letter that takes a parameter takes the next one, in order.
        {"+n", ":s MODE #c +ok joe sesame", "@+nk", "", "sesame"},
        {"+n", ":s MODE #c +ok amy thekey", "+nk", "", "thekey"},
        {"+n", ":s MODE #c +kl sesame 20", "+nlk", "20", "sesame"},
        {"+n", ":s MODE #c +oo bob joe", "@+n", "", ""},
        {"+n", ":s MODE #c +ol bob 7", "+nl", "7", ""},
        {"+n", ":s MODE #c +lo 20 joe", "@+nl", "20", ""},
        {"+n", ":s MODE #c -k+o x joe", "@+n", "", ""},
        {"+n", ":s MODE #c +vo bob joe", "@+n", "", ""},
        {"+n", ":s MODE #c +bek a!*@* b!*@* sesame", "+nk", "", "sesame"},
        {"+n", ":s MODE #c +Iv c!*@* bob +l 9", "+n", "", ""},
        {"+n", ":s MODE #c +Ivl c!*@* bob 9", "+nl", "9", ""},
        {"+n", ":s MODE #c -vb+o bob *!*@* joe", "@+n", "", ""},
        // An unset limit takes no parameter; letters the server lists
        // nowhere take none either.
        {"+nl", ":s MODE #c -l+o joe", "@+n", "", ""},
        {"+n", ":s MODE #c +xk sesame", "+nkx", "", "sesame"},
        {"+n", ":s MODE #c +hk bob sesame", "+nk", "", "bob"},
        // Over-long parameters are cut to their fields.
        {"", ":s MODE #c +l 12345678901234", "l", "123456789", ""},
        {"", ":s MODE #c +k 0123456789012345678901234567890123456789", "k", "",
         "01234567890123456789012345678"},
    };
    for (const auto& c : cases) {
        client_reset();
        // Joined first, #x ends in row 1 and serves as the row that must stay untouched.
        add_channel("#x");
        add_channel("#c");
        set_row(0, c.modes, "", "");
        Words w(std::string(c.line) + "\r\n");
        update_modes(w.w, nullptr);
        EXPECT_STREQ(channels[0].modes, c.after) << c.line;
        EXPECT_STREQ(channels[0].limit, c.limit) << c.line;
        EXPECT_STREQ(channels[0].key, c.key) << c.line;
        EXPECT_STREQ(channels[1].name, "#x") << c.line;
        EXPECT_EQ(channels[1].modes[0], 0) << c.line;
    }
}

struct RemoveCase {
    const char* line;
    const char* modes;
    const char* limit;
    const char* key;
};

// Taking k or l away empties its field even if no word follows. In "-l+k 20 new" the l uses no
// word, so 20 goes to k and becomes the key.
TEST_F(Table, RemovingKeyOrLimitEmptiesItAndTakesNoParameter) {
    const RemoveCase cases[] = {
        {":s MODE #c -k", "+ntl", "9", ""},      {":s MODE #c -k sesame", "+ntl", "9", ""},
        {":s MODE #c -l", "+ntk", "", "oldkey"}, {":s MODE #c -l+k 20 new", "+ntk", "", "20"},
        {":s MODE #c -kl", "+nt", "", ""},
    };
    for (const auto& c : cases) {
        client_reset();
        add_channel("#c");
        set_row(0, "+ntlk", "9", "oldkey");
        Words w(std::string(c.line) + "\r\n");
        update_modes(w.w, nullptr);
        EXPECT_STREQ(channels[0].modes, c.modes) << c.line;
        EXPECT_STREQ(channels[0].limit, c.limit) << c.line;
        EXPECT_STREQ(channels[0].key, c.key) << c.line;
    }
}

TEST_F(Table, UpdateModesOfAChannelNotInTheTableDoesNothing) {
    add_channel("#c");
    set_row(0, "+n", "", "");
    Words w(":s MODE #other +tk key\r\n");
    update_modes(w.w, nullptr);
    // A user mode line has the same shape with our nick where the channel would be, and it finds
    // no row.
    Words u(":joe MODE joe +i\r\n");
    update_modes(u.w, nullptr);
    EXPECT_STREQ(channels[0].modes, "+n");
    EXPECT_EQ(channels[0].key[0], 0);
}

TEST_F(Table, ParametersPastTheLastWordReadEmpty) {
    add_channel("#c");
    // The forty o's use up the words of the line, so nothing is left for k and l. Both letters are
    // still set, with empty fields, and no '@' appears because none of the words is our nick.
    std::string line = ":s MODE #c +" + std::string(40, 'o') + "kl";
    for (int i = 4; i < WORDS; i++) line += " w" + std::to_string(i);
    Words w(line + "\r\n");
    update_modes(w.w, nullptr);
    EXPECT_STREQ(channels[0].key, "");
    EXPECT_STREQ(channels[0].limit, "");
    EXPECT_STREQ(channels[0].modes, "lk");
}

TEST_F(Table, AddedBansAreCheckedAgainstTheUser) {
    // The host that the masks below are matched against.
    set_own_address(nullptr, "h.b.z");
    add_channel("#c");
    set_row(0, "@+n", "", "");
    Words w(":bob!u@h MODE #c +b *!*@*\r\n");
    update_modes(w.w, nullptr);
    // The mask covers our address, so the same mask is sent back with -b.
    EXPECT_EQ(tb_sent(), "MODE #c -b *!*@*\r\n");

    // Removing a ban is never checked, and k draws from its own position.
    tb_sent_clear();
    // Nothing may be sent for these: a ban being removed, a b left without a word because k took
    // "key", and a mask that does not fit h.b.z.
    const char* quiet[] = {":bob!u@h MODE #c -b *!*@*\r\n", ":bob!u@h MODE #c +kb key\r\n",
                           ":bob!u@h MODE #c +ob bob *!*@*.other\r\n"};
    for (const char* line : quiet) {
        Words q(line);
        update_modes(q.w, nullptr);
        EXPECT_EQ(tb_sent(), "") << line;
    }
    // The ban is the word after the nick that o takes.
    Words ob(":bob!u@h MODE #c +ob ann *!*@*.b.z\r\n");
    update_modes(ob.w, nullptr);
    EXPECT_EQ(tb_sent(), "MODE #c -b *!*@*.b.z\r\n");
}

struct TakeoverCase {
    const char* modes;  // before
    const char* line;
    const char* after;
    const char* limit;
    const char* key;
};

// The reply's mode word replaces the old one as it stands, without sorting, and a '@' already
// there stays in front. Parameters go to l and k in the order of the letters. A limit or key the
// reply does not mention keeps its value, as "5" and "old" show. The reply has our nick before the
// channel, so its words lie one further on than in a MODE line.
TEST_F(Table, SetchannelModeTakesOverThe324Reply) {
    const TakeoverCase cases[] = {
        {"", ":s 324 joe #c +tnlk 10 sesame", "+tnlk", "10", "sesame"},
        {"@", ":s 324 joe #c +tnlk 10 sesame", "@+tnlk", "10", "sesame"},
        {"@+x", ":s 324 joe #C +tn", "@+tn", "5", "old"},
        {"", ":s 324 joe #c +tnk sesame", "+tnk", "5", "sesame"},
        {"", ":s 324 joe #c +tnl 30", "+tnl", "30", "old"},
        {"", ":s 324 joe #c +kl sesame 30", "+kl", "30", "sesame"},
        {"", ":s 324 joe #c +l 1234567890123", "+l", "123456789", "old"},
        {"", ":s 324 joe #c +k 0123456789012345678901234567890123", "+k", "5",
         "01234567890123456789012345678"},
    };
    for (const auto& c : cases) {
        client_reset();
        add_channel("#c");
        set_row(0, c.modes, "5", "old");
        Words w(std::string(c.line) + "\r\n");
        setchannel_mode(w.w);
        EXPECT_STREQ(channels[0].modes, c.after) << c.line;
        EXPECT_STREQ(channels[0].limit, c.limit) << c.line;
        EXPECT_STREQ(channels[0].key, c.key) << c.line;
    }
}

// 005 PREFIX names the rank modes, which take a nick when set and unset.
TEST_F(Table, RankModesOfThePrefixTakeTheirNick) {
    // In "+qao amy ann joe" each letter takes one nick and joe gets the op. With "(ohv)" the q is
    // no rank: it shows as a plain letter, takes nothing, and k gets "bob". The v takes its nick
    // even where the prefix leaves it out. A prefix without parentheses names no ranks, so h takes
    // no nick.
    struct {
        const char* prefix;
        const char* line;
        const char* modes;
        const char* key;
    } cases[] = {
        {"(qaohv)~&@%+", ":s MODE #c +hk bob sesame", "+nk", "sesame"},
        {"(qaohv)~&@%+", ":s MODE #c +qao amy ann joe", "@+n", ""},
        {"(qaohv)~&@%+", ":s MODE #c -h+k bob sesame", "+nk", "sesame"},
        {"(ohv)@%+", ":s MODE #c +qk bob sesame", "+nkq", "bob"},
        {"(qo)~@", ":s MODE #c +vk bob sesame", "+nk", "sesame"},
        {"no parentheses", ":s MODE #c +hk bob sesame", "+nk", "bob"},
    };
    for (const auto& c : cases) {
        client_reset();
        add_channel("#c");
        set_row(0, "+n", "", "");
        // Must come before the line is applied, because update_modes decides by these letters who
        // takes a word.
        set_prefix_modes(c.prefix);
        Words w(std::string(c.line) + "\r\n");
        update_modes(w.w, nullptr);
        EXPECT_STREQ(channels[0].modes, c.modes) << c.prefix << " " << c.line;
        EXPECT_STREQ(channels[0].key, c.key) << c.prefix << " " << c.line;
    }
}

TEST_F(Table, SetchannelModeCutsALongModeWord) {
    add_channel("#c");
    std::string word = "+" + std::string(298, 't');
    Words w(":s 324 joe #c " + word + "\r\n");
    setchannel_mode(w.w);
    // The word has 299 characters and the field keeps 199 of them.
    EXPECT_EQ(std::string(channels[0].modes), word.substr(0, 199));
    set_row(0, "@", "", "");
    setchannel_mode(w.w);
    // The '@' needs a place of its own, so one letter less of the word fits.
    EXPECT_EQ(std::string(channels[0].modes), "@" + word.substr(0, 198));
    // And the operator mark survives a later change of the letters.
    change_mode(0, 1, 'n');
    // Rewriting the text also folds the many t's into one.
    EXPECT_STREQ(channels[0].modes, "@+nt");
}

// A reply for a channel we are not in neither adds a row nor falls back on row 0.
TEST_F(Table, SetchannelModeForAChannelNotInTheTable) {
    add_channel("#c");
    set_row(0, "+n", "", "");
    Words w(":s 324 joe #d +tnlk 10 sesame\r\n");
    setchannel_mode(w.w);
    EXPECT_STREQ(channels[0].modes, "+n");
    EXPECT_EQ(channels[0].limit[0], 0);
}

}  // namespace
