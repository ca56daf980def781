// The connect script at work: Alt-D runs it (the dial key's call first,
// then the script named by connect), one step after the other; an expect
// waits for its text in what is received, a pause on the clock. Esc or
// Alt-D again stops it; a text that does not come in time stops it too and
// leaves the user in TTY mode with the host.
//
// The dial reads the modem's Hayes result codes line by line: CONNECT
// (with or without a speed) goes on to the script; BUSY, NO CARRIER and
// NO ANSWER call again after redial_delay seconds, up to redial times;
// ERROR, NO DIALTONE, VOICE, DELAYED and BLACKLISTED end it at once, said
// by name; OK and RING are no answer to the call. Stopping a call sends a
// CR, which makes a Hayes modem abandon it.
#include <cstdio>
#include <cstring>

#include "commands/settings.h"
#include "config/config.h"
#include "core/client.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/files.h"
#include "screen/screen.h"
#include "serial/serial.h"
#include "session/session.h"

namespace {

enum Tstate {
    CONNECT_IDLE,
    CONNECT_RUN,
    CONNECT_WAIT,
    CONNECT_PAUSE,
    CONNECT_DIAL,  // a call made, its result code awaited
    CONNECT_REDIAL,  // the wait before the next call
};

Tconnect_script script;
Tstate state = CONNECT_IDLE;
int pc;  // the step being done
uint64_t deadline;  // of the wait or the pause
// The last bytes received, as long as the longest text: a text that the
// reads cut still matches.
char seen[CS_TEXT];
size_t seen_len;

constexpr size_t SCRIPT_BYTES = 16384;  // the most of a script file that is read
constexpr int DIAL_SECONDS = 60;  // for the modem's answer to a call

int tries;  // calls made in this dial
// The received line being read for a result code; a longer one is none.
char result_line[40];
size_t result_len;
bool result_long;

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
            stop(my_settings.me_col, "done");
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
            tx_buf(TX_REPORT, line, static_cast<int>(n + 1));
            pc++;
            break;
        }
        case CS_EXPECT: {
            char what[CS_TEXT * CS_ANY + 32];
            texts_of(st, what, sizeof what);
            snprintf(text, sizeof text, "waiting for %s", what);
            note(my_settings.me_col, text);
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
            note(my_settings.me_col, "registering");
            init_irc();
            draw_status();
            pc++;
            break;
        case CS_ABORT:
            stop(my_settings.error_col, "aborted");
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

// The script file's lines (none without the connect key). 0 when it
// cannot be read (said).
int build_script() {
    static char text[SCRIPT_BYTES];
    size_t len = 0;
    script.count = 0;
    if (my_config.connect[0]) {
        FILE* f = file_open(my_config.connect, "r");
        if (!f) {
            char why[400];
            snprintf(why, sizeof why, "cannot open %.250s", my_config.connect);
            note(my_settings.error_col, why);
            return 0;
        }
        len += fread(text + len, 1, sizeof text - 1 - len, f);
        fclose(f);
    }
    char err[200];
    if (connect_read(text, len, &script, err, sizeof err) != 0) {
        char why[500];
        snprintf(why, sizeof why, "%.250s: %s", my_config.connect, err);
        note(my_settings.error_col, why);
        return 0;
    }
    return 1;
}

// ---- the dial ----

enum Tresult { RESULT_NONE, RESULT_CONNECT, RESULT_RETRY, RESULT_FAIL };

struct Tresult_code {
    const char* text;
    Tresult result;
};

const Tresult_code result_codes[] = {
    {"CONNECT", RESULT_CONNECT}, {"BUSY", RESULT_RETRY},       {"NO CARRIER", RESULT_RETRY},
    {"NO ANSWER", RESULT_RETRY}, {"NO DIALTONE", RESULT_FAIL}, {"ERROR", RESULT_FAIL},
    {"VOICE", RESULT_FAIL},      {"DELAYED", RESULT_FAIL},     {"BLACKLISTED", RESULT_FAIL},
    {"OK", RESULT_NONE},         {"RING", RESULT_NONE},        {nullptr, RESULT_NONE},
};

// A result code is the whole line, or its first words ("CONNECT 9600",
// "DELAYED 30").
const Tresult_code* result_of(const char* line) {
    for (const Tresult_code* c = result_codes; c->text; c++) {
        size_t n = strlen(c->text);
        if (strncmp(line, c->text, n) == 0 && (line[n] == 0 || line[n] == ' ' || line[n] == '/')) return c;
    }
    return nullptr;
}

void dial_note(int colour, const char* text) {
    char line[200];
    snprintf(line, sizeof line, "*** %.180s\r\n", text);
    link_note(MSG_ALL, colour, line);
}

void call() {
    tries++;
    char line[CS_TEXT + 1];
    size_t n = strlen(my_config.dial);
    memcpy(line, my_config.dial, n);
    line[n] = '\r';
    tx_buf(TX_REPORT, line, static_cast<int>(n + 1));
    result_len = 0;
    result_long = false;
    deadline = clk_ms() + static_cast<uint64_t>(DIAL_SECONDS) * 1000;
    state = CONNECT_DIAL;
}

void start_script() {
    pc = 0;
    state = CONNECT_RUN;
    run();
}

void dial_result(const char* line) {
    const Tresult_code* code = result_of(line);
    if (!code || code->result == RESULT_NONE) return;
    if (code->result == RESULT_CONNECT) {
        start_script();
        return;
    }
    char text[120];
    snprintf(text, sizeof text, "Dial: %s", code->text);
    dial_note(my_settings.error_col, text);
    const int calls = my_config.redial + 1;
    if (code->result == RESULT_FAIL || tries >= calls) {
        if (code->result == RESULT_RETRY) {
            snprintf(text, sizeof text, "Dial failed after %d %s", tries, tries == 1 ? "try" : "tries");
            dial_note(my_settings.error_col, text);
        }
        state = CONNECT_IDLE;
        return;
    }
    snprintf(text, sizeof text, "Redialling in %d s (try %d of %d)", my_config.redial_delay, tries + 1,
             calls);
    dial_note(my_settings.me_col, text);
    deadline = clk_ms() + static_cast<uint64_t>(my_config.redial_delay) * 1000;
    state = CONNECT_REDIAL;
}

// Received bytes, cut into lines at CR or LF, each looked at for a code.
void dial_rx(const char* buf, int n) {
    for (int i = 0; i < n && state == CONNECT_DIAL; i++) {
        char c = buf[i];
        if (c == '\r' || c == '\n') {
            result_line[result_len] = 0;
            if (result_len > 0 && !result_long) dial_result(result_line);
            result_len = 0;
            result_long = false;
        } else if (result_len + 1 < sizeof result_line) {
            result_line[result_len++] = c;
        } else {
            result_long = true;
        }
    }
}

}  // namespace

