// The server line tokenizer and the dispatch of a line to its handler, with
// the routines the handlers share: the generic dump, dates and highlights.
#include <strings.h>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include "commands/settings.h"
#include "config/config.h"
#include "platform/clock.h"
#include "screen/screen.h"
#include "serial/serial.h"
#include "server/server.h"
#include "session/session.h"

namespace {

struct Tsrv_cmd {
    const char* name;
    int any_case;  // 0: the name counts only in upper case
    void (*handler)(Tline& l);
};

// Searched in order, the first match handles the line. A name of the
// exact-case kind in another case ("join") falls through to the numeric
// handler's generic dump, like any unknown command.
const Tsrv_cmd srv_cmds[] = {
    {"AUTHENTICATE", 1, srv_authenticate},
    {"CAP", 1, srv_cap},
    {"CHGHOST", 1, srv_chghost},
    {"FAIL", 1, srv_standard_reply},
    {"INVITE", 0, srv_invite},
    {"JOIN", 0, srv_join},
    {"KICK", 1, srv_kick},
    {"MODE", 1, srv_mode},
    {"NICK", 0, srv_nick},
    {"NOTE", 1, srv_standard_reply},
    {"NOTICE", 1, srv_notice},
    {"PART", 1, srv_part},
    {"PONG", 1, srv_pong},
    {"PRIVMSG", 0, srv_privmsg},
    {"QUIT", 1, srv_quit},
    {"TOPIC", 0, srv_topic},
    {"WALLOPS", 1, srv_wallops},
    {"WARN", 1, srv_standard_reply},
    {nullptr, 0, nullptr},
};

const char day_names[7][4] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
const char month_names[12][4] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// asctime's form without its line feed: "Mon May 23 15:12:52 1994".
char* asc_form(char* dst, int wday, int mon, int mday, int hour, int min, int sec, int year) {
    if (wday < 0 || wday > 6) wday = 0;
    if (mon < 0 || mon > 11) mon = 0;
    char t[64];
    snprintf(t, sizeof t, "%.3s %.3s %2d %02d:%02d:%02d %d", day_names[wday], month_names[mon], mday % 100,
             hour % 100, min % 100, sec % 100, year % 10000);
    return copy_cut(dst, t, 26);
}

// The value of a command word as atol reads it, cut to 16 bits; names give 0.
int16_t word_value(const char* s) {
    while (*s == ' ' || *s == '\t') s++;
    int neg = 0;
    if (*s == '+' || *s == '-') neg = *s++ == '-';
    uint32_t v = 0;
    while (*s >= '0' && *s <= '9') v = v * 10 + static_cast<uint32_t>(*s++ - '0');
    if (neg) v = 0u - v;
    return static_cast<int16_t>(static_cast<uint16_t>(v & 0xFFFF));
}

void prefixed(Tline& l);

// Days from 1970-01-01 to a civil date (Howard Hinnant's algorithm).
int64_t days_from_civil(int64_t y, unsigned m, unsigned d) {
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

// server-time's "2027-01-03T04:50:12.345Z" as seconds since 1970, or 0.
int64_t tag_time(const char* v, size_t n) {
    int y, mo, d, h, mi, sec;
    char text[40];
    if (n >= sizeof text) return 0;
    memcpy(text, v, n);
    text[n] = 0;
    if (sscanf(text, "%4d-%2d-%2dT%2d:%2d:%2d", &y, &mo, &d, &h, &mi, &sec) != 6) return 0;
    if (mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || sec > 60 || y < 1970) return 0;
    return days_from_civil(y, static_cast<unsigned>(mo), static_cast<unsigned>(d)) * 86400 + h * 3600 +
           mi * 60 + sec;
}

// "@a=b;time=...;c " before the line: read for the time, never shown.
// Returns where the line proper begins.
char* take_tags(Tline& l, char* line) {
    char* end = line + strcspn(line, " \r\n");
    for (char* t = line + 1; t < end;) {
        size_t n = strcspn(t, ";");
        if (t + n > end) n = static_cast<size_t>(end - t);
        if (n > 5 && strncmp(t, "time=", 5) == 0) l.tag_time = tag_time(t + 5, n - 5);
        t += n + 1;
    }
    while (*end == ' ') end++;
    return end;
}

// CAP, AUTHENTICATE, NOTICE, FAIL, WARN, NOTE and numerics may come
// without a prefix (some servers send them so before registration); they
// are the server's all the same.
int from_server_unprefixed(const char* name) {
    for (const char* known : {"CAP", "AUTHENTICATE", "NOTICE", "FAIL", "WARN", "NOTE"})
        if (str_icmp(name, known) == 0) return 1;
    return strlen(name) == 3 && name[0] >= '0' && name[0] <= '9' && name[1] >= '0' && name[1] <= '9' &&
           name[2] >= '0' && name[2] <= '9';
}

void unprefixed(Tline& l) {
    // A line with a prefix has its words from parse_line; this one has none.
    for (auto& w : l.words) w[0] = 0;
    get_wordn(l.reply, l.line, 1000);
    if (from_server_unprefixed(l.reply)) {
        // Read as ": LINE", a prefix with no name in it.
        char shifted[1024 + 2];
        snprintf(shifted, sizeof shifted, ": %s", l.line);
        l.line = shifted;
        prefixed(l);
        return;
    }
    if (strcmp(l.reply, "PING") == 0)
        srv_ping(l);
    else if (str_icmp(l.reply, "ERROR") == 0)
        srv_error(l);
    else if (str_icmp(l.reply, "WALLOPS") == 0)
        srv_wallops_raw(l);
    else if (strncmp(l.line, "NO CARRIER", 10) == 0 && strspn(l.line + 10, "\r\n") == strlen(l.line + 10))
        // The modem's own word that the call is over, before the carrier's
        // drop says it: shown as it came.
        tty_line(l.line, strlen(l.line));
}

void prefixed(Tline& l) {
    parse_line(l, l.line);
    if (l.numeric >= 300 && l.numeric <= 399)
        set_colour(my_settings.whois_col);
    else if (l.numeric >= 400 && l.numeric <= 499)
        set_colour(my_settings.error_col);

    // The names begin with capitals: a first letter in neither case rules
    // a name out before any comparison.
    const int first = static_cast<unsigned char>(l.words[1][0]) & ~0x20;
    for (const Tsrv_cmd* c = srv_cmds; c->name; c++) {
        if (first != c->name[0]) continue;
        int same = c->any_case ? str_icmp(l.words[1], c->name) == 0 : strcmp(l.words[1], c->name) == 0;
        if (same) {
            c->handler(l);
            return;
        }
    }
    numeric_reply(l);
}

}  // namespace

void parse_line(Tline& l, char* line) {
    l.line = line;
    l.trailing = get_words(line + 1, l.words);
    if (l.trailing) {
        // The line end, whatever it is: CR LF, or a lone LF from hosts that
        // send only that. Cutting a fixed count would take a character of
        // the text with it where the CR is missing.
        size_t n = strlen(l.trailing);
        if (n > 0 && l.trailing[n - 1] == '\n') n--;
        if (n > 0 && l.trailing[n - 1] == '\r') n--;
        l.trailing[n] = 0;
        // Words end at a CR, but the trailing text may hold one, and it is
        // copied into replies (a CTCP's echo, a new nick, a channel, a mask):
        // a CR there would end our line and start one the far end chose.
        if (memchr(l.trailing, '\r', n) || memchr(l.trailing, '\n', n)) {
            char* out = l.trailing;
            for (const char* p = l.trailing; *p; p++)
                if (*p != '\r' && *p != '\n') *out++ = *p;
            *out = 0;
        }
    }
    l.has_user = get_user(l.words[0], l.from_nick, l.from_user, l.from_host);
    l.numeric = word_value(l.words[1]);
}

void process_line(char* line) {
    Tline l;
    l.line = line;
    l.from_nick[0] = l.from_user[0] = l.from_host[0] = 0;
    l.reply[0] = l.new_nick[0] = l.date[0] = 0;

    // TTY mode shows the line as a terminal would. Outside a session that
    // is all: a host's text is never answered, whatever it looks like.
    if (my_session.irc_mode == 0) {
        tty_line(line, strlen(line));
        if (!irc_session_active()) return;
    }
    // What this line shows is read as the line is: UTF-8, else Windows-1252.
    if (my_session.irc_mode) text_read_as(line);
    if (line[0] == '@') {
        line = l.line = take_tags(l, line);
        // A bouncer's playback is shown at the time it was said.
        if (l.tag_time) stamp_at(l.tag_time);
    }
    if (line[0] != ':')
        unprefixed(l);
    else
        prefixed(l);
    stamp_at(0);
    text_read_as(nullptr);
    // Bans collected from a ban list go out between lines, whatever came.
    pending_unban();
}

char* get_words(char* src, Twords words) {
    char* p = src;
    for (int i = 0; i < WORDS; i++) {
        if (*p == '\r' || *p == '\n' || *p == ':') {
            // The words the line has not filled are empty.
            for (int k = i; k < WORDS; k++) words[k][0] = 0;
            return *p == ':' ? p + 1 : nullptr;
        }
        p += get_wordn(words[i], p, WORD_SIZE);
        // Several blanks are one separator (ircu writes two before a text).
        while (*p == ' ') p++;
    }
    mprintf(MSG_ALL, "ERROR in get_words!\r\n");
    return nullptr;
}

int dump_line(int kind, Twords words, const char* trailing, int with_from) {
    // The line end and the sender always fit; words and trailing text are
    // cut where the line ends.
    char from[WORD_SIZE + 8];
    from[0] = 0;
    if (with_from) snprintf(from, sizeof from, " from %s", words[0]);
    char text[SHOWN_LINE_SIZE];
    size_t room = sizeof text - 2 - strlen(from);

    copy_cut(text, "*** ", room);
    for (int i = 3; i < WORDS && words[i][0]; i++) {
        append_cut(text, words[i], room);
        append_cut(text, " ", room);
    }
    if (trailing) append_cut(text, trailing, room);
    append_cut(text, from, sizeof text);
    append_cut(text, "\r\n", sizeof text);
    if (kind == MSG_ERRORS) set_colour(my_settings.error_col);
    return print_lines(kind, text);
}

char* time_to_string(char* dst) {
    dostime_t t;
    dosdate_t d;
    clk_gettime(&t);
    clk_getdate(&d);
    return asc_form(dst, d.dayofweek, d.month - 1, d.day, t.hour, t.minute, t.second, d.year);
}

char* date_text(char* dst, int64_t t) {
    struct tm tm {};
    clk_localtime(t, &tm);
    return asc_form(dst, tm.tm_wday, tm.tm_mon, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec,
                    tm.tm_year + 1900);
}

namespace {

// Nearly every line is tested, and a pattern rarely matches: so the places
// where the first character could match are found with memchr, one case at
// a time (the folding is stricmp's, letters only), and only there is the
// rest of the pattern compared. The first match at or after from, or null.
const char* find_folded(const char* message, size_t len, const char* from, const char* pattern, size_t n) {
    const char* end = message + len;
    const unsigned char first = static_cast<unsigned char>(pattern[0]);
    int upper = first >= 'a' && first <= 'z' ? first - 'a' + 'A' : first;
    int lower = upper >= 'A' && upper <= 'Z' ? upper - 'A' + 'a' : upper;
    const char* next_upper = static_cast<const char*>(memchr(from, upper, static_cast<size_t>(end - from)));
    const char* next_lower =
        lower == upper ? nullptr
                       : static_cast<const char*>(memchr(from, lower, static_cast<size_t>(end - from)));
    for (;;) {
        const char* p;
        if (next_upper && (!next_lower || next_upper < next_lower)) {
            p = next_upper;
            next_upper = static_cast<const char*>(memchr(p + 1, upper, static_cast<size_t>(end - p - 1)));
        } else if (next_lower) {
            p = next_lower;
            next_lower = static_cast<const char*>(memchr(p + 1, lower, static_cast<size_t>(end - p - 1)));
        } else {
            return nullptr;
        }
        if (static_cast<size_t>(end - p) < n) return nullptr;  // too near the end to hold the pattern
        if (str_nicmp(p + 1, pattern + 1, n - 1) == 0) return p;
    }
}

bool nick_char(unsigned char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= '}') || c == '-'; }

// "joe" in "joe: hi" and "hi, joe" but not in "joey" or "banjoe".
int nick_as_word(const char* message, const char* nick) {
    const size_t n = strlen(nick);
    if (!n) return 0;
    const size_t len = strlen(message);
    for (const char* p = message; (p = find_folded(message, len, p, nick, n)) != nullptr; p++)
        if ((p == message || !nick_char(static_cast<unsigned char>(p[-1]))) &&
            !nick_char(static_cast<unsigned char>(p[n])))
            return 1;
    return 0;
}

}  // namespace

int check_highlight(const char* message, const char* pattern) {
    if (!message || !pattern || !message[0]) return 0;
    if (!pattern[0]) return 1;
    return find_folded(message, strlen(message), message, pattern, strlen(pattern)) != nullptr;
}

int is_highlight(const char* message) {
    if (!message || !message[0]) return 0;
    if (nick_as_word(message, my_session.nick)) return 1;
    // HIGHLIGHT still at the nick key's value stands for that nick, which
    // is no longer to be noticed once the user goes by another.
    const char* words = my_settings.highlight;
    if (!words || (my_config.nick[0] && strcasecmp(words, my_config.nick) == 0)) return 0;
    return check_highlight(message, words);
}

void trailing_as_word(Tline& l) {
    if (!l.trailing) return;
    int next = WORDS;
    while (next > 0 && !l.words[next - 1][0]) next--;
    if (next == WORDS) return;
    copy_cut(l.words[next], l.trailing, WORD_SIZE);
    l.trailing = nullptr;
}
