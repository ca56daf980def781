// Keys from terminal bytes: keys and modifier flags for the sequences
// terminals send, and the bytes that must never become keys.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <pty.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/keyboard.h"
#include "platform/linux/linux.h"

namespace {

struct Pressed {
    Key key;
    uint8_t shift;
    bool operator==(const Pressed&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Pressed& k) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "{%04X,%X}", static_cast<unsigned>(k.key), k.shift);
    return os << buf;
}

// Decodes the whole text as the pump does once no more bytes are coming.
std::vector<Pressed> decode(const std::string& text) {
    std::vector<Pressed> keys;
    const uint8_t* b = reinterpret_cast<const uint8_t*>(text.data());
    int len = static_cast<int>(text.size());
    while (len > 0) {
        Key key;
        uint8_t shift;
        int used = kb_decode(b, len, true, &key, &shift);
        if (used <= 0) break;
        if (key) keys.push_back({key, shift});
        b += used;
        len -= used;
    }
    return keys;
}

}  // namespace

TEST(LinuxKeys, Decoding) {
    kb_clear_sequences();
    const uint8_t S = KB_SHIFT, A = KB_ALT;
    struct Case {
        std::string bytes;
        std::vector<Pressed> keys;
    } cases[] = {
        {"a", {{char_key('a'), 0}}},
        {"A", {{char_key('A'), S}}},
        {"8 ", {{char_key('8'), 0}, {char_key(' '), 0}}},
        {"\r", {{KEY_ENTER, 0}}},
        {"\x7f", {{KEY_BACKSPACE, 0}}},
        {"\b", {{KEY_BACKSPACE, 0}}},
        {"\t", {{KEY_TAB, 0}}},
        {"\x1b[A\x1b[B\x1b[D\x1b[C", {{KEY_UP, 0}, {KEY_DOWN, 0}, {KEY_LEFT, 0}, {KEY_RIGHT, 0}}},
        {"\x1bOA\x1bOB\x1bOD\x1bOC", {{KEY_UP, 0}, {KEY_DOWN, 0}, {KEY_LEFT, 0}, {KEY_RIGHT, 0}}},
        {"\x1b[H\x1b[F\x1bOH\x1bOF", {{KEY_HOME, 0}, {KEY_END, 0}, {KEY_HOME, 0}, {KEY_END, 0}}},
        {"\x1b[1~\x1b[4~\x1b[7~\x1b[8~", {{KEY_HOME, 0}, {KEY_END, 0}, {KEY_HOME, 0}, {KEY_END, 0}}},
        {"\x1b[5~\x1b[6~\x1b[3~", {{KEY_PGUP, 0}, {KEY_PGDN, 0}, {KEY_DEL, 0}}},
        {"\x1b[1;2A\x1b[1;2B", {{KEY_UP, S}, {KEY_DOWN, S}}},
        {"\x1b[a\x1b[b\x1bO2A", {{KEY_UP, S}, {KEY_DOWN, S}, {KEY_UP, S}}},
        {"\x1b[1;5D\x1b[3;2~", {{KEY_LEFT, KB_CTRL}, {KEY_DEL, S}}},
        // Alt with a capital is Alt and Shift, for a host that tells them apart.
        {"\x1br\x1bt\x1bx\x1bR", {{KEY_ALT_R, A}, {KEY_ALT_T, A}, {KEY_ALT_X, A}, {KEY_ALT_R, A | S}}},
        {"\xf2\xf4\xf8", {{KEY_ALT_R, A}, {KEY_ALT_T, A}, {KEY_ALT_X, A}}},  // the meta bit
        {"\xf2"
         "a",
         {{KEY_ALT_R, A}, {char_key('a'), 0}}},
        {"\xc3\xa9x", {{char_key('x'), 0}}},  // a UTF-8 character is dropped unless the keys are UTF-8
        {"\x1b", {{KEY_ESC, 0}}},  // a lone ESC is the Esc key
        // Esc and a key without an Alt form, typed at once, are both keys (vi's Esc and ":").
        {"\x1b:w", {{KEY_ESC, 0}, {char_key(':'), S}, {char_key('w'), 0}}},
        {"\x1b\x1b[A", {{KEY_UP, 0}}},
        // F1-F12 in xterm's, the older xterm's and the Linux console's forms.
        {"\x1bOP\x1bOS\x1b[11~\x1b[[A\x1b[[E",
         {{KEY_F1, 0}, {KEY_F4, 0}, {KEY_F1, 0}, {KEY_F1, 0}, {KEY_F5, 0}}},
        {"\x1b[15~\x1b[17~\x1b[21~\x1b[23~\x1b[24~",
         {{KEY_F5, 0}, {KEY_F6, 0}, {KEY_F10, 0}, {KEY_F11, 0}, {KEY_F12, 0}}},
        {"\x1b[1;2P\x1b[15;5~\x1b[Z", {{KEY_F1, S}, {KEY_F5, KB_CTRL}, {KEY_TAB, S}}},
        {"\x1b[202~\x1b[99~x", {{char_key('x'), 0}}},  // unknown sequences vanish whole
        {"\x1b[1;2", {}},  // cut short
    };
    for (const Case& c : cases) EXPECT_EQ(decode(c.bytes), c.keys) << testing::PrintToString(c.bytes);
}

