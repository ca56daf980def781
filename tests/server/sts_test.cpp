// Strict transport security: the sts value read from CAP LS as servers
// send it, the plain session moved to TLS, and the policies of sts.irc
// (made, refreshed, expired, removed) that send a tcp: device to TLS.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "config/config.h"
#include "core/client.h"
#include "serial/serial.h"
#include "server/server.h"
#include "tests/support/fixture.h"
#include "tests/support/scratch_dir.h"

namespace {

TEST(StsParse, ValuesAsServersSendThem) {
    const struct {
        const char* caps;
        int found, port;
        long long duration;
    } cases[] = {
        {"sasl sts=port=6697,duration=86400 multi-prefix", 1, 6697, 86400},
        {"sts=duration=2592000,port=6697", 1, 6697, 2592000},
        {"account-tag sts=port=6697", 1, 6697, -1},
        {"sts=duration=0", 1, -1, 0},
        {"sts=duration=86400,port=6697,preload", 1, 6697, 86400},
        {"STS=Port=7000", 1, 7000, -1},
        // Not numbers, or out of range: nothing taken from them.
        {"sts=port=99999,duration=-5", 1, -1, -1},
        {"sts=port=66a,duration=1x", 1, -1, -1},
        {"sts=port=", 1, -1, -1},
        {"sts", 0, 0, 0},
        {"multi-prefix sasl=PLAIN,EXTERNAL ssts=port=1", 0, 0, 0},
        {"", 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.caps);
        int port = 0;
        long long duration = 0;
        EXPECT_EQ(sts_parse(c.caps, &port, &duration), c.found);
        if (!c.found) continue;
        EXPECT_EQ(port, c.port);
        EXPECT_EQ(duration, c.duration);
    }
}

TEST(StsPolicy, KeptRefreshedExpiredRemoved) {
    ScratchDir dir;
    const long long now = 1700000000;
    EXPECT_EQ(sts_policy_port("irc.example.net", now), 0);
    sts_keep("irc.example.net", 6697, 86400, now);
    sts_keep("other.example", 7000, 60, now);
    EXPECT_EQ(dir.read("sts.irc"), "irc.example.net 6697 1700086400\nother.example 7000 1700000060\n");
    EXPECT_EQ(sts_policy_port("IRC.Example.Net", now + 86399), 6697);
    EXPECT_EQ(sts_policy_port("irc.example.net", now + 86400), 0);
    // A later session refreshes it, the port with it.
    sts_keep("irc.example.net", 6698, 100, now + 86000);
    EXPECT_EQ(sts_policy_port("irc.example.net", now + 86099), 6698);
    // Expired lines go when the file is written again; duration=0 removes.
    sts_keep("irc.example.net", 6698, 0, now + 86001);
    EXPECT_EQ(dir.read("sts.irc"), "");
    EXPECT_EQ(sts_policy_port("irc.example.net", now), 0);
    // Lines that are no policy are passed over.
    dir.write("sts.irc",
              "# hosts\nbad.example 0 1800000000\nlate.example 6697 12\nhost only\n"
              "good.example 6697 1800000000\n");
    EXPECT_EQ(sts_policy_port("bad.example", now), 0);
    EXPECT_EQ(sts_policy_port("late.example", now), 0);
    EXPECT_EQ(sts_policy_port("good.example", now), 6697);
}

class Sts : public ClientTest {
protected:
    static void device(const char* name) { snprintf(line_port.device, sizeof line_port.device, "%s", name); }
    static std::string take() {
        async_service(&line_port);
        std::string s = tb_sent();
        tb_sent_clear();
        return s;
    }
    static bool shown(const std::string& text) {
        for (const auto& r : window_rows())
            if (r.find(text) != std::string::npos) return true;
        return false;
    }
};

TEST_F(Sts, PlainSessionMovesToTls) {
    ScratchDir dir;
    device("tcp:irc.example.net:6667");
    init_irc();
    EXPECT_EQ(take(), "CAP LS 302\r\nUSER j PC VER :Joe Tester\rNICK joe\r\n");
    // The sts value comes in the second of two LS lines.
    feed_line(":irc.example.net CAP * LS * :multi-prefix sasl=PLAIN away-notify");
    EXPECT_EQ(take(), "");
    feed_line(":irc.example.net CAP * LS :sts=port=6697,duration=86400 server-time");
    EXPECT_TRUE(shown("* sts: irc.example.net asks for TLS on port 6697"));
    EXPECT_STREQ(line_port.device, "tls:irc.example.net:6697");
    // Nothing more for the plain server; a plain link's duration is no policy.
    EXPECT_EQ(take(), "");
    EXPECT_EQ(dir.read("sts.irc"), "");
    // The TLS link is opened at once and registers.
    tb_reconnect();
    for (int i = 0; i < 3; i++) main_pass();
    EXPECT_TRUE(shown("*** Link back on tls:irc.example.net:6697"));
    EXPECT_EQ(take(), "CAP LS 302\r\nUSER j PC VER :Joe Tester\rNICK joe\r\n");
    tb_set_epoch(1700000000);
    feed_line(":irc.example.net CAP * LS :sts=port=6697,duration=86400 server-time");
    EXPECT_EQ(take(), "CAP REQ :server-time\r\n");
    feed_line(":irc.example.net CAP * ACK :server-time");
    EXPECT_EQ(take(), "CAP END\r\n");
    EXPECT_STREQ(line_port.device, "tls:irc.example.net:6697");
    EXPECT_EQ(dir.read("sts.irc"), "irc.example.net 6697 1700086400\n");
}

TEST_F(Sts, TlsSessionRefreshesAndEndsThePolicy) {
    ScratchDir dir;
    tb_set_epoch(1700000000);
    device("tls:[2001:db8::1]:7000");
    init_irc();
    take();
    // Over TLS the port named is not taken: the session came by its own.
    feed_line(":irc.x CAP * LS :sasl sts=port=6697,duration=600");
    EXPECT_EQ(take(), "CAP END\r\n");
    EXPECT_EQ(dir.read("sts.irc"), "2001:db8::1 7000 1700000600\n");
    init_irc();
    take();
    feed_line(":irc.x CAP * LS :sts=duration=0");
    EXPECT_EQ(dir.read("sts.irc"), "");
}

}  // namespace
