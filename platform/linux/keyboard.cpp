// Keys from the terminal: bytes decoded into keys with their modifier
// flags. Cursor and editing keys come as escape sequences (xterm, VT100 and
// the Linux console's, and the terminfo entry's); Alt comes as ESC before
// the key or as the meta bit. A sequence we do not know is dropped whole, so
// no stray "[A" ever lands in the input line.
#include <poll.h>
#include <term.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <deque>

#include "platform/clock.h"
#include "platform/console.h"
#include "platform/idle.h"
#include "platform/keyboard.h"
#include "platform/linux/linux.h"

namespace {

// A terminal sends its sequences in one go, so a sequence that has begun is
// given up after a short wait; but a person types the Escape-then-letter
// form of an Alt key, and a lone ESC waits a second for its letter.
constexpr int esc_delay_ms = 50;
constexpr int alt_delay_ms = 1000;

struct Tseq {
    char seq[24];
    Key key;
    uint8_t shift;
};

Tseq terminfo_keys[32];
int terminfo_count = 0;

struct Tkey {
    Key key;
    uint8_t shift;
    char32_t ch;
};

std::deque<Tkey> queue;
uint8_t last_shift = 0;
char32_t last_ch = 0;
bool utf8_keys = false;
int term_fd = -1;
uint8_t pending[64];
int pending_len = 0;
uint64_t pending_since = 0;

int pending_delay_ms() { return pending_len == 1 && pending[0] == 0x1B ? alt_delay_ms : esc_delay_ms; }

// xterm's modifier parameter: 1 + (shift 1, alt 2, ctrl 4).
uint8_t mods_of(int param) {
    int m = param > 1 ? param - 1 : 0;
    uint8_t s = 0;
    if (m & 1) s |= KB_SHIFT;
    if (m & 2) s |= KB_ALT;
    if (m & 4) s |= KB_CTRL;
    return s;
}

Key f_key(int n) { return static_cast<Key>(KEY_F1 + n - 1); }

Key letter_key(uint8_t final) {
    switch (final) {
    case 'A':
        return KEY_UP;
    case 'B':
        return KEY_DOWN;
    case 'C':
        return KEY_RIGHT;
    case 'D':
        return KEY_LEFT;
    case 'H':
        return KEY_HOME;
    case 'F':
        return KEY_END;
    case 'P':
    case 'Q':
    case 'R':
    case 'S':
        return f_key(final - 'P' + 1);  // F1-F4
    default:
        return KEY_NONE;
    }
}

Key tilde_key(int n) {
    switch (n) {
    case 1:
    case 7:
        return KEY_HOME;
    case 2:
        return KEY_INS;
    case 3:
        return KEY_DEL;
    case 4:
    case 8:
        return KEY_END;
    case 5:
        return KEY_PGUP;
    case 6:
        return KEY_PGDN;
    case 11:
    case 12:
    case 13:
    case 14:
    case 15:
        return f_key(n - 10);  // F1-F5
    case 17:
    case 18:
    case 19:
    case 20:
    case 21:
        return f_key(n - 11);  // F6-F10
    case 23:
    case 24:
        return f_key(n - 12);  // F11, F12
    default:
        return KEY_NONE;
    }
}

// ESC [ ... or ESC O ...: parameters, then a final byte.
int decode_csi(const uint8_t* b, int len, bool final, Key* key, uint8_t* shift) {
    bool ss3 = b[1] == 'O';
    int i = 2;
    if (!ss3 && i < len && b[i] == '[') {  // the Linux console's F1-F5: ESC [ [ letter
        if (i + 1 < len) {
            if (b[i + 1] >= 'A' && b[i + 1] <= 'E') *key = f_key(b[i + 1] - 'A' + 1);
            return i + 2;
        }
        return final ? len : 0;
    }
    int params[4] = {0, 0, 0, 0}, np = 0;
    while (i < len && b[i] >= 0x20 && b[i] <= 0x3F) {
        if (b[i] >= '0' && b[i] <= '9') {
            if (np == 0) np = 1;
            if (np <= 4 && params[np - 1] < 1000) params[np - 1] = params[np - 1] * 10 + (b[i] - '0');
        } else if (b[i] == ';') {
            np = np == 0 ? 2 : np + 1;
        }
        i++;
        if (i >= static_cast<int>(sizeof pending)) return i;  // runaway: drop it
    }
    if (i >= len) return final ? len : 0;
    uint8_t f = b[i];
    int used = i + 1;
    if (f < 0x40 || f > 0x7E) return i;  // broken sequence: drop up to the odd byte
    if (f == '~' && (params[0] == 200 || params[0] == 201)) {
        *key = params[0] == 200 ? KEY_PASTE_START : KEY_PASTE_END;
    } else if (f == '~') {
        *key = tilde_key(params[0]);
        *shift = np >= 2 ? mods_of(params[1]) : 0;
    } else if (ss3 && f == 'M') {
        *key = KEY_ENTER;
    } else if (!ss3 && f == 'Z') {  // Shift-Tab
        *key = KEY_TAB;
        *shift = KB_SHIFT;
    } else if (!ss3 && (f == 'a' || f == 'b')) {  // rxvt's Shift-Up and Shift-Down
        *key = f == 'a' ? KEY_UP : KEY_DOWN;
        *shift = KB_SHIFT;
    } else if (Key k = letter_key(f)) {
        *key = k;
        // ESC [ 1 ; 2 A, and the older ESC [ 2 A / ESC O 2 A forms.
        int m = np >= 2 ? params[1] : ss3 ? params[0] : 0;
        *shift = mods_of(m);
    }
    return used;
}

// A byte with the meta bit that is not the start of a UTF-8 character is Alt.
int utf8_length(const uint8_t* b, int len, bool final) {
    const int n = con_utf8_lead(b[0]);
    if (!n) return -1;
    for (int i = 1; i < n; i++) {
        if (i >= len) return final ? -1 : 0;
        if ((b[i] & 0xC0) != 0x80) return -1;
    }
    return n;
}

// Alt with a capital is Alt and Shift: a terminal emulator on the other
// end of the line tells Alt-a from Alt-A.
void alt_of(uint8_t c, Key* key, uint8_t* shift) {
    *key = kb_alt_key(c);
    *shift = !*key ? 0 : c >= 'A' && c <= 'Z' ? KB_ALT | KB_SHIFT : KB_ALT;
}

}  // namespace

