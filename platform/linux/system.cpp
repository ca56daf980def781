// The clock and calendar, the memory figures, the signals and the one wait
// of the main loop.
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <initializer_list>

#include "platform/clock.h"
#include "platform/idle.h"
#include "platform/linux/linux.h"
#include "platform/memory.h"

namespace {

volatile sig_atomic_t quit_flag = 0;
volatile sig_atomic_t term_signals = 0;  // TSIG_ bits
bool signals_held = false;
sigset_t held;  // the signals held back outside the waits
sigset_t wait_mask;  // the mask while waiting: the held signals let through

void on_signal(int) { quit_flag = 1; }

void on_term_signal(int sig) {
    term_signals = term_signals | (sig == SIGWINCH ? TSIG_WINCH : sig == SIGTSTP ? TSIG_TSTP : TSIG_CONT);
}

// A signal that ends the program at once (a fault, an abort) first gives
// the terminal back, then goes to the action that was there before ours.
constexpr int fatal_signals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGQUIT};
struct sigaction fatal_before[sizeof fatal_signals / sizeof fatal_signals[0]];

void on_fatal_signal(int sig, siginfo_t* info, void*) {
    term_fatal_signal();
    for (size_t i = 0; i < sizeof fatal_signals / sizeof fatal_signals[0]; i++)
        if (fatal_signals[i] == sig) sigaction(sig, &fatal_before[i], nullptr);
    // A fault comes again when the handler returns; a signal sent is sent
    // again, held until then.
    if (info->si_code <= 0) raise(sig);
}

}  // namespace

// The signals are held back except inside the waits, so that one arriving
// just before a wait ends the wait instead of going unseen in it; not the
// fatal ones, which give the terminal back as they come.
void install_signals() {
    struct sigaction sa {};
    sa.sa_handler = on_signal;
    sigemptyset(&sa.sa_mask);
    sigemptyset(&held);
    for (int sig : {SIGTERM, SIGHUP, SIGINT}) {
        sigaction(sig, &sa, nullptr);
        sigaddset(&held, sig);
    }
    sa.sa_handler = on_term_signal;
    for (int sig : {SIGWINCH, SIGTSTP, SIGCONT}) {
        sigaction(sig, &sa, nullptr);
        sigaddset(&held, sig);
    }
    signal(SIGPIPE, SIG_IGN);  // a closed connection is seen as an error, not a death
    struct sigaction fatal {};
    fatal.sa_sigaction = on_fatal_signal;
    fatal.sa_flags = SA_SIGINFO;
    sigemptyset(&fatal.sa_mask);
    for (size_t i = 0; i < sizeof fatal_signals / sizeof fatal_signals[0]; i++) {
        sigaction(fatal_signals[i], nullptr, &fatal_before[i]);
        // One the program was started with ignored stays ignored.
        if (fatal_before[i].sa_handler != SIG_IGN) sigaction(fatal_signals[i], &fatal, nullptr);
    }
    sigset_t old;
    sigprocmask(SIG_BLOCK, &held, &old);
    wait_mask = old;
    for (int sig : {SIGTERM, SIGHUP, SIGINT, SIGWINCH, SIGTSTP, SIGCONT}) sigdelset(&wait_mask, sig);
    signals_held = true;
}

int wait_poll(pollfd* fds, int n, int timeout_ms) {
    if (!signals_held) return poll(fds, static_cast<nfds_t>(n), timeout_ms);
    timespec ts{timeout_ms / 1000, (timeout_ms % 1000) * 1000000L};
    return ppoll(fds, static_cast<nfds_t>(n), timeout_ms < 0 ? nullptr : &ts, &wait_mask);
}

int take_term_signals() {
    if (signals_held) {
        // A signal held back since the last wait is taken now.
        sigset_t pending;
        sigpending(&pending);
        for (int sig : {SIGWINCH, SIGTSTP, SIGCONT, SIGINT, SIGTERM, SIGHUP})
            if (sigismember(&pending, sig)) {
                sigprocmask(SIG_UNBLOCK, &held, nullptr);
                sigprocmask(SIG_BLOCK, &held, nullptr);
                break;
            }
    }
    int s = term_signals;
    term_signals = 0;
    return s;
}

// SIGSTOP rather than the default action of SIGTSTP: a program whose
// process group has no shell to take it back (started by a terminal
// multiplexer, say) would have SIGTSTP thrown away and never stop.
void stop_self() {
    kill(getpid(), SIGSTOP);
    term_signals = term_signals & ~TSIG_CONT;
}

