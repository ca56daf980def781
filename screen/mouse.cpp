// Provisional.
#include "screen/mouse.h"

uint8_t Mouse::exists, Mouse::enabled, Mouse::visible, Mouse::buttons;
uint16_t Mouse::oldeventmask, Mouse::oldeventseg, Mouse::oldeventoff;
Mouse::Mouse() {}
Mouse::~Mouse() {}
void Mouse::Enable() {}
void Mouse::Show() {}
void Mouse::Hide() {}
void Mouse::yLimit(int, int) {}
Mouse mouse;
