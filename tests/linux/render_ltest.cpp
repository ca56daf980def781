// The presenter's bytes: from the cells the terminal shows and the cells it
// should show, with a capability record made by hand (an xterm-like entry),
// the exact bytes written. Each case draws a "before" screen, changes it,
// and compares what the second frame writes.
#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/linux/render.h"

namespace {

// Light gray on black: the terminal's own colours.
constexpr uint8_t PLAIN = 0x07;

// The fg and bg strings as ANSI terminals have them, in the PC's order.
constexpr int pc_to_ansi[8] = {0, 4, 2, 6, 1, 5, 3, 7};

Tterm_caps xterm_caps(int colours) {
    Tterm_caps c;
    c.cup = "\033[%i%p1%d;%p2%dH";
    c.ansi_cup = true;
    c.csr = "\033[%i%p1%d;%p2%dr";
    c.ind = "\n";
    c.ri = "\033M";
    c.indn = "\033[%p1%dS";
    c.rin = "\033[%p1%dT";
    c.sgr0 = "\033[m";
    c.bold = "\033[1m";
    c.rev = "\033[7m";
    c.blink = "\033[5m";
    c.smul = "\033[4m";
    c.sitm = "\033[3m";
    c.clear = "\033[H\033[2J";
    c.bel = "\a";
    c.el = "\033[K";
    for (int i = 0; i < 16; i++) {
        const int a = pc_to_ansi[i & 7];
        c.fg[i] = i & 8 ? "\033[9" + std::to_string(a) + "m" : "\033[3" + std::to_string(a) + "m";
    }
    for (int i = 0; i < 8; i++) c.bg[i] = "\033[4" + std::to_string(pc_to_ansi[i]) + "m";
    c.colours = colours;
    c.utf8 = true;
    return c;
}

// A grid of rows x cols, with the versions a row takes when it is written
// and keeps when it moves, and the cursor at the top left.
struct Screen {
    int rows, cols;
    std::vector<Tcell> cells;
    std::vector<uint64_t> ver;
    std::vector<const Tcell*> ptr;
    uint64_t next_ver = 1;
    bool ring = false;

