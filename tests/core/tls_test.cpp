// What the client says of a tls: device's session: the session told once
// and before the lines it brings, a certificate taken unverified, a
// certificate refused at every attempt instead of "Link lost", and the
// description the banner and /set show.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "config/config.h"
#include "core/client.h"
#include "serial/serial.h"
#include "session/session.h"
#include "tests/support/fixture.h"

namespace {

const char REFUSAL[] = "TLS: certificate for irc.example.net not trusted: hostname mismatch";

class Tls : public ClientTest {
protected:
    void SetUp() override {
        ClientTest::SetUp();
        set_irc_mode(0);  // TTY mode shows every line as it came
        snprintf(line_port.device, sizeof line_port.device, "tls:irc.example.net:6697");
        link_reset();
    }
    void TearDown() override {
        tb_connect_pending(false);
        tb_reconnect();
        link_reset();
    }
    // A handshake finished by the backend.
    static void session(const char* info, const char* unverified = "") {
        Ttls_status& st = line_port.tls_status;
        snprintf(st.info, sizeof st.info, "%s", info);
        snprintf(st.unverified, sizeof st.unverified, "%s", unverified);
        st.sessions++;
    }
    static void refuse() {
        line_port.tls_status.refused = 1;
        tb_hangup(REFUSAL);
    }
    static std::string describe() {
        char text[300];
        tls_describe(&line_port, text, sizeof text);
        return text;
    }
};

TEST_F(Tls, SessionIsToldOnceBeforeItsFirstLine) {
    session("TLSv1.3, TLS_AES_256_GCM_SHA384, certificate verified");
    tb_feed("first line\r\n");
    run_passes();
    EXPECT_EQ(window_rows(),
              (std::vector<std::string>{"* TLS: TLSv1.3, TLS_AES_256_GCM_SHA384, certificate verified",
                                        "first line"}));
    run_passes(5);
    EXPECT_EQ(window_count("* TLS: TLSv1.3, TLS_AES_256_GCM_SHA384, certificate verified"), 1);
}

TEST_F(Tls, UnverifiedCertificateIsSaidWithTheSession) {
    session("TLSv1.2, ECDHE-RSA-AES128-GCM-SHA256, certificate not verified", "self-signed certificate");
    run_passes();
    EXPECT_EQ(window_rows(), (std::vector<std::string>{
                                 "* TLS certificate not verified: self-signed certificate",
                                 "* TLS: TLSv1.2, ECDHE-RSA-AES128-GCM-SHA256, certificate not verified"}));
    // The next connection says it again.
    session("TLSv1.2, ECDHE-RSA-AES128-GCM-SHA256, certificate not verified", "self-signed certificate");
    run_passes();
    EXPECT_EQ(window_count("* TLS certificate not verified: self-signed certificate"), 2);
}

TEST_F(Tls, RefusalIsSaidAtEveryAttemptInPlaceOfTheLoss) {
    refuse();
    run_passes();
    std::string said = std::string("*** ") + REFUSAL;
    EXPECT_EQ(window_rows(), std::vector<std::string>{said});

    // The next attempt connects and its handshake is refused again: the
    // link never counted as back.
    tb_reconnect();
    tb_connect_pending(true);
    tb_advance(2);
    run_passes(1);
    tb_hangup(REFUSAL);
    run_passes();
    EXPECT_EQ(window_rows(), (std::vector<std::string>{said, said}));
}

TEST_F(Tls, PlainLossIsStillALoss) {
    tb_hangup("TLS: connection closed without close_notify");
    run_passes();
    EXPECT_EQ(window_rows(),
              std::vector<std::string>{"*** Link lost: TLS: connection closed without close_notify"});
}

TEST_F(Tls, Description) {
    Ttls_settings& s = line_port.tls;
    struct {
        const char* what;
        void (*set)(Ttls_settings&);
        const char* text;
    } const cases[] = {
        {"system store", [](Ttls_settings&) {}, "certificate verified against the system store"},
        {"own CA", [](Ttls_settings& t) { snprintf(t.ca, sizeof t.ca, "home-ca.pem"); },
         "certificate verified against home-ca.pem"},
        {"verification off", [](Ttls_settings& t) { t.verify = 0; },
         "certificate not verified (tls_verify off)"},
        {"one pin, over the rest", [](Ttls_settings& t) { t.verify = 0, t.pin_count = 1; },
         "certificate pinned (1 fingerprint)"},
        {"two pins", [](Ttls_settings& t) { t.pin_count = 2; }, "certificate pinned (2 fingerprints)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        s = Ttls_settings{};
        c.set(s);
        EXPECT_EQ(describe(), c.text);
    }
    // A session that stands is described as it was agreed; a lost one not.
    session("TLSv1.3, TLS_AES_128_GCM_SHA256, pinned");
    EXPECT_EQ(describe(), "TLSv1.3, TLS_AES_128_GCM_SHA256, pinned");
    line_port.lost = 1;
    EXPECT_EQ(describe(), "certificate pinned (2 fingerprints)");
}

}  // namespace
