// String helpers: words out of lines, bounded copies, address splitting, and
// the wildcard match used for ban masks.
#include "channels/strings.h"

#include <cstdlib>
#include <cstring>

#include "screen/screen.h"

namespace {

inline unsigned char fold(unsigned char c) { return (c >= 'a' && c <= 'z') ? c - 'a' + 'A' : c; }

// Stores the first size-1 characters of a word of length len and terminates.
void store_word(char* dst, const char* word, int len, int size) {
    int n = len < size - 1 ? len : size - 1;
    if (n < 0) n = 0;
    std::memcpy(dst, word, (size_t)n);
    dst[n] = 0;
}

}  // namespace

int16_t get_wordn(char* dst, const char* src, int size) {
    int len = (int)std::strcspn(src, " \r\n");
    store_word(dst, src, len, size);
    // Only a space is eaten: a line end stays for the caller to see.
    return (int16_t)(len + (src[len] == ' ' ? 1 : 0));
}

int16_t get_wordn1(char* dst, const char* src, int pos, int size) {
    const char* w = src + pos;
    int len = 0;
    while (w[len] && w[len] != ' ') len++;
    store_word(dst, w, len, size);
    return (int16_t)(pos + len + (w[len] == ' ' ? 1 : 0));
}

void get_eol(char* dst, const char* src, size_t size) {
    if (size == 0) return;
    size_t n = 0;
    while (n + 1 < size && src[n] && src[n] != '\r') {
        dst[n] = src[n];
        n++;
    }
    dst[n] = 0;
}

int get_user(const char* str, char* nick, char* user, char* host) {
    nick[0] = user[0] = host[0] = 0;
    const char* bang = std::strchr(str, '!');
    if (!bang) return 0;
    store_word(nick, str, (int)(bang - str), NICK_SIZE);
    const char* at = std::strchr(bang + 1, '@');
    if (at) {
        store_word(user, bang + 1, (int)(at - bang - 1), USER_SIZE);
        copy_cut(host, at + 1, HOST_SIZE);
    }
    return 1;
}

const char* match_scan(const char* text, const char* segment) {
    size_t sl = std::strlen(segment);
    if (sl == 0) return text;
    size_t tl = std::strlen(text);
    if (tl < sl) return nullptr;
    for (size_t i = 0; i <= tl - sl; i++) {
        size_t k = 0;
        while (k < sl &&
               (segment[k] == '?' || fold((unsigned char)segment[k]) == fold((unsigned char)text[i + k])))
            k++;
        if (k == sl) return text + i + sl;
    }
    return nullptr;
}

int match(const char* text, const char* pattern) {
    // The copy is cut into segments at each star, so the caller's pattern
    // is never touched.
    char* pat = (char*)std::malloc(std::strlen(pattern) + 1);
    if (!pat) {
        mprintf(MSG_ALL, "%s", "Out of memory!!");
        return 0;
    }
    std::memcpy(pat, pattern, std::strlen(pattern) + 1);

    const char* t = text;
    char* p = pat;
    int result = 1;
    while (*p || *t) {
        if (*p == '*') {
            p++;
            if (!*p) break;  // a final star takes the rest of the text
            char* star = std::strchr(p, '*');
            char* end = star ? star : p + std::strlen(p);
            char saved = *end;
            *end = 0;
            // First occurrence only: a later one is never tried.
            const char* found = match_scan(t, p);
            *end = saved;
            if (!found) {
                result = 0;
                break;
            }
            t = found;
            p = end;
        } else if ((*p == '?' && *t) || (*t && fold((unsigned char)*p) == fold((unsigned char)*t))) {
            p++;
            t++;
        } else {
            result = 0;
            break;
        }
    }
    std::free(pat);
    return result;
}

void scramble(char* text) {
    for (size_t i = std::strlen(text); i-- > 0;) {
        // The rule is made for a generator of 0 to 32767; glibc's rand()
        // reaches 2^31-1, so its low 15 bits stand in for that range.
        int32_t r = std::rand() & 0x7FFF;
        int32_t v = (r * 255) / 32768;
        if (v % 4 == 0) text[i] = '?';
    }
}

int str_icmp(const char* a, const char* b) {
    const unsigned char* x = (const unsigned char*)a;
    const unsigned char* y = (const unsigned char*)b;
    // Equal bytes need no folding; most compared names share a long start.
    while (*x && (*x == *y || fold(*x) == fold(*y))) {
        x++;
        y++;
    }
    return (int)fold(*x) - (int)fold(*y);
}

int str_nicmp(const char* a, const char* b, size_t n) {
    const unsigned char* x = (const unsigned char*)a;
    const unsigned char* y = (const unsigned char*)b;
    for (; n > 0; n--, x++, y++) {
        int d = (int)fold(*x) - (int)fold(*y);
        if (d || !*x) return d;
    }
    return 0;
}

char* str_upper(char* s) {
    for (char* c = s; *c; c++)
        if (*c >= 'a' && *c <= 'z') *c = (char)(*c - 'a' + 'A');
    return s;
}

char* str_lower(char* s) {
    for (char* c = s; *c; c++)
        if (*c >= 'A' && *c <= 'Z') *c = (char)(*c - 'A' + 'a');
    return s;
}

char* copy_cut(char* dst, const char* src, size_t size) {
    if (size == 0) return dst;
    // memmove: a copy within one buffer (a text moved to its start) is safe.
    size_t n = strnlen(src, size - 1);
    std::memmove(dst, src, n);
    dst[n] = 0;
    return dst;
}

char* append_cut(char* dst, const char* src, size_t size) {
    if (size == 0) return dst;
    size_t n = strnlen(dst, size);
    if (n >= size) {
        // Not terminated within size: terminate at the limit, add nothing.
        dst[size - 1] = 0;
        return dst;
    }
    copy_cut(dst + n, src, size - n);
    return dst;
}

void set_text(char** field, const char* text) {
    free(*field);
    *field = strdup(text);
}