void kb_add_sequence(const char* seq, Key key, uint8_t shift) {
    if (!seq || !*seq || terminfo_count >= static_cast<int>(sizeof terminfo_keys / sizeof terminfo_keys[0]))
        return;
    if (std::strlen(seq) >= sizeof terminfo_keys[0].seq) return;
    Tseq& t = terminfo_keys[terminfo_count++];
    std::snprintf(t.seq, sizeof t.seq, "%s", seq);
    t.key = key;
    t.shift = shift;
}

void kb_clear_sequences() { terminfo_count = 0; }

// Shift-Up and Shift-Down and the other keys as this terminal's entry names them.
void kb_load_terminfo_keys() {
    struct {
        const char* cap;
        Key key;
        uint8_t shift;
    } caps[] = {
        {"kcuu1", KEY_UP, 0},    {"kcud1", KEY_DOWN, 0},    {"kcub1", KEY_LEFT, 0},
        {"kcuf1", KEY_RIGHT, 0}, {"khome", KEY_HOME, 0},    {"kend", KEY_END, 0},
        {"kpp", KEY_PGUP, 0},    {"knp", KEY_PGDN, 0},      {"kdch1", KEY_DEL, 0},
        {"kich1", KEY_INS, 0},   {"kri", KEY_UP, KB_SHIFT}, {"kind", KEY_DOWN, KB_SHIFT},
        {nullptr, KEY_NONE, 0},
    };
    kb_clear_sequences();
    for (int i = 0; caps[i].cap; i++) {
        const char* s = tigetstr(caps[i].cap);
        if (s && s != reinterpret_cast<char*>(-1) && s[0] == 0x1B)
            kb_add_sequence(s, caps[i].key, caps[i].shift);
    }
}

void kb_set_utf8(bool on) { utf8_keys = on; }

