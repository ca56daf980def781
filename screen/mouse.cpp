// The mouse pointer through the driver's interrupt functions.
#include "screen/mouse.h"

#include "platform/mousedrv.h"

uint8_t Mouse::exists, Mouse::enabled, Mouse::visible, Mouse::buttons;
uint16_t Mouse::oldeventmask, Mouse::oldeventseg, Mouse::oldeventoff;

namespace {

enum : uint16_t {
    MOUSE_RESET = 0x0000,
    MOUSE_SHOW = 0x0001,
    MOUSE_HIDE = 0x0002,
    MOUSE_YRANGE = 0x0008,
    MOUSE_SWAP_HANDLER = 0x0014,
};

Tmouse_regs call(uint16_t fn, uint16_t cx = 0, uint16_t dx = 0, uint16_t es = 0) {
    Tmouse_regs r{fn, 0, cx, dx, es};
    mouse_int(&r);
    return r;
}

}  // namespace

Mouse::Mouse() {
    Tmouse_regs r = call(MOUSE_RESET);
    exists = r.ax != 0;
    buttons = static_cast<uint8_t>(r.bx);
    visible = 0;
    enabled = 0;
    if (!exists) return;
    // An empty handler in its place, so that another program's event
    // handler does not run while this one has the screen.
    r = call(MOUSE_SWAP_HANDLER, 0, 0, 0);
    oldeventmask = r.cx;
    oldeventseg = r.es;
    oldeventoff = r.dx;
}

Mouse::~Mouse() {
    if (!exists) return;
    call(MOUSE_RESET);  // also hides the pointer
    if (oldeventmask != 0) call(MOUSE_SWAP_HANDLER, oldeventmask, oldeventoff, oldeventseg);
    // The driver is back as it was found: nothing more reaches it.
    exists = enabled = visible = 0;
}

void Mouse::Enable() {
    if (exists && !enabled) enabled = 1;
}

void Mouse::Show() {
    if (!exists || !enabled) return;
    call(MOUSE_SHOW);
    if (visible < 1) visible++;
}

void Mouse::Hide() {
    if (!exists || !enabled || visible < 1) return;
    call(MOUSE_HIDE);
    visible = 0;
}

void Mouse::yLimit(int min, int max) {
    if (!exists) return;
    call(MOUSE_YRANGE, static_cast<uint16_t>(min), static_cast<uint16_t>(max));
}

Mouse mouse;
