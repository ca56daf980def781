// Runs of plain ASCII, found eight bytes at a time: the receive path's text
// is mostly such runs, and both the message window's layout and the
// console's drawing take them whole.
#pragma once
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

// Bytes from 0x20 up at s, at most max, that are not above 0x7F (or, with
// stop_at_del, not 0x7F either): each word tested at once for a byte below
// 0x20, one with the top bit and, if asked, 0x7F (borrows and carries only
// run upwards, so the lowest byte flagged is the first that is not taken).
template <bool stop_at_del>
inline size_t ascii_span(const unsigned char* s, size_t max) {
    constexpr uint64_t ones = 0x0101010101010101u, tops = 0x8080808080808080u;
    size_t n = 0;
    if constexpr (std::endian::native == std::endian::little) {
        for (; n + 8 <= max; n += 8) {
            uint64_t x;
            std::memcpy(&x, s + n, sizeof x);
            uint64_t bad = ((x - ones * 0x20) & ~x) | x;
            if constexpr (stop_at_del) bad |= x + ones;
            if ((bad &= tops) != 0) return n + static_cast<size_t>(std::countr_zero(bad) / 8);
        }
    }
    constexpr unsigned span = stop_at_del ? 0x5F : 0x60;
    while (n < max && static_cast<unsigned char>(s[n] - 0x20) < span) n++;
    return n;
}
