// The panel look shared by every drawing primitive of the toolkit, and the few other
// process-wide drawing settings of a bundle.
#pragma once

#include "framework/ui/Styles.h"

#include <AppKit/Geometry.h>

#include <functional>
#include <string>
#include <string_view>

namespace orv::ui {

// Colours are 0xRRGGBB sRGB ints; a negative colour means "not set" (each use has its fallback).
struct Theme {
    int silk = 0xE9DFC6;         // panel ink: captions, scale labels, legends, switch print
    int accent = 0xF0B04A;       // value read-outs; fallback arc colour of knobs
    int led = 0xF0B04A;          // lamp colour of lit buttons and radio cells
    int knobTop = 0x34343A;      // knob body gradient
    int knobBottom = 0x060606;   //
    int capTop = 0x48484E;       // knob cap gradient
    int capBottom = 0x111114;    //
    int pointer = 0xE9DFC6;      // knob pointer
    int buttonTop = 0x4A4B50;    // unlit button and radio cell gradient
    int buttonBottom = 0x1A1B1E; //
    int cellLabel = -1;          // label of unlit radio cells; -1: silk
    int knobStyle = kKnobRibbed; // knob look (KnobStyle)
    std::string fontName = "Futura-Medium";
    std::string boldFontName = "Futura-Bold";
    int tick = -1;                      // knob scale ticks; -1: silk
    int minorTicks = 0;                 // minor ticks between labelled scale steps (big knobs)
    int buttonStyle = kButtonKeycapDot; // illuminated-button look (ButtonStyle)
    bool valueGlow = false;             // knob read-outs glow in the accent colour
    bool pointerLine = false; // style-5 knobs with a cap colour draw a line pointer and ring
    bool tickDots = false;    // scale steps are dots instead of lines
    int arcColor = -1;        // style-5 value arc; -1: no arc
    bool arcFromKnob = false; // the style-5 arc takes the knob colour, the skirt is not tinted
    bool ledGlow = true;      // lit buttons and radio cells glow
};

// The look the effect panels share: dark knobs under spun-metal caps, lamp-ring buttons and
// Avenir Next type. A panel's theme starts from it and sets its own colours and switches.
Theme effectTheme();

// The bundle's single theme; panels write it field by field when their view is created.
Theme& theme();

// The panel view answers the window system's opacity query with this; always true in the suite.
bool& panelOpaque();

// Border colour of the next illuminated button (-1: none), set by the control drawing around
// each button it draws.
int& ledBorderColor();

// Optional replacements of the vector looks by pre-rendered images. A hook that returns true has
// drawn the cell or knob body itself.
using ButtonImageHook =
    std::function<bool(CGRect cell, bool lit, std::string_view label, double scale)>;
using KnobImageHook = std::function<bool(CGPoint center, double radius, float frame, int capColor)>;

ButtonImageHook& buttonImageHook();
KnobImageHook& knobImageHook();

} // namespace orv::ui
