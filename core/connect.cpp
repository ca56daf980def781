// The connect script at work: Alt-D runs it (the dial key's calls first,
// then the script named by connect), one step after the other; an expect
// waits for its text in what is received, a pause on the clock. Esc or
// Alt-D again stops it; a text that does not come in time stops it too and
// leaves the user in TTY mode with the host.
#include <cstdio>
#include <cstring>

#include "config/config.h"
#include "core/client.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/files.h"
#include "screen/screen.h"
#include "serial/serial.h"

namespace {

enum Tstate { CONNECT_IDLE, CONNECT_RUN, CONNECT_WAIT, CONNECT_PAUSE };

Tconnect_script script;
Tstate state = CONNECT_IDLE;
int pc;  // the step being done
uint64_t deadline;  // of the wait or the pause
// The last bytes received, as long as the longest text: a text that the
// reads cut still matches.
char seen[CS_TEXT];
size_t seen_len;

constexpr size_t SCRIPT_BYTES = 16384;  // the most of a script file that is read

void note(int colour, const char* text) {
    // A long text is cut, its line end kept.
    char line[400];
    snprintf(line, sizeof line, "* connect: %.380s\r\n", text);
    link_note(MSG_ALL, colour, line);
}

// The texts of an expect as the user reads them: 'a', 'b' or 'c'. Control
// characters show as ^X, so that a text is never shown as what it does.
void texts_of(const Tconnect_step& st, char* out, size_t size) {
    size_t len = 0;
    out[0] = 0;
    for (int k = 0; k < st.ntexts; k++) {
        const char* sep = k == 0 ? "'" : k + 1 == st.ntexts ? "' or '" : "', '";
        for (const char* p = sep; *p && len + 1 < size; p++) out[len++] = *p;
        for (const char* p = st.text[k]; *p && len + 3 < size; p++) {
            unsigned char c = static_cast<unsigned char>(*p);
            if (c < 0x20 || c == 0x7f) {
                out[len++] = '^';
                out[len++] = static_cast<char>(c == 0x7f ? '?' : c + '@');
            } else {
                out[len++] = static_cast<char>(c);
            }
        }
    }
    if (len + 1 < size) out[len++] = '\'';
    out[len] = 0;
}

void stop(int colour, const char* why) {
    state = CONNECT_IDLE;
    note(colour, why);
}

// Runs steps until one has to wait or the script ends.
void run() {
    while (state == CONNECT_RUN) {
        if (pc >= script.count) {
            stop(my_config.me_col, "done");
            return;
        }
        const Tconnect_step& st = script.steps[pc];
        char text[CS_TEXT * CS_ANY + 64];
        switch (st.op) {
        case CS_SEND: {
            char line[CS_TEXT + 1];
            size_t n = strlen(st.text[0]);
            memcpy(line, st.text[0], n);
            line[n] = '\r';
            tx_report = 1;
            tx_buf(line, static_cast<int>(n + 1));
            tx_report = 0;
            pc++;
            break;
        }
        case CS_EXPECT: {
            char what[CS_TEXT * CS_ANY + 32];
            texts_of(st, what, sizeof what);
            snprintf(text, sizeof text, "waiting for %s", what);
            note(my_config.me_col, text);
            seen_len = 0;
            deadline = clk_ms() + static_cast<uint64_t>(st.seconds) * 1000;
            state = CONNECT_WAIT;
            return;
        }
        case CS_PAUSE:
            deadline = clk_ms() + static_cast<uint64_t>(st.seconds) * 1000;
            state = CONNECT_PAUSE;
            return;
        case CS_REGISTER:
            note(my_config.me_col, "registering");
            tx_report = 1;
            init_irc();
            tx_report = 0;
            draw_status();
            pc++;
            break;
        case CS_ABORT:
            stop(my_config.error_col, "aborted");
            return;
        default:  // a label, or an on that no expect-any led to
            pc++;
            break;
        }
    }
}

// The wait is over: text k came. The on lines right after an expect-any
// say where its texts lead; a text without one goes on after them.
void matched(int k) {
    const char* text = script.steps[pc].text[k];
    pc++;
    while (pc < script.count && script.steps[pc].op == CS_ON) {
        if (strcmp(script.steps[pc].text[0], text) == 0) {
            pc = script.steps[pc].target;
            break;
        }
        pc++;
    }
    state = CONNECT_RUN;
    run();
}

// The dial key as script text: a call, and again after BUSY or NO CARRIER.
size_t dial_text(char* out, size_t size) {
    size_t len = 0;
    for (int i = 0; i <= my_config.redial && len < size; i++) {
        int n = snprintf(out + len, size - len,
                         "send %s\nexpect-any CONNECT | BUSY | NO CARRIER 60\non CONNECT goto dialled\n",
                         my_config.dial);
        if (n < 0) return 0;
        len += static_cast<size_t>(n);
    }
    int n = len < size ? snprintf(out + len, size - len, "abort\nlabel dialled\n") : -1;
    if (n < 0 || len + static_cast<size_t>(n) >= size) return 0;
    return len + static_cast<size_t>(n);
}

// The whole script: the dial's calls, then the file's lines. 0 when it
// cannot be read (said).
int build_script() {
    static char text[SCRIPT_BYTES + 2048];
    size_t len = 0;
    if (my_config.dial[0]) {
        len = dial_text(text, sizeof text);
        if (len == 0) {
            note(my_config.error_col, "the dial key is too long");
            return 0;
        }
    }
    if (my_config.connect[0]) {
        FILE* f = file_open(my_config.connect, "r");
        if (!f) {
            char why[400];
            snprintf(why, sizeof why, "cannot open %.250s", my_config.connect);
            note(my_config.error_col, why);
            return 0;
        }
        len += fread(text + len, 1, sizeof text - 1 - len, f);
        fclose(f);
    }
    char err[200];
    if (connect_read(text, len, &script, err, sizeof err) != 0) {
        char why[500];
        snprintf(why, sizeof why, "%.250s: %s", my_config.connect[0] ? my_config.connect : "dial", err);
        note(my_config.error_col, why);
        return 0;
    }
    return 1;
}

}  // namespace

