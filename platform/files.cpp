// Files as the program's text files expect them: CR LF line ends read as
// plain line ends, full paths, case-blind names, the places where
// the program's own files are looked for, and who may read a file.
#include "platform/files.h"
#include <sys/stat.h>

#include <dirent.h>
#include <fcntl.h>
#include <glob.h>
#include <strings.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/console.h"

namespace {

std::string also_dir;  // file_find_ci's second directory

// Copies text whole into out, or nothing when it would not fit.
int put(char* out, const std::string& text, size_t size) {
    if (text.size() + 1 > size) return 0;
    std::memcpy(out, text.c_str(), text.size() + 1);
    return 1;
}

const char* home() {
    const char* h = std::getenv("HOME");
    return h && h[0] ? h : nullptr;
}

// The name on disk in dir that equals name ignoring case; exact case wins.
std::string find_in(const char* dir, const char* name) {
    DIR* d = opendir(dir);
    if (!d) return "";
    std::string found;
    while (dirent* e = readdir(d)) {
        if (std::strcmp(e->d_name, name) == 0) {
            found = e->d_name;
            break;
        }
        if (found.empty() && strcasecmp(e->d_name, name) == 0) found = e->d_name;
    }
    closedir(d);
    return found;
}

}  // namespace

int file_home_name(char* out, const char* name, size_t size) {
    if (!out || !name || size == 0) return 0;
    if (std::strncmp(name, "~/", 2) != 0) return put(out, name, size);
    const char* h = home();
    if (!h) return 0;
    return put(out, std::string(h) + (name + 1), size);
}

FILE* file_open(const char* name, const char* mode) {
    if (!name || !mode) return nullptr;
    char path[PATH_MAX];
    if (!file_home_name(path, name, sizeof path)) return nullptr;
    const bool reading = mode[0] == 'r' && !std::strchr(mode, '+');
    // Looked at before the open, which would wait for a FIFO's writer for
    // ever, and again after it, in case the name was swapped meanwhile.
    if (reading && file_regular(path) == 0) {
        errno = EINVAL;
        return nullptr;
    }
    FILE* f = std::fopen(path, mode);
    struct stat st;
    if (f && reading && (fstat(fileno(f), &st) != 0 || !S_ISREG(st.st_mode))) {
        std::fclose(f);
        errno = EINVAL;
        return nullptr;
    }
    return f;
}

int file_regular(const char* name) {
    char path[PATH_MAX];
    struct stat st;
    if (!name || !file_home_name(path, name, sizeof path) || stat(path, &st) != 0) return -1;
    return S_ISREG(st.st_mode) ? 1 : 0;
}

int out_printf(const char* format, ...) {
    char text[1024];
    va_list ap;
    va_start(ap, format);
    const int n = std::vsnprintf(text, sizeof text, format, ap);
    va_end(ap);
    if (n < 0) return n;
    std::string out;
    const unsigned char* s = reinterpret_cast<const unsigned char*>(text);
    while (*s) {
        const unsigned char b = *s;
        if ((b >= 0x20 && b < 0x7F) || b == '\n' || b == '\t' || (b == '\r' && s[1] == '\n')) {
            out += static_cast<char>(b);
            s++;
        } else if (char32_t cp; int k = b >= 0x80 ? con_utf8(reinterpret_cast<const char*>(s), &cp) : 0) {
            out.append(reinterpret_cast<const char*>(s), static_cast<size_t>(k));
            s += k;
        } else {
            out += '?';
            s++;
        }
    }
    std::fwrite(out.data(), 1, out.size(), stdout);
    return n;
}

char* file_gets(char* buf, int size, FILE* f) {
    if (!std::fgets(buf, size, f)) return nullptr;
    size_t n = std::strlen(buf);
    if (n >= 2 && buf[n - 2] == '\r' && buf[n - 1] == '\n') {
        buf[n - 2] = '\n';
        buf[n - 1] = 0;
    } else if (n >= 1 && buf[n - 1] == '\r') {
        // The buffer filled up right after a CR: the pair may straddle two reads.
        int c = std::fgetc(f);
        if (c == '\n')
            buf[n - 1] = '\n';
        else if (c != EOF)
            std::ungetc(c, f);
    }
    return buf;
}

