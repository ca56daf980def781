// Mouse pointer: shown on the text screen when a driver is present, hidden
// while the program writes. The mouse is never read for input.
// Hide calls the driver only while the pointer is shown and the shown count
// never rises above 1, so any run of hides and shows leaves the pointer in
// the state of the last call.
#pragma once
#include <cstdint>

class Mouse {
public:
    Mouse();
    ~Mouse();
    static void Enable();
    static void Show();
    static void Hide();
    static void yLimit(int min, int max);

    static uint8_t exists;
    static uint8_t enabled;
    static uint8_t visible;
    static uint8_t buttons;
    static uint16_t oldeventmask;
    static uint16_t oldeventseg;
    static uint16_t oldeventoff;
};

extern Mouse mouse;
