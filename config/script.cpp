// Provisional.
#include "config/file.h"

// Loads nothing: the path is ignored and 0 returned.
int16_t load_script(const char*) { return 0; }
