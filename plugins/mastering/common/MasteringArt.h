// Artwork the mastering panels share: the LED meter pair with its scale and ceiling mark, the
// seven-segment read-out window, section brackets with a gap for their caption, the bracket under
// a title and the POWER lamp. Each panel passes its own colours.
#pragma once

#include "framework/ui/PanelController.h"
#include "framework/ui/RackChrome.h"
#include "framework/ui/Theme.h"

#include <AppKit/Geometry.h>

#include <string>
#include <string_view>

namespace orv::mastering_art {

inline constexpr const char* kDemiBold = "AvenirNext-DemiBold";
inline constexpr const char* kMedium = "AvenirNext-Medium";

// The dark chrome of the density limiter and the soft clipper around a face plate of the given
// gradient, with the given drawer ink.
ui::rack::Look darkLook(int plateTop, int plateMid, int plateBottom, int ink);
// The panel theme those two share; each sets its own colours on it.
ui::Theme darkTheme();

// Colours of an LED meter pair.
struct LedPalette {
    int bezelTop, bezelMid, bezelBottom;
    int wellTop, wellBottom;
    int over1, over4, over12, under12; // segments above -1, -4, -12 dB, and the rest
    int glow;
    double glowAlpha;
    int ink; // scale and channel legends
};

// Levels and peak holds of the two columns in dBFS, and where the ceiling mark sits.
struct LedReading {
    float levelL, levelR, peakL, peakR, markDb;
};

// The meter's segments: 44 per column over -30 .. 0 dB.
inline constexpr int kSegments = 44;
// The level a segment (1 at the bottom) needs to light.
double segmentLevelDb(int segment);
// Height fraction of a level on the scale: (dB + 30) / 30 held to 0 .. 1.
double scaleFraction(double db);
// The segment colour of a level.
int segmentColour(const LedPalette& p, double db);

// The LED meter pair in `rect`: bezel, well, lit segments with their glow, peak holds, scale,
// the mark at markDb, gloss and the L / R legends.
void drawLedMeter(CGRect rect, const LedReading& r, const LedPalette& p);

// A dark read-out window showing `value` in seven-segment style over its unlit "-88.8".
struct Readout {
    CGRect window;
    CGPoint centre;
    double size;
    int unlit;
    int lit;
    int glow;
    std::string caption;
    CGPoint captionAt;
    int captionInk;
};
// "%5.1f" of the value when shown, " --.-" otherwise.
std::string readoutText(bool shown, float value);
void drawReadout(const Readout& r, const std::string& text);

// A section bracket: end ticks from y 297 to 302 at x0 and x1, the line at y 302 with a gap of
// the caption's width plus 14 around its centre, and the caption centred in the gap.
void sectionBracket(double x0, double x1, std::string_view caption, int colour);

// The bracket under a title: a line at y from x0 to x1 with ticks up 5 points at both ends.
void titleBracket(double x0, double x1, double y, int colour);

// The POWER lamp at `centre`, lit while the panel is active, and its caption at captionY.
void powerLamp(const ui::PanelController& pc, CGPoint centre, double captionY, int captionInk);

} // namespace orv::mastering_art
