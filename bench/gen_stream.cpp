// Writes the benchmark traffic to standard output, for runs of the whole
// program: darvi_bench_stream [LINES [SEED]] (200000 lines, seed 1994).
// The kinds of lines made and the mean line length go to standard error.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/stream.h"

int main(int argc, char** argv) {
    long lines = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 200000;
    unsigned long seed = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 1994;
    if (lines < 1 || lines > 100000000) {
        std::fprintf(stderr, "usage: darvi_bench_stream [LINES [SEED]]\n");
        return 2;
    }
    std::string out;
    out.reserve(static_cast<size_t>(lines) * 160);
    Tstream_mix m;
    bench_stream(out, static_cast<int>(lines), static_cast<uint32_t>(seed), &m);
    if (std::fwrite(out.data(), 1, out.size(), stdout) != out.size()) return 1;
    std::fprintf(stderr,
                 "lines %ld, bytes %zu, mean %.1f bytes a line; privmsg %d (action %d, attributes %d, "
                 "own nick %d, to the user %d), join %d, part %d, quit %d, nick %d, mode %d, topic %d, "
                 "notice %d, numeric %d\n",
                 lines, out.size(), static_cast<double>(out.size()) / static_cast<double>(lines), m.privmsg,
                 m.action, m.attrs, m.own_nick, m.to_me, m.join, m.part, m.quit, m.nick, m.mode, m.topic,
                 m.notice, m.numeric);
    return 0;
}
