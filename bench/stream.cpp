// The benchmark traffic: mostly channel talk of 20 to 200 characters, some of
// it with attribute bytes or the user's nick, and the rest of what a busy
// channel brings (joins, parts, quits, nick and mode changes, topics,
// notices, numeric replies).
#include "bench/stream.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

// A word list, packed.
// clang-format off
const char* const words[] = {
    "the", "a", "is", "it", "to", "and", "of", "in", "that", "you", "for", "on", "with", "was",
    "but", "not", "have", "this", "just", "what", "so", "if", "can", "do", "be", "at", "or",
    "are", "my", "no", "yes", "lol", "ok", "anyone", "know", "how", "why", "kernel", "build",
    "modem", "serial", "baud", "config", "works", "broken", "again", "patch", "release",
    "server", "client", "channel", "today", "really", "think", "maybe", "please", "thanks",
    "error", "segfault", "compile", "link", "library", "version", "upgrade", "network",
    "terminal", "screen", "window", "line", "bytes", "https://example.org/wiki/Serial_port",
    "DOS", "BIOS", "UART", "16550", "IRQ", "interrupt", "buffer", "overflow", "ring", "fifo",
    "café", "naïve", "über", "déjà", "señor", "→", "½", ":)", ":P", "^^", "...", "?", "!",
    nullptr,
};
// clang-format on

const char* const nicks[] = {
    "bob",   "alice", "carol", "dave", "eve",  "mallory", "trent", "peggy", "victor", "walter", "Zed",
    "kira",  "sam_",  "[x]",   "olaf", "zoe",  "Mike`",   "nina",  "oscar", "PaulR",  "quinn",  "rosa",
    "steve", "tara",  "ulf",   "vera", "wes",  "xena",    "yuri",  "zack",  "amir",   "beth",   "cyd",
    "dora",  "emil",  "fay",   "gus",  "hana", "ivo",     "jules", nullptr,
};

// Each form holds exactly one conversion, because address fills it with a single argument: the
// nick for %s, an unsigned number for %u or %x. A new entry has to keep to that, and the nullptr
// has to stay last, since count stops there.
const char* const hosts[] = {
    "dsl-%u.pool.example.net",
    "c-%u.hsd1.cable.example.com",
    "user/%s",
    "2001:db8:%x:17::1",
    "gateway/web/irccloud.com/x-%u",
    "ppp%u.dialup.example.org",
    "host%u.customer.isp.example",
    nullptr,
};

const char* const reasons[] = {
    "Quit: Leaving", "Ping timeout: 240 seconds",
    "*.net *.split", "Remote host closed the connection",
    "Quit: bye all", "Read error: Connection reset by peer",
    "Client Quit",   nullptr,
};

const char* const server = "irc.example.net";

// Stops at the closing nullptr without counting it, so below(count) can never pick the terminator.
// A list without one would be read past its end.
int count(const char* const* list) {
    int n = 0;
    while (list[n]) n++;
    return n;
}

const int n_words = count(words);
const int n_nicks = count(nicks);
const int n_hosts = count(hosts);
const int n_reasons = count(reasons);

// Each nick keeps one address for the whole stream, as it would on a network.
void address(char* dst, size_t size, int who) {
    // Everything here follows from who alone and takes nothing from the generator, which is what
    // keeps a nick's address fixed. Index 0 gives bob!~bob@dsl-0.pool.example.net; index 1 gives a
    // salt of 2654435761, whose last five digits make alice!~alice@c-35761.hsd1.cable.example.com.
    char host[64];
    // The product is unsigned, so it wraps for larger indexes instead of overflowing.
    unsigned salt = static_cast<unsigned>(who) * 2654435761u;
    const char* form = hosts[who % n_hosts];
    // The form decides the argument's type: a number handed to %s would be taken for a pointer.
    if (std::strstr(form, "%s"))
        std::snprintf(host, sizeof host, form, nicks[who]);
    else
        std::snprintf(host, sizeof host, form, salt % 100000u);
    std::snprintf(dst, size, "%s!~%.8s@%s", nicks[who], nicks[who], host);
}

const char* channel_for(Trand& r) {
    // Out of ten draws, 0 to 5 give the current channel, 6 and 7 the second, 8 the third and 9 the
    // foreign one, that is 60, 20, 10 and 10 percent.
    int p = r.below(10);
    if (p < 6) return BENCH_CHANNELS[0];
    if (p < 8) return BENCH_CHANNELS[1];
    if (p < 9) return BENCH_CHANNELS[2];
    return "#offtopic";  // a channel the user is not in
}

