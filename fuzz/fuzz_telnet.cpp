// A telnet stream from a WiFi modem or a host: data, IAC commands,
// negotiations and subnegotiations through the line's telnet filter, in
// reads of any size. What is kept and what is answered must not depend on
// the reads, and stay inside the buffers the line gives them.
//
// Input: byte 0 seeds the read sizes; the rest is the stream.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "serial/serial.h"

namespace {

struct Out {
    std::string data, answers;
};

void feed(Ttelnet* t, const char* in, int n, Out* out) {
    char buf[256];
    char answers[3 * 256];
    std::memcpy(buf, in, static_cast<size_t>(n));
    int len = -1;
    int kept = telnet_filter(t, buf, n, answers, &len);
    if (kept < 0 || kept > n || len < 0 || len > n + 3) abort();
    out->data.append(buf, static_cast<size_t>(kept));
    out->answers.append(answers, static_cast<size_t>(len));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    uint32_t seed = data[0] * 2654435761u + 1;
    const char* in = reinterpret_cast<const char*>(data + 1);
    int n = static_cast<int>(size - 1);

    Ttelnet a, b;
    Out whole, cut;
    for (int at = 0; at < n; at += 256) feed(&a, in + at, n - at < 256 ? n - at : 256, &whole);
    for (int at = 0; at < n;) {
        seed ^= seed << 13;
        seed ^= seed >> 17;
        seed ^= seed << 5;
        int k = static_cast<int>(1 + seed % 16);
        if (k > n - at) k = n - at;
        feed(&b, in + at, k, &cut);
        at += k;
    }
    if (whole.data != cut.data || whole.answers != cut.answers) abort();

    // Escaping what was kept and filtering it again gives it back.
    std::string escaped(2 * whole.data.size() + 1, '\0');
    int len = telnet_escape(whole.data.data(), static_cast<int>(whole.data.size()), escaped.data(),
                            static_cast<int>(escaped.size()));
    if (len < 0) abort();
    Ttelnet c;
    Out again;
    for (int at = 0; at < len; at += 256)
        feed(&c, escaped.data() + at, len - at < 256 ? len - at : 256, &again);
    if (again.data != whole.data || !again.answers.empty()) abort();
    return 0;
}
