// The receive path inside the process, on the test backend: bytes in chunks
// of up to 199 through line assembly, process_line, print_lines and the
// console grid; and the calls the path and the user lean on (match on ban
// masks, process_cmd on typed commands).
//
// Each benchmark reports its unit in the label ("lines" or "calls"), the
// units one iteration handles in the counter "units", and what it wrote
// (the log file) in "bytes_written"; scripts/bench turns these into rates.
#include <benchmark/benchmark.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "bench/setup.h"
#include "bench/stream.h"
#include "channels/channels.h"
#include "commands/commands.h"
#include "commands/settings.h"
#include "config/config.h"
#include "core/client.h"
#include "screen/screen.h"
#include "serial/serial.h"
#include "server/server.h"
#include "tests/support/backend.h"
#include "tests/support/client_state.h"

namespace {

constexpr int STREAM_LINES = 20000;
constexpr uint32_t STREAM_SEED = 1994;
// "capture 64" in DARVI.CFG: 64 KB of 81-byte lines.
constexpr int RING_64K = 64 * 1024 / 81;

struct Tstream {
    std::string bytes;
    int lines = 0;
};

const Tstream& stream() {
    static Tstream s = [] {
        Tstream t;
        bench_stream(t.bytes, STREAM_LINES, STREAM_SEED);
        t.lines = STREAM_LINES;
        return t;
    }();
    return s;
}

// The client after start-up (the unit tests' state), in the stream's
// channels, with a capture ring of capture_lines slots (0: one screen).
void start(int capture_lines = 0) {
    client_reset(25, 80);
    if (capture_lines > 0) bench_capture(capture_lines);
    bench_join_channels();
}

void report(benchmark::State& state, const char* unit, double per_iter, double bytes_total = 0) {
    state.SetLabel(unit);
    state.counters["units"] = per_iter;
    state.counters["bytes_written"] = benchmark::Counter(bytes_total, benchmark::Counter::kAvgIterations);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * per_iter));
}

// A temporary file for the log, removed at the end.
struct Ttemp_file {
    char path[512];
    Ttemp_file() {
        const char* dir = std::getenv("TMPDIR");
        std::snprintf(path, sizeof path, "%s/darvi-bench-log-XXXXXX", dir && dir[0] ? dir : P_tmpdir);
        int fd = mkstemp(path);
        if (fd >= 0) close(fd);
    }
    ~Ttemp_file() { unlink(path); }
};

long file_size(const char* path) {
    struct stat st;
    return stat(path, &st) == 0 ? static_cast<long>(st.st_size) : 0;
}

bool shown_something() {
    for (int y = 1; y <= ti.screenheight - 3; y++)
        if (!tb_row(y).empty()) return true;
    return false;
}

enum Trx_mode { RX_PLAIN, RX_LOG, RX_SCROLLED, RX_RING64K };

void BM_rx_stream(benchmark::State& state, Trx_mode mode) {
    const Tstream& s = stream();
    start(mode == RX_SCROLLED || mode == RX_RING64K ? RING_64K : 0);
    Ttemp_file log;
    if (mode == RX_LOG && !bench_log_open(log.path)) {
        state.SkipWithError("the log file did not open");
        return;
    }
    if (mode == RX_SCROLLED) {
        // A full window and more, then one page back: new lines go into
        // the ring while the view stays where the reader is.
        bench_feed(s.bytes.data(), static_cast<long>(s.bytes.size() / 10));
        scroll_page_back();
        if (capture_offset <= 0) {
            state.SkipWithError("the view did not scroll back");
            return;
        }
    }
    double written = 0;
    for (auto _ : state) {
        bench_feed(s.bytes.data(), static_cast<long>(s.bytes.size()));
        state.PauseTiming();
        tb_sent_clear();
        if (mode == RX_LOG) {
            // Closed to count what reached the file, emptied to keep it
            // from growing across iterations, and opened again.
            log_close();
            written += static_cast<double>(file_size(log.path));
            if (truncate(log.path, 0) != 0) state.SkipWithError("truncate");
            if (!log_open(log.path)) state.SkipWithError("the log file did not reopen");
        }
        state.ResumeTiming();
    }
    // A figure is only worth something if the lines went where they belong.
    if (mode == RX_SCROLLED && capture_offset <= 0) state.SkipWithError("the view came back down");
    if (!shown_something()) state.SkipWithError("the message window is empty");
    if (mode == RX_LOG && written <= 0) state.SkipWithError("nothing reached the log file");
    report(state, "lines", s.lines, written);
    log_close();
}

