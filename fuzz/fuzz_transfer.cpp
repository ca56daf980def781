// A ZMODEM sender's bytes, or anything else a host sends, on their way to
// the receiving program: the ZRQINIT watch and the file-header name filter,
// in reads of any size. What they find and what they let through must not
// depend on the reads, and stay inside the buffers they are given.
//
// Input: byte 0 seeds the read sizes; the rest is the stream.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "serial/transfer.h"

namespace {

struct Out {
    std::string data;
    std::vector<size_t> starts;  // where each ZRQINIT header ended, in the stream
};

void feed(Tzfile_filter* f, Tzrq_scan* z, const char* in, int n, size_t at, Out* out) {
    std::vector<char> buf(static_cast<size_t>(n) + 2 * ZFILE_MAX + 16);
    int len = zfile_filter(f, in, n, buf.data());
    if (len < 0 || len > static_cast<int>(buf.size())) abort();
    out->data.append(buf.data(), static_cast<size_t>(len));
    for (int done = 0; done < n;) {
        int end = zrq_scan(z, in + done, n - done);
        if (end < 0) break;
        if (end == 0 || end > n - done) abort();
        done += end;
        out->starts.push_back(at + static_cast<size_t>(done));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    uint32_t seed = data[0] * 2654435761u + 1;
    const char* in = reinterpret_cast<const char*>(data + 1);
    const int n = static_cast<int>(size - 1);

    Tzfile_filter fa, fb;
    Tzrq_scan za, zb;
    Out whole, cut;
    feed(&fa, &za, in, n, 0, &whole);
    for (int at = 0; at < n;) {
        seed ^= seed << 13;
        seed ^= seed >> 17;
        seed ^= seed << 5;
        int k = static_cast<int>(1 + seed % 64);
        if (k > n - at) k = n - at;
        feed(&fb, &zb, in + at, k, static_cast<size_t>(at), &cut);
        at += k;
    }
    if (whole.data != cut.data || whole.starts != cut.starts) abort();
    return 0;
}
