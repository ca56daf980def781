// Telnet on the line, for WiFi modems that dial in telnet mode: the far
// end's IAC commands are taken out of what is received and answered, as a
// line terminal answers them, and a 0xFF byte that is data goes out doubled.
#include <cstring>

#include "config/config.h"
#include "serial/serial.h"

namespace {

enum : uint8_t {
    TS_DATA,
    TS_IAC,
    TS_OPTION,  // after WILL, WONT, DO or DONT: the option byte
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

// What a line terminal takes: the far end's echo and no go-aheads either way.
bool remote_wanted(uint8_t o) { return o == TELOPT_ECHO || o == TELOPT_SGA; }
bool local_wanted(uint8_t o) { return o == TELOPT_SGA; }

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
                t->state = TS_SUB;
            } else {
                t->state = TS_DATA;  // NOP, GA, AYT, ...: a command of two bytes
            }
            break;
        case TS_OPTION:
            negotiate(t, t->cmd, c, answers, answers_len);
            t->state = TS_DATA;
            break;
        case TS_SUB:
            if (c == TN_IAC_BYTE) t->state = TS_SUB_IAC;
            break;
        case TS_SUB_IAC:
            t->state = c == TN_SE ? TS_DATA : TS_SUB;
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
        if (len > 0) async_txblk(&my_config.port, answers, len);
    }
    return kept;
}