// The same stream through the serial service's receive ring and whole
// passes of the main loop, as the program runs it (the test line hands the
// ring what it has room for; nothing is drawn on this backend).
void BM_rx_main_loop(benchmark::State& state) {
    const Tstream& s = stream();
    start();
    Tport* port = &line_port;
    const size_t piece = 4096;
    for (auto _ : state) {
        for (size_t at = 0; at < s.bytes.size(); at += piece) {
            tb_feed(s.bytes.substr(at, piece));
            do main_pass();
            while (port->rx_free < port->rx_size);
        }
        main_pass();
        state.PauseTiming();
        tb_sent_clear();
        state.ResumeTiming();
    }
    if (!shown_something()) state.SkipWithError("the message window is empty");
    report(state, "lines", s.lines);
}

// One kind of line at a time, to see what each handler costs.
struct Tline_kind {
    const char* name;
    const char* line;
};
const Tline_kind line_kinds[] = {
    {"privmsg 60",
     ":bob!~bob@dsl-1.pool.example.net PRIVMSG #darvi :did anyone get the modem to work at 57600 baud?\r\n"},
    {"privmsg 200",
     ":alice!~alice@user/alice PRIVMSG #darvi :so the trick with the 16550 is that the fifo has to be "
     "enabled before the interrupt is unmasked, otherwise you lose the first bytes and the line looks "
     "garbled until the next reset, ok?\r\n"},
    {"privmsg attrs",
     ":carol!~carol@2001:db8:1::1 PRIVMSG #darvi :this is \002bold\002 and \037under\037 "
     "and \026reverse\026 text with \002\037both\037\002 on\r\n"},
    {"privmsg own nick",
     ":dave!~dave@host7.isp.example PRIVMSG #darvi :joe: are you still on the serial line tonight?\r\n"},
    {"privmsg other chan",
     ":eve!~eve@ppp9.dialup.example.org PRIVMSG #offtopic :nothing to see here, move along\r\n"},
    {"join", ":mallory!~mallory@dsl-3.pool.example.net JOIN :#darvi\r\n"},
    {"quit", ":trent!~trent@cable.example.com QUIT :Ping timeout: 240 seconds\r\n"},
    {"mode +o", ":bob!~bob@dsl-1.pool.example.net MODE #darvi +o alice\r\n"},
    {"numeric 353",
     ":irc.example.net 353 joe = #darvi :@bob +alice carol dave eve mallory trent peggy victor walter\r\n"},
    {"numeric 372", ":irc.example.net 372 joe :- Welcome to the example network, be nice\r\n"},
    {nullptr, nullptr},
};

void BM_rx_kind(benchmark::State& state, const Tline_kind& k) {
    constexpr int N = 2000;
    std::string bytes;
    for (int i = 0; i < N; i++) bytes += k.line;
    start();
    for (auto _ : state) {
        bench_feed(bytes.data(), static_cast<long>(bytes.size()));
        state.PauseTiming();
        tb_sent_clear();
        state.ResumeTiming();
    }
    if (!shown_something()) state.SkipWithError("the message window is empty");
    report(state, "lines", N);
}

