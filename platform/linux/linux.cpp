// Provisional Linux backend.
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/idle.h"
#include "platform/keyboard.h"
#include "platform/memory.h"
#include "platform/mousedrv.h"
#include "platform/multiplex.h"

// Answers each platform call at once with a fixed, zeroed or echoed result and keeps no state, so
// no key ever arrives.
void con_present() {}
bool kb_hit() { return false; }
uint16_t kb_read() { return 0; }
uint8_t kb_shift_state() { return 0; }
void kb_wait_any() {}
void clk_gettime(dostime_t* t) { *t = dostime_t{}; }
void clk_getdate(dosdate_t* d) { *d = dosdate_t{}; }
int32_t clk_time() { return 0; }
void clk_localtime(int32_t, struct tm* out) { *out = tm{}; }
// The clock never advances: a deadline of clk_ms() + 100 stays 100 ms away.
uint64_t clk_ms() { return 0; }
// Only ax is written; the other registers keep the caller's values.
void mouse_int(Tmouse_regs* r) { r->ax = 0; }
uint16_t mux_call(uint16_t ax) { return ax; }
uint32_t mem_far_free() { return 0; }
uint32_t mem_near_free() { return 0; }
void idle_wait(Tport*, int) {}
bool quit_requested() { return false; }
int platform_begin(int* h, int* w) { *h = 25; *w = 80; return 0; }
void platform_start_screen() {}
void platform_end(bool) {}