// Channel text of lo to hi bytes, whole words only.
std::string text(Trand& r, int lo, int hi, bool attrs, bool own) {
    // want is the length at which the text may stop, drawn anew for each call. Lengths count
    // bytes, so an accented word weighs more than its letters.
    int want = r.between(lo, hi);
    std::string t;
    // The nick takes the place of one of the first four words. In front it becomes "joe:", as when
    // someone addresses the user; further in it is plain "joe". With -1 no index matches.
    int own_at = own ? r.below(4) : -1;
    for (int i = 0; static_cast<int>(t.size()) < want; i++) {
        std::string w = words[r.below(n_words)];
        if (i == own_at) w = own_at == 0 ? std::string(BENCH_NICK) + ":" : BENCH_NICK;
        // About one word in four is wrapped in a pair of equal attribute bytes (bold, reverse or
        // underline); the second switches off what the first switched on, so nothing runs into the
        // next word. This comes before the length test, so the marks count towards hi.
        if (attrs && r.below(4) == 0) {
            static const char marks[] = {0x02, 0x16, 0x1F};
            char m = marks[r.below(3)];
            w = m + w + m;
        }
        // hi is a hard limit and lo is not: a word that does not fit ends the text, even short of
        // want. With hi 40, 10 bytes so far and the 36-byte link, 10 + 1 + 36 = 47 is too long,
        // and the 10 bytes are returned. Words are never cut, so UTF-8 sequences stay whole.
        if (static_cast<int>(t.size() + w.size()) + (t.empty() ? 0 : 1) > hi) break;
        if (!t.empty()) t += ' ';
        t += w;
    }
    return t;
}

// The attribute has the compiler check each call's arguments against its format, which is argument
// 2, with the values from argument 3 on.
void add(std::string& out, const char* format, ...) __attribute__((format(printf, 2, 3)));
void add(std::string& out, const char* format, ...) {
    char line[1024];
    va_list ap;
    va_start(ap, format);
    int n = std::vsnprintf(line, sizeof line, format, ap);
    va_end(ap);
    if (n < 0) return;
    // vsnprintf returns the length the whole line would have had, so a longer line is clipped to
    // the 1023 bytes really in the buffer. CR LF goes on afterwards and is never lost to the
    // clipping.
    if (n >= static_cast<int>(sizeof line)) n = sizeof line - 1;
    out.append(line, static_cast<size_t>(n));
    out += "\r\n";
}

// Appends one server reply, each of the ten kinds equally likely. chan and who are drawn before
// the choice, even for replies that use neither.
void one_numeric(std::string& out, Trand& r) {
    const char* chan = BENCH_CHANNELS[r.below(3)];
    const char* who = nicks[r.below(n_nicks)];
    switch (r.below(10)) {
    case 0:
        add(out, ":%s 311 %s %s ~%s host.example.net * :%s the tester", server, BENCH_NICK, who, who, who);
        break;
    case 1:
        add(out, ":%s 312 %s %s %s :Example server, somewhere", server, BENCH_NICK, who, server);
        break;
    case 2:
        add(out, ":%s 317 %s %s %d 769700000 :seconds idle, signon time", server, BENCH_NICK, who,
            r.below(5000));
        break;
    case 3:
        add(out, ":%s 318 %s %s :End of /WHOIS list.", server, BENCH_NICK, who);
        break;
    case 4: {
        std::string names;
        // 5 to 25 names, of which one in eight carries @ and one in eight +. Names are drawn
        // independently, so one may appear twice.
        for (int i = 0, n = r.between(5, 25); i < n; i++) {
            if (!names.empty()) names += ' ';
            int k = r.below(8);
            if (k == 0)
                names += '@';
            else if (k == 1)
                names += '+';
            names += nicks[r.below(n_nicks)];
        }
        add(out, ":%s 353 %s = %s :%s", server, BENCH_NICK, chan, names.c_str());
        break;
    }
    case 5:
        add(out, ":%s 366 %s %s :End of /NAMES list.", server, BENCH_NICK, chan);
        break;
    case 6:
        add(out, ":%s 332 %s %s :%s", server, BENCH_NICK, chan, text(r, 20, 120, false, false).c_str());
        break;
    case 7:
        add(out, ":%s 333 %s %s %s 769700000", server, BENCH_NICK, chan, who);
        break;
    case 8:
        add(out, ":%s 251 %s :There are %d users and %d invisible on 7 servers", server, BENCH_NICK,
            r.between(100, 9999), r.between(100, 99999));
        break;
    default:
        add(out, ":%s 372 %s :- %s", server, BENCH_NICK, text(r, 20, 70, false, false).c_str());
        break;
    }
}

}  // namespace

