// Telnet on the line, for WiFi modems that dial in telnet mode: the far
// end's IAC commands are taken out of what is received and answered, as a
// line terminal answers them, and a 0xFF byte that is data goes out doubled.
#include <cstring>

#include "commands/settings.h"
#include "config/config.h"
#include "screen/screen.h"
#include "serial/serial.h"

namespace {

enum : uint8_t {
    TS_DATA,
    TS_IAC,
    TS_OPTION,  // after WILL, WONT, DO or DONT: the option byte
    TS_SUB_OPT,  // after SB: the option byte
    TS_SUB,  // a subnegotiation, up to IAC SE
    TS_SUB_IAC,
};

bool bit(const uint8_t* set, uint8_t o) { return (set[o >> 3] >> (o & 7)) & 1; }
void set_bit(uint8_t* set, uint8_t o, bool on) {
    if (on)
        set[o >> 3] = static_cast<uint8_t>(set[o >> 3] | (1 << (o & 7)));
    else
        set[o >> 3] = static_cast<uint8_t>(set[o >> 3] & ~(1 << (o & 7)));
}

// What a line terminal takes: the far end's echo and no go-aheads either
// way; it tells its terminal type and its window size.
bool remote_wanted(uint8_t o) { return o == TELOPT_ECHO || o == TELOPT_SGA; }
bool local_wanted(uint8_t o) { return o == TELOPT_SGA || o == TELOPT_TTYPE || o == TELOPT_NAWS; }

void answer(char* out, int* len, uint8_t cmd, uint8_t option) {
    out[(*len)++] = static_cast<char>(TN_IAC_BYTE);
    out[(*len)++] = static_cast<char>(cmd);
    out[(*len)++] = static_cast<char>(option);
}

// One negotiation. An option already in the state asked for is not answered
// again, so that two ends never answer each other for ever.
void negotiate(Ttelnet* t, uint8_t cmd, uint8_t o, char* out, int* len) {
    switch (cmd) {
    case TN_WILL:
        if (!remote_wanted(o)) {
            answer(out, len, TN_DONT, o);
        } else if (!bit(t->remote, o)) {
            set_bit(t->remote, o, true);
            answer(out, len, TN_DO, o);
        }
        break;
    case TN_WONT:
        if (bit(t->remote, o)) {
            set_bit(t->remote, o, false);
            answer(out, len, TN_DONT, o);
        }
        break;
    case TN_DO:
        if (!local_wanted(o)) {
            answer(out, len, TN_WONT, o);
        } else if (!bit(t->local, o)) {
            set_bit(t->local, o, true);
            answer(out, len, TN_WILL, o);
            if (o == TELOPT_NAWS) t->naws_due = 1;
        }
        break;
    case TN_DONT:
        if (bit(t->local, o)) {
            set_bit(t->local, o, false);
            answer(out, len, TN_WONT, o);
        }
        break;
    }
}

}  // namespace

void telnet_reset(Ttelnet* t) { *t = Ttelnet{}; }

int telnet_filter(Ttelnet* t, char* buf, int n, char* answers, int* answers_len) {
    int kept = 0;
    *answers_len = 0;
    for (int i = 0; i < n; i++) {
        uint8_t c = static_cast<uint8_t>(buf[i]);
        switch (t->state) {
        case TS_DATA:
            if (c == TN_IAC_BYTE)
                t->state = TS_IAC;
            else
                buf[kept++] = static_cast<char>(c);
            break;
        case TS_IAC:
            if (c == TN_IAC_BYTE) {
                buf[kept++] = static_cast<char>(c);  // IAC IAC: the byte 0xFF
                t->state = TS_DATA;
            } else if (c >= TN_WILL && c <= TN_DONT) {
                t->cmd = c;
                t->state = TS_OPTION;
            } else if (c == TN_SB) {
                t->state = TS_SUB_OPT;
            } else {
                t->state = TS_DATA;  // NOP, GA, AYT, DM, ...: a command of two bytes
            }
            break;
        case TS_OPTION:
            negotiate(t, t->cmd, c, answers, answers_len);
            t->state = TS_DATA;
            break;
        case TS_SUB_OPT:
            t->sb_opt = c;
            t->sb_len = 0;
            t->state = TS_SUB;
            break;
        case TS_SUB:
            if (c == TN_IAC_BYTE) {
                t->state = TS_SUB_IAC;
            } else if (t->sb_len == 0) {
                t->sb_first = c;
                t->sb_len = 1;
            }
            break;
        case TS_SUB_IAC:
            if (c == TN_SE) {
                // Only an option we agreed to is answered.
                if (t->sb_opt == TELOPT_TTYPE && t->sb_len && t->sb_first == TELQUAL_SEND &&
                    bit(t->local, TELOPT_TTYPE))
                    t->ttype_asked = 1;
                t->state = TS_DATA;
            } else {
                if (c == TN_IAC_BYTE && t->sb_len == 0) {
                    t->sb_first = c;
                    t->sb_len = 1;
                }
                t->state = TS_SUB;
            }
            break;
        }
    }
    return kept;
}

