// Lamps and screws: the round indicator LED, the jewel pilot lamp and the slotted panel screw.
#pragma once

#include <AppKit/Geometry.h>

#include <algorithm>
#include <cmath>
#include <string_view>

namespace orv::ui {

// Level 0 is dark, 1 fully lit (clamped; a non-finite level is dark). An empty caption draws
// no text. Note the order: the level follows the centre, the radius comes last.
void drawLed(CGPoint center, double level, int colour, std::string_view caption, double r);
void drawJewel(CGPoint center, double level, int colour, std::string_view caption, double r);
void drawScrew(CGPoint center, double r);

// Level of a gain-reduction lamp for a reading in dB (0 or negative): dark at 0, full from 8 dB
// of reduction on, never outside 0..1.
inline double reductionLampLevel(float grDb) {
    const double level = -0.125 * static_cast<double>(grDb);
    return std::isnan(level) ? 0.0 : std::clamp(level, 0.0, 1.0);
}

} // namespace orv::ui
