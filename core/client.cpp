// Provisional: replaced by the real start-up, loop and keys.
#include "core/client.h"

// Defines the shared input, history and key state that the client header declares, beside
// functions that do nothing or return a constant, so none of them touches that state.
char rx_line[RX_LINE_SIZE];
int16_t rx_pos;
char input_line[300];
int16_t input_len;
int16_t cursor_back;
char history[HISTORY_SLOTS][300];
int8_t hist_head, hist_pos;
uint16_t last_key;
int last_mods;
dostime_t last_poll;

int startup() { return 0; }
// By the header's contract, 1 ends the main loop.
int main_pass() { return 1; }
void shutdown_client() {}
int darvi_main(int, char**) { return 0; }
void rx_bytes(const char*, int) {}
void key_actions(uint16_t, int) {}
uint16_t getkey() { return 0; }
int get_mods() { return 0; }
void draw_inputline(const char*, int, int) {}
void update_cur(const char*, int) {}
void init_irc() {}
int test_mswin() { return 0; }
void waste_time() {}
uint32_t heapsize() { return 0; }
uint32_t farheapsize() { return 0; }
