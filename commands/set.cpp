// The SET variables: their table, /set, and the colour and message-kind names
// the rest of the program shares.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include "channels/channels.h"
#include "commands/commands.h"
#include "commands/settings.h"
#include "config/config.h"
#include "platform/files.h"
#include "screen/screen.h"
#include "serial/serial.h"

namespace {

// Static storage makes this all zeros and null pointers before any code runs, so even the first
// settings_release has only null texts to free. The variables table holds the addresses of its
// fields; the record may be assigned to as a whole but must stay this one object.
Tsettings settings;

// The heap texts the record owns.
char* Tsettings::*const owned_texts[] = {
    &Tsettings::help_server,         &Tsettings::highlight,    &Tsettings::ctcp_finger_reply,
    &Tsettings::ctcp_userinfo_reply, &Tsettings::download_dir,
};

}  // namespace

// A reference, not a copy: a reader sees each change at once. A text pointer taken through it
// lasts only until that variable is set again or settings_release runs, as both free the old text.
const Tsettings& my_settings = settings;

// The order is the order of the listing.
const Tvariable variables[] = {
    {"ACTION_COL", SET_COLOUR, &settings.action_col},
    {"BEEP", SET_BOOL, &settings.beep},
    {"BG_COL", SET_COLOUR, &settings.bg_col},
    {"COLOURS", SET_BOOL, &settings.colours},
    {"CTCP_FINGER_REPLY", SET_STRING, &settings.ctcp_finger_reply},
    {"CTCP_USERINFO_REPLY", SET_STRING, &settings.ctcp_userinfo_reply},
    {"DOWNLOAD_DIR", SET_STRING, &settings.download_dir},
    {"ERROR_COL", SET_COLOUR, &settings.error_col},
    {"HELP_SERVER", SET_STRING, &settings.help_server},
    {"HIGHLIGHT", SET_STRING, &settings.highlight},
    {"HIGHLIGHT_COL", SET_COLOUR, &settings.highlight_col},
    {"IGNORE_MSGS", SET_MASK, &settings.ignore_msgs},
    {"INPUT_COL", SET_COLOUR, &settings.input_col},
    {"KEEPALIVE", SET_SECONDS, &settings.keepalive},
    {"LOG_FILE", SET_FILE, nullptr},  // the log holds the name it opened
    {"ME_COL", SET_COLOUR, &settings.me_col},
    {"MSWIN", SET_BOOL, &settings.mswin},
    {"NICK_COL", SET_COLOUR, &settings.nick_col},
    {"NOTICE_COL", SET_COLOUR, &settings.notice_col},
    {"OTHER_COL", SET_COLOUR, &settings.other_col},
    {"PRVMSG_COL", SET_COLOUR, &settings.prvmsg_col},
    {"SERVER_COL", SET_COLOUR, &settings.server_col},
    {"SLBG_COL", SET_COLOUR, &settings.slbg_col},
    {"SLCHAN_COL", SET_COLOUR, &settings.slchan_col},
    {"SLFILL_COL", SET_COLOUR, &settings.slfill_col},
    {"SLMODE_COL", SET_COLOUR, &settings.slmode_col},
    {"SLNICK_COL", SET_COLOUR, &settings.slnick_col},
    {"STOP_NICKC", SET_BOOL, &settings.stop_nickc},
    {"TERMINAL", SET_BOOL, &settings.terminal},
    {"TERMINAL_BS", SET_BOOL, &settings.terminal_bs},
    {"TEXT_COL", SET_COLOUR, &settings.text_col},
    {"TIMESTAMP", SET_BOOL, &settings.timestamp},
    {"VAX_FLAG", SET_BOOL, &settings.vax_flag},
    {"WHO_COL", SET_COLOUR, &settings.who_col},
    {"WHOIS_COL", SET_COLOUR, &settings.whois_col},
    {nullptr, 0, nullptr},
};

// The low three bits are blue 1, green 2 and red 4, and 8 makes the bright form: CYAN is 1 + 2 =
// 3, LIGHTCYAN 3 + 8 = 11, and YELLOW is bright BROWN, 6 + 8 = 14. Each number occurs once, so
// value_text can turn it back into a name. No name may begin with F, because set_colour_value
// takes a leading F as the flash prefix.
const Tcolor colors[] = {
    {"BLACK", 0},     {"BLUE", 1},       {"BROWN", 6},     {"CYAN", 3},        {"DARKGRAY", 8},
    {"GREEN", 2},     {"MAGENTA", 5},    {"RED", 4},       {"YELLOW", 14},     {"WHITE", 15},
    {"LIGHTBLUE", 9}, {"LIGHTCYAN", 11}, {"LIGHTGRAY", 7}, {"LIGHTGREEN", 10}, {"LIGHTMAGENTA", 13},
    {"LIGHTRED", 12}, {nullptr, 0},
};