int telnet_escape(const char* in, int n, char* out, int size) {
    int len = 0;
    for (int i = 0; i < n; i++) {
        int need = static_cast<uint8_t>(in[i]) == TN_IAC_BYTE ? 2 : 1;
        if (len + need > size) return -1;
        out[len++] = in[i];
        if (need == 2) out[len++] = in[i];
    }
    return len;
}

// ---- the line's telnet ----

namespace {

Ttelnet line_telnet;

}  // namespace

void line_telnet_reset() { telnet_reset(&line_telnet); }

int line_far_echo() { return my_config.telnet && bit(line_telnet.remote, TELOPT_ECHO); }

namespace {

// A subnegotiation of ours: IAC SB option, the bytes (each 0xFF doubled),
// IAC SE.
void send_sub(uint8_t option, const uint8_t* bytes, int n) {
    char out[4 + 2 * 64 + 2];
    int len = 0;
    out[len++] = static_cast<char>(TN_IAC_BYTE);
    out[len++] = static_cast<char>(TN_SB);
    out[len++] = static_cast<char>(option);
    for (int i = 0; i < n && i < 64; i++) {
        out[len++] = static_cast<char>(bytes[i]);
        if (bytes[i] == TN_IAC_BYTE) out[len++] = static_cast<char>(TN_IAC_BYTE);
    }
    out[len++] = static_cast<char>(TN_IAC_BYTE);
    out[len++] = static_cast<char>(TN_SE);
    async_txblk(&line_port, out, len);
}

// The message window's size, as NAWS gives it: columns, then rows.
void send_window_size() {
    const int w = ti.screenwidth, h = ti.screenheight - 3 > 0 ? ti.screenheight - 3 : 1;
    const uint8_t size[4] = {static_cast<uint8_t>(w >> 8), static_cast<uint8_t>(w),
                             static_cast<uint8_t>(h >> 8), static_cast<uint8_t>(h)};
    send_sub(TELOPT_NAWS, size, 4);
}

// The replies the filter left to be sent.
void send_replies() {
    if (line_telnet.ttype_asked) {
        line_telnet.ttype_asked = 0;
        uint8_t is[1 + sizeof my_config.telnet_term];
        // Terminal mode's emulator is an xterm to the host's programs.
        const char* term = my_config.telnet_term[0] ? my_config.telnet_term
                           : my_settings.terminal   ? TELNET_TERM_EMULATED
                                                    : TELNET_TERM_DEFAULT;
        int n = 0;
        is[n++] = TELQUAL_IS;
        for (const char* p = term; *p && n < static_cast<int>(sizeof is); p++)
            is[n++] = static_cast<uint8_t>(*p);
        send_sub(TELOPT_TTYPE, is, n);
    }
    if (line_telnet.naws_due) {
        line_telnet.naws_due = 0;
        send_window_size();
    }
}

}  // namespace

void line_window_changed() {
    if (my_config.telnet && bit(line_telnet.local, TELOPT_NAWS)) send_window_size();
}

int line_rx(char* buf, int n) {
    if (!my_config.telnet || n <= 0) return n;
    char answers[3 * 256];
    int len = 0;
    int total = 0, kept = 0;
    // In pieces, so that every piece's answers fit (three bytes a byte at most).
    while (total < n) {
        int k = n - total < 256 ? n - total : 256;
        int got = telnet_filter(&line_telnet, buf + total, k, answers, &len);
        std::memmove(buf + kept, buf + total, static_cast<size_t>(got));
        kept += got;
        total += k;
        // Answers are the protocol's own bytes: they go out as they are.
        if (len > 0) async_txblk(&line_port, answers, len);
        send_replies();
    }
    return kept;
}
