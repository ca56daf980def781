// The test backend's child process: a script of what the program prints
// and how it ends, and a record of what it was given.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/child.h"
#include "tests/support/backend.h"

namespace {

struct Tfake_child {
    bool running = false, ended = false;
    int status = 0;
    std::vector<std::string> argv;
    std::string dir, input, out, err;
    long room = -1;  // bytes its input takes before it is full; -1 no limit
    int stops = 0;
    std::string fail;  // the next start fails with this reason
};
Tfake_child fake;

// Both output streams are read through here. An empty stream gives 0 while the program may still
// print and -1 once it has ended, so the end shows only after the last byte is taken. With "abcde"
// and max 3, the calls return 3, then 2, then 0 or -1.
int take(std::string* from, char* buf, int max) {
    if (from->empty()) return fake.ended ? -1 : 0;
    int n = static_cast<int>(from->size()) < max ? static_cast<int>(from->size()) : max;
    std::memcpy(buf, from->data(), static_cast<size_t>(n));
    from->erase(0, static_cast<size_t>(n));
    return n;
}

}  // namespace

void tb_child_reset() { fake = Tfake_child{}; }
std::vector<std::string> tb_child_argv() { return fake.argv; }
std::string tb_child_dir() { return fake.dir; }
void tb_child_fail(const std::string& reason) { fake.fail = reason; }
void tb_child_output(const std::string& bytes) { fake.out += bytes; }
void tb_child_errput(const std::string& bytes) { fake.err += bytes; }
std::string tb_child_input() { return fake.input; }
void tb_child_room(long n) { fake.room = n; }
void tb_child_exit(int status) {
    fake.ended = true;
    fake.status = status;
}
int tb_child_stops() { return fake.stops; }

int child_start(const char* const* argv, const char* dir, char* error, size_t size) {
    if (fake.running) {
        std::snprintf(error, size, "a transfer is running");
        return -1;
    }
    if (!fake.fail.empty()) {
        std::snprintf(error, size, "%s", fake.fail.c_str());
        // Cleared once reported, so one tb_child_fail spoils one start and the one after it goes
        // through.
        fake.fail.clear();
        return -1;
    }
    Tfake_child next;
    for (int i = 0; argv[i]; i++) next.argv.push_back(argv[i]);
    next.dir = dir ? dir : "";
    // Only the room outlives the fresh record, so a test may set it before the start. Output,
    // errors and an exit scripted earlier are dropped here and must be given after the start.
    next.room = fake.room;
    fake = next;
    fake.running = true;
    return 0;
}

bool child_running() { return fake.running; }

int child_write(const char* buf, int n) {
    if (!fake.running || fake.ended) return -1;
    long k = n;
    // With room for 5, a write of 8 takes 5 and returns 5; the next returns 0, meaning full, while
    // -1 is kept for a program that has ended or never started.
    if (fake.room >= 0 && k > fake.room) k = fake.room;
    fake.input.append(buf, static_cast<size_t>(k));
    if (fake.room >= 0) fake.room -= k;
    return static_cast<int>(k);
}

int child_read(char* buf, int max) { return fake.running ? take(&fake.out, buf, max) : -1; }
int child_read_err(char* buf, int max) { return fake.running ? take(&fake.err, buf, max) : -1; }
void child_want(bool, bool) {}

void child_stop() {
    if (!fake.running) return;
    fake.stops++;
    // 143, the status a shell reports for a program ended by SIGTERM. A status already scripted is
    // left as it is.
    if (!fake.ended) tb_child_exit(128 + 15);
}

int child_reap(int* status) {
    // Both streams must be drained first. Until then the child counts as running, which keeps
    // child_read working after the exit and makes a new start fail.
    if (!fake.running || !fake.ended || !fake.out.empty() || !fake.err.empty()) return 0;
    *status = fake.status;
    fake.running = false;
    return 1;
}