// Read both ways: set_mask finds the bit for a name, value_text lists the names of the bits set,
// in this order. NONE has no bit, so the listing loop passes over it. ALL has no row; set_mask
// deals with both words before it searches here.
const Tmsg_string msg_strings[] = {
    {"NONE", 0},
    {"PUBLIC", MSG_PUBLIC},
    {"MSGS", MSG_MSGS},
    {"NOTICES", MSG_NOTICES},
    {"WALLS", MSG_WALLS},
    {"NOTES", MSG_NOTES},
    {"SNOTES", MSG_SNOTES},
    {"ACTIONS", MSG_ACTIONS},
    {"CRAP", MSG_CRAP},
    {"MODE", MSG_MODE},
    {"CTCP", MSG_CTCP},
    {"NOTIFY", MSG_NOTIFY},
    {"ERRORS", MSG_ERRORS},
    {nullptr, 0xffff},
};

namespace {

constexpr int VAR_NAME_SIZE = 100;
constexpr int MASK_WORD_SIZE = 30;
constexpr int PATH_SIZE = 4096;

// The cast relies on the row's kind: only SET_BOOL, SET_COLOUR, SET_MASK and SET_SECONDS rows
// point at an int16_t. A new row with one of these kinds must do so too, as the compiler cannot
// check it through the untyped pointer.
int16_t& int_value(int index) { return *static_cast<int16_t*>(variables[index].value); }
// For SET_STRING rows only. LOG_FILE has a null value pointer and must not come here. The result
// refers to the record's own pointer, so that set_string can replace it.
char*& text_value(int index) { return *static_cast<char**>(variables[index].value); }

// The whole value has to be one of the three words; anything else leaves the switch as it was and
// is reported.
void set_bool(int index, const char* value) {
    int16_t& v = int_value(index);
    if (str_icmp(value, "on") == 0)
        v = 1;
    else if (str_icmp(value, "off") == 0)
        v = 0;
    else if (str_icmp(value, "toggle") == 0)
        v = v == 0 ? 1 : 0;
    else
        set_error(index);
}

void set_colour_value(int index, const char* value) {
    int flash = 0;
    if (value[0] == 'F' || value[0] == 'f') {
        flash = 128;
        value++;
    }
    // The sign is tested before the flash bit goes on: an unknown name gives -1, and -1 + 128 =
    // 127 would pass for a colour. For "FRED" flash is 128, set_col finds RED as 4, and 132 is
    // stored.
    int16_t colour = set_col(value);
    if (colour < 0)
        set_error(index);
    else
        int_value(index) = static_cast<int16_t>(colour + flash);
}

void set_seconds(int index, const char* value) {
    char* end;
    long n = strtol(value, &end, 10);
    while (*end == ' ') end++;
    // All of the value must be a number in range: "abc" leaves end at the start, "60s" leaves it
    // on the s, while "60 " passes because the blanks were skipped. The limit has to fit an
    // int16_t, or the cast below would change the number.
    if (end == value || *end || n < 0 || n > KEEPALIVE_MAX_S) {
        set_colour(my_settings.error_col);
        mprintf(MSG_ERRORS, "*** SET Error: %s must be 0 to %d seconds\r\n", variables[index].name,
                KEEPALIVE_MAX_S);
        return;
    }
    int_value(index) = static_cast<int16_t>(n);
}

void set_string(int index, const char* value) {
    // The copy is made before the old text is freed, so when memory runs out the variable keeps
    // its old value. The value is everything after the name, inner blanks included. An empty one
    // does not get here, since set_modify takes it as a request to show the variable.
    char* copy = strdup(value);
    if (!copy) {
        set_colour(my_settings.error_col);
        mprintf(MSG_CRAP, "*** SET Error: unable to alloc new space for %s\r\n", variables[index].name);
        return;
    }
    free(text_value(index));
    text_value(index) = copy;
}

void open_log(const char* path) {
    // Shown while the old file is still open, so it is its last line.
    if (log_is_open()) mprintf(MSG_CRAP, "*** SET: Closing old log file\r\n");
    // Writing starts before the confirmation, which becomes the first line.
    if (log_open(path)) {
        mprintf(MSG_CRAP, "*** SET: Log file opened\r\n");
        return;
    }
    char reason[200];
    // The reason is taken straight after the failed log_open and copied, because later calls may
    // change errno or overwrite the text that strerror returned.
    copy_cut(reason, strerror(errno), sizeof reason);
    mprintf(MSG_ERRORS, "*** SET: Unable to open %s: %s\r\n", path, reason);
}

// LOG_FILE, the one file variable: the log holds the name it opened.
void set_file(const char* value) {
    // Linux names are case-sensitive: the typed name keeps its letter case.
    static char path[PATH_SIZE];
    // A name that cannot be made into a full path stops here, before open_log, so a log that is
    // already open goes on.
    if (!file_fullpath(path, value, sizeof path)) {
        set_colour(my_settings.error_col);
        mprintf(MSG_CRAP, "*** SET Error: Illegal file name\r\n");
        return;
    }
    open_log(path);
}

// The words work from left to right on the mask as it stands, not on an empty one: "CTCP" adds to
// what is already hidden, "NONE CTCP" hides CTCP alone, and "ALL -CTCP" hides everything but CTCP.
void set_mask(int index, const char* value) {
    int16_t& mask = int_value(index);
    char word[MASK_WORD_SIZE];
    int pos = 0;
    for (;;) {
        int next = get_wordn1(word, value, pos, sizeof word);
        // A position that has not moved means no word was left; this is the normal way out of the
        // loop.
        if (next == pos) break;
        pos = next;
        // The flag is 0 or 1 and doubles as the offset that steps over the minus sign.
        int remove = word[0] == '-';
        const char* name = word + remove;
        if (str_icmp(name, "ALL") == 0) {
            // A minus turns these two words into each other: -ALL clears the mask and -NONE fills
            // it.
            mask = remove ? 0 : MSG_ALL;
            continue;
        }
        if (str_icmp(name, "NONE") == 0) {
            mask = remove ? MSG_ALL : 0;
            continue;
        }
        const Tmsg_string* m = msg_strings;
        while (m->name && str_icmp(name, m->name) != 0) m++;
        if (!m->name) {
            // The words before the bad one keep their effect.
            set_colour(my_settings.error_col);
            mprintf(MSG_ERRORS, "*** SET Error. Unknown msg type \"%s\"\r", str_upper(word + remove));
            break;
        }
        // The exclusive or with MSG_ALL gives every kind except this one, so the AND clears a
        // single bit and leaves the other kinds alone. Removing a kind that is not set changes
        // nothing.
        if (remove)
            mask = static_cast<int16_t>(mask & (m->bit ^ MSG_ALL));
        else
            mask = static_cast<int16_t>(mask | m->bit);
    }
}

// The value text of one row, appended to out.
void value_text(int index, char* out, size_t size) {
    const Tvariable& v = variables[index];
    switch (v.kind) {
    case SET_BOOL:
        append_cut(out, int_value(index) ? "ON" : "OFF", size);
        break;
    case SET_SECONDS: {
        char n[16];
        snprintf(n, sizeof n, "%d", int_value(index));
        append_cut(out, n, size);
        break;
    }
    case SET_STRING:
    case SET_FILE: {
        // The kind is tested first so that text_value is not called for LOG_FILE, whose row has no
        // pointer; its name comes from the log itself.
        const char* text = v.kind == SET_FILE ? my_log.file : text_value(index);
        // Null and empty texts both show as a bare NULL. A text that really reads NULL shows in
        // quotes, so the two can be told apart.
        if (!text || !text[0]) {
            append_cut(out, "NULL", size);
        } else {
            append_cut(out, "\"", size);
            append_cut(out, text, size);
            append_cut(out, "\"", size);
        }
        break;
    }
    case SET_MASK: {
        int16_t mask = int_value(index);
        // Without this case an empty mask would show nothing, since the loop below writes only the
        // names of bits that are set.
        if (mask == 0) {
            append_cut(out, "NONE", size);
            break;
        }
        for (const Tmsg_string* m = msg_strings; m->name; m++) {
            if (!(mask & m->bit)) continue;
            append_cut(out, m->name, size);
            append_cut(out, " ", size);
        }
        break;
    }
    case SET_COLOUR: {
        int16_t colour = int_value(index);
        // The reverse of set_colour_value: 143 has the 128 bit, which gives F, and the 15 left
        // over gives WHITE, so the row shows a name that SET accepts again.
        if (colour & 128) append_cut(out, "F", size);
        for (const Tcolor* c = colors; c->name; c++) {
            if (c->colour != (colour & ~128)) continue;
            append_cut(out, c->name, size);
            break;
        }
        break;
    }
    }
}

// Prints in whatever colour is current; set_display chooses it once before the first row.
void display_row(int index) {
    char text[SHOWN_LINE_SIZE];
    snprintf(text, sizeof text, "* %s is ", variables[index].name);
    // A long value is cut, the line end kept.
    value_text(index, text, sizeof text - 2);
    append_cut(text, "\r\n", sizeof text);
    print_lines(MSG_CRAP, text);
}

}  // namespace