int file_fullpath(char* out, const char* name, size_t size) {
    if (!out || !name || size == 0) return 0;
    char expanded[PATH_MAX];
    if (!file_home_name(expanded, name, sizeof expanded)) return 0;
    name = expanded;
    std::string path;
    if (name[0] != '/') {
        char cwd[PATH_MAX];
        if (!getcwd(cwd, sizeof cwd)) return 0;
        path = cwd;
        path += '/';
    }
    path += name;
    // Lexical: ".." takes away the name before it, without asking the file
    // system about links, so a name means the same wherever a link leads.
    std::vector<std::string> parts;
    size_t i = 0;
    while (i <= path.size()) {
        size_t j = path.find('/', i);
        if (j == std::string::npos) j = path.size();
        std::string part = path.substr(i, j - i);
        if (part == "..") {
            if (!parts.empty()) parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        i = j + 1;
    }
    std::string result;
    for (const std::string& p : parts) result += "/" + p;
    if (result.empty()) result.push_back('/');
    if (result.size() + 1 > size) return 0;
    std::memcpy(out, result.c_str(), result.size() + 1);
    return 1;
}

int file_find_ci(const char* name, char* out, size_t size) {
    if (!name || !out || size == 0 || !*name) return 0;
    std::string found = find_in(".", name);
    if (found.empty() && !also_dir.empty()) {
        found = find_in(also_dir.c_str(), name);
        if (!found.empty()) found = also_dir + "/" + found;
    }
    return !found.empty() && put(out, found, size);
}

int file_exists_ci(const char* dir, const char* name) { return !find_in(dir, name).empty(); }

void file_search_also(const char* dir) { also_dir = dir ? dir : ""; }

int file_id(FILE* f, Tfile_id* id) {
    struct stat st;
    if (fstat(fileno(f), &st) != 0) return 0;
    id->dev = st.st_dev;
    id->ino = st.st_ino;
    return 1;
}

int file_others_read(const char* name) {
    struct stat st;
    if (!name || stat(name, &st) != 0) return 0;
    return (st.st_mode & (S_IRGRP | S_IROTH)) ? 1 : 0;
}
int file_config_home(char* out, size_t size) {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    // A relative value is to be ignored, as the base directory rules say.
    if (xdg && xdg[0] == '/') return put(out, std::string(xdg) + "/darvi", size);
    const char* h = home();
    return h && put(out, std::string(h) + "/.config/darvi", size);
}

void file_tilde_name(char* out, const char* path, size_t size) {
    const char* h = home();
    size_t n = h ? std::strlen(h) : 0;
    std::string shown = path;
    if (n > 1 && std::strncmp(path, h, n) == 0 && (path[n] == '/' || path[n] == 0))
        shown = "~" + shown.substr(n);
    if (!put(out, shown, size) && size) out[0] = 0;
}

int file_set_dir(const char* dir) {
    char path[PATH_MAX];
    if (!file_home_name(path, dir, sizeof path)) {
        errno = ENAMETOOLONG;
        return 0;
    }
    return chdir(path) == 0;
}

int file_make_dirs(const char* dir) {
    std::string path = dir;
    for (size_t at = 1; at <= path.size(); at++) {
        if (at < path.size() && path[at] != '/') continue;
        std::string part = path.substr(0, at);
        if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return 0;
    }
    struct stat st;
    return stat(dir, &st) == 0 && S_ISDIR(st.st_mode);
}

FILE* file_create_private(const char* path) {
    int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return nullptr;
    // A file that was there keeps its mode through O_CREAT: set it.
    if (fchmod(fd, 0600) != 0) {
        close(fd);
        return nullptr;
    }
    FILE* f = fdopen(fd, "w");
    if (!f) close(fd);
    return f;
}

int file_serial_devices(char (*names)[DEVICE_NAME_SIZE], int max) {
    int count = 0;
    for (const char* pattern : {"/dev/ttyUSB*", "/dev/ttyACM*", "/dev/ttyS*"}) {
        glob_t g{};
        if (glob(pattern, 0, nullptr, &g) == 0) {
            for (size_t i = 0; i < g.gl_pathc && count < max; i++) {
                // The UART nodes are there whether or not a port is: a
                // device counts when it opens and takes terminal settings.
                int fd = open(g.gl_pathv[i], O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
                if (fd < 0) continue;
                termios t;
                bool usable = tcgetattr(fd, &t) == 0;
                close(fd);
                if (usable && put(names[count], g.gl_pathv[i], DEVICE_NAME_SIZE)) count++;
            }
        }
        globfree(&g);
    }
    return count;
}

int file_device_opens(const char* path, char* why, size_t size) {
    int fd = open(path, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        snprintf(why, size, "%s", errno == EBUSY ? "in use by another program" : strerror(errno));
        return 0;
    }
    termios t;
    bool terminal = tcgetattr(fd, &t) == 0;
    close(fd);
    if (!terminal) {
        snprintf(why, size, "not a serial device");
        return 0;
    }
    return 1;
}

int file_stdin_is_terminal() { return isatty(STDIN_FILENO); }
