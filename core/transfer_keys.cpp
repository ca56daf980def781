// The keys of file transfers: Alt-S and Alt-U ask on the input row what to
// send or how to receive, Esc cancels a transfer that runs. While one runs
// no other key acts but Alt-X (the loop ends, the program is stopped).
#include <cstdio>
#include <cstring>

#include "commands/settings.h"
#include "config/config.h"
#include "core/client.h"
#include "platform/console.h"
#include "platform/download.h"
#include "platform/keyboard.h"
#include "screen/screen.h"
#include "serial/transfer.h"
#include "session/session.h"

namespace {

enum Tprompt : uint8_t {
    PROMPT_NONE,
    PROMPT_SEND,  // the file to send
    PROMPT_PROTOCOL,  // Y or X
    PROMPT_XMODEM_NAME,  // the name an XMODEM file is kept as
};
struct {
    Tprompt kind = PROMPT_NONE;
    char text[300] = {};
    int len = 0;
} prompt;

const char* prompt_label() {
    switch (prompt.kind) {
    case PROMPT_SEND:
        return "Send file (ZMODEM): ";
    case PROMPT_PROTOCOL:
        return "Receive with Y (YMODEM) or X (XMODEM)? ";
    default:
        return "Keep the XMODEM file as: ";
    }
}

void draw_prompt() {
    char line[sizeof prompt.text + 64];
    std::snprintf(line, sizeof line, "%s%s", prompt_label(), prompt.text);
    draw_inputline(line, my_settings.input_col, 0);
}

void ask(Tprompt kind) {
    prompt.kind = kind;
    prompt.text[0] = 0;
    prompt.len = 0;
    draw_prompt();
}

void prompt_done() {
    prompt.kind = PROMPT_NONE;
    draw_inputline(input_line, my_settings.input_col, cursor_back);
}

void note(const char* text) {
    char line[600];
    std::snprintf(line, sizeof line, "%s\r\n", text);
    link_note(MSG_ALL, my_settings.me_col, line);
}

void complete() {
    char list[400];
    int n = file_complete(prompt.text, sizeof prompt.text, list, sizeof list);
    prompt.len = static_cast<int>(std::strlen(prompt.text));
    if (n > 1) {
        char text[460];
        std::snprintf(text, sizeof text, "*** %d files: %s", n, list);
        note(text);
    }
    draw_prompt();
}

void prompt_enter() {
    const Tprompt kind = prompt.kind;
    char text[sizeof prompt.text];
    std::snprintf(text, sizeof text, "%s", prompt.text);
    prompt_done();
    if (!text[0]) return;
    if (kind == PROMPT_SEND) transfer_start(XFER_ZMODEM_SEND, text);
    if (kind == PROMPT_XMODEM_NAME) transfer_start(XFER_XMODEM_RECEIVE, text);
}

bool prompt_key(Key key) {
    const int c = key_ascii(key);
    if (key == KEY_ESC) {
        prompt_done();
    } else if (prompt.kind == PROMPT_PROTOCOL) {
        if (c == 'y' || c == 'Y') {
            prompt_done();
            transfer_start(XFER_YMODEM_RECEIVE, nullptr);
        } else if (c == 'x' || c == 'X') {
            ask(PROMPT_XMODEM_NAME);
        }
    } else if (key == KEY_ENTER) {
        prompt_enter();
    } else if (key == KEY_BACKSPACE) {
        // A whole character: its continuation bytes, then its first.
        while (prompt.len > 0 && (prompt.text[prompt.len - 1] & 0xC0) == 0x80) prompt.len--;
        if (prompt.len > 0) prompt.len--;
        prompt.text[prompt.len] = 0;
        draw_prompt();
    } else if (key == KEY_TAB && prompt.kind == PROMPT_SEND) {
        complete();
    } else if (key == KEY_CHAR || (c >= 32 && c <= 126)) {
        char b[4];
        int n = key == KEY_CHAR ? con_utf8_put(kb_char(), b) : 1;
        if (key != KEY_CHAR) b[0] = static_cast<char>(c);
        if (prompt.len + n < static_cast<int>(sizeof prompt.text)) {
            std::memcpy(prompt.text + prompt.len, b, static_cast<size_t>(n));
            prompt.len += n;
            prompt.text[prompt.len] = 0;
        }
        draw_prompt();
    }
    return true;
}

}  // namespace

bool transfer_keys(Key key) {
    if (transfer_active()) {
        if (key == KEY_ESC) transfer_cancel();
        return key != KEY_ALT_X;
    }
    if (prompt.kind != PROMPT_NONE) return prompt_key(key);
    if (key != KEY_ALT_S && key != KEY_ALT_U) return false;
    // An IRC server takes no files, and the session's own lines (PONG, the
    // notify poll, the keepalive) would break into the transfer.
    if (my_session.irc_mode) {
        link_note(MSG_ALL, my_settings.error_col, "*** File transfers are made in TTY mode (Alt-T)\r\n");
        return true;
    }
    ask(key == KEY_ALT_S ? PROMPT_SEND : PROMPT_PROTOCOL);
    return true;
}

void transfer_keys_reset() { prompt.kind = PROMPT_NONE; }