void i_set(Targs& args) { set_modify(args.line + args.at); }

// With no name the whole table is listed, with a name alone that variable is shown, and with a
// value it is changed first and then shown. The result is 0 only for the full listing; -1 covers
// an unknown name as well as a variable set or shown, so it does not tell a caller whether a
// change was accepted.
int16_t set_modify(char* text) {
    char name[VAR_NAME_SIZE];
    int pos = get_wordn1(name, text, 0, sizeof name);
    const char* value = text + pos;
    if (name[0] == 0) {
        set_display(-1);
        return 0;
    }
    int index = 0;
    while (variables[index].name && str_icmp(variables[index].name, name) != 0) index++;
    // The search stops on the closing row when nothing matches. That row has no name and no value
    // pointer, so its index must not reach the code below.
    if (!variables[index].name) {
        set_colour(my_settings.error_col);
        mprintf(MSG_CRAP, "* SET Error: Variable '%s' unknown.\r\n", name);
        return -1;
    }
    if (value[0]) {
        switch (variables[index].kind) {
        case SET_BOOL:
            set_bool(index, value);
            break;
        case SET_COLOUR:
            set_colour_value(index, value);
            break;
        case SET_STRING:
            set_string(index, value);
            break;
        case SET_FILE:
            set_file(value);
            break;
        case SET_MASK:
            set_mask(index, value);
            break;
        case SET_SECONDS:
            set_seconds(index, value);
            break;
        }
    }
    // Reached after a refused value too: the error message is then followed by the value that is
    // still in force.
    set_display(index);
    return -1;
}

