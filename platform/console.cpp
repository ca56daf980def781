// Provisional.
#include "platform/console.h"

static Tcell blank{U' ', 7};
void con_init(int, int) {}
void con_textinfo(Ttext_info* t) { *t = Ttext_info{1, 1, 80, 25, 7, 25, 80, 1, 1}; }
void con_window(int, int, int, int) {}
void con_gotoxy(int, int) {}
int con_wherex() { return 1; }
int con_wherey() { return 1; }
void con_textcolor(int) {}
void con_textbackground(int) {}
void con_textattr(int) {}
void con_clrscr() {}
void con_clreol() {}
void con_puts(const char*) {}
void con_putch(int) {}
void con_movetext(int, int, int, int, int, int) {}
void con_set_scroll(int) {}
const Tcell& con_cell(int, int) { return blank; }
int con_rows() { return 25; }
int con_cols() { return 80; }
void con_cursor(int* x, int* y) { *x = *y = 1; }
unsigned con_bells() { return 0; }
bool con_dirty() { return false; }
void con_clear_dirty() {}
