// The transfer program as a child process on three non-blocking pipes.
#include "platform/child.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "platform/linux/linux.h"

namespace {

struct Tchild_proc {
    pid_t pid = -1;
    int in = -1, out = -1, err = -1;  // our ends
    bool want_read = true, want_write = false;
    int stops = 0;
};
Tchild_proc child;

void close_fd(int* fd) {
    if (*fd >= 0) close(*fd);
    *fd = -1;
}

bool make_pipe(int fds[2]) { return pipe2(fds, O_CLOEXEC) == 0; }

int read_fd(int* fd, char* buf, int max) {
    if (*fd < 0) return -1;
    if (max <= 0) return 0;
    ssize_t n = read(*fd, buf, static_cast<size_t>(max));
    if (n > 0) return static_cast<int>(n);
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) return 0;
    close_fd(fd);  // its end, or an error that will not pass
    return -1;
}

}  // namespace

int child_start(const char* const* argv, const char* dir, char* error, size_t size) {
    if (child.pid > 0) {
        std::snprintf(error, size, "a transfer is running");
        return -1;
    }
    int in[2], out[2], err[2], status[2];
    if (!make_pipe(in)) {
        std::snprintf(error, size, "%s", std::strerror(errno));
        return -1;
    }
    if (!make_pipe(out)) {
        close(in[0]), close(in[1]);
        std::snprintf(error, size, "%s", std::strerror(errno));
        return -1;
    }
    if (!make_pipe(err)) {
        close(in[0]), close(in[1]), close(out[0]), close(out[1]);
        std::snprintf(error, size, "%s", std::strerror(errno));
        return -1;
    }
    // The exec's failure comes back through this pipe, closed by a good exec.
    if (!make_pipe(status)) {
        for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) close(fd);
        std::snprintf(error, size, "%s", std::strerror(errno));
        return -1;
    }
    pid_t pid = fork();
    if (pid == 0) {
        dup2(in[0], 0);
        dup2(out[1], 1);
        dup2(err[1], 2);
        // Its own process group: the terminal's Ctrl-C is ours, not its.
        setpgid(0, 0);
        // Nothing of ours but the three pipes: not the line, the terminal
        // or the log (the status pipe closes itself at the exec).
        close_range(3, static_cast<unsigned>(status[1]) - 1, 0);
        close_range(static_cast<unsigned>(status[1]) + 1, ~0U, 0);
        signal(SIGPIPE, SIG_DFL);
        int e = 0;
        if (dir && chdir(dir) != 0) {
            e = errno;
        } else {
            execvp(argv[0], const_cast<char* const*>(argv));
            e = errno;
        }
        ssize_t w = write(status[1], &e, sizeof e);
        (void)w;
        _exit(127);
    }
    close(in[0]), close(out[1]), close(err[1]), close(status[1]);
    if (pid < 0) {
        close(in[1]), close(out[0]), close(err[0]), close(status[0]);
        std::snprintf(error, size, "%s", std::strerror(errno));
        return -1;
    }
    int e = 0;
    ssize_t r;
    do {
        r = read(status[0], &e, sizeof e);
    } while (r < 0 && errno == EINTR);
    close(status[0]);
    if (r == sizeof e) {
        close(in[1]), close(out[0]), close(err[0]);
        waitpid(pid, nullptr, 0);
        std::snprintf(error, size, "%s: %s", argv[0], std::strerror(e));
        return -1;
    }
    for (int fd : {in[1], out[0], err[0]}) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    child = Tchild_proc{};
    child.pid = pid;
    child.in = in[1];
    child.out = out[0];
    child.err = err[0];
    return 0;
}

bool child_running() { return child.pid > 0; }

int child_write(const char* buf, int n) {
    if (child.in < 0) return -1;
    if (n <= 0) return 0;
    ssize_t w = write(child.in, buf, static_cast<size_t>(n));
    if (w >= 0) return static_cast<int>(w);
    if (errno == EAGAIN || errno == EINTR) return 0;
    close_fd(&child.in);  // EPIPE: it reads no more (SIGPIPE is ignored)
    return -1;
}

int child_read(char* buf, int max) { return read_fd(&child.out, buf, max); }
int child_read_err(char* buf, int max) { return read_fd(&child.err, buf, max); }

void child_want(bool read, bool write) {
    child.want_read = read;
    child.want_write = write;
}

void child_stop() {
    if (child.pid <= 0) return;
    kill(child.pid, child.stops++ ? SIGKILL : SIGTERM);
}

int child_reap(int* status) {
    if (child.pid <= 0) return 0;
    int st = 0;
    pid_t r = waitpid(child.pid, &st, WNOHANG);
    if (r == 0 || (r < 0 && errno == EINTR)) return 0;
    *status = r < 0 ? 127 : WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
    close_fd(&child.in);
    close_fd(&child.out);
    close_fd(&child.err);
    child = Tchild_proc{};
    return 1;
}

int child_poll_fds(pollfd* fds, int max) {
    int n = 0;
    if (child.pid <= 0) return 0;
    if (child.want_read && child.out >= 0 && n < max) fds[n++] = pollfd{child.out, POLLIN, 0};
    if (child.err >= 0 && n < max) fds[n++] = pollfd{child.err, POLLIN, 0};
    if (child.want_write && child.in >= 0 && n < max) fds[n++] = pollfd{child.in, POLLOUT, 0};
    return n;
}

int child_ended_ms() {
    // A child whose outputs have both closed has ended or is about to: the
    // wait looks again soon instead of sleeping on nothing.
    return child.pid > 0 && child.out < 0 && child.err < 0 ? 20 : -1;
}
