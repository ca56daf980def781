// Provisional.
#include "screen/screen.h"

Ttext_info ti;
int mprintf(int, const char*, ...) { return 0; }
int print_lines(int, char*) { return 0; }
char* highlight_filter(char* t) { return t; }
char* beep_filter(char* t) { return t; }
void set_colour(int) {}
void draw_status() {}
void set_mode() {}
char** capture;
uint8_t* capture_cols;
int16_t capture_ptr, capture_offset, scroll_ok;
int capture_cols_w, capture_slot_size;
int alloc_capture(int, int) { return 1; }
void free_capture(char**, uint8_t*) {}
void redraw_screen() {}
void scroll_line_back() {}
void scroll_line_fwd() {}
void scroll_page_back() {}
void scroll_page_fwd() {}
void log_text(char*) {}
