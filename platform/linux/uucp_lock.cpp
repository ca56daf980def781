// UUCP lock files, as minicom, cu and the other serial programs keep them:
// LCK..<name> in the lock directory, holding the owner's process id as ten
// characters and a newline. A lock whose process is gone is stale and is
// taken over; where no lock directory can be written, the flock on the
// device is the only lock, as it always was.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/linux/linux.h"

namespace {

const char* const lock_dirs[] = {"/run/lock", "/var/lock", nullptr};

// The owner named in a lock file: its text form, or the old binary one (a
// 4-byte int). 0 when it names none.
long lock_owner(const char* path) {
    int fd = open(path, O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return 0;
    char buf[32] = {};
    ssize_t n = read(fd, buf, sizeof buf - 1);
    close(fd);
    if (n == 4) {
        int32_t pid;
        std::memcpy(&pid, buf, sizeof pid);
        return pid > 0 ? pid : 0;
    }
    if (n <= 0) return 0;
    char* end = nullptr;
    long pid = std::strtol(buf, &end, 10);
    return end != buf && pid > 0 && pid < INT_MAX ? pid : 0;
}

bool alive(long pid) { return kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM; }

// The lock's name is the device's own: a link to it (as a bridge makes) is
// followed, so that two names of one line share one lock. False when the
// path would not fit.
bool lock_path_of(const char* dir, const char* device, char* path, size_t size) {
    char real[PATH_MAX];
    const char* name = realpath(device, real) ? real : device;
    const char* slash = std::strrchr(name, '/');
    const char* base = slash ? slash + 1 : name;
    const size_t dl = std::strlen(dir), bl = std::strlen(base);
    if (!bl || dl + 6 + bl + 1 > size) return false;
    std::memcpy(path, dir, dl);
    std::memcpy(path + dl, "/LCK..", 6);
    std::memcpy(path + dl + 6, base, bl + 1);
    return true;
}

}  // namespace

int uucp_lock(const char* device, char* path, size_t size, long* holder) {
    *holder = 0;
    path[0] = 0;
    for (const char* const* dir = lock_dirs; *dir; dir++) {
        if (access(*dir, W_OK) != 0) continue;
        char lock[PATH_MAX];
        if (!lock_path_of(*dir, device, lock, size < sizeof lock ? size : sizeof lock)) continue;
        // Written aside and linked into place: a lock is never seen half made.
        char temp[PATH_MAX + 32];
        std::snprintf(temp, sizeof temp, "%s/LTMP.%ld", *dir, static_cast<long>(getpid()));
        int fd = open(temp, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0) continue;
        char text[16];
        int len = std::snprintf(text, sizeof text, "%10ld\n", static_cast<long>(getpid()));
        bool written = write(fd, text, static_cast<size_t>(len)) == len;
        close(fd);
        if (!written) {
            unlink(temp);
            continue;
        }
        for (int attempt = 0; attempt < 2; attempt++) {
            if (link(temp, lock) == 0) {
                unlink(temp);
                std::memcpy(path, lock, std::strlen(lock) + 1);
                return 0;
            }
            if (errno != EEXIST) break;
            long owner = lock_owner(lock);
            if (owner == getpid()) {
                // Our own, from before a reopen.
                unlink(temp);
                std::memcpy(path, lock, std::strlen(lock) + 1);
                return 0;
            }
            if (owner && alive(owner)) {
                unlink(temp);
                *holder = owner;
                return -1;
            }
            unlink(lock);  // stale: its process is gone
        }
        unlink(temp);
    }
    return 1;
}

void uucp_unlock(const char* path) {
    if (path[0] && lock_owner(path) == getpid()) unlink(path);
}
