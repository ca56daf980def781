// The ignore list: who is hidden and not answered, and its file.
#include "lists/ignore.h"
#include <string>
#include "tests/support/client_state.h"
#include "tests/support/fixture.h"
#include "tests/support/scratch_dir.h"

namespace {

class Ignore : public ClientTest {
protected:
    // The tests read and write ignore.irc through this directory, the same file that the ignore
    // commands save to.
    ScratchDir dir;
};

TEST_F(Ignore, AnIgnoredSenderIsNeitherShownNorAnswered) {
    join_channel("#c");
    run_cmd("ignore bob");
    EXPECT_EQ(last_row(), "*** Ignoring bob!*@*");
    // Drops what joining #c sent, so that the check after the loop sees only answers to bob.
    tb_sent_clear();
    // The VERSION and PING requests would show up as sent text if answered; BOB checks that case
    // does not matter.
    for (const char* line : {
             ":bob!b@h PRIVMSG #c :spam\r\n",
             ":bob!b@h PRIVMSG joe :spam\r\n",
             ":bob!b@h PRIVMSG joe :\001VERSION\001\r\n",
             ":BOB!b@h NOTICE joe :spam\r\n",
             ":bob!b@h NOTICE joe :\001PING 1\001\r\n",
             ":bob!b@h INVITE joe :#spam\r\n",
         }) {
        feed_line(line);
        EXPECT_EQ(last_row(), "*** Ignoring bob!*@*") << line;
    }
    EXPECT_EQ(tb_sent(), "");
    // The mask bob!*@* has to match the whole nick, so a longer one that starts with bob gets
    // through.
    feed_line(":bobby!b@h PRIVMSG #c :not bob\r\n");
    EXPECT_EQ(last_row(), "(bobby) not bob");
    // Server notices are never a user's.
    feed_line(":irc.x NOTICE joe :*** server\r\n");
    EXPECT_EQ(last_row(), "*** server");
}

TEST_F(Ignore, MasksWithWildcardsAndTheFile) {
    run_cmd("ignore *!*@*.spam.example");
    // A mask without a nick part gets "*!" in front, and a bare nick gets "!*@*" behind.
    run_cmd("ignore ~x@h");
    run_cmd("ignore bob");
    EXPECT_EQ(dir.read("ignore.irc"), "*!*@*.spam.example\n*!~x@h\nbob!*@*\n");
    EXPECT_TRUE(is_ignored("amy!a@pc.spam.example"));
    EXPECT_TRUE(is_ignored("zed!~x@h"));
    // The "~" is an ordinary character of the user name, not a wildcard.
    EXPECT_FALSE(is_ignored("zed!x@h"));
    run_cmd("ignore");
    EXPECT_EQ(last_row(), "*** End of /ignore");
    // Only the listing has this text: adding the mask showed "*** Ignoring *!~x@h".
    EXPECT_EQ(window_count("*** *!~x@h"), 1);
    run_cmd("unignore ~x@h");
    EXPECT_EQ(last_row(), "*** No longer ignoring *!~x@h");
    run_cmd("unignore ~x@h");
    EXPECT_EQ(last_row(), "*** *!~x@h is not ignored");
    EXPECT_EQ(dir.read("ignore.irc"), "*!*@*.spam.example\nbob!*@*\n");

    // Read again at the next start, with a remark and a bare nick.
    dir.write("ignore.irc", "# spammers\namy\n*!*@*.spam.example\n");
    // Reading replaces the list in memory: bob is gone afterwards, and the remark is not counted.
    EXPECT_EQ(read_ignores(), 0);
    EXPECT_EQ(ignore_count(), 2);
    EXPECT_TRUE(is_ignored("AMY!a@b"));
    EXPECT_FALSE(is_ignored("bob!b@h"));
}

}  // namespace
