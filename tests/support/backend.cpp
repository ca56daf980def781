// Provisional test backend.
#include "tests/support/backend.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/idle.h"
#include "platform/keyboard.h"
#include "platform/memory.h"
#include "platform/mousedrv.h"
#include "platform/multiplex.h"

void con_present() {}
bool kb_hit() { return false; }
uint16_t kb_read() { return 0; }
uint8_t kb_shift_state() { return 0; }
void kb_wait_any() {}
void clk_gettime(dostime_t* t) { *t = dostime_t{}; }
void clk_getdate(dosdate_t* d) { *d = dosdate_t{}; }
int32_t clk_time() { return 0; }
void clk_localtime(int32_t, struct tm* out) { *out = tm{}; }
uint64_t clk_ms() { return 0; }
void mouse_int(Tmouse_regs* r) { r->ax = 0; }
uint16_t mux_call(uint16_t ax) { return ax; }
uint32_t mem_far_free() { return 0; }
uint32_t mem_near_free() { return 0; }
void idle_wait(Tport*, int) {}
bool quit_requested() { return false; }
int platform_begin(int* h, int* w) { *h = 25; *w = 80; return 0; }
void platform_start_screen() {}
void platform_end(bool) {}

void tb_reset(int, int) {}
std::string tb_row(int) { return {}; }
char32_t tb_char(int, int) { return U' '; }
uint8_t tb_attr(int, int) { return 7; }
void tb_cursor(int* x, int* y) { *x = *y = 1; }
unsigned tb_bells() { return 0; }
void tb_key(uint16_t, uint8_t) {}
void tb_type(const std::string&) {}
size_t tb_keys_waiting() { return 0; }
void tb_feed(const std::string&) {}
std::string tb_sent() { return {}; }
void tb_sent_clear() {}
void tb_hold_tx(bool) {}
void tb_fail_open(const std::string&) {}
void tb_hangup() {}
void tb_reconnect() {}
void tb_set_time(int, int, int, int, int, int) {}
void tb_set_epoch(int32_t) {}
void tb_advance(int) {}
void tb_mouse_driver(bool, uint16_t, uint16_t, uint16_t, uint16_t) {}
std::vector<uint16_t> tb_mouse_calls() { return {}; }
void tb_mouse_handler(uint16_t* m, uint16_t* s, uint16_t* o) { *m = *s = *o = 0; }
void tb_windows(bool, bool) {}
