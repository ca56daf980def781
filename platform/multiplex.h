// Multiplex interrupt: our stand-in for the DOS multiplex call that finds
// Microsoft Windows and releases the time slice. Returns AX as the call leaves it.
// No Windows is ever found here; the release gives up the processor.
#pragma once
#include <cstdint>

uint16_t mux_call(uint16_t ax);
