// Provisional.
#include "config/file.h"

Tconfig my_config;
int cfg_screen_h = 25, cfg_screen_w = 80;
int cfg_wait_key;
int16_t read_config(const char*) { return 0; }
