// A seeded stream of IRC traffic as a busy network sends it to one user: the
// in-process benchmarks, the presenter benchmark and the whole-process run
// all feed the same bytes, so their figures can be set side by side.
#pragma once
#include <cstdint>
#include <string>

// The user the stream is written for, and the channels it is in (the first
// is the current one); lines also come for a channel the user is not in.
constexpr const char* BENCH_NICK = "joe";
constexpr const char* BENCH_CHANNELS[] = {"#darvi", "#linux", "#retro", nullptr};

struct Tstream_mix {
    int privmsg = 0, action = 0, attrs = 0, own_nick = 0, to_me = 0;
    int join = 0, part = 0, quit = 0, nick = 0, mode = 0, topic = 0, notice = 0, numeric = 0;
};

// Appends lines of traffic, each ending CR LF, to out. The same seed gives
// the same bytes on every machine. mix, when given, counts the kinds made.
void bench_stream(std::string& out, int lines, uint32_t seed, Tstream_mix* mix = nullptr);

// Appends lines of channel text only: PRIVMSGs to the current channel, the
// common case that a screen update has to draw.
void bench_privmsgs(std::string& out, int lines, uint32_t seed);

// A small, fast generator (xorshift32), so the stream does not depend on the
// standard library's distributions.
struct Trand {
    uint32_t s;
    explicit Trand(uint32_t seed) : s(seed ? seed : 0x9E3779B9u) {}
    uint32_t next() {
        s ^= s << 13;
        s ^= s >> 17;
        s ^= s << 5;
        return s;
    }
    // 0 .. n-1
    int below(int n) { return static_cast<int>(next() % static_cast<uint32_t>(n)); }
    // lo .. hi inclusive
    int between(int lo, int hi) { return lo + below(hi - lo + 1); }
};
