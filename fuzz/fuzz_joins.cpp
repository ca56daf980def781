// The auto-op list: join.irc from the input, read by read_joins, then
// consulted for joining users and listed as /listj shows it.
#include <cstddef>
#include <cstdint>

#include "channels/channels.h"
#include "commands/settings.h"
#include "config/config.h"
#include "fuzz/support.h"
#include "screen/screen.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    fuzz_setup(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const char* const users[][3] = {
        {"bob", "~b", "h.b.z"},
        {"amy", "a", "h.c"},
        {"", "", ""},
        {"nineteencharacters1", "fortyninecharactersfortyninecharactersfortyninec",
         "seventyninecharactersseventyninecharactersseventyninecharactersseventyninechar"},
    };
    fuzz_begin();
    Tfuzz_state s;
    fuzz_reset(s);
    free_joins();
    fuzz_write_file("join.irc", data, size);
    if (read_joins() == 0) {
        for (const auto& u : users) join_check(u[0], u[1], u[2]);
        set_colour(my_settings.whois_col);
        print_joins();
    }
    fuzz_end();
    return 0;
}