int kb_decode(const uint8_t* b, int len, bool final, Key* key, uint8_t* shift, char32_t* ch) {
    *key = KEY_NONE;
    *shift = 0;
    if (ch) *ch = 0;
    if (len <= 0) return 0;
    uint8_t c = b[0];
    if (c == 0x1B) {
        // The terminal's own sequences first: they may differ from the usual ones.
        for (int i = 0; i < terminfo_count; i++) {
            const Tseq& t = terminfo_keys[i];
            int n = static_cast<int>(std::strlen(t.seq));
            int m = n < len ? n : len;
            if (std::memcmp(b, t.seq, static_cast<size_t>(m)) != 0) continue;
            if (m == n) {
                *key = t.key;
                *shift = t.shift;
                return n;
            }
            if (!final) return 0;
        }
        if (len == 1) {
            // A lone ESC, once its wait is over, is the Esc key (TTY mode
            // sends it to the host).
            if (final) *key = KEY_ESC;
            return final ? 1 : 0;
        }
        uint8_t n = b[1];
        if (n == '[' || n == 'O') {
            if (len == 2 && final) {
                if (n == 'O') alt_of('o', key, shift);
                return 2;
            }
            return decode_csi(b, len, final, key, shift);
        }
        if (n == 0x1B) return 1;  // ESC ESC: the first one is dropped
        if (n == 0x7F || n == 0x08) {  // Alt-Backspace: still Backspace
            *key = KEY_BACKSPACE;
            *shift = KB_ALT;
            return 2;
        }
        if (n >= 0x20 && n < 0x7F) alt_of(n, key, shift);
        // Esc and then a key that has no Alt form (vi's Esc and ":", typed
        // quickly) are the two keys.
        if (!*key) {
            *key = KEY_ESC;
            return 1;
        }
        return 2;
    }
    if (c >= 0x80) {
        int n = utf8_length(b, len, final);
        if (n == 0) return 0;
        if (n > 0) {
            char seq[5] = {};
            std::memcpy(seq, b, static_cast<size_t>(n));
            char32_t cp;
            if (utf8_keys && ch && con_utf8(seq, &cp) == n) {
                *key = KEY_CHAR;
                *ch = cp;
            }
            return n;
        }
        alt_of(c & 0x7F, key, shift);
        return 1;
    }
    if (c == 0x7F || c == 0x08) {
        *key = KEY_BACKSPACE;
        return 1;
    }
    *key = kb_ascii_key(c, shift);
    if (c == 0) *key = KEY_NONE;
    return 1;
}

void kb_attach(int fd) {
    term_fd = fd;
    pending_len = 0;
}

int kb_fd() { return term_fd; }

void kb_pump() {
    for (;;) {
        if (term_fd >= 0 && pending_len < static_cast<int>(sizeof pending)) {
            pollfd pf{term_fd, POLLIN, 0};
            if (poll(&pf, 1, 0) > 0) {
                ssize_t n =
                    read(term_fd, pending + pending_len, sizeof pending - static_cast<size_t>(pending_len));
                if (n > 0) {
                    if (pending_len == 0) pending_since = clk_ms();
                    pending_len += static_cast<int>(n);
                } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
                    term_fd = -1;  // the terminal is gone: nobody is left to press Alt-X
                    note_quit();
                }
            }
        }
        if (pending_len == 0) return;
        bool final = clk_ms() - pending_since >= static_cast<uint64_t>(pending_delay_ms()) ||
                     pending_len == static_cast<int>(sizeof pending);
        Key key;
        uint8_t shift;
        char32_t ch;
        int used = kb_decode(pending, pending_len, final, &key, &shift, &ch);
        if (used == 0) return;  // wait for the rest of the sequence
        if (key) queue.push_back({key, shift, ch});
        std::memmove(pending, pending + used, static_cast<size_t>(pending_len - used));
        pending_len -= used;
        pending_since = clk_ms();
    }
}

int kb_pending_ms() {
    if (pending_len == 0) return -1;
    uint64_t waited = clk_ms() - pending_since;
    const uint64_t delay = static_cast<uint64_t>(pending_delay_ms());
    return waited >= delay ? 0 : static_cast<int>(delay - waited);
}

bool kb_hit() {
    kb_pump();
    return !queue.empty();
}

bool kb_waiting(Key key) {
    kb_pump();
    for (const Tkey& k : queue)
        if (k.key == key) return true;
    return false;
}

Key kb_read() {
    kb_pump();
    if (queue.empty()) return KEY_NONE;
    Tkey k = queue.front();
    queue.pop_front();
    last_shift = k.shift;
    last_ch = k.ch;
    return k.key;
}

uint8_t kb_shift_state() { return last_shift; }
char32_t kb_char() { return last_ch; }

void kb_wait_any() {
    int fd = term_fd >= 0 ? term_fd : STDIN_FILENO;
    if (!queue.empty()) {
        queue.pop_front();
        return;
    }
    // Before the screen starts the terminal is still in line mode: one key
    // should do, so it goes raw for the wait.
    termios old;
    bool tty = tcgetattr(fd, &old) == 0;
    if (tty) {
        termios t = old;
        t.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
        t.c_cc[VMIN] = 1;
        t.c_cc[VTIME] = 0;
        tcsetattr(fd, TCSANOW, &t);
    }
    uint8_t buf[64];
    for (;;) {
        pollfd pf{fd, POLLIN, 0};
        int r = wait_poll(&pf, 1, 500);
        if (r < 0 && errno != EINTR) break;
        if (quit_requested()) break;
        if (r > 0) {
            ssize_t n = read(fd, buf, sizeof buf);  // the key and whatever came with it
            if (n >= 0 || (errno != EINTR && errno != EAGAIN)) break;
        }
    }
    pending_len = 0;
    if (tty) tcsetattr(fd, TCSANOW, &old);
}
