// Provisional.
#include "channels/strings.h"

Tchannel channels[MAX_CHANNELS];
void init_channels() {}
int16_t add_channel(const char*) { return 0; }
int find_channel(const char*) { return -1; }
void part_channel(const char*) {}
void update_modes(Twords, const char*) {}
void change_mode(int, int, char) {}
void setchannel_mode(Twords) {}
