// Provisional.
#include "serial/serial.h"

int16_t tx_buf(char*, int) { return 0; }
int16_t send_line(char*) { return 0; }
int16_t send_msg(const char*, const char*, int) { return 0; }
int AllocRingBuffer(Tport*, unsigned, unsigned, int) { return 0; }
void tx_refused() {}
