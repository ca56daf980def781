// The connect script's reader: lines of the small language that takes a
// modem from power-on to IRC, into a table of steps with their labels
// resolved. Nothing here runs; core/connect.cpp does.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "channels/channels.h"
#include "config/config.h"

namespace {

// Pairs a command word with the op its step gets; the row with a null name ends the search.
struct Tword {
    const char* name;
    uint8_t op;
};

// "expect" and "expect-any" share one op, so connect_read looks at the typed word again to tell
// whether "|" parts the texts.
constexpr Tword words[] = {
    {"send", CS_SEND},   {"expect", CS_EXPECT}, {"expect-any", CS_EXPECT}, {"on", CS_ON},
    {"label", CS_LABEL}, {"pause", CS_PAUSE},   {"register", CS_REGISTER}, {"abort", CS_ABORT},
    {nullptr, 0},
};

const char* skip_blanks(const char* s) {
    while (*s == ' ' || *s == '\t') s++;
    return s;
}

// The text of a script with its escapes: \r \n \t \\ and ^X for the
// control character of X (^C is 0x03, ^[ is ESC). Returns 0 when it does
// not fit size with its NUL.
int unescape(const char* s, size_t n, char* out, size_t size) {
    size_t len = 0;
    for (size_t i = 0; i < n; i++) {
        char c = s[i];
        if (c == '\\' && i + 1 < n) {
            char e = s[++i];
            c = e == 'r' ? '\r' : e == 'n' ? '\n' : e == 't' ? '\t' : e;
        } else if (c == '^' && i + 1 < n && std::strchr("?@[\\]^_", s[i + 1]) && s[i + 1]) {
            // The low five bits make the control character: "[" is 0x5B, and 0x5B & 0x1F is 0x1B.
            // "?" does not follow that rule and gives 0x7F.
            c = s[++i] == '?' ? '\x7f' : static_cast<char>(s[i] & 0x1F);
        } else if (c == '^' && i + 1 < n && std::isalpha(static_cast<unsigned char>(s[i + 1]))) {
            c = static_cast<char>(s[++i] & 0x1F);
        }
        // One byte stays free for the NUL, so a buffer of 80 takes at most 79 bytes, counted after
        // the escapes are resolved.
        if (len + 1 >= size) return 0;
        out[len++] = c;
    }
    out[len] = 0;
    return 1;
}

// A number of seconds as the last word of a line (after a blank); the
// text before it is what is left. -1 when the last word is no number.
int trailing_seconds(const char* s, size_t* len) {
    size_t n = *len;
    while (n > 0 && (s[n - 1] == ' ' || s[n - 1] == '\t')) n--;
    size_t end = n;
    while (n > 0 && std::isdigit(static_cast<unsigned char>(s[n - 1]))) n--;
    // The digits count as a wait only with a blank and some text before them: "expect 30" waits
    // for the text 30. More than five digits also stay part of the text, which keeps the atoi
    // below within range.
    if (n == end || n == 0 || (s[n - 1] != ' ' && s[n - 1] != '\t') || end - n > 5) return -1;
    int seconds = std::atoi(s + n);
    while (n > 0 && (s[n - 1] == ' ' || s[n - 1] == '\t')) n--;
    *len = n;
    return seconds;
}

// One text: in double quotes (so that it may begin or end with a blank),
// or as it stands.
int one_text(const char* s, size_t n, char* out, size_t size) {
    // The length test keeps a lone quote from serving as both the opening and the closing one.
    if (n >= 2 && s[0] == '"' && s[n - 1] == '"') {
        s++;
        n -= 2;
    }
    return unescape(s, n, out, size);
}

// Returns the line number it was given, so that a caller can write the message and leave with its
// result in one statement.
int fail(char* err, size_t size, int line, const char* what, const char* word) {
    std::snprintf(err, size, "line %d: %s%s%s%s", line, what, word ? " '" : "", word ? word : "",
                  word ? "'" : "");
    return line;
}

}  // namespace

