// Free-memory figures for the welcome banner (the DOS near and far heaps).
// On Linux the far figure is the memory available to programs and the near
// figure the free space inside this process's heap.
#pragma once
#include <cstdint>

uint32_t mem_far_free();
uint32_t mem_near_free();
