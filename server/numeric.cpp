// Provisional.
#include "server/output.h"

void numeric_reply(Tline&) {}
