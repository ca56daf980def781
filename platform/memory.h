// The program's own memory, for the welcome banner.
#pragma once
#include <cstdint>

// Bytes of the process resident in memory now; 0 when it cannot be read.
uint64_t mem_resident();