void note_quit() { quit_flag = 1; }
bool quit_requested() { return quit_flag != 0; }

void keep_secrets_in() {
    // Not dumpable: no core file, and ptrace and /proc/PID/mem only for
    // root. The core limit as well, for a kernel that pipes cores elsewhere.
    prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
    const rlimit none{0, 0};
    setrlimit(RLIMIT_CORE, &none);
}

// ---- clock ----
void clk_gettime(dostime_t* t) {
    timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    struct tm lt;
    time_t s = ts.tv_sec;
    localtime_r(&s, &lt);
    *t = dostime_t{static_cast<uint8_t>(lt.tm_hour), static_cast<uint8_t>(lt.tm_min),
                   static_cast<uint8_t>(lt.tm_sec), static_cast<uint8_t>(ts.tv_nsec / 10000000)};
}

void clk_getdate(dosdate_t* d) {
    time_t s = time(nullptr);
    struct tm lt;
    localtime_r(&s, &lt);
    *d = dosdate_t{static_cast<uint8_t>(lt.tm_mday), static_cast<uint8_t>(lt.tm_mon + 1),
                   static_cast<uint16_t>(lt.tm_year + 1900), static_cast<uint8_t>(lt.tm_wday)};
}

int32_t clk_time() { return static_cast<int32_t>(time(nullptr)); }

void clk_localtime(int64_t t, struct tm* out) {
    time_t s = static_cast<time_t>(t);
    localtime_r(&s, out);
}

uint64_t clk_ms() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000 + static_cast<uint64_t>(ts.tv_nsec / 1000000);
}

// ---- memory ----
uint64_t mem_resident() {
    // The second figure of statm is the resident size in pages.
    FILE* f = std::fopen("/proc/self/statm", "r");
    if (!f) return 0;
    unsigned long long size = 0, resident = 0;
    const int got = std::fscanf(f, "%llu %llu", &size, &resident);
    std::fclose(f);
    const long page = sysconf(_SC_PAGESIZE);
    return got == 2 && page > 0 ? resident * (uint64_t)page : 0;
}

// ---- waiting ----
void idle_wait(Tport* port, int timeout_ms, int hold_ms) {
    pollfd fds[5];
    int n = 0, kb = -1, sp = -1;
    if (hold_ms > 0 && (timeout_ms < 0 || hold_ms < timeout_ms)) timeout_ms = hold_ms;
    if (kb_fd() >= 0) {
        kb = n;
        fds[n++] = pollfd{kb_fd(), POLLIN, 0};
        int pend = kb_pending_ms();
        if (pend >= 0 && (timeout_ms < 0 || pend < timeout_ms)) timeout_ms = pend;
    }
    {
        int pend = term_pending_ms();
        if (pend >= 0 && (timeout_ms < 0 || pend < timeout_ms)) timeout_ms = pend;
    }
    // While held, the device is not looked at for input, not even for a
    // hang-up (which the read after the hold finds): only output that waits
    // for it to drain, or its connect, ends the wait.
    short events = 0;
    int fd = dev_poll_fd(port, &events, hold_ms <= 0);
    if (fd >= 0 && events) {
        sp = n;
        fds[n++] = pollfd{fd, events, 0};
    }
    n += child_poll_fds(fds + n, 3);
    {
        int pend = child_ended_ms();
        if (pend >= 0 && (timeout_ms < 0 || pend < timeout_ms)) timeout_ms = pend;
    }
    if (quit_flag) return;
    int due = dev_due_ms(port);
    // Bytes the device holds already (due 0) are input too: read after the hold.
    if (due == 0 && hold_ms > 0) due = -1;
    if (due >= 0 && (timeout_ms < 0 || due < timeout_ms)) timeout_ms = due;
    int r = wait_poll(fds, n, timeout_ms);
    if (r <= 0) {  // timed out, or a signal came
        if (kb >= 0) kb_pump();
        return;
    }
    if (kb >= 0 && fds[kb].revents) kb_pump();
    if (sp >= 0 && fds[sp].revents) {
        async_service(port);
        // A hang-up that reading did not report (the ring had room and the
        // read found nothing) would wake every poll: it is the link lost.
        if ((fds[sp].revents & (POLLHUP | POLLERR | POLLNVAL)) && !port->lost && port->rx_free > 0 &&
            (fds[sp].events & POLLIN) && !(fds[sp].revents & POLLIN)) {
            port->lost = 1;
            std::snprintf(port->error, sizeof port->error, "%s", "hang-up");
        }
    }
}