void set_display(int index) {
    // Set anew on each call, because a setter that refused its value has left the error colour on.
    set_colour(my_settings.whois_col);
    if (index >= 0) {
        display_row(index);
        return;
    }
    mprintf(MSG_CRAP, "*** Start of SET variables\r\n");
    for (int i = 0; variables[i].name; i++) display_row(i);
    // TLS is a state of the line and not a variable, so it has no row and appears only in the full
    // listing.
    if (is_tls(&line_port)) {
        char tls[300];
        tls_describe(&line_port, tls, sizeof tls);
        mprintf(MSG_CRAP, "* TLS is %s\r\n", tls);
    }
    mprintf(MSG_CRAP, "*** End of /SET\r\n");
}

// Has wording for switches and colours only; for other kinds it changes the colour and prints
// nothing. The setters for texts, files, masks and seconds write their own messages.
void set_error(int index) {
    set_colour(my_settings.error_col);
    if (variables[index].kind == SET_BOOL)
        mprintf(MSG_ERRORS, "*** SET Error: %s can only be ON,OFF or TOGGLE\r\n", variables[index].name);
    else if (variables[index].kind == SET_COLOUR)
        mprintf(MSG_ERRORS, "*** SET Error: %s must be a COLOUR\r\n", variables[index].name);
}

// Returns 0 to 15, or -1 for an unknown name. BLACK is 0, so a caller must test for a negative
// result and not for zero. The flash prefix is not understood here; set_colour_value removes it
// first.
int16_t set_col(const char* text) {
    char word[20];
    get_wordn(word, text, sizeof word);
    for (const Tcolor* c = colors; c->name; c++)
        if (str_icmp(word, c->name) == 0) return c->colour;
    return -1;
}

// Any nonzero argument is stored as 1. Unlike SET TERMINAL this prints nothing.
void set_terminal(int on) { settings.terminal = on ? 1 : 0; }

void settings_defaults() {
    // Frees the texts and zeroes the record, so only fields that start at something other than 0
    // need a line below. It also discards every setting made so far, which is why the
    // configuration must be read after this call and not before.
    settings_release();
    // The numbers are those of the colors table: 7 here is LIGHTGRAY, and the background's 1 is
    // BLUE.
    settings.action_col = 7;
    settings.bg_col = 1;
    settings.error_col = 2;
    settings.highlight_col = 10;
    settings.input_col = 14;
    settings.me_col = 12;
    settings.nick_col = 13;
    settings.notice_col = 10;
    settings.other_col = 3;
    settings.prvmsg_col = 11;
    settings.server_col = 9;
    settings.slbg_col = 3;
    settings.slchan_col = 1;
    settings.slfill_col = 5;
    settings.slmode_col = 15;
    settings.slnick_col = 2;
    // Light grey, so that IRC bold, drawn bright, stands out from plain text.
    settings.text_col = 7;
    settings.who_col = 14;
    settings.whois_col = 14;
    settings.colours = 1;
}

void settings_release() {
    // A new text field in Tsettings also needs an entry in owned_texts, or its memory is lost here
    // when the record is overwritten. The assignment that follows nulls the freed pointers, so a
    // second call does no harm.
    for (char* Tsettings::*text : owned_texts) free(settings.*text);
    settings = Tsettings{};
}

// Writes through this skip the checks of the setters. A text stored this way must come from malloc
// or strdup, since set_string and settings_release pass it to free, and the text it replaces has
// to be freed by the writer.
Tsettings& settings_edit() { return settings; }
