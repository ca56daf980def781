// The password never crosses a network in the clear: PASS and the SASL
// PLAIN credentials are held back over a plain tcp: device to another
// machine unless the user allows it, and said so; tls:, the local machine,
// serial lines and pseudo-terminals are not affected. SASL EXTERNAL sends
// no secret and asks for the client certificate's account.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "config/config.h"
#include "core/client.h"
#include "platform/console.h"
#include "serial/serial.h"
#include "tests/support/fixture.h"

namespace {

// As framed on the test line (crlf off): the block USER and NICK go in.
const char REGISTRATION[] = "USER j PC VER :Joe Tester\rNICK joe\r\n";
// A server over the network is asked for its capabilities (for its sts)
// whatever the login.
const char CAP_LS[] = "CAP LS 302\r\n";

class PasswordGate : public ClientTest {
protected:
    void SetUp() override {
        ClientTest::SetUp();
        config_edit().password = strdup("s3cret");
        tb_sent_clear();
    }
    static void device(const char* name) { snprintf(line_port.device, sizeof line_port.device, "%s", name); }
    // Alt-R's registration; returns what went out.
    static std::string registration() {
        tb_sent_clear();
        init_irc();
        async_service(&line_port);
        return tb_sent();
    }
    static std::string refusal(const char* host) {
        return std::string("*** Not sending the password over plain TCP to ") + host +
               "; use tls: or set allow_plaintext_password on";
    }
    // Whether the window shows text, its wrapped rows ("+" and the rest)
    // joined again.
    static bool said(const std::string& text) {
        std::string all;
        for (const auto& r : window_rows()) all += r[0] == '+' ? " " + r.substr(1) : "\n" + r;
        return all.find(text) != std::string::npos;
    }
};

TEST_F(PasswordGate, PassOnlyWhereThePathIsSafe) {
    const struct {
        const char* device;
        bool sent;
    } cases[] = {
        {"tcp:irc.example.net:6667", false},
        {"tcp:192.0.2.7:6667", false},
        {"tcp:[2001:db8::1]:6667", false},
        {"tcp:localhost:6667", true},
        {"tcp:LocalHost:6667", true},
        {"tcp:127.0.0.1:6667", true},
        {"tcp:127.8.9.10:6667", true},
        {"tcp:[::1]:6667", true},
        {"tls:irc.example.net:6697", true},
        {"/dev/ttyUSB0", true},
        {"/dev/pts/7", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.device);
        con_clrscr();
        device(c.device);
        std::string wire = registration();
        const std::string cap = strncmp(c.device, "/dev/", 5) != 0 ? CAP_LS : "";
        if (c.sent) {
            EXPECT_EQ(wire, "PASS s3cret\r\n" + cap + REGISTRATION);
            EXPECT_TRUE(window_rows().empty());
        } else {
            EXPECT_EQ(wire, cap + REGISTRATION);
            EXPECT_EQ(wire.find("s3cret"), std::string::npos);
        }
    }
    con_clrscr();
    device("tcp:irc.example.net:6667");
    registration();
    EXPECT_TRUE(said(refusal("irc.example.net"))) << window_rows().size();
}

TEST_F(PasswordGate, SaslCredentialsAreHeldBackToo) {
    config_edit().sasl_user = strdup("joeacct");
    device("tcp:irc.example.net:6667");
    // No SASL asked for: the registration goes on without a login.
    EXPECT_EQ(registration(), std::string(CAP_LS) + REGISTRATION);
    EXPECT_TRUE(said(refusal("irc.example.net")));
    device("tls:irc.example.net:6697");
    EXPECT_EQ(registration(), std::string("CAP LS 302\r\n") + REGISTRATION);
}

TEST_F(PasswordGate, UserMayAllowIt) {
    config_edit().allow_plaintext_password = 1;
    device("tcp:10.0.0.2:6667");
    EXPECT_EQ(registration(), std::string("PASS s3cret\r\n") + CAP_LS + REGISTRATION);
    EXPECT_TRUE(window_rows().empty());
}

TEST_F(PasswordGate, SaslExternalStepByStep) {
    free(my_config.password);
    config_edit().password = nullptr;
    config_edit().sasl_mechanism = SASL_EXTERNAL;
    device("tls:irc.example.net:6697");
    EXPECT_EQ(registration(), std::string("CAP LS 302\r\n") + REGISTRATION);
    const struct {
        const char* line;
        const char* answer;
    } steps[] = {
        {":irc.x CAP * LS :sasl=PLAIN,EXTERNAL\r\n", "CAP REQ :sasl\r\n"},
        {":irc.x CAP joe ACK :sasl\r\n", "AUTHENTICATE EXTERNAL\r\n"},
        {"AUTHENTICATE +\r\n", "AUTHENTICATE +\r\n"},
        {":irc.x 903 joe :SASL authentication successful\r\n", "CAP END\r\n"},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.line);
        tb_sent_clear();
        tb_feed(s.line);
        for (int i = 0; i < 3; i++) main_pass();
        EXPECT_EQ(tb_sent(), s.answer);
    }
    // A server that offers only PLAIN: no login attempted.
    registration();
    tb_sent_clear();
    tb_feed(":irc.x CAP * LS :sasl=PLAIN\r\n");
    for (int i = 0; i < 3; i++) main_pass();
    EXPECT_EQ(tb_sent(), "CAP END\r\n");
}

}  // namespace