TEST(LinuxKeys, Utf8CharactersOnAUtf8Terminal) {
    kb_clear_sequences();
    kb_set_utf8(true);
    const struct {
        std::string bytes;
        std::vector<char32_t> chars;  // of the KEY_CHAR keys, in order
        int keys;  // keys in all
    } cases[] = {
        {"\xc3\xa9x\xe2\x82\xac\xf0\x9f\x98\x80", {U'\u00e9', U'\u20ac', U'\U0001F600'}, 4},
        {"\xed\xa0\x80", {}, 0},  // a surrogate is no character
        {"\xc2\x85", {}, 0},  // nor is a C1 control
        {"\xe6\x97", {}, 1},  // cut short: a byte with the meta bit, as before
    };
    for (const auto& c : cases) {
        const uint8_t* b = reinterpret_cast<const uint8_t*>(c.bytes.data());
        int len = static_cast<int>(c.bytes.size()), keys = 0;
        std::vector<char32_t> chars;
        while (len > 0) {
            Key key;
            uint8_t shift;
            char32_t ch;
            const int used = kb_decode(b, len, true, &key, &shift, &ch);
            if (used <= 0) break;
            if (key) keys++;
            if (key == KEY_CHAR) chars.push_back(ch);
            b += used;
            len -= used;
        }
        EXPECT_EQ(chars, c.chars) << testing::PrintToString(c.bytes);
        EXPECT_EQ(keys, c.keys) << testing::PrintToString(c.bytes);
    }
    kb_set_utf8(false);
}

// A paste's marks are keys, whatever the reads cut them into: every cut of
// the bytes gives the keys the whole gives.
TEST(LinuxKeys, PasteMarksSplitAcrossReads) {
    kb_clear_sequences();
    const std::string text = "\x1b[200~a\rb\x1b[201~\x1b[A";
    const std::vector<Pressed> want = {{KEY_PASTE_START, 0}, {char_key('a'), 0}, {KEY_ENTER, 0},
                                       {char_key('b'), 0},   {KEY_PASTE_END, 0}, {KEY_UP, 0}};
    EXPECT_EQ(decode(text), want);
    for (size_t cut = 1; cut < text.size(); cut++) {
        for (size_t cut2 = cut; cut2 < text.size(); cut2++) {
            // Three reads; the wait never runs out before the last.
            std::string pending;
            std::vector<Pressed> keys;
            const size_t ends[] = {cut, cut2, text.size()};
            size_t from = 0;
            for (size_t end : ends) {
                pending += text.substr(from, end - from);
                from = end;
                const bool final = end == text.size();
                for (;;) {
                    Key key;
                    uint8_t shift;
                    const int used = kb_decode(reinterpret_cast<const uint8_t*>(pending.data()),
                                               static_cast<int>(pending.size()), final, &key, &shift);
                    if (used <= 0) break;
                    if (key) keys.push_back({key, shift});
                    pending.erase(0, static_cast<size_t>(used));
                }
            }
            EXPECT_EQ(keys, want) << cut << " " << cut2;
        }
    }
}

