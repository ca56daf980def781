// The way in: PASS, and the CAP negotiation for SASL PLAIN step by step,
// with the server's answers played by the test; and the password kept off
// the screen, the log and the /set listing.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "channels/channels.h"
#include "config/config.h"
#include "core/client.h"
#include "screen/screen.h"
#include "serial/serial.h"
#include "server/server.h"
#include "tests/support/fixture.h"

namespace {

// Plays the server's side of a login. registered() starts it and returns the opening lines; each
// answer() feeds one server line and returns just what that line drew, because take() empties the
// record of sent bytes every time.
class Login : public ClientTest {
protected:
    // The base SetUp runs first, so that the password is put into a configuration that is already
    // set up. It is a malloc'd copy because the configuration's strings are released with free, as
    // the first test does.
    void SetUp() override {
        ClientTest::SetUp();
        config_edit().password = strdup("s3cret-pw");
    }
    // Names the account only; the password is the one already in the configuration. Both have to
    // be there before registered() for a SASL login.
    static void sasl(const char* user = "joeacct") { config_edit().sasl_user = strdup(user); }
    static std::string registered() {
        // Bytes left from earlier steps would otherwise be taken for part of the registration.
        tb_sent_clear();
        init_irc();
        return take();
    }
    static std::string take() {
        std::string s = tb_sent();
        tb_sent_clear();
        return s;
    }
    static std::string answer(const std::string& line) {
        feed_line(line);
        return take();
    }
};

// With neither a SASL account nor a tcp: device set here, no CAP line is sent. PASS has to come
// before USER and NICK, as a server reads it before it registers the client.
TEST_F(Login, PassGoesFirstWithoutSasl) {
    EXPECT_EQ(registered(), "PASS s3cret-pw\r\nUSER j PC VER :Joe Tester\rNICK joe\r\n");
    // Set to null right after the free, so that nothing reads the released string. The second
    // registration then leaves the PASS line out altogether, not a PASS with an empty word.
    free(my_config.password);
    config_edit().password = nullptr;
    EXPECT_EQ(registered(), "USER j PC VER :Joe Tester\rNICK joe\r\n");
}

// One login from the first line to the last. Each step is accepted only because the one before it
// has happened, so the order of the lines is part of the test.
TEST_F(Login, SaslPlainStepByStep) {
    sasl();
    // No PASS: the password is the SASL one. NICK and USER go at once.
    EXPECT_EQ(registered(), "CAP LS 302\r\nUSER j PC VER :Joe Tester\rNICK joe\r\n");
    // More LS lines to come ("*"): nothing yet.
    EXPECT_EQ(answer(":irc.x CAP * LS * :multi-prefix away-notify\r\n"), "");
    // What the client reads of the others is asked for in the same REQ.
    EXPECT_EQ(answer(":irc.x CAP * LS :sasl=EXTERNAL,PLAIN server-time\r\n"),
              "CAP REQ :multi-prefix server-time sasl\r\n");
    // The mechanism is named only after the server has granted sasl; the credentials wait for the
    // "+" that follows.
    EXPECT_EQ(answer(":irc.x CAP * ACK :multi-prefix server-time sasl\r\n"), "AUTHENTICATE PLAIN\r\n");
    // base64("joeacct\0joeacct\0s3cret-pw")
    EXPECT_EQ(answer("AUTHENTICATE +\r\n"), "AUTHENTICATE am9lYWNjdABqb2VhY2N0AHMzY3JldC1wdw==\r\n");
    // 900 says that the account is logged in but does not end the exchange. The client waits for
    // 903, and only then sends CAP END.
    EXPECT_EQ(answer(":irc.x 900 joe joe!j@h joeacct :You are now logged in as joeacct\r\n"), "");
    EXPECT_EQ(answer(":irc.x 903 joe :SASL authentication successful\r\n"), "CAP END\r\n");
    // Once over, nothing more is answered.
    EXPECT_EQ(answer("AUTHENTICATE +\r\n"), "");
    EXPECT_EQ(answer(":irc.x 903 joe :SASL authentication successful\r\n"), "");
}

// A server that has begun CAP holds the registration back until CAP END, so a missing offer, a
// refusal and a failed or aborted login must still draw that line, or the client would wait for
// ever. After a 421 for CAP nothing more is sent, and a later LS is ignored.
TEST_F(Login, ServerAnswersThatEndTheNegotiation) {
    struct Case {
        const char* name;
        // The steps of a case run in order on one registration, so a later line meets the state
        // the earlier ones left. An empty second part means that the line must draw nothing at
        // all.
        std::vector<std::pair<std::string, std::string>> steps;  // line, what goes out
        const char* shown;  // the last row, or "" when not looked at
    } cases[] = {
        {"no sasl offered",
         {{":irc.x CAP * LS :multi-prefix\r\n", "CAP REQ :multi-prefix\r\n"},
          {":irc.x CAP * ACK :multi-prefix\r\n", "CAP END\r\n"}},
         "*** SASL not offered by the server: not logged in"},
        {"other mechanisms only",
         {{":irc.x CAP * LS :sasl=EXTERNAL,SCRAM-SHA-256\r\n", "CAP END\r\n"}},
         "*** SASL not offered by the server: not logged in"},
        // A lone LF ends the line without taking its last character.
        {"the last capability before a lone LF",
         {{":irc.x CAP * LS :multi-prefix sasl\n", "CAP REQ :multi-prefix sasl\r\n"}},
         ""},
        {"an ACK that does not name sasl",
         {{":irc.x CAP * LS :sasl\r\n", "CAP REQ :sasl\r\n"},
          {":irc.x CAP * ACK :multi-prefix\r\n", "CAP END\r\n"},
          {"AUTHENTICATE +\r\n", ""}},
         ""},
        {"an ACK that takes sasl away",
         {{":irc.x CAP * LS :sasl\r\n", "CAP REQ :sasl\r\n"}, {":irc.x CAP * ACK :-sasl\r\n", "CAP END\r\n"}},
         ""},
        {"request refused",
         {{":irc.x CAP * LS :sasl\r\n", "CAP REQ :sasl\r\n"}, {":irc.x CAP * NAK :sasl\r\n", "CAP END\r\n"}},
         ""},
        {"unprefixed replies",
         {{"CAP * LS :sasl\r\n", "CAP REQ :sasl\r\n"},
          {"CAP joe ACK :sasl\r\n", "AUTHENTICATE PLAIN\r\n"},
          {"AUTHENTICATE +\r\n", "AUTHENTICATE am9lYWNjdABqb2VhY2N0AHMzY3JldC1wdw==\r\n"},
          {"903 joe :SASL authentication successful\r\n", "CAP END\r\n"}},
         ""},
        {"wrong password",
         {{":irc.x CAP * LS :sasl\r\n", "CAP REQ :sasl\r\n"},
          {":irc.x CAP * ACK :sasl\r\n", "AUTHENTICATE PLAIN\r\n"},
          {":irc.x AUTHENTICATE +\r\n", "AUTHENTICATE am9lYWNjdABqb2VhY2N0AHMzY3JldC1wdw==\r\n"},
          {":irc.x 904 joe :SASL authentication failed\r\n", "CAP END\r\n"}},
         "*** SASL login failed: SASL authentication failed"},
        {"aborted",
         {{":irc.x CAP * LS :sasl\r\n", "CAP REQ :sasl\r\n"},
          {":irc.x CAP * ACK :sasl\r\n", "AUTHENTICATE PLAIN\r\n"},
          {":irc.x 906 joe :SASL authentication aborted\r\n", "CAP END\r\n"}},
         "*** SASL login failed: SASL authentication aborted"},
        {"a server that knows no CAP",
         {{":irc.x 421 * CAP :Unknown command\r\n", ""}, {":irc.x CAP * LS :sasl\r\n", ""}},
         ""},
        // The credentials go only when they were asked for in turn.
        {"out of turn", {{"AUTHENTICATE +\r\n", ""}, {":irc.x CAP * ACK :sasl\r\n", ""}}, ""},
    };
    for (const auto& c : cases) {
        // The reset takes the password and the state of the last login with it, so password and
        // account are set again before the registration starts.
        client_reset();
        config_edit().password = strdup("s3cret-pw");
        sasl();
        // The opening lines are the same as in the step by step test; the result is dropped, and
        // the call also empties the record for the first step.
        registered();
        for (const auto& [line, out] : c.steps) EXPECT_EQ(answer(line), out) << c.name << ": " << line;
        if (c.shown[0]) {
            EXPECT_EQ(last_row(), c.shown) << c.name;
        }
    }
}

// Without a login, a server on the network is still asked for what the
// client reads: every rank in NAMES, CHGHOST, server-time and the tags.
TEST_F(Login, CapabilitiesAskedForWhereOffered) {
    struct Case {
        const char* name;
        std::vector<std::string> ls;  // the server's LS lines
        // The REQ keeps the client's own order, not the server's: the first case offers chghost
        // before multi-prefix but is asked for multi-prefix first. sasl is offered there too and
        // is left out, because no account is set.
        const char* req;  // the REQ that follows the last, or "" for CAP END at once
    } cases[] = {
        {"solanum",
         {":tungsten.libera.chat CAP * LS * :account-notify away-notify chghost extended-join multi-prefix "
          "sasl=PLAIN,ECDSA-NIST256P-CHALLENGE,EXTERNAL tls account-tag cap-notify echo-message",
          ":tungsten.libera.chat CAP * LS :server-time solanum.chat/identify-msg solanum.chat/oper "
          "solanum.chat/realhost"},
         "CAP REQ :multi-prefix chghost server-time\r\n"},
        {"Ergo",
         {":ergo.test CAP * LS * :account-notify account-tag away-notify batch cap-notify chghost "
          "draft/chathistory draft/languages=1,en draft/multiline=max-bytes=4096,max-lines=100 echo-message",
          ":ergo.test CAP * LS * :extended-join invite-notify labeled-response message-tags",
          ":ergo.test CAP * LS :multi-prefix sasl=PLAIN,EXTERNAL server-time setname standard-replies "
          "userhost-in-names"},
         "CAP REQ :multi-prefix chghost server-time message-tags\r\n"},
        {"UnrealIRCd",
         {":irc.example.org CAP * LS :account-notify away-notify batch cap-notify chghost echo-message "
          "extended-join invite-notify labeled-response message-tags multi-prefix sasl=PLAIN,EXTERNAL "
          "server-time setname tls userhost-in-names unrealircd.org/json-log"},
         "CAP REQ :multi-prefix chghost server-time message-tags\r\n"},
        {"names that only begin like ours",
         {":irc.x CAP * LS :draft/message-tags-0.2 server-time-x multi-prefixes znc.in/server-time-iso"},
         ""},
        {"nothing offered", {":irc.x CAP * LS :"}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        client_reset();
        // A tcp: device makes the client open with CAP LS even without a SASL login. It is set
        // after the reset and before the registration, which looks at it.
        snprintf(line_port.device, sizeof line_port.device, "%s", "tcp:irc.example.net:6667");
        EXPECT_EQ(registered(), "CAP LS 302\r\nUSER j PC VER :Joe Tester\rNICK joe\r\n");
        // Every LS line is gathered before the REQ.
        for (size_t i = 0; i + 1 < c.ls.size(); i++) EXPECT_EQ(answer(c.ls[i]), "");
        if (!c.req[0]) {
            // Nothing the client wants was offered, so there is no REQ and no ACK to wait for, and
            // the negotiation is closed at once.
            EXPECT_EQ(answer(c.ls.back()), "CAP END\r\n");
            continue;
        }
        EXPECT_EQ(answer(c.ls.back()), c.req);
        // The ACK grants exactly what was asked: c.req + 9 skips the nine characters of "CAP REQ
        // :" and leaves the names with their CR LF.
        EXPECT_EQ(answer(std::string(":irc.x CAP joe ACK :") + (c.req + 9)), "CAP END\r\n");
        EXPECT_FALSE(login_pending());
    }
}

// A NAK turns down the whole REQ, not single names in it. With sasl in a longer list the client
// therefore asks once more for sasl alone and gives up the rest; if that is refused too, or sasl
// was not in the list, it sends CAP END.
TEST_F(Login, ARefusedRequestNeitherStallsNorCostsTheLogin) {
    struct Case {
        const char* name;
        bool sasl;
        std::vector<std::pair<std::string, std::string>> steps;  // line, what goes out
    } cases[] = {
        {"refused without SASL: the registration goes on",
         false,
         {{":irc.x CAP * LS :multi-prefix chghost\r\n", "CAP REQ :multi-prefix chghost\r\n"},
          {":irc.x CAP joe NAK :multi-prefix chghost\r\n", "CAP END\r\n"}}},
        {"refused with sasl in it: sasl asked for alone",
         true,
         {{":irc.x CAP * LS :server-time sasl\r\n", "CAP REQ :server-time sasl\r\n"},
          {":irc.x CAP joe NAK :server-time sasl\r\n", "CAP REQ :sasl\r\n"},
          {":irc.x CAP joe ACK :sasl\r\n", "AUTHENTICATE PLAIN\r\n"},
          {"AUTHENTICATE +\r\n", "AUTHENTICATE am9lYWNjdABqb2VhY2N0AHMzY3JldC1wdw==\r\n"},
          {":irc.x 903 joe :SASL authentication successful\r\n", "CAP END\r\n"}}},
        {"sasl alone refused",
         true,
         {{":irc.x CAP * LS :server-time sasl\r\n", "CAP REQ :server-time sasl\r\n"},
          {":irc.x CAP joe NAK :server-time sasl\r\n", "CAP REQ :sasl\r\n"},
          {":irc.x CAP joe NAK :sasl\r\n", "CAP END\r\n"}}},
        {"granted without sasl: the login goes on after CAP END",
         true,
         {{":irc.x CAP * LS :chghost\r\n", "CAP REQ :chghost\r\n"},
          {":irc.x CAP joe ACK :chghost\r\n", "CAP END\r\n"},
          {"AUTHENTICATE +\r\n", ""}}},
        {"a server that knows no CAP",
         false,
         {{":irc.x 421 joe CAP :Unknown command\r\n", ""},
          {":irc.x 001 joe :Welcome to the network\r\n", "USERHOST joe\r\n"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        client_reset();
        // Makes the client send CAP LS in the cases without SASL as well, so that there is a
        // request to refuse.
        snprintf(line_port.device, sizeof line_port.device, "%s", "tcp:127.0.0.1:6667");
        if (c.sasl) {
            config_edit().password = strdup("s3cret-pw");
            sasl();
        }
        registered();
        for (const auto& [line, out] : c.steps) EXPECT_EQ(answer(line), out) << line;
        // Whichever way the steps went, no login may be left pending after the last of them. In
        // the 421 case that line draws nothing, and the registration goes on to its welcome.
        EXPECT_FALSE(login_pending());
    }
}

TEST_F(Login, LongCredentialsGoInPiecesOf400) {
    // Credentials whose base64 is exactly 400 bytes (300 bytes: 2 x 100 + 2
    // + 98) end with a lone "+"; a longer one ends with its short piece.
    struct Case {
        // The credentials are the user twice, the password and two zero bytes between them. 100
        // and 99 give 301 bytes and 404 characters of base64, so pieces of 400 and 4; 10 and 10
        // give 32 bytes and a single piece of 44.
        size_t user, pass;
        std::vector<size_t> pieces;  // lengths after "AUTHENTICATE "; 1 for "+"
    } cases[] = {{100, 98, {400, 1}}, {100, 99, {400, 4}}, {10, 10, {44}}};
    for (const auto& c : cases) {
        client_reset();
        // The string is a temporary that is gone at the end of the statement, so the configuration
        // gets its own copy; sasl() does the same for the user.
        config_edit().password = strdup(std::string(c.pass, 'p').c_str());
        sasl(std::string(c.user, 'u').c_str());
        registered();
        answer(":irc.x CAP * LS :sasl\r\n");
        answer(":irc.x CAP * ACK :sasl\r\n");
        std::string out = answer("AUTHENTICATE +\r\n");
        std::vector<size_t> got;
        std::istringstream lines(out);
        // getline splits at the LF and leaves the CR on the line, which is why the length below is
        // one less.
        for (std::string l; std::getline(lines, l);) {
            // Also guards the subtraction that follows: on a line shorter than the command the
            // unsigned length would wrap.
            ASSERT_EQ(l.rfind("AUTHENTICATE ", 0), 0u) << l;
            got.push_back(l.size() - strlen("AUTHENTICATE ") - 1);  // without the CR
        }
        EXPECT_EQ(got, c.pieces) << c.user << "+" << c.pass;
        // A length of 1 would fit any character, so the text is checked as well. A piece of 400
        // tells the server that more is coming, and "+" is how an exact multiple is ended.
        if (c.pieces.back() == 1) {
            EXPECT_NE(out.find("AUTHENTICATE +\r\n"), std::string::npos);
        }
    }
}

TEST_F(Login, ThePasswordIsNeverShownLoggedOrListed) {
    // Opened before the registration, so that the opening lines and the credentials would be
    // caught if they were logged.
    ASSERT_EQ(log_open("pw.log"), 1);
    sasl();
    registered();
    // Everything the user might look at: a registration, a failed login,
    // the SET listing, a dump of the server's lines.
    answer(":irc.x CAP * LS :sasl\r\n");
    answer(":irc.x CAP * ACK :sasl\r\n");
    answer("AUTHENTICATE +\r\n");
    answer(":irc.x 904 joe :SASL authentication failed\r\n");
    // Run while the log is still open, so that the listing is looked for in the log as well as on
    // the screen.
    run_cmd("set");
    // Closed before the file is read back, so that all the text is in it.
    log_close();
    // Screen rows are counted from 1, up to and including the screen height.
    for (int y = 1; y <= ti.screenheight; y++) EXPECT_EQ(tb_row(y).find("s3cret"), std::string::npos) << y;
    std::ifstream f("pw.log");
    std::stringstream log;
    log << f.rdbuf();
    // Shows that the log really took in the failed login; with an empty file the two checks below
    // would pass without proving anything.
    EXPECT_NE(log.str().find("SASL login failed"), std::string::npos);
    EXPECT_EQ(log.str().find("s3cret"), std::string::npos);
    EXPECT_EQ(log.str().find("czNjcmV0"), std::string::npos);
    std::remove("pw.log");
}

}  // namespace