    Screen(int r, int c) : rows(r), cols(c), cells(static_cast<size_t>(r * c), Tcell{U' ', PLAIN, 0, 0}) {
        for (int y = 0; y < rows; y++) ver.push_back(next_ver++);
    }
    Tcell* row(int y) { return &cells[static_cast<size_t>((y - 1) * cols)]; }
    // Characters from column x (1-based) of row y, in one attribute.
    void put(int x, int y, std::u32string_view text, uint8_t attr = PLAIN) {
        for (char32_t ch : text) row(y)[x++ - 1] = Tcell{ch, attr, 0, 0};
        ver[static_cast<size_t>(y - 1)] = next_ver++;
    }
    // The text of rows from..to moves up by k rows (down for k < 0); the
    // rows it leaves are blank and new.
    void move(int from, int to, int k) {
        std::vector<Tcell> old = cells;
        std::vector<uint64_t> old_ver = ver;
        for (int y = from; y <= to; y++) {
            const int src = y + k;
            if (src >= from && src <= to) {
                std::copy_n(&old[static_cast<size_t>((src - 1) * cols)], cols, row(y));
                ver[static_cast<size_t>(y - 1)] = old_ver[static_cast<size_t>(src - 1)];
            } else {
                std::fill_n(row(y), cols, Tcell{U' ', PLAIN, 0, 0});
                ver[static_cast<size_t>(y - 1)] = next_ver++;
            }
        }
    }
    Tframe frame() {
        ptr.clear();
        for (int y = 1; y <= rows; y++) ptr.push_back(row(y));
        Tframe f;
        f.rows = rows;
        f.cols = cols;
        f.row = ptr.data();
        f.version = ver.data();
        f.ring = ring;
        return f;
    }
};

struct Case {
    const char* name;
    Tterm_caps caps;
    std::function<void(Screen&)> before, after;
    std::string bytes;
};

void none(Screen&) {}

// What the second frame writes, the first having drawn "before" on a
// terminal of unknown contents.
std::string second_frame(const Case& c, int rows = 5, int cols = 10) {
    Screen s(rows, cols);
    Tshown shown;
    c.before(s);
    render(shown, s.frame(), c.caps);
    c.after(s);
    return render(shown, s.frame(), c.caps);
}

class Render : public testing::Test {
protected:
    // Wide characters are measured by the C library in the terminal's
    // locale; these cases take a UTF-8 one.
    void SetUp() override { ASSERT_NE(std::setlocale(LC_CTYPE, "C.UTF-8"), nullptr); }
    void TearDown() override { std::setlocale(LC_CTYPE, "C"); }
    void check(const std::vector<Case>& cases) {
        for (const Case& c : cases)
            EXPECT_EQ(testing::PrintToString(second_frame(c)), testing::PrintToString(c.bytes)) << c.name;
    }
};

Tterm_caps without(Tterm_caps c, const char* Tterm_caps::*field) {
    c.*field = nullptr;
    return c;
}

TEST_F(Render, RunsOfChangedCells) {
    const Tterm_caps t = xterm_caps(16);
    const auto hello = [](Screen& s) { s.put(1, 1, U"hello wor"); };
    check({
        {"nothing changed, nothing written", t, hello, none, ""},
        {"one run, the cursor back home", t, hello, [](Screen& s) { s.put(2, 1, U"ELL"); },
         "\033[1;2HELL\033[1;1H"},
        {"two runs, each placed", t, hello, [](Screen& s) { s.put(2, 1, U"E"), s.put(9, 1, U"R"); },
         "\033[1;2HE\033[1;9HR\033[1;1H"},
        {"a row written again with its own text is not drawn", t, hello,
         [](Screen& s) { s.put(1, 1, U"hello"); }, ""},
        {"a blank tail is one clear to the end of the row", t, hello, [](Screen& s) { s.put(6, 1, U"    "); },
         "\033[1;7H\033[K\033[1;1H"},
        {"without el the blanks are written", without(t, &Tterm_caps::el), hello,
         [](Screen& s) { s.put(6, 1, U"    "); }, "\033[1;7H   \033[1;1H"},
        {"the bell rings after the cells", t, none, [](Screen& s) { s.put(1, 2, U"x"), s.ring = true; },
         "\033[2;1Hx\033[1;1H\a"},
    });
}

TEST_F(Render, Colours) {
    const auto three = [](Screen& s) {
        s.put(1, 1, U"a", 0x1E);  // yellow on blue
        s.put(2, 1, U"b", 0x1C);  // light red on blue
        s.put(3, 1, U"c", PLAIN);
    };
    const auto styled = [](Screen& s) {
        s.row(1)[0] = Tcell{U'u', PLAIN, CON_UNDERLINE, 0};
        s.row(1)[1] = Tcell{U'k', 0x87, 0, 0};  // blinking
        s.put(3, 1, U"i");
    };
    check({
        // Only what differs is written: the background stays set from a to b.
        {"16 colours, each written once", xterm_caps(16), none, three,
         "\033[93m\033[44ma\033[91mb\033[mc\033[1;1H"},
        // The bright colours are bold on a terminal with 8.
        {"8 colours, bright as bold", xterm_caps(8), none, three,
         "\033[m\033[1m\033[33m\033[44ma\033[31mb\033[mc\033[1;1H"},
        // A terminal without colour, or a user who asked for none (NO_COLOR):
        // never a colour sequence; bright is bold, a background reverse.
        {"no colour", xterm_caps(0), none, three,
         "\033[m\033[1m\033[7ma\033[m\033[1m\033[7mb\033[mc\033[1;1H"},
        {"no colour, the monochrome attributes", xterm_caps(0), none,
         [](Screen& s) {
             s.put(1, 1, U"b", 0x0F);
             s.put(2, 1, U"r", 0x70);
         },
         "\033[m\033[1mb\033[m\033[7mr\033[1;1H"},
        {"styles start from sgr0", xterm_caps(16), none, styled,
         "\033[m\033[4mu\033[m\033[5mk\033[mi\033[1;1H"},
    });
}

TEST_F(Render, WideCharacters) {
    const Tterm_caps t = xterm_caps(16);
    Tterm_caps ascii = t;
    ascii.utf8 = false;
    const auto wide = [](Screen& s) { s.put(1, 1, U"\u4E2D\U00110000x"); };
    check({
        {"two columns, one character", t, none, wide, "\xE4\xB8\xADx\033[1;1H"},
        {"outside UTF-8 a replacement and a blank", ascii, none, wide, "?\033[1;1H? x\033[1;1H"},
        {"a changed left half writes the pair", t, wide, [](Screen& s) { s.put(1, 1, U"\u65E5"); },
         "\xE6\x97\xA5\033[1;1H"},
        {"a combining mark goes with its cell", t, none,
         [](Screen& s) {
             s.put(1, 1, U"e");
             s.row(1)[0].mark = 0x0301;
         },
         "e\xCC\x81\033[1;1H"},
    });
}

TEST_F(Render, BottomRightCell) {
    Tterm_caps scrolls = xterm_caps(16);
    scrolls.bottom_right_scrolls = true;
    const auto corner = [](Screen& s) { s.put(9, 5, U"YZ"); };
    check({
        // Written, it would scroll the whole screen up by a row.
        {"left alone where writing it scrolls", scrolls, none, corner, "\033[5;9HY\033[1;1H"},
        {"written where the terminal wraps late", xterm_caps(16), none, corner, "\033[5;9HYZ\033[1;1H"},
    });
}

TEST_F(Render, Scrolling) {
    const Tterm_caps t = xterm_caps(16);
    // Rows 1-4 are a message window, row 5 a status line.
    const auto lines = [](Screen& s) {
        for (int y = 1; y <= 4; y++) s.put(1, y, std::u32string{U'l', static_cast<char32_t>(U'0' + y)});
        s.put(1, 5, U"status");
    };
    const auto up_one = [](Screen& s) {
        s.move(1, 4, 1);
        s.put(1, 4, U"l5");
    };
    // The rows a scroll brings in are not known to be blank: they end in
    // a clear to the end of the row.
    check({
        {"up one: region, index, the new row", t, lines, up_one,
         "\033[1;4r\033[4;1H\n\033[1;5r\033[4;1Hl5\033[K\033[1;1H"},
        {"up two: region, index by count", t, lines,
         [](Screen& s) {
             s.move(1, 4, 2);
             s.put(1, 3, U"l5");
             s.put(1, 4, U"l6");
         },
         "\033[1;4r\033[4;1H\033[2S\033[1;5r\033[3;1Hl5\033[K\033[4;1Hl6\033[K\033[1;1H"},
        {"down one: region, reverse index", t, lines,
         [](Screen& s) {
             s.move(1, 4, -1);
             s.put(1, 1, U"l0");
         },
         "\033[1;4r\033[1;1H\033M\033[1;5r\033[1;1Hl0\033[K\033[1;1H"},
        {"up two without a count: index twice", without(t, &Tterm_caps::indn), lines,
         [](Screen& s) {
             s.move(1, 4, 2);
             s.put(1, 3, U"l5");
             s.put(1, 4, U"l6");
         },
         "\033[1;4r\033[4;1H\n\n\033[1;5r\033[3;1Hl5\033[K\033[4;1Hl6\033[K\033[1;1H"},
        // Without a scroll region each row is written again, only where it differs.
        {"no region: the rows written", without(t, &Tterm_caps::csr), lines, up_one,
         "\033[1;2H2\033[2;2H3\033[3;2H4\033[4;2H5\033[1;1H"},
    });
}

// A terminal whose contents are unknown is cleared in its own colours and
// drawn whole.
TEST_F(Render, ForgottenTerminalIsClearedAndDrawn) {
    const Tterm_caps t = xterm_caps(16);
    Screen s(2, 10);
    s.put(1, 1, U"hi");
    Tshown shown;
    render(shown, s.frame(), t);
    render_forget(shown);
    EXPECT_EQ(render(shown, s.frame(), t), "\033[m\033[H\033[2J\033[1;1Hhi\033[K\033[2;1H\033[K\033[1;1H");
}

}  // namespace