TEST(LinuxKeys, WaitsForTheRestOfASequence) {
    kb_clear_sequences();
    const char* partial[] = {"\x1b", "\x1b[", "\x1b[1;", "\x1bO", "\xf2"};
    for (const char* p : partial) {
        Key key;
        uint8_t shift;
        EXPECT_EQ(
            kb_decode(reinterpret_cast<const uint8_t*>(p), static_cast<int>(strlen(p)), false, &key, &shift),
            0)
            << testing::PrintToString(std::string(p));
    }
}

TEST(LinuxKeys, TerminalsOwnSequencesFirst) {
    kb_clear_sequences();
    kb_add_sequence("\x1bXY", KEY_UP, KB_SHIFT);  // would otherwise be Alt-X, then Y
    EXPECT_EQ(decode("\x1bXY"), (std::vector<Pressed>{{KEY_UP, KB_SHIFT}}));
    kb_clear_sequences();
    EXPECT_EQ(decode("\x1bXY"),
              (std::vector<Pressed>{{KEY_ALT_X, KB_ALT | KB_SHIFT}, {char_key('Y'), KB_SHIFT}}));
}

TEST(LinuxKeys, FromATerminal) {
    kb_clear_sequences();
    int master, slave;
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    termios t;
    tcgetattr(slave, &t);
    cfmakeraw(&t);
    tcsetattr(slave, TCSANOW, &t);
    kb_attach(slave);
    // A sequence split over two writes is one key.
    ASSERT_EQ(write(master, "\x1b[1;", 4), 4);
    usleep(10000);
    EXPECT_FALSE(kb_hit());
    ASSERT_EQ(write(master, "2Ax", 3), 3);
    usleep(10000);
    EXPECT_EQ(kb_read(), KEY_UP);
    EXPECT_EQ(kb_shift_state(), KB_SHIFT);
    EXPECT_EQ(kb_read(), char_key('x'));
    EXPECT_EQ(kb_shift_state(), 0);
    // The Escape-then-letter form of an Alt key as a person types it: the
    // letter a good part of a second after the ESC.
    ASSERT_EQ(write(master, "\x1b", 1), 1);
    usleep(400000);
    EXPECT_FALSE(kb_hit());
    ASSERT_EQ(write(master, "r", 1), 1);
    usleep(10000);
    EXPECT_EQ(kb_read(), KEY_ALT_R);
    EXPECT_EQ(kb_shift_state(), KB_ALT);
    // A sequence the terminal began is still given up after a moment.
    ASSERT_EQ(write(master, "\x1b[1;", 4), 4);
    usleep(10000);
    EXPECT_FALSE(kb_hit());
    usleep(200000);
    EXPECT_FALSE(kb_hit());
    EXPECT_EQ(kb_pending_ms(), -1);
    // A lone ESC is the Esc key after its second, and what follows is a key again.
    ASSERT_EQ(write(master, "\x1b", 1), 1);
    usleep(10000);
    EXPECT_FALSE(kb_hit());
    EXPECT_NE(kb_pending_ms(), -1);
    EXPECT_GT(kb_pending_ms(), 500);
    uint64_t t0 = clk_ms();
    while (!kb_hit() && clk_ms() - t0 < 5000) usleep(5000);
    EXPECT_EQ(kb_pending_ms(), -1);
    EXPECT_EQ(kb_read(), KEY_ESC);
    ASSERT_EQ(write(master, "t", 1), 1);
    usleep(10000);
    EXPECT_EQ(kb_read(), char_key('t'));
    kb_attach(-1);
    close(master);
    close(slave);
}