int connect_configured() { return my_config.connect[0] || my_config.dial[0]; }

int connect_running() { return state != CONNECT_IDLE; }

void connect_reset() { state = CONNECT_IDLE; }

void connect_key() {
    if (state != CONNECT_IDLE) {
        stop(my_config.me_col, "stopped");
        return;
    }
    // A link that is down (hung up, lost) is called again first.
    link_call_again();
    if (!connect_configured()) {
        note(my_config.error_col, "no script: the keys connect and dial are not set");
        return;
    }
    if (!build_script()) return;
    // The script talks to the modem and the host: TTY mode shows them.
    my_config.irc_mode = 0;
    draw_status();
    pc = 0;
    state = CONNECT_RUN;
    run();
}

void connect_stop(const char* why) {
    if (state != CONNECT_IDLE) stop(my_config.error_col, why);
}

void connect_rx(const char* buf, int n) {
    if (state != CONNECT_WAIT || n <= 0) return;
    const Tconnect_step& st = script.steps[pc];
    for (int i = 0; i < n; i++) {
        if (seen_len == sizeof seen) {
            memmove(seen, seen + sizeof seen / 2, sizeof seen / 2);
            seen_len = sizeof seen / 2;
        }
        seen[seen_len++] = buf[i];
        for (int k = 0; k < st.ntexts; k++) {
            size_t tl = strlen(st.text[k]);
            if (tl <= seen_len && memcmp(seen + seen_len - tl, st.text[k], tl) == 0) {
                // The rest of this read goes to the next expect.
                matched(k);
                connect_rx(buf + i + 1, n - i - 1);
                return;
            }
        }
    }
}

void connect_tick() {
    if (state != CONNECT_WAIT && state != CONNECT_PAUSE) return;
    if (clk_ms() < deadline) return;
    if (state == CONNECT_PAUSE) {
        pc++;
        state = CONNECT_RUN;
        run();
        return;
    }
    const Tconnect_step& st = script.steps[pc];
    char what[CS_TEXT * CS_ANY + 32], text[CS_TEXT * CS_ANY + 96];
    texts_of(st, what, sizeof what);
    snprintf(text, sizeof text, "no %s in %d s, stopped", what, st.seconds);
    stop(my_config.error_col, text);
    my_config.irc_mode = 0;
    draw_status();
}

int connect_idle_timeout(int ms) {
    if (state != CONNECT_WAIT && state != CONNECT_PAUSE) return ms;
    uint64_t now = clk_ms();
    uint64_t left = deadline > now ? deadline - now : 1;
    return left < static_cast<uint64_t>(ms) ? static_cast<int>(left) : ms;
}
