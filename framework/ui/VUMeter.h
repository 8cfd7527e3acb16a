// Moving-coil meters: a VU meter or a gain-reduction meter with casing, lit face, scale,
// legends and needle.
#pragma once

#include "framework/ui/Styles.h"

#include <AppKit/BezierPath.h>
#include <AppKit/Geometry.h>

#include <string>

namespace orv::ui {

struct VUStyle {
    int casing = kCasingDark; // MeterCasing; other values draw the dark casing
    int face = kFaceCream;    // MeterFace; other values draw the cream face
    bool grScale = false;  // gain-reduction scale −20..0 dB instead of the VU scale −20..+3 dB
    std::string title;     // big legend on the face; empty: none
    std::string titleFont; // font name of the legend; empty: the theme's bold panel font
    double titleSize = 0;  // legend size in meter units
    double titleKern = 0;  // legend kerning in meter units
    std::string caption;   // small caption under the legend; empty: none
    bool boxed = false;    // double rectangle around the legend
    int needle = -1;       // needle colour; -1 with needleBase -1: built-in look
    int needleBase = -1;   // colour of the needle's lower segment
};

// The shield-cased meter of the compressor panels: casing 4, the title in "Futura-Bold" at 15
// meter units with kern 3, no box around it, the built-in needle.
VUStyle shieldStyle(std::string title, int face, bool grScale, std::string caption);

// Draws one complete meter showing dB into rect; sizes are multiples of rect.height / 156.
// A non-finite value shows the needle at its lower stop.
void drawVU(CGRect rect, float dB, const VUStyle& style);
// The same meter in three passes, for panels that keep the parts that do not move in cached
// layers: everything under the needle, the needle, and the glass and casing over it. drawVU
// draws the three in turn.
void drawVUFace(CGRect rect, const VUStyle& style);
void drawVUNeedle(CGRect rect, float dB, const VUStyle& style);
void drawVUGlass(CGRect rect, const VUStyle& style);

// A shield outline: straight sides down to the bottom minus dy, then tapering in by dx to the
// bottom edge; top corners of radius r, lower corners of radius 0.45·r.
plat::BezierPath shieldPath(CGRect rect, double r, double dx, double dy);

} // namespace orv::ui
