// Files over the line on the disk side: the receiving directory, the moves
// out of it, the names.
#include "platform/download.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "platform/files.h"

// Incoming files first land in a private receiving directory and are then linked into the target
// directory under a cleaned, unused name. download_begin makes that directory, download_peek finds
// the newest file in it, download_move gives the file its final name with the help of
// download_safe_name and download_candidate, and download_end removes the directory with whatever
// is left. Functions with an out buffer for a path or result put the error text there when they
// return 0. Apart from that path, file_size and file_complete serve names typed by the user,
// resolved through file_home_name.
void download_safe_name(const char* name, char* out, size_t size) {
    if (size == 0) return;
    const char* base = name;
    // Both slash styles separate directories, so C:\tmp\a.txt and /tmp/a.txt each leave a.txt.
    for (const char* p = name; *p; p++)
        if (*p == '/' || *p == '\\') base = p + 1;
    if (!std::strcmp(base, "") || !std::strcmp(base, ".") || !std::strcmp(base, "..")) {
        std::snprintf(out, size, "download");
        return;
    }
    size_t len = 0;
    for (const char* p = base; *p && len + 1 < size; p++) {
        unsigned char c = static_cast<unsigned char>(*p);
        // Only a leading dot is replaced, which keeps the result from being a hidden file:
        // .profile becomes _profile, while a.b stays as it is.
        const bool odd = c < 0x20 || c == 0x7F || (len == 0 && c == '.');
        out[len++] = odd ? '_' : static_cast<char>(c);
    }
    out[len] = 0;
}

// The number goes before the last extension, so a.tar.gz with k = 2 gives a.tar.2.gz; k = 0 is the
// name itself.
void download_candidate(const char* name, int k, char* out, size_t size) {
    if (k <= 0) {
        std::snprintf(out, size, "%s", name);
        return;
    }
    const char* dot = std::strrchr(name, '.');
    if (!dot || dot == name) {
        std::snprintf(out, size, "%s.%d", name, k);
        return;
    }
    // Cut from the stem, never from the number or the extension.
    char tail[32];
    // At most 27 characters (dot, ten digits, 16 of extension), so tail always holds it whole and
    // tail_len is its true length.
    int tail_len = std::snprintf(tail, sizeof tail, ".%d%.*s", k, 16, dot);
    int stem = static_cast<int>(dot - name);
    // With size 12, longname.txt and k = 3, the tail .3.txt takes 6, room is 5, and the result is
    // longn.3.txt.
    int room = static_cast<int>(size) - 1 - tail_len;
    if (room < 1) room = 1;
    if (stem > room) stem = room;
    std::snprintf(out, size, "%.*s%s", stem, name, tail);
}

int download_begin(const char* dir, char* out, size_t size) {
    char tmpl[4096];
    int n = std::snprintf(tmpl, sizeof tmpl, "%s/.darvi-receiving-XXXXXX", dir);
    // Checked against the caller's size before mkdtemp, so a directory is never created whose path
    // would then be cut in out.
    if (n < 0 || static_cast<size_t>(n) >= sizeof tmpl || static_cast<size_t>(n) >= size) {
        std::snprintf(out, size, "download_dir is too long");
        return 0;
    }
    if (!mkdtemp(tmpl)) {
        std::snprintf(out, size, "%s: %s", dir, std::strerror(errno));
        return 0;
    }
    std::snprintf(out, size, "%s", tmpl);
    return 1;
}

