/*
 * Keeps the shared drawing settings in function-local statics, created on first use and handed out
 * by reference, so a write through an accessor shows in later reads.
 */
#include "framework/ui/Theme.h"

namespace orv::ui {

// Fields not set here keep the defaults of Theme, so ledGlow stays true.
Theme effectTheme() {
    Theme t;
    t.knobTop = 0x34343A;
    t.knobBottom = 0x060606;
    t.capTop = 0x48484E;
    t.capBottom = 0x111114;
    t.knobStyle = kKnobSpunCap;
    t.fontName = "AvenirNext-Medium";
    t.boldFontName = "AvenirNext-DemiBold";
    t.buttonStyle = kButtonLampRing;
    t.valueGlow = false;
    t.tickDots = false;
    t.arcColor = -1;
    t.arcFromKnob = false;
    return t;
}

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
