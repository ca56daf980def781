// The screen update of one main-loop pass against a real terminal: the grid
// after 0, 1, 22 or 200 new lines of channel text, drawn by the terminal
// backend's presenter onto a pseudo-terminal at 80 x 25. Reports
// the time of con_present and the bytes it wrote to the terminal.
//
// The presenter draws on the process's standard input and output, so they
// are moved onto the pseudo-terminal's slave; the benchmark's own report
// goes to the standard output that the program was started with.
#include <benchmark/benchmark.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <unistd.h>
#include <ext/stdio_filebuf.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "bench/setup.h"
#include "bench/stream.h"
#include "platform/console.h"
#include "platform/idle.h"

// terminal.cpp: the terminal type to present on (terminfo's macros stay there).
const char* bench_terminal_type(int fd);

namespace {

constexpr int ROWS = 25, COLS = 80;

int pty_master = -1;
std::atomic<long> pty_bytes{0};
std::atomic<bool> reader_stop{false};

// The terminal's side: takes everything the presenter writes, as fast as a
// terminal emulator that keeps up would, and counts it.
void reader() {
    char buf[65536];
    while (!reader_stop.load()) {
        pollfd p{pty_master, POLLIN, 0};
        if (poll(&p, 1, 50) <= 0) continue;
        ssize_t n = read(pty_master, buf, sizeof buf);
        if (n > 0) pty_bytes += n;
    }
}

// Waits until what was written has all been read: the count stays still
// for a few milliseconds.
long settled_bytes() {
    long last = pty_bytes.load();
    for (int quiet = 0; quiet < 5;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        long now = pty_bytes.load();
        if (now == last)
            quiet++;
        else
            quiet = 0;
        last = now;
    }
    return last;
}

struct Tlines {
    std::vector<std::string> lines;
    size_t next = 0;
    void feed(int n) {
        for (int i = 0; i < n; i++) {
            const std::string& l = lines[next];
            next = (next + 1) % lines.size();
            bench_feed(l.data(), static_cast<long>(l.size()));
        }
    }
};

Tlines& pool() {
    static Tlines p = [] {
        Tlines t;
        std::string all;
        bench_privmsgs(all, 5000, 1994);
        size_t at = 0;
        while (at < all.size()) {
            size_t end = all.find('\n', at);
            t.lines.push_back(all.substr(at, end - at + 1));
            at = end + 1;
        }
        return t;
    }();
    return p;
}

void BM_present(benchmark::State& state, int new_lines) {
    Tlines& p = pool();
    p.feed(ROWS);  // a full window to start from
    con_present();
    long before = settled_bytes();
    for (auto _ : state) {
        p.feed(new_lines);
        auto t0 = std::chrono::steady_clock::now();
        con_present();
        auto t1 = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
    }
    long written = settled_bytes() - before;
    state.SetLabel("calls");
    state.counters["units"] = 1;
    state.counters["bytes_written"] =
        benchmark::Counter(static_cast<double>(written), benchmark::Counter::kAvgIterations);
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;

    int report_fd = dup(STDOUT_FILENO);
    int slave = -1;
    winsize ws{};
    ws.ws_row = ROWS;
    ws.ws_col = COLS;
    if (report_fd < 0 || openpty(&pty_master, &slave, nullptr, nullptr, &ws) != 0) {
        std::perror("openpty");
        return 1;
    }
    setenv("TERM", bench_terminal_type(slave), 1);
    if (!std::getenv("LANG")) setenv("LANG", "C.UTF-8", 1);
    std::fflush(stdout);
    dup2(slave, STDIN_FILENO);
    dup2(slave, STDOUT_FILENO);
    close(slave);
    std::thread drain(reader);

    int h = 0, w = 0;
    if (platform_begin(&h, &w) != 0 || h != ROWS || w != COLS) {
        std::fprintf(stderr, "the terminal backend did not start on the pseudo-terminal\n");
        reader_stop = true;
        drain.join();
        return 1;
    }
    bench_client(h, w);
    bench_join_channels();
    platform_start_screen();

    for (int n : {0, 1, 22, 200}) {
        std::string name = "present/after " + std::to_string(n) + " lines";
        benchmark::RegisterBenchmark(name.c_str(), BM_present, n)->UseManualTime();
    }

    __gnu_cxx::stdio_filebuf<char> report_buf(report_fd, std::ios::out);
    std::ostream report_out(&report_buf);
    // Colours are chosen by whether the standard output is a terminal,
    // which it now is: the report goes plain.
    benchmark::ConsoleReporter console(benchmark::ConsoleReporter::OO_Tabular);
    console.SetOutputStream(&report_out);
    console.SetErrorStream(&std::cerr);
    benchmark::RunSpecifiedBenchmarks(&console);
    report_out.flush();

    platform_end(false);
    settled_bytes();
    reader_stop = true;
    drain.join();
    benchmark::Shutdown();
    return 0;
}