int connect_configured() { return my_config.connect[0] || my_config.dial[0]; }

int connect_running() { return state != CONNECT_IDLE; }

void connect_reset() { state = CONNECT_IDLE; }

void connect_cancel() {
    if (state == CONNECT_DIAL) {
        // A CR makes a Hayes modem abandon the call.
        char cr = '\r';
        tx_buf(TX_QUIET, &cr, 1);
    }
    if (state == CONNECT_DIAL || state == CONNECT_REDIAL) {
        state = CONNECT_IDLE;
        dial_note(my_settings.me_col, "Dial stopped");
        return;
    }
    if (state != CONNECT_IDLE) stop(my_settings.me_col, "stopped");
}

void connect_key() {
    if (state != CONNECT_IDLE) {
        connect_cancel();
        return;
    }
    // A link that is down (hung up, lost) is called again first.
    link_call_again();
    if (!connect_configured()) {
        note(my_settings.error_col, "no script: the keys connect and dial are not set");
        return;
    }
    if (!build_script()) return;
    // The script talks to the modem and the host: TTY mode shows them.
    set_irc_mode(0);
    draw_status();
    if (my_config.dial[0]) {
        tries = 0;
        call();
        return;
    }
    start_script();
}

void connect_stop(const char* why) {
    if (state != CONNECT_IDLE) stop(my_settings.error_col, why);
}

void connect_rx(const char* buf, int n) {
    if (state == CONNECT_DIAL) dial_rx(buf, n);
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
    if (state == CONNECT_IDLE || state == CONNECT_RUN) return;
    if (clk_ms() < deadline) return;
    if (state == CONNECT_REDIAL) {
        call();
        return;
    }
    if (state == CONNECT_DIAL) {
        char text[80];
        snprintf(text, sizeof text, "Dial: no answer from the modem in %d s", DIAL_SECONDS);
        dial_note(my_settings.error_col, text);
        state = CONNECT_IDLE;
        return;
    }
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
    stop(my_settings.error_col, text);
    set_irc_mode(0);
    draw_status();
}

int connect_idle_timeout(int ms) {
    if (state == CONNECT_IDLE || state == CONNECT_RUN) return ms;
    uint64_t now = clk_ms();
    uint64_t left = deadline > now ? deadline - now : 1;
    return left < static_cast<uint64_t>(ms) ? static_cast<int>(left) : ms;
}
