#include "framework/ui/Theme.h"

namespace orv::ui {

Theme& theme() {
    static Theme instance;
    return instance;
}

bool& panelOpaque() {
    static bool opaque = true;
    return opaque;
}

int& ledBorderColor() {
    static int colour = -1;
    return colour;
}

ButtonImageHook& buttonImageHook() {
    static ButtonImageHook hook;
    return hook;
}

KnobImageHook& knobImageHook() {
    static KnobImageHook hook;
    return hook;
}

} // namespace orv::ui
