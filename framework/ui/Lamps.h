// Lamps and screws: the round indicator LED, the jewel pilot lamp and the slotted panel screw.
#pragma once

#include <AppKit/Geometry.h>

#include <string_view>

namespace orv::ui {

// Level 0 is dark, 1 fully lit (clamped; a non-finite level is dark). An empty caption draws
// no text. Note the order: the level follows the centre, the radius comes last.
void drawLed(CGPoint center, double level, int colour, std::string_view caption, double r);
void drawJewel(CGPoint center, double level, int colour, std::string_view caption, double r);
void drawScrew(CGPoint center, double r);

} // namespace orv::ui
