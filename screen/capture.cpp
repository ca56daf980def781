// The scroll-back ring: its allocation, the four scroll keys and the redraw.
#include "screen/screen.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "config/config.h"

char** capture;
uint8_t* capture_cols;
uint8_t* capture_joins;
int16_t capture_ptr, capture_offset, scroll_ok;
int capture_cols_w, capture_slot_size;
int capture_count;

// The ring's size in the bytes of its first layout, once a resize has
// laid it out again; 0 before.
static long ring_bytes;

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
        // The attribute as it was drawn, not a SET value to draw again.
        con_textcolor(capture_cols[j] & 0x8F);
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
    uint8_t* joins = static_cast<uint8_t*>(calloc(static_cast<size_t>(lines), 1));
    if (!cols || !joins) {
        free(joins);
        free(cols);
        free(block);
        free(ptrs);
        return 0;
    }
    free(capture_joins);
    capture_joins = joins;
    capture = ptrs;
    capture_cols = cols;
    capture_count = lines;
    capture_cols_w = w;
    capture_slot_size = static_cast<int>(slot);
    return 1;
}

void capture_release() {
    free_capture(capture, capture_cols);
    ring_bytes = 0;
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
        free(capture_joins);
        capture_joins = nullptr;
    }
    if (cols == capture_cols) capture_cols = nullptr;
}

void scroll_line_back() {
    if (!capture || !scroll_ok) return;
    int h = screen_h();
    int j = slot_wrap(capture_ptr - capture_offset - (h - 2));
    if (capture[j][0]) {
        con_movetext(1, 1, ti.screenwidth, h - 4, 1, 2);
        con_gotoxy(1, 1);
        con_clreol();
        show_slot(j);
        capture_offset++;
        draw_status();
    }
}

void scroll_line_fwd() {
    if (!capture) return;
    int h = screen_h();
    int j = slot_wrap(capture_ptr - capture_offset);
    if (capture[j][0] && capture_offset != 0) {
        con_scroll_rows(1, h - 3);
        con_gotoxy(1, h - 3);
        show_slot(j);
        capture_offset--;
        draw_status();
    }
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

namespace {

struct Tmessage {
    std::string text;
    uint8_t attr;
};

// The ring's messages, oldest first, each joined up from its lines. The
// oldest may have lost its first lines to the ring's wrapping: what is left
// of it stands as a message of its own.
std::vector<Tmessage> ring_messages() {
    std::vector<Tmessage> out;
    for (int k = 1; k < capture_count; k++) {
        const int j = slot_wrap(capture_ptr + k);
        const char* line = capture[j];
        if (!line[0]) continue;
        // A continuation's "+" may stand indented under a time.
        const char* mark = line + strspn(line, " ");
        if (capture_joins[j] == JOIN_FIRST || out.empty() || mark[0] != '+') {
            out.push_back({line, capture_cols[j]});
            continue;
        }
        std::string& text = out.back().text;
        // A wrapped line ends in the "\r\n" that the wrap added.
        if (text.size() >= 2 && text.compare(text.size() - 2, 2, "\r\n") == 0) text.resize(text.size() - 2);
        if (capture_joins[j] == JOIN_BLANK) text += ' ';
        text += mark + 1;
    }
    return out;
}

}  // namespace

void screen_resize(int h, int w) {
    tentative_drop();
    Ttext_info before;
    con_textinfo(&before);
    std::vector<Tmessage> messages;
    int lines = h;
    if (capture) {
        messages = ring_messages();
        // The ring keeps the memory it was configured with; the line count
        // follows the width (counted from the first layout, so that sizes
        // back and forth do not wear it down).
        if (!ring_bytes) ring_bytes = static_cast<long>(capture_count) * (capture_cols_w + 1);
        if (ring_bytes / (w + 1) > lines) lines = static_cast<int>(ring_bytes / (w + 1));
        if (lines > INT16_MAX) lines = INT16_MAX;
        const long keep = ring_bytes;
        capture_release();
        ring_bytes = keep;
    }
    con_init(h, w);
    con_textinfo(&ti);
    tentative_forget();
    if (!alloc_capture(lines, w) && !alloc_capture(h, w)) return;
    // Only the newest messages can fill the new ring.
    size_t first = messages.size();
    // (Counted generously: a line's bytes are at least its cells.)
    for (long room = 2L * capture_count; first > 0 && room > 0; first--)
        room -=
            static_cast<long>(messages[first - 1].text.size() / static_cast<size_t>(w > 3 ? w - 3 : 1)) + 1;
    con_window(1, 1, w, h - 2);
    for (size_t i = first; i < messages.size(); i++) print_again(messages[i].text.data(), messages[i].attr);
    con_window(1, 1, w, h);
    con_textattr(before.attribute);
}
