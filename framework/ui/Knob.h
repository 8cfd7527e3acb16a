// Rotary knobs with their printed scale, the screwdriver trim pot and the scale colour.
#pragma once

#include <AppKit/Color.h>
#include <AppKit/Geometry.h>

#include <string>
#include <vector>

namespace orv::ui {

// Draws one knob of body radius `radius` at position `value` (0..1, clamped; a non-finite
// value draws at the start of travel), travelling ±sweep degrees around twelve o'clock.
// The printed scale has one position per label, or `steps` positions when labels is null; the
// body is the theme's knobStyle look (0..11; others draw the default family) unless the knob
// image hook draws it. Colours are 0xRRGGBB, -1 for none: capColor is the cap, bar or pointer
// colour, knobColor the value-arc or skirt colour, knobColor2 the arc end or cap-centre colour
// (each look reads those it uses). bipolar arcs grow from twelve o'clock.
void drawKnob(CGPoint center, double radius, float value, const std::vector<std::string>* labels,
              double sweep, int capColor, int steps, int knobColor2, int knobColor, bool bipolar);

// A small screwdriver pot with 270 degrees of travel and eleven scale ticks.
void drawTrimPot(CGPoint center, double radius, float value);

// The knob scale colour: the theme's tick colour, or its ink when no tick colour is set.
plat::Color tickColor();

} // namespace orv::ui
