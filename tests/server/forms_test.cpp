// Lines as today's servers write them: tags in front, a last parameter
// without its colon, a notice without a prefix, standard replies, a host
// that changes.
#include <cstdlib>
#include <string>
#include "channels/channels.h"
#include "commands/settings.h"
#include "config/config.h"
#include "lists/notify.h"
#include "screen/screen.h"
#include "session/session.h"
#include "tests/support/client_state.h"
#include "tests/support/fixture.h"

namespace {

class Forms : public ClientTest {};

struct ShownCase {
    const char* line;
    const char* shown;
};

TEST_F(Forms, EachLineShowsAsASentence) {
    const ShownCase cases[] = {
        // Tags are read, never shown.
        {"@time=2027-01-03T04:50:12.345Z;msgid=abc :bob!b@h PRIVMSG joe :hi\r\n", "*bob* hi"},
        {"@account=bob :bob!b@h PRIVMSG joe :tagged\r\n", "*bob* tagged"},
        // A notice before registration comes without a prefix.
        {"NOTICE * :*** Looking up your hostname...\r\n", "*** Looking up your hostname..."},
        {"NOTICE AUTH :Welcome\r\n", "*** Welcome"},
        // IRCv3 standard replies.
        {":ergo.test FAIL NICK NICKNAME_RESERVED joe :Nickname is reserved\r\n",
         "*** FAIL NICK NICKNAME_RESERVED: Nickname is reserved"},
        {":ergo.test WARN REHASH CERTS_EXPIRED :Certificate expires soon\r\n",
         "*** WARN REHASH CERTS_EXPIRED: Certificate expires soon"},
        {"NOTE * OPER_MESSAGE :The server is going down\r\n",
         "*** NOTE * OPER_MESSAGE: The server is going down"},
        // Two blanks are one separator.
        {":s 401 joe  bob  :No such nick\r\n", "*** bob No such nick"},
    };
    for (const auto& c : cases) {
        client_reset();
        feed_line(c.line);
        EXPECT_EQ(last_row(), c.shown) << c.line;
    }
}

TEST_F(Forms, ServerTimeStampsTheMessageWithItsOwnTime) {
    // The clock says 15:12; the bouncer's playback says when it was said.
    settings_edit().timestamp = 1;
    feed_line("@time=1994-05-23T09:03:07.000Z :bob!b@h PRIVMSG joe :said earlier\r\n");
    EXPECT_EQ(last_row(), "09:03 *bob* said earlier");
    feed_line(":bob!b@h PRIVMSG joe :said now\r\n");
    EXPECT_EQ(last_row(), "15:12 *bob* said now");
    feed_line("@time=garbage :bob!b@h PRIVMSG joe :odd tag\r\n");
    EXPECT_EQ(last_row(), "15:12 *bob* odd tag");
}

TEST_F(Forms, IsonWithoutItsColonIsReadNameByName) {
    add_notify(notify_list, "bob");
    add_notify(notify_list, "amy");
    feed_line(":ergo.test 303 joe :bob amy\r\n");
    EXPECT_EQ(window_count("*** Signon: bob"), 1);
    // Ergo writes one name without a colon: amy has gone, bob has not.
    feed_line(":ergo.test 303 joe bob\r\n");
    EXPECT_EQ(window_count("*** Signoff: amy"), 1);
    EXPECT_EQ(window_count("*** Signoff: bob"), 0);
    EXPECT_EQ(scan_notify(notify_curr, "bob"), 1);
}

TEST_F(Forms, TheDisplayedHostIsTheOneTheBanCheckUses) {
    join_channel("#c", true);
    feed_line(":s 302 joe :joe=+j@pc.real.host\r\n");
    feed_line(":s 396 joe joe.users.cloak :is now your displayed host\r\n");
    EXPECT_STREQ(my_session.host, "joe.users.cloak");
    tb_sent_clear();
    feed_line(":op!o@h MODE #c +b *!*@joe.users.cloak\r\n");
    EXPECT_EQ(tb_sent(), "MODE #c -b *!*@joe.users.cloak\r\n");

    feed_line(":joe!j@joe.users.cloak CHGHOST ~j new.vhost\r\n");
    EXPECT_EQ(last_row(), "* Your displayed host is now ~j@new.vhost");
    EXPECT_STREQ(my_session.host, "new.vhost");
    EXPECT_STREQ(my_session.host_user, "~j");
    tb_sent_clear();
    feed_line(":op!o@h MODE #c +b *!~j@new.*\r\n");
    EXPECT_EQ(tb_sent(), "MODE #c -b *!~j@new.*\r\n");
    // Another user's change of host is theirs.
    feed_line(":bob!b@h CHGHOST b other.host\r\n");
    EXPECT_STREQ(my_session.host, "new.vhost");
}

}  // namespace
