// Test backend: the platform services in memory (screen read-back, keys,
// clock, memory figures, waiting).
#include "tests/support/backend.h"

#include <algorithm>
#include <deque>
#include <limits>

#include "platform/clock.h"
#include "platform/console.h"
#include "platform/idle.h"
#include "platform/keyboard.h"
#include "platform/memory.h"

void tb_reset_serial();  // backend_serial.cpp
void tb_child_reset();  // backend_child.cpp
bool tb_line_has_input();  // backend_serial.cpp

namespace {

constexpr int32_t start_epoch = 769705972;  // Mon 1994-05-23 15:12:52 UTC

struct Tqueued_key {
    Key key;
    uint8_t shift;
    char32_t ch;
};

std::deque<Tqueued_key> keys;
// Shift state and character of the last key taken by kb_read. They describe that key until the
// next one is taken; a read from an empty queue leaves them as they were.
uint8_t last_shift = 0;
char32_t last_ch = 0;

// Two separate clocks: epoch is the wall clock in seconds, ms_now the millisecond count that
// arrivals and waits are measured against. tb_advance moves both, tb_advance_ms and idle_wait only
// ms_now, tb_set_epoch and tb_set_time only epoch.
int32_t epoch = start_epoch;
uint64_t ms_now = 0;

bool quit_flag = false;
bool secrets_kept = false;
bool colour_on = true;
unsigned repaints = 0;
int term_event = 0, term_h = 0, term_w = 0;

// Timed arrivals, by their clk_ms moment: bytes from the far end or a key.
struct Tarrival {
    uint64_t at;
    std::string bytes;  // empty for a key
    Key key;
    uint8_t shift;
};
std::deque<Tarrival> arrivals;  // in the order of their moments
bool timed_waits = false;
std::vector<Twait> waits;

// What is due by now arrives.
void deliver_due() {
    // The queue is sorted, so the first entry still in the future ends the loop. An arrival due
    // exactly now is delivered.
    while (!arrivals.empty() && arrivals.front().at <= ms_now) {
        const Tarrival& a = arrivals.front();
        if (a.bytes.empty())
            keys.push_back({a.key, a.shift, 0});
        else
            tb_feed(a.bytes);
        // The entry is popped last because a refers to the front element until here.
        arrivals.pop_front();
    }
}

void add_arrival(Tarrival a) {
    // upper_bound places a new arrival after those with the same moment, so equal moments keep the
    // order of the calls: with 10, 20, 30 queued, another 20 goes just before 30.
    auto at = std::upper_bound(arrivals.begin(), arrivals.end(), a.at,
                               [](uint64_t t, const Tarrival& b) { return t < b.at; });
    arrivals.insert(at, std::move(a));
}

void utf8_append(std::string& s, char32_t c) {
    // Four bytes hold the longest UTF-8 sequence; no terminator is needed, since append is given
    // the length.
    char b[4];
    s.append(b, static_cast<size_t>(con_utf8_put(c, b)));
}

}  // namespace

void tb_reset(int h, int w) {
    con_init(h, w);
    keys.clear();
    last_shift = 0;
    last_ch = 0;
    tb_reset_serial();
    tb_child_reset();
    epoch = start_epoch;
    ms_now = 0;
    quit_flag = false;
    secrets_kept = false;
    colour_on = true;
    repaints = 0;
    term_event = 0;
    arrivals.clear();
    timed_waits = false;
    waits.clear();
}

// ---- screen ----
void con_present() {}
void con_forget() { repaints++; }
unsigned tb_repaints() { return repaints; }
bool con_has_colour() { return colour_on; }
void tb_colour(bool on) { colour_on = on; }

void tb_resize(int h, int w) {
    term_event = TERM_RESIZED;
    term_h = h;
    term_w = w;
}

void tb_resume() { term_event = TERM_RESUMED; }

// Reading the event clears it, so a second call returns 0. The size is written only for a resize;
// for other results h and w keep the caller's values.
int term_changed(int* h, int* w) {
    const int e = term_event;
    term_event = 0;
    if (e == TERM_RESIZED) {
        *h = term_h;
        *w = term_w;
    }
    return e;
}

// Columns count from 1. A wide character appears once, as its right-hand cell is skipped, and a
// mark follows its base character. String offsets therefore need not match columns.
std::string tb_row(int y) {
    std::string s;
    for (int x = 1; x <= con_cols(); x++) {
        const Tcell& c = con_cell(x, y);
        if (c.ch == CON_WIDE_RIGHT) continue;
        utf8_append(s, c.ch);
        if (c.mark) utf8_append(s, c.mark);
    }
    // Trailing blanks are cut; a row of nothing but spaces finds no end and gives an empty string.
    size_t end = s.find_last_not_of(' ');
    s.resize(end == std::string::npos ? 0 : end + 1);
    return s;
}

char32_t tb_char(int x, int y) { return con_cell(x, y).ch; }
uint8_t tb_attr(int x, int y) { return con_cell(x, y).attr; }
void tb_cursor(int* x, int* y) { con_cursor(x, y); }
unsigned tb_bells() { return con_bells(); }

// ---- keyboard ----
void tb_key(Key key, uint8_t shift) { keys.push_back({key, shift, 0}); }

void tb_type(const std::string& text) {
    for (size_t i = 0; i < text.size();) {
        char32_t ch;
        if (const int n = con_utf8(text.c_str() + i, &ch)) {
            keys.push_back({KEY_CHAR, 0, ch});
            i += static_cast<size_t>(n);
            continue;
        }
        uint8_t shift;
        Key key = kb_ascii_key(static_cast<uint8_t>(text[i++]), &shift);
        keys.push_back({key, shift, 0});
    }
}