// Every choice comes from the one generator, so adding, removing or moving a draw changes all the
// traffic after it for a given seed. No membership is tracked: a nick that has quit or changed its
// name can speak again under the old one.
void bench_stream(std::string& out, int lines, uint32_t seed, Tstream_mix* mix) {
    Trand r(seed);
    Tstream_mix local;
    // Counts are added to what the caller's mix already holds; without a mix they go to a local
    // that is dropped.
    Tstream_mix& m = mix ? *mix : local;
    char from[160];
    for (int i = 0; i < lines; i++) {
        int who = r.below(n_nicks);
        address(from, sizeof from, who);
        // The thresholds are cumulative, in thousandths: 850 for PRIVMSG, then 30 joins, 20 parts,
        // 25 quits, 12 nick changes, 15 modes, 5 topics, 18 notices and 25 numerics. Widening one
        // band narrows the next unless the later limits move too.
        int p = r.below(1000);
        if (p < 850) {
            m.privmsg++;
            bool attrs = r.below(100) < 6;
            bool own = r.below(100) < 4;
            m.attrs += attrs;
            m.own_nick += own;
            std::string t = text(r, 20, 200, attrs, own);
            int kind = r.below(100);
            if (kind < 2) {
                m.action++;
                // \001 frames the CTCP ACTION. An octal escape ends after three digits, so the A
                // that follows stays a letter.
                add(out, ":%s PRIVMSG %s :\001ACTION %s\001", from, channel_for(r), t.c_str());
            } else if (kind < 3) {
                m.to_me++;
                add(out, ":%s PRIVMSG %s :%s", from, BENCH_NICK, t.c_str());
            } else {
                add(out, ":%s PRIVMSG %s :%s", from, channel_for(r), t.c_str());
            }
        } else if (p < 880) {
            m.join++;
            add(out, ":%s JOIN :%s", from, channel_for(r));
        } else if (p < 900) {
            m.part++;
            if (r.below(2))
                add(out, ":%s PART %s", from, channel_for(r));
            else
                add(out, ":%s PART %s :%s", from, channel_for(r), text(r, 5, 40, false, false).c_str());
        } else if (p < 925) {
            m.quit++;
            add(out, ":%s QUIT :%s", from, reasons[r.below(n_reasons)]);
        } else if (p < 937) {
            m.nick++;
            // The new name is built from a random nick, not the sender's; with either suffix it
            // never equals an entry of nicks.
            add(out, ":%s NICK :%s%s", from, nicks[r.below(n_nicks)], r.below(2) ? "_" : "|away");
        } else if (p < 952) {
            m.mode++;
            const char* chan = channel_for(r);
            const char* target = nicks[r.below(n_nicks)];
            switch (r.below(5)) {
            case 0:
                add(out, ":%s MODE %s +o %s", from, chan, target);
                break;
            case 1:
                add(out, ":%s MODE %s -o %s", from, chan, target);
                break;
            case 2:
                add(out, ":%s MODE %s +v %s", from, chan, target);
                break;
            case 3:
                add(out, ":%s MODE %s +b *!*@*.spam%d.example", from, chan, r.below(100));
                break;
            default:
                add(out, ":%s MODE %s -b *!*@*.spam%d.example", from, chan, r.below(100));
                break;
            }
        } else if (p < 957) {
            m.topic++;
            add(out, ":%s TOPIC %s :%s", from, channel_for(r), text(r, 20, 160, false, false).c_str());
        } else if (p < 975) {
            m.notice++;
            switch (r.below(3)) {
            case 0:
                add(out, ":%s NOTICE %s :%s", from, channel_for(r), text(r, 20, 120, false, false).c_str());
                break;
            case 1:
                add(out, ":%s NOTICE %s :%s", from, BENCH_NICK, text(r, 20, 120, false, false).c_str());
                break;
            default:
                add(out, ":%s NOTICE %s :*** %s", server, BENCH_NICK, text(r, 20, 90, false, false).c_str());
                break;
            }
        } else {
            m.numeric++;
            one_numeric(out, r);
        }
    }
}

// Shares address and text with bench_stream but draws no line kind, so the same seed gives
// different talk here.
void bench_privmsgs(std::string& out, int lines, uint32_t seed) {
    Trand r(seed);
    char from[160];
    for (int i = 0; i < lines; i++) {
        address(from, sizeof from, r.below(n_nicks));
        add(out, ":%s PRIVMSG %s :%s", from, BENCH_CHANNELS[0], text(r, 20, 200, false, false).c_str());
    }
}