// ---- match on ban masks ----
struct Tmatch_case {
    const char* text;
    const char* mask;
};
const Tmatch_case match_cases[] = {
    {"bob!~bob@dsl-12345.pool.example.net", "*!*@*.pool.example.net"},
    {"bob!~bob@dsl-12345.pool.example.net", "*!*@*.cable.example.com"},
    {"alice!~alice@user/alice", "*!*alice@user/*"},
    {"alice!~alice@user/alice", "alice!*@*"},
    {"carol!~carol@2001:db8:1::1", "*!*@2001:db8:*"},
    {"dave!~dave@host7.isp.example", "*!*d?ve@h*t7.i*p.ex*le"},
    {"eve!~eve@ppp9.dialup.example.org", "*!*@*.spam42.example"},
    {"mallory!~mallory@gateway/web/irccloud.com/x-1234", "*!*@gateway/web/irccloud.com/*"},
    {"trent!~trent@cable.example.com", "*!~tr?nt@*"},
    {"Mike`!~Mike`@dsl-7.pool.example.net", "*!*@*ex*am*pl*e.n*t"},
    {"joe!~j@host.example.net", "*!*@*"},
    {"joe!~j@host.example.net", "j*!*j@*.example.*"},
    {nullptr, nullptr},
};

void BM_match(benchmark::State& state) {
    int n = 0;
    while (match_cases[n].text) n++;
    for (auto _ : state)
        for (int i = 0; i < n; i++) benchmark::DoNotOptimize(match(match_cases[i].text, match_cases[i].mask));
    report(state, "calls", n);
}

// ---- process_cmd on typed commands ----
const char* const typed_cmds[] = {
    "msg bob are you coming to the meeting tonight?",
    "me waves at everyone",
    "notice bob ping me when you are back",
    "ctcp bob VERSION",
    "whois alice",
    "topic #darvi Serial lines forever | see the wiki for the modem strings",
    "mode #darvi +v carol",
    "names #darvi",
    "j #darvi",
    "describe #linux dances",
    "set BEEP OFF",
    "set HIGHLIGHT joe",
    "m bob hi",  // ambiguous prefix
    "frobnicate now",  // unknown command
    "hi",  // an alias
    nullptr,
};

void BM_process_cmd(benchmark::State& state) {
    start();
    char line[CMD_LINE_SIZE];
    copy_cut(line, "alias hi msg bob hello from the alias", sizeof line);
    process_cmd(line);
    int n = 0;
    while (typed_cmds[n]) n++;
    for (auto _ : state) {
        for (int i = 0; i < n; i++) {
            copy_cut(line, typed_cmds[i], sizeof line);
            set_colour(my_settings.text_col);
            process_cmd(line);
        }
        tb_sent_clear();
    }
    report(state, "calls", n);
}

void BM_process_input(benchmark::State& state) {
    start();
    char line[CMD_LINE_SIZE];
    for (auto _ : state) {
        copy_cut(line, "anyone here running the client on a real 16550 at 115200?", sizeof line);
        set_colour(my_settings.text_col);
        process_input(line);
        tb_sent_clear();
    }
    report(state, "calls", 1);
}

// In the order of the table that scripts/bench prints.
const int registered = [] {
    benchmark::RegisterBenchmark("rx/stream", BM_rx_stream, RX_PLAIN);
    benchmark::RegisterBenchmark("rx/stream, log file", BM_rx_stream, RX_LOG);
    benchmark::RegisterBenchmark("rx/stream, scrolled back", BM_rx_stream, RX_SCROLLED);
    benchmark::RegisterBenchmark("rx/stream, 64 KB ring", BM_rx_stream, RX_RING64K);
    benchmark::RegisterBenchmark("rx/main loop passes", BM_rx_main_loop);
    int i = 0;
    for (; line_kinds[i].name; i++) {
        std::string name = std::string("rx/kind/") + line_kinds[i].name;
        benchmark::RegisterBenchmark(name.c_str(), BM_rx_kind, line_kinds[i]);
    }
    benchmark::RegisterBenchmark("match/ban masks", BM_match);
    benchmark::RegisterBenchmark("process_cmd/typed commands", BM_process_cmd);
    benchmark::RegisterBenchmark("process_input/channel text", BM_process_input);
    return i;
}();

}  // namespace

BENCHMARK_MAIN();
