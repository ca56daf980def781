// A host's bytes in TTY mode: ANSI/VT100 sequences, controls and text
// through the terminal line's state machine, in reads of any size. The row
// must come out the same whatever the reads (a read never splits a UTF-8
// character: the loop hands the whole line), and inside its buffers.
//
// Input: byte 0 seeds the read sizes; the rest is what the host sent.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "screen/screen.h"

namespace {

Trow whole, cut;
char text_whole[TTY_CELLS * 7 + 8], text_cut[TTY_CELLS * 7 + 8];

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > TTY_CELLS) return 0;
    uint32_t seed = data[0] * 2654435761u + 1;
    const char* in = reinterpret_cast<const char*>(data + 1);
    size_t n = size - 1;

    Tansi a, b;
    row_reset(&whole);
    row_reset(&cut);
    tty_feed(&a, &whole, in, n);
    size_t at = 0;
    while (at < n) {
        seed ^= seed << 13;
        seed ^= seed >> 17;
        seed ^= seed << 5;
        size_t k = 1 + seed % 32;
        if (k > n - at) k = n - at;
        // Move the cut past continuation bytes.
        while (at + k < n && (static_cast<uint8_t>(in[at + k]) & 0xC0) == 0x80) k++;
        tty_feed(&b, &cut, in + at, k);
        at += k;
    }
    size_t la = row_text(&whole, 0x1F, text_whole, sizeof text_whole);
    size_t lb = row_text(&cut, 0x1F, text_cut, sizeof text_cut);
    if (la != lb || std::memcmp(text_whole, text_cut, la) != 0) abort();
    if (whole.n > TTY_CELLS || whole.col > whole.n) abort();
    return 0;
}
