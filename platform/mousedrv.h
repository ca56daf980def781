// Mouse driver: our stand-in for the DOS mouse driver's interrupt.
// A call takes the function number in ax and the other registers, and
// returns the registers as the driver leaves them. The Linux backend has no
// driver (the terminal draws its own pointer): a reset answers ax 0.
#pragma once
#include <cstdint>

struct Tmouse_regs {
    uint16_t ax, bx, cx, dx, es;
};

void mouse_int(Tmouse_regs* r);
