// Typed lines: each line of the input, as finished on the input line, into
// process_input, with aliases, channels and a notify list defined. A line
// that begins with byte 1 is instead a line from the server (its CR LF
// added), so that a command and the replies that finish it (USERHOST for
// /ban, the ban list for /unban) can meet.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "commands/commands.h"
#include "config/config.h"
#include "core/client.h"
#include "fuzz/support.h"
#include "serial/serial.h"
#include "server/server.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    fuzz_setup(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_begin();
    Tfuzz_state s;
    fuzz_reset(s);
    // The input line's buffer and a received line's, each exactly as large
    // as the client's, on the heap so that a write past the end shows.
    char* typed = static_cast<char*>(malloc(CMD_LINE_SIZE));
    char* received = static_cast<char*>(malloc(RX_LINE_SIZE));
    const char* p = reinterpret_cast<const char*>(data);
    const char* end = p + size;
    while (p < end) {
        const char* nl = static_cast<const char*>(memchr(p, '\n', static_cast<size_t>(end - p)));
        const char* stop = nl ? nl : end;
        size_t n = static_cast<size_t>(stop - p);
        if (n > 0 && p[0] == 1) {
            n--;
            if (n > RX_LINE_SIZE - 3) n = RX_LINE_SIZE - 3;
            memcpy(received, p + 1, n);
            memcpy(received + n, "\r\n", 3);
            if (!memchr(received, 0, n)) process_line(received);
        } else if (n > 0) {
            // At most 299 characters fit the input line; a NUL ends it.
            if (n > CMD_LINE_SIZE - 1) n = CMD_LINE_SIZE - 1;
            memcpy(typed, p, n);
            typed[n] = 0;
            if (typed[0]) process_input(typed);
        }
        p = nl ? nl + 1 : end;
    }
    free(typed);
    free(received);
    fuzz_end();
    return 0;
}
