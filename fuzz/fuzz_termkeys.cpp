// The terminal's bytes: whatever the terminal sends (keys, pastes, answers
// to queries, noise) through the Linux backend's key decoder, as its reader
// takes them: at most 64 bytes pending, a sequence left open until more
// comes or its wait runs out.
//
// Input: byte 0 says, bit by bit, for each read whether the wait for the
// rest of an open sequence ran out after it; byte 1 seeds the read sizes;
// the rest is what the terminal sent.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "platform/linux/linux.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    uint8_t waits = data[0];
    uint32_t seed = data[1] * 2654435761u + 1;
    const uint8_t* in = data + 2;
    size_t left = size - 2;
    uint8_t pending[64];
    int pending_len = 0;
    int reads = 0;
    while (left > 0 || pending_len > 0) {
        seed ^= seed << 13;
        seed ^= seed >> 17;
        seed ^= seed << 5;
        size_t n = 1 + seed % 16;
        size_t room = sizeof pending - static_cast<size_t>(pending_len);
        if (n > room) n = room;
        if (n > left) n = left;
        memcpy(pending + pending_len, in, n);
        pending_len += static_cast<int>(n);
        in += n;
        left -= n;
        // The wait runs out when the input says so, when the buffer is
        // full, and at the end, when nothing more will come.
        bool final =
            ((waits >> (reads++ % 8)) & 1) || pending_len == static_cast<int>(sizeof pending) || left == 0;
        for (;;) {
            Key key;
            uint8_t shift;
            int used = kb_decode(pending, pending_len, final, &key, &shift);
            // The reader moves on by what was used: never more than it
            // holds, and always something once the wait is over.
            if (used < 0 || used > pending_len) abort();
            if (used == 0) {
                if (final) abort();
                break;
            }
            memmove(pending, pending + used, static_cast<size_t>(pending_len - used));
            pending_len -= used;
            if (pending_len == 0) break;
        }
    }
    return 0;
}