// Works in two passes: the first turns each line into a step, the second finds the label of each
// goto, since a goto may name a label further down. The source needs no NUL, as size bounds it.
// After a failure the script still holds the steps read so far, so only a result of 0 makes it
// usable.
int connect_read(const char* src, size_t size, Tconnect_script* script, char* err, size_t err_size) {
    script->count = 0;
    err[0] = 0;
    int line_no = 0;
    const char* p = src;
    const char* const end = src + size;
    while (p < end) {
        line_no++;
        const char* start = p;
        const char* nl = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p)));
        const char* stop = nl ? nl : end;
        p = nl ? nl + 1 : end;
        char line[CS_LINE];
        size_t len = static_cast<size_t>(stop - start);
        // Lines that end in CR LF read the same as those with LF alone.
        if (len > 0 && start[len - 1] == '\r') len--;
        if (len >= sizeof line) return fail(err, err_size, line_no, "line too long", nullptr);
        std::memcpy(line, start, len);
        line[len] = 0;
        const char* s = skip_blanks(line);
        if (!*s || *s == '#') continue;

        char word[16];
        size_t wl = 0;
        while (s[wl] && s[wl] != ' ' && s[wl] != '\t') wl++;
        if (wl >= sizeof word) return fail(err, err_size, line_no, "unknown command", nullptr);
        std::memcpy(word, s, wl);
        word[wl] = 0;
        const Tword* w = words;
        while (w->name && str_icmp(w->name, word) != 0) w++;
        if (!w->name) return fail(err, err_size, line_no, "unknown command", word);
        // Tested after blank lines and remarks are skipped, so these use up no steps, and before
        // the step at count is touched.
        if (script->count >= CS_STEPS) return fail(err, err_size, line_no, "too many lines", nullptr);

        Tconnect_step& st = script->steps[script->count];
        // The table may hold an earlier script; the expect case below counts up from an ntexts of
        // 0.
        st = Tconnect_step{};
        st.op = w->op;
        st.line = static_cast<int16_t>(line_no);
        const char* arg = skip_blanks(s + wl);
        size_t alen = std::strlen(arg);
        while (alen > 0 && (arg[alen - 1] == ' ' || arg[alen - 1] == '\t')) alen--;

        switch (st.op) {
        case CS_SEND:
            if (!unescape(arg, alen, st.text[0], sizeof st.text[0]))
                return fail(err, err_size, line_no, "text too long", nullptr);
            st.ntexts = 1;
            break;
        case CS_EXPECT: {
            // Shortens alen when it finds a number: "BUSY | NO CARRIER 45" gives 45 and leaves 17
            // characters of text. An explicit 0 is kept; only -1 selects the default.
            int seconds = trailing_seconds(arg, &alen);
            if (seconds > CS_SECONDS_MAX)
                return fail(err, err_size, line_no, "expect waits 0 to 3600 seconds", nullptr);
            st.seconds = static_cast<int16_t>(seconds >= 0 ? seconds : CS_EXPECT_SECONDS);
            // expect-any: texts between "|"; expect: one text, "|" and all.
            bool any = str_icmp(word, "expect-any") == 0;
            size_t at = 0;
            // With "<=" an empty argument, or nothing after the last "|", still gets a turn and is
            // refused as an empty text. In "BUSY | NO CARRIER" the bar is at 5, so the second turn
            // starts at 6, and the third would start at 18, past the length of 17.
            while (at <= alen) {
                size_t bar = at;
                if (any)
                    while (bar < alen && arg[bar] != '|') bar++;
                else
                    bar = alen;
                size_t a = at, b = bar;
                while (a < b && (arg[a] == ' ' || arg[a] == '\t')) a++;
                while (b > a && (arg[b - 1] == ' ' || arg[b - 1] == '\t')) b--;
                if (st.ntexts >= CS_ANY) return fail(err, err_size, line_no, "too many texts", nullptr);
                if (!one_text(arg + a, b - a, st.text[st.ntexts], sizeof st.text[0]))
                    return fail(err, err_size, line_no, "text too long", nullptr);
                if (!st.text[st.ntexts][0]) return fail(err, err_size, line_no, "empty text", nullptr);
                st.ntexts++;
                at = bar + 1;
            }
            break;
        }
        case CS_ON: {
            // on TEXT goto LABEL
            const char* g = nullptr;
            // The last "goto" with blanks on both sides wins, so TEXT may hold that word itself.
            // Reading q[4] is within the line: at worst it is the NUL.
            for (const char* q = arg; (q = std::strstr(q, "goto")) != nullptr; q++)
                if (q > arg && (q[-1] == ' ' || q[-1] == '\t') && (q[4] == ' ' || q[4] == '\t')) g = q;
            if (!g) return fail(err, err_size, line_no, "on needs TEXT goto LABEL", nullptr);
            size_t tl = static_cast<size_t>(g - arg);
            while (tl > 0 && (arg[tl - 1] == ' ' || arg[tl - 1] == '\t')) tl--;
            if (!one_text(arg, tl, st.text[0], sizeof st.text[0]) || !st.text[0][0])
                return fail(err, err_size, line_no, "on needs TEXT goto LABEL", nullptr);
            st.ntexts = 1;
            get_wordn(st.label, skip_blanks(g + 4), sizeof st.label);
            if (!st.label[0]) return fail(err, err_size, line_no, "on needs TEXT goto LABEL", nullptr);
            break;
        }
        case CS_LABEL:
            get_wordn(st.label, arg, sizeof st.label);
            if (!st.label[0]) return fail(err, err_size, line_no, "label needs a name", nullptr);
            // The new step is not counted yet, so it is compared with earlier labels only. Case is
            // ignored, as in the goto lookup below.
            for (int i = 0; i < script->count; i++)
                if (script->steps[i].op == CS_LABEL && str_icmp(script->steps[i].label, st.label) == 0)
                    return fail(err, err_size, line_no, "label given twice", st.label);
            break;
        case CS_PAUSE: {
            char* e = nullptr;
            long v = std::strtol(arg, &e, 10);
            // Refuses a missing number and anything but blanks after it, such as "5s". The range
            // is checked on the long, before the value is narrowed to 16 bits.
            if (e == arg || *skip_blanks(e) || v < 0 || v > CS_SECONDS_MAX)
                return fail(err, err_size, line_no, "pause needs seconds (0 to 3600)", nullptr);
            st.seconds = static_cast<int16_t>(v);
            break;
        }
        // register and abort need no more than their op; text after them is ignored.
        default:
            break;
        }
        script->count++;
    }
    // Every goto names a label of the script.
    for (int i = 0; i < script->count; i++) {
        Tconnect_step& st = script->steps[i];
        if (st.op != CS_ON) continue;
        st.target = -1;
        for (int j = 0; j < script->count; j++)
            if (script->steps[j].op == CS_LABEL && str_icmp(script->steps[j].label, st.label) == 0)
                st.target = j;
        // Reports the line of the "on" step, kept in the first pass, as the reading is already
        // past it.
        if (st.target < 0) return fail(err, err_size, st.line, "no such label", st.label);
    }
    return 0;
}
