// The serial line: whatever the far end sends, in the chunks the main loop
// reads (1 to 199 bytes), through line assembly into process_line.
//
// Input: byte 0 chooses the client's state, byte 1 seeds the chunk sizes,
// the rest is the stream.
//   byte 0: bit 0 IRC mode (else TTY mode), bits 1-2 the pending ban
//   command (0 none, 1 ban, 2 unban, 3 kick-ban), bits 3-4 ban masks already
//   collected, bit 5 registration under way (else a mode query after a
//   join when bit 6 is set), bit 7 VAX_FLAG.
//   byte 1: bits 0-6 seed of the chunk sizes and of the clock's steps
//   between them, bit 7 the log file is open.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/client.h"
#include "fuzz/support.h"
#include "tests/support/backend.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    fuzz_setup(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    uint8_t flags = data[0];
    Tfuzz_state s = fuzz_state_of(flags);
    s.away = (flags & 0x60) == 0x60;
    s.log_open = data[1] >> 7;
    uint32_t seed = (data[1] & 0x7F) * 2654435761u + static_cast<uint32_t>(size) + 1;

    fuzz_begin();
    fuzz_reset(s);
    // Each chunk in a buffer of its own size, so that a read past it shows.
    const char* stream = reinterpret_cast<const char*>(data + 2);
    size_t left = size - 2;
    while (left > 0) {
        seed ^= seed << 13;
        seed ^= seed >> 17;
        seed ^= seed << 5;
        size_t n = 1 + seed % 199;
        if (n > left) n = left;
        std::vector<char> chunk(stream, stream + n);
        rx_bytes(chunk.data(), static_cast<int>(n));
        // Now and then the clock moves on between reads: the CTCP flood
        // window, the times in replies and the away stamp depend on it.
        if (((seed >> 8) & 7) == 0) tb_advance(1 + static_cast<int>((seed >> 12) % 40));
        stream += n;
        left -= n;
    }
    fuzz_end();
    return 0;
}
