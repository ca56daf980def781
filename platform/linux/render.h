// Drawing a frame on the terminal, as a function: the cells the terminal
// shows, the cells it should show and what the terminal can do go in; the
// bytes that take it from the one to the other come out, and the record of
// what it shows is brought up to date. Nothing here reads terminfo, the
// environment or a file descriptor: presenter.cpp fills the capabilities
// from the terminal's entry, hands each frame in and writes the bytes in
// one write, so that one writer owns the terminal and tests can hand in a
// capability record of their own.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/console.h"

struct Tterm_caps {
    // The entry's strings; nullptr where it has none.
    const char *cup = nullptr, *csr = nullptr, *ind = nullptr, *ri = nullptr, *indn = nullptr, *rin = nullptr,
               *sgr0 = nullptr, *bold = nullptr, *rev = nullptr, *blink = nullptr, *smul = nullptr,
               *sitm = nullptr, *clear = nullptr, *bel = nullptr, *el = nullptr;
    // The colour sequences, made once: PC colours 0-15 as foreground, 0-7
    // as background.
    std::string fg[16], bg[8];
    int colours = 0;  // 16, 8, or 0: a terminal without colour, or the user asked for none
    bool utf8 = false;  // the terminal's locale is UTF-8
    bool bottom_right_scrolls = false;  // writing the last cell of the screen scrolls it
    bool ansi_cup = false;  // cup is the ANSI one, written without tiparm
    // Writes a string that holds padding marks ("$<5>"), which only the
    // terminal's library knows how to pad; without it such a string is
    // written as it stands.
    void (*put_padded)(const char* s, std::string& out) = nullptr;
};

// The frame to show: rows x cols cells, row by row, with the grid's version
// of each row (which travels with a row's text when it moves).
struct Tframe {
    int rows = 0, cols = 0;
    const Tcell* const* row = nullptr;  // rows pointers to cols cells each
    const uint64_t* version = nullptr;  // rows of them
    int cx = 1, cy = 1;  // the cursor, 1-based
    bool dirty = true;  // a cell may have changed since the last frame
    bool ring = false;  // ring the bell once
};

// What the terminal shows, as far as it is known, between frames.
struct Tshown {
    int rows = 0, cols = 0;
    std::vector<Tcell> cells;
    std::vector<uint64_t> version;  // the version of each row shown (0: none)
    std::vector<int> moved_by;  // scratch for each frame: where a row's text is shown now
    int cx = -1, cy = -1;  // the frame's cursor last placed
    // Where the terminal's cursor is (0-based), or -1 where that is not
    // known: after a scroll region was set, or after the last column was
    // written; and the attribute and style it writes in (-1: not known).
    int out_row = -1, out_col = -1, out_pen = -1;
    bool repaint = false;  // the contents are unknown: clear and draw every cell
    // A screen scrolls the same region over and over, then sets the whole
    // screen back: the two last region sequences made are kept, as tiparm
    // is slow.
    struct Tregion {
        int a = -1, b = -1;
        std::string seq;
    } region[2];
    int next_region = 0;
};

// Appends to out the bytes that make the terminal show the frame.
void render(Tshown& shown, const Tframe& wanted, const Tterm_caps& caps, std::string& out);
// The same, as a value, for tests.
std::string render(Tshown& shown, const Tframe& wanted, const Tterm_caps& caps);

// Nothing of what the terminal shows is known any more (its screen was
// taken again): the next frame clears it and draws every cell.
void render_forget(Tshown& shown);
// The screen cleared and text written at its top left, in place of the frame.
void render_notice(Tshown& shown, const Tterm_caps& caps, const char* text, size_t len, std::string& out);

// The character shown for cell x of a row of cols cells, in as many columns
// as the grid gives it (*width: 1, or 2 with its right half at x + 1),
// whatever the grid holds. The right half of a character so replaced, or
// of none, shows as a blank.
wchar_t render_visible(const Tcell* row, int x, int cols, bool utf8, int* width);
// Whether the terminal shows the combining mark on a cell.
bool render_mark_shown(const Tcell& c, bool utf8);
