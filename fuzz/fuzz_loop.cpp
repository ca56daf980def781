// The whole receive and transmit path of the main loop: the far end's bytes
// enter the serial service's receive ring from the device, main_pass takes
// them out 199 at a time into line assembly and process_line, and what the
// client answers goes through the transmit ring (all or nothing, the CR LF
// rule) to a device that may take only a few bytes at a time, or none.
//
// Input: byte 0 chooses the client's state as in fuzz_serial; byte 1:
//   bits 0-2 how much the device takes per write (no limit, 1, 2, 3, 7, 64,
//   255, 513 bytes), bit 3 the CR LF rule, bit 4 the device takes nothing
//   for the first half of the stream, bits 5-7 seconds the clock moves per
//   pass; byte 2 seeds the sizes of what arrives at once; the rest is the
//   stream. Bytes 0x00-0x1F after a 0xFF are keys instead: Enter (0x0D),
//   Alt-T (0x14), Alt-R (0x13), others as typed.
#include <cstddef>
#include <cstdint>
#include <string>

#include "config/config.h"
#include "core/client.h"
#include "fuzz/support.h"
#include "platform/keyboard.h"
#include "serial/serial.h"
#include "tests/support/backend.h"

namespace {

const int tx_chunks[8] = {0, 1, 2, 3, 7, 64, 255, 513};

void passes(int n, int step) {
    for (int i = 0; i < n; i++) {
        main_pass();
        if (step) tb_advance(step);
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    fuzz_setup(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) return 0;
    Tfuzz_state s = fuzz_state_of(data[0]);
    uint8_t line = data[1];
    int step = line >> 5;
    uint32_t seed = data[2] * 2654435761u + static_cast<uint32_t>(size) + 1;

    fuzz_begin();
    fuzz_reset(s);
    line_port.crlf = (line & 8) ? 1 : 0;
    tb_tx_chunk(tx_chunks[line & 7]);
    tb_hold_tx(line & 16);

    size_t i = 3, half = 3 + (size - 3) / 2;
    while (i < size) {
        if (data[i] == 0xFF && i + 1 < size && data[i + 1] < 0x20) {
            uint8_t c = data[i + 1];
            Key key = c == 0x13 ? KEY_ALT_R : c == 0x14 ? KEY_ALT_T : c == 0x0D ? KEY_ENTER : KEY_NONE;
            if (!key) {
                uint8_t shift = 0;
                key = kb_ascii_key(static_cast<uint8_t>(c + 0x40), &shift);
            }
            tb_key(key);
            passes(2, step);
            i += 2;
            continue;
        }
        seed ^= seed << 13;
        seed ^= seed >> 17;
        seed ^= seed << 5;
        size_t n = 1 + seed % 600;
        if (n > size - i) n = size - i;
        tb_feed(std::string(reinterpret_cast<const char*>(data + i), n));
        // Enough passes to take it all: 199 bytes each, and a few more.
        passes(static_cast<int>(n / 150) + 3, step);
        i += n;
        if (i >= half) tb_hold_tx(false);
    }
    // The device takes the rest of what waits to go out.
    tb_hold_tx(false);
    passes(8, step);
    tb_tx_chunk(0);
    tb_hold_tx(false);
    fuzz_end();
    return 0;
}