size_t tb_keys_waiting() { return keys.size(); }

bool kb_hit() { return !keys.empty(); }

bool kb_waiting(Key key) {
    for (const Tqueued_key& k : keys)
        if (k.key == key) return true;
    return false;
}

Key kb_read() {
    if (keys.empty()) return KEY_NONE;
    Tqueued_key k = keys.front();
    keys.pop_front();
    last_shift = k.shift;
    last_ch = k.ch;
    return k.key;
}

uint8_t kb_shift_state() { return last_shift; }
char32_t kb_char() { return last_ch; }

// Nothing can arrive while a test waits: a queued key is taken, else it returns.
void kb_wait_any() { kb_read(); }

// ---- clock ----
void tb_set_epoch(int32_t t) { epoch = t; }

void tb_set_time(int year, int month, int day, int hour, int minute, int second) {
    struct tm t {};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    // timegm reads the fields as UTC, matching gmtime_r in clk_localtime, so results don't depend
    // on the time zone of the machine running the tests.
    epoch = static_cast<int32_t>(timegm(&t));
}

void tb_advance(int seconds) {
    epoch += seconds;
    // A negative step sets back only the wall clock; ms_now never runs backwards. Arrivals that
    // fall due here are not delivered until a timed idle_wait.
    if (seconds > 0) ms_now += static_cast<uint64_t>(seconds) * 1000;
}

void tb_advance_ms(int ms) {
    if (ms > 0) ms_now += static_cast<uint64_t>(ms);
}

int32_t clk_time() { return epoch; }

void clk_localtime(int64_t t, struct tm* out) {
    time_t tt = static_cast<time_t>(t);
    gmtime_r(&tt, out);
}

void clk_gettime(dostime_t* d) {
    struct tm t;
    clk_localtime(epoch, &t);
    *d = dostime_t{static_cast<uint8_t>(t.tm_hour), static_cast<uint8_t>(t.tm_min),
                   static_cast<uint8_t>(t.tm_sec), 0};
}

void clk_getdate(dosdate_t* d) {
    struct tm t;
    clk_localtime(epoch, &t);
    *d = dosdate_t{static_cast<uint8_t>(t.tm_mday), static_cast<uint8_t>(t.tm_mon + 1),
                   static_cast<uint16_t>(t.tm_year + 1900), static_cast<uint8_t>(t.tm_wday)};
}

uint64_t clk_ms() { return ms_now; }

// ---- the rest ----
void tb_quit(bool requested) { quit_flag = requested; }

// No network here: a host resolves, a first look finds no server.
int net_resolves(const char*, char*, size_t) { return 0; }
int tls_first_look(const char*, char*, size_t, char* why, size_t wsize) {
    snprintf(why, wsize, "no network in the test backend");
    return -2;
}

// A figure of the right size, the same in every run.
uint64_t mem_resident() { return 2 * 1024 * 1024; }

void tb_feed_at(uint64_t ms, const std::string& bytes) {
    if (!bytes.empty()) add_arrival({ms, bytes, KEY_NONE, 0});
}
void tb_key_at(uint64_t ms, Key key, uint8_t shift) { add_arrival({ms, std::string(), key, shift}); }
void tb_timed_waits(bool on) { timed_waits = on; }
std::vector<Twait> tb_waits() { return waits; }
void tb_reset_waits() { waits.clear(); }

// A test never sleeps. Untimed, the wait only lets the line move. Timed,
// it ends where the real one would: at its timeout, at a key, or when
// bytes are there for the line, which during the hold they cannot be (the
// hold ends the wait itself); the clock is moved on to that moment.
void idle_wait(Tport* port, int timeout_ms, int hold_ms) {
    // Recorded in both modes and before any early return, so tb_waits shows each call.
    waits.push_back({timeout_ms, hold_ms});
    if (!timed_waits) {
        if (port) async_service(port);
        return;
    }
    constexpr uint64_t never = std::numeric_limits<uint64_t>::max();
    deliver_due();
    if (!keys.empty()) return;
    const bool held = hold_ms > 0;
    // A negative timeout means no limit.
    uint64_t end = timeout_ms < 0 ? never : ms_now + static_cast<uint64_t>(timeout_ms);
    // The hold caps the wait: at 100 with timeout 50 and hold 20, it ends at 120 at the latest.
    if (held) end = std::min(end, ms_now + static_cast<uint64_t>(hold_ms));
    if (!held && port && tb_line_has_input()) end = ms_now;
    for (const Tarrival& a : arrivals) {
        if (a.at >= end) break;
        // Bytes are passed over during a hold, but a key ends either kind of wait. At 1000 with
        // timeout 500, bytes due at 1200 end an unheld wait at 1200; with hold 300 it runs to
        // 1300.
        if (a.bytes.empty() || !held) {
            end = a.at;
            break;
        }
    }
    if (end == never) return;  // nothing would ever end it
    ms_now = std::max(ms_now, end);
    // This also feeds bytes passed over during a hold, but the line is not serviced then; they
    // stay there for a later call.
    deliver_due();
    if (!held && port) async_service(port);
}

bool quit_requested() { return quit_flag; }

void keep_secrets_in() { secrets_kept = true; }
bool tb_secrets_kept() { return secrets_kept; }

// Reports the size tb_reset gave to con_init, so the program starts with the screen the test
// chose.
int platform_begin(int* h, int* w) {
    *h = con_rows();
    *w = con_cols();
    return 0;
}

void platform_start_screen() {}
void platform_end(bool) {}
