// The settings that SET changes: the colours, the message filter and the
// switches and texts of the SET table (commands/set.cpp).
//
// my_settings is a read-only view: set.cpp alone holds the record, and
// /set and the verbs below change it. DARVI.CFG's reader gives the start
// values: settings_defaults, then the keys that are SET variables too
// (keepalive, terminal, terminal_bs, download_dir) and HIGHLIGHT from the
// nick key. Texts held by pointer are heap copies owned by the record.
// This header holds no code, so that the configuration keys' table can
// name the fields by offset and be built with the manual page alone.
#pragma once
#include <cstdint>

struct Tsettings {
    int16_t error_col, input_col, text_col, who_col, whois_col, me_col, other_col, nick_col, notice_col,
        server_col, action_col, prvmsg_col, bg_col, highlight_col, slfill_col, slbg_col, slmode_col,
        slchan_col, slnick_col;
    int16_t beep;
    int16_t colours;  // IRC formatting codes rendered (else removed)
    int16_t ignore_msgs;  // MSG_: the kinds of message not shown
    int16_t mswin;
    int16_t vax_flag;
    int16_t stop_nickc;
    int16_t timestamp;  // "HH:MM " before each message line
    int16_t keepalive;  // seconds of silence before our PING; 0 none
    int16_t terminal;  // TTY mode emulates the host's screen (1) or is a line terminal (0)
    int16_t terminal_bs;  // Backspace sends BS (1) or DEL (0) in terminal mode
    char* help_server;
    char* highlight;
    char* ctcp_finger_reply;
    char* ctcp_userinfo_reply;
    char* download_dir;  // received files; unset: DARVI.CFG's directory
};
extern const Tsettings& my_settings;

// SET TERMINAL's switch, which Alt-K turns too.
void set_terminal(int on);
// The start values before DARVI.CFG is read: the colours, COLOURS on, the
// other switches off, no texts.
void settings_defaults();
// The record as at program load, its heap texts released.
void settings_release();
// The record itself, for DARVI.CFG's reader, which gives the start values,
// and for tests and fuzz targets that arrange a state.
Tsettings& settings_edit();