// name and *bytes are written only when a regular file is found; symbolic links and directories
// are passed over. On equal modification times the entry read later wins.
int download_peek(const char* tmp, char* name, size_t size, long long* bytes) {
    DIR* d = opendir(tmp);
    if (!d) return 0;
    int found = 0;
    struct timespec newest {};
    while (dirent* e = readdir(d)) {
        struct stat st;
        if (fstatat(dirfd(d), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) continue;
        if (found && (st.st_mtim.tv_sec < newest.tv_sec ||
                      (st.st_mtim.tv_sec == newest.tv_sec && st.st_mtim.tv_nsec < newest.tv_nsec)))
            continue;
        found = 1;
        newest = st.st_mtim;
        std::snprintf(name, size, "%s", e->d_name);
        *bytes = st.st_size;
    }
    closedir(d);
    return found;
}

int download_move(const char* tmp, const char* entry, const char* dir, const char* wanted, char* out,
                  size_t size, long long* bytes) {
    char from[4096], safe[DOWNLOAD_NAME_SIZE];
    std::snprintf(from, sizeof from, "%s/%s", tmp, entry);
    struct stat st;
    if (lstat(from, &st) != 0 || !S_ISREG(st.st_mode)) {
        std::snprintf(out, size, "%s: not a file", entry);
        return 0;
    }
    download_safe_name(wanted ? wanted : entry, safe, sizeof safe);
    // Only a taken name (EEXIST) leads to the next number; any other error ends the move and
    // leaves the received file where it was. Hard links need both directories on one filesystem.
    for (int k = 0; k < DOWNLOAD_TRIES; k++) {
        char name[DOWNLOAD_NAME_SIZE], to[4096 + DOWNLOAD_NAME_SIZE];
        download_candidate(safe, k, name, sizeof name);
        std::snprintf(to, sizeof to, "%s/%s", dir, name);
        // link() never replaces what is there: the name is ours or taken.
        if (link(from, to) == 0) {
            // Removed only after the new name exists, so the data has a name at every moment.
            unlink(from);
            std::snprintf(out, size, "%s", name);
            *bytes = st.st_size;
            return 1;
        }
        if (errno != EEXIST) {
            std::snprintf(out, size, "%s: %s", name, std::strerror(errno));
            return 0;
        }
    }
    std::snprintf(out, size, "%s: every name up to .%d is taken", safe, DOWNLOAD_TRIES - 1);
    return 0;
}

void download_end(const char* tmp) {
    // The error_code overload reports failure without throwing, and the result is ignored.
    std::error_code ec;
    std::filesystem::remove_all(tmp, ec);
}

long long file_size(const char* name) {
    char path[4096];
    if (!file_home_name(path, name, sizeof path)) return -1;
    struct stat st;
    if (stat(path, &st) != 0 || !S_ISREG(st.st_mode)) return -1;
    return st.st_size;
}

// Completes text in place to the longest prefix shared by all matches and returns their number.
// With main.c and main.h in src, src/ma becomes src/main. and 2 is returned.
int file_complete(char* text, size_t size, char* list, size_t list_size) {
    if (list_size) list[0] = 0;
    const char* slash = std::strrchr(text, '/');
    const size_t head = slash ? static_cast<size_t>(slash - text) + 1 : 0;
    char dir[4096];
    if (head == 0) {
        std::snprintf(dir, sizeof dir, ".");
    } else {
        char given[4096];
        std::snprintf(given, sizeof given, "%.*s", static_cast<int>(head), text);
        if (!file_home_name(dir, given, sizeof dir)) return 0;
    }
    const char* part = text + head;
    const size_t part_len = std::strlen(part);
    DIR* d = opendir(dir);
    if (!d) return 0;
    char common[DOWNLOAD_NAME_SIZE] = {};
    int matches = 0;
    size_t listed = 0;
    while (dirent* e = readdir(d)) {
        const char* n = e->d_name;
        if (!std::strcmp(n, ".") || !std::strcmp(n, "..")) continue;
        if (std::strncmp(n, part, part_len) != 0) continue;
        // Hidden names only when asked for by their dot.
        if (n[0] == '.' && (part_len == 0 || part[0] != '.')) continue;
        if (matches++ == 0) {
            std::snprintf(common, sizeof common, "%s", n);
        } else {
            size_t i = 0;
            while (common[i] && common[i] == n[i]) i++;
            common[i] = 0;
        }
        size_t len = std::strlen(n);
        // The 2 reserves the separating space and the ending NUL. A name that does not fit is left
        // out of the list but still counts as a match.
        if (listed + len + 2 < list_size) {
            if (listed) list[listed++] = ' ';
            std::memcpy(list + listed, n, len);
            listed += len;
            list[listed] = 0;
        }
    }
    closedir(d);
    if (matches == 0) return 0;
    char done[4096];
    int n = std::snprintf(done, sizeof done, "%.*s%s", static_cast<int>(head), text, common);
    if (matches == 1) {
        char path[4096 + DOWNLOAD_NAME_SIZE];
        std::snprintf(path, sizeof path, "%s/%s", dir, common);
        struct stat st;
        // stat follows links, so a link to a directory also gets the slash, ready for completing
        // inside it.
        if (stat(path, &st) == 0 && S_ISDIR(st.st_mode) && n >= 0 && n + 1 < static_cast<int>(sizeof done)) {
            done[n] = '/';
            done[n + 1] = 0;
        }
    }
    // A completion that does not fit leaves text unchanged, though the count is still returned.
    if (std::strlen(done) < size) std::snprintf(text, size, "%s", done);
    return matches;
}
