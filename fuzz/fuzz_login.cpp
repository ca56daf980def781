// The registration exchange: CAP, AUTHENTICATE, numerics and ERROR in any
// order, split anywhere, with a password set. Whatever the server sends,
// the password leaves only as PASS at the start (without sasl_user) or, as
// the SASL credentials' base64, only in the one AUTHENTICATE line that
// answers the server's "AUTHENTICATE +"; it never reaches the screen or
// the log. An input that spells one of the secrets out itself is not
// looked at (the client may show or echo what it was sent).
//
// Input: byte 0 bit 0 SASL (with sasl_user) or PASS, bit 1 with SASL EXTERNAL;
// byte 1 the seed of the chunk sizes; the rest is the server's stream.
#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "config/config.h"
#include "core/client.h"
#include "fuzz/support.h"
#include "screen/screen.h"
#include "tests/support/backend.h"

namespace {

const char password[] = "Pw-s3cret-Zq7";
const char account[] = "acct";
// base64("acct\0acct\0Pw-s3cret-Zq7")
const char credentials[] = "YWNjdABhY2N0AFB3LXMzY3JldC1acTc=";

bool holds(const std::string& s, const char* what) { return s.find(what) != std::string::npos; }

// Whether the characters of what come in s in order, perhaps with others between.
bool in_order(const std::string& s, const char* what) {
    for (char c : s)
        if (*what && c == *what) what++;
    return *what == 0;
}

size_t count(const std::string& s, const char* what) {
    size_t n = 0;
    for (size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + 1)) n++;
    return n;
}

std::string screen_text() {
    std::string s;
    for (int y = 1; y <= 25; y++) s += tb_row(y) + "\n";
    return s;
}

std::string log_text() {
    if (my_log.fp) fflush(my_log.fp);
    FILE* f = fopen("fuzz.log", "r");
    if (!f) return "";
    std::string s;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
    fclose(f);
    return s;
}

void check(bool ok, const char* what) {
    if (ok) return;
    fprintf(stderr, "fuzz_login: %s\n", what);
    abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    fuzz_setup(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const std::string stream(reinterpret_cast<const char*>(data + 2), size - 2);
    // What the client drops from a text (NULs, control bytes, escape
    // sequences, formatting codes) may leave a secret the input spelled
    // out with gaps: an input that holds one in order is not looked at.
    if (in_order(stream, password) || in_order(stream, credentials)) return 0;
    const bool sasl = data[0] & 1;
    uint32_t seed = data[1] * 2654435761u + static_cast<uint32_t>(size) + 1;

    fuzz_begin();
    Tfuzz_state s;
    s.log_open = 1;
    fuzz_reset(s);
    config_edit().password = strdup(password);
    if (sasl) config_edit().sasl_user = strdup(account);
    // EXTERNAL takes the certificate: no password goes at all.
    const bool external = sasl && (data[0] & 2);
    if (external) config_edit().sasl_mechanism = SASL_EXTERNAL;
    tb_sent_clear();
    init_irc();
    const std::string start = tb_sent();
    if (!sasl) check(count(start, password) == 1 && holds(start, "PASS Pw-s3cret-Zq7\r\n"), "PASS");

    // The credentials may go once the server has said "AUTHENTICATE +".
    size_t at = 0;
    while (at < stream.size()) {
        seed ^= seed << 13;
        seed ^= seed >> 17;
        seed ^= seed << 5;
        const size_t n = std::min<size_t>(1 + seed % 199, stream.size() - at);
        std::vector<char> chunk(stream.begin() + static_cast<long>(at),
                                stream.begin() + static_cast<long>(at + n));
        const size_t sent_before = tb_sent().size();
        rx_bytes(chunk.data(), static_cast<int>(n));
        at += n;
        // What has come so far, as the client reads it.
        std::string come = stream.substr(0, at);
        come.erase(std::remove(come.begin(), come.end(), '\0'), come.end());
        for (char& c : come) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));  // any case
        const size_t a = come.find("AUTHENTICATE");
        const bool asked = a != std::string::npos && come.find('+', a) != std::string::npos;
        const std::string sent = tb_sent();
        if (sent.find(credentials, sent_before > 40 ? sent_before - 40 : 0) != std::string::npos)
            check(asked, "credentials before the server asked");
    }
    const std::string wire = tb_sent();
    check(count(wire, password) == (sasl ? 0u : 1u), "the password on the wire");
    const size_t sent_creds = count(wire, credentials);
    check(sent_creds <= (external ? 0u : 1u), "the credentials more than once");
    if (sent_creds)
        check(holds(wire, std::string("AUTHENTICATE ").append(credentials).append("\r\n").c_str()),
              "AUTHENTICATE");
    const std::string shown = screen_text(), logged = log_text();
    check(!holds(shown, password) && !holds(shown, credentials), "a secret on the screen");
    check(!holds(logged, password) && !holds(logged, credentials), "a secret in the log");
    fuzz_end();
    return 0;
}
