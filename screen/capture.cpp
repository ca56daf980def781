// The scroll-back ring: its allocation, the four scroll keys and the redraw.
#include "screen/screen.h"

#include <cstdlib>
#include <cstring>

#include "screen/mouse.h"

char** capture;
uint8_t* capture_cols;
int16_t capture_ptr, capture_offset, scroll_ok;
int capture_cols_w, capture_slot_size;
int capture_count;

namespace {

// Rows 1 to H-3 from the ring, starting with slot first at the top. Empty
// slots take no row: before the window has filled, the lines shown so far
// stand from row 1 down, where print_lines goes on writing. Each line gets
// its own row even when its text has no line end of its own.
void show_window(int first, int h) {
    int row = 1;
    for (int k = 0; k <= h - 4; k++) {
        int j = slot_wrap(first + k);
        if (!capture[j][0]) continue;
        con_gotoxy(1, row++);
        con_clreol();
        show_slot(j);
    }
    for (; row <= h - 3; row++) {
        con_gotoxy(1, row);
        con_clreol();
    }
}

int screen_h() {
    con_textinfo(&ti);
    return ti.screenheight;
}

}  // namespace

int slot_wrap(int i) {
    if (capture_count <= 0) return 0;
    i %= capture_count;
    return i < 0 ? i + capture_count : i;
}

void show_slot(int j) {
    if (!std::strchr(capture[j], ATTR_MARK)) {
        set_colour(capture_cols[j]);
        Ttext_info t;
        con_textinfo(&t);
        fmt_write(capture[j], t.attribute);
        return;
    }
    // A TTY line in the host's colours, from the attribute its row began in.
    Ttext_info saved;
    con_textinfo(&saved);
    con_textattr(capture_cols[j]);
    put_marked(capture[j]);
    con_textattr((saved.attribute & 0x70) | (capture_cols[j] & 0x8F));
}

int alloc_capture(int lines, int w) {
    if (lines < 1 || w < 1) return 0;
    // A slot holds W + 1 characters; room for four bytes each keeps a line
    // of UTF-8 text whole.
    size_t slot = static_cast<size_t>(w + 1) * 4 + 1;
    char** ptrs = static_cast<char**>(calloc(static_cast<size_t>(lines), sizeof(char*)));
    if (!ptrs) return 0;
    // calloc computes lines x slot in full, so a ring past 64 KB is one block.
    char* block = static_cast<char*>(calloc(static_cast<size_t>(lines), slot));
    if (!block) {
        free(ptrs);
        return 0;
    }
    for (int i = 0; i < lines; i++) {
        ptrs[i] = block + static_cast<size_t>(i) * slot;
        ptrs[i][0] = 0;
    }
    uint8_t* cols = static_cast<uint8_t*>(calloc(static_cast<size_t>(lines), 1));
    if (!cols) {
        free(block);
        free(ptrs);
        return 0;
    }
    capture = ptrs;
    capture_cols = cols;
    capture_count = lines;
    capture_cols_w = w;
    capture_slot_size = static_cast<int>(slot);
    return 1;
}

void capture_release() {
    free_capture(capture, capture_cols);
    capture_ptr = capture_offset = scroll_ok = 0;
}

void free_capture(char** cap, uint8_t* cols) {
    if (cap) {
        free(cap[0]);
        free(cap);
    }
    free(cols);
    if (cap == capture) {
        capture = nullptr;
        capture_count = 0;
    }
    if (cols == capture_cols) capture_cols = nullptr;
}

void scroll_line_back() {
    if (!capture || !scroll_ok) return;
    int h = screen_h();
    int j = slot_wrap(capture_ptr - capture_offset - (h - 2));
    Mouse::Hide();
    if (capture[j][0]) {
        con_movetext(1, 1, ti.screenwidth, h - 4, 1, 2);
        con_gotoxy(1, 1);
        con_clreol();
        show_slot(j);
        capture_offset++;
        draw_status();
    }
    Mouse::Show();
}

void scroll_line_fwd() {
    if (!capture) return;
    int h = screen_h();
    int j = slot_wrap(capture_ptr - capture_offset);
    Mouse::Hide();
    if (capture[j][0] && capture_offset != 0) {
        con_movetext(1, 2, ti.screenwidth, h - 3, 1, 1);
        con_gotoxy(1, h - 3);
        con_clreol();
        show_slot(j);
        capture_offset--;
        draw_status();
    }
    Mouse::Show();
}

// A page is one row less than the window, so one line of the old view stays
// in sight; near the oldest line it goes back only as far as there are lines.
void scroll_page_back() {
    if (!capture || !scroll_ok) return;
    int h = screen_h();
    int j = capture_ptr - capture_offset - (h - 2);
    int n = 0;
    while (n < h - 4) {
        j = slot_wrap(j);
        if (!capture[j][0]) break;
        j--;
        n++;
    }
    j = slot_wrap(j);
    if (n > 0) {
        capture_offset = static_cast<int16_t>(capture_offset + n);
        show_window(j + 1, h);
        draw_status();
    }
}

void scroll_page_fwd() {
    if (!capture || !scroll_ok || capture_offset == 0) return;
    int h = screen_h();
    capture_offset = static_cast<int16_t>(capture_offset - (h - 4));
    if (capture_offset < 0) capture_offset = 0;
    show_window(capture_ptr - (h - 3) - capture_offset, h);
    draw_status();
}

void redraw_window() {
    if (!capture) return;
    int h = screen_h();
    show_window(capture_ptr - (h - 3) - capture_offset, h);
}

void redraw_screen() {
    set_mode();
    // Whatever was written over the terminal from outside goes too.
    con_forget();
    if (!capture) return;
    int h = screen_h();
    show_window(capture_ptr - (h - 3) - capture_offset, h);
    draw_status();
}
