// Files as the program's text files expect them: CR LF line ends read and
// written as DOS text mode had them, full paths, case-blind names.
#include "platform/files.h"
#include <sys/stat.h>

#include <dirent.h>
#include <strings.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

FILE* file_open(const char* name, const char* mode) {
    if (!name || !mode) return nullptr;
    return std::fopen(name, mode);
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

void file_puts_text(const char* text, FILE* f) {
    const char* s = text;
    for (;;) {
        const char* lf = std::strchr(s, '\n');
        size_t n = lf ? static_cast<size_t>(lf - s) : std::strlen(s);
        if (n) std::fwrite(s, 1, n, f);
        if (!lf) return;
        std::fwrite("\r\n", 1, 2, f);
        s = lf + 1;
    }
}

int file_fullpath(char* out, const char* name, size_t size) {
    if (!out || !name || size == 0) return 0;
    std::string path;
    if (name[0] != '/') {
        char cwd[PATH_MAX];
        if (!getcwd(cwd, sizeof cwd)) return 0;
        path = cwd;
        path += '/';
    }
    path += name;
    // Lexical: ".." takes away the name before it, as the DOS service did,
    // without asking the file system about links.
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
    DIR* d = opendir(".");
    if (!d) return 0;
    std::string found;  // the name in exact case wins over other spellings
    while (dirent* e = readdir(d)) {
        if (std::strcmp(e->d_name, name) == 0) {
            found = e->d_name;
            break;
        }
        if (found.empty() && strcasecmp(e->d_name, name) == 0) found = e->d_name;
    }
    closedir(d);
    if (found.empty() || found.size() + 1 > size) return 0;
    std::memcpy(out, found.c_str(), found.size() + 1);
    return 1;
}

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
