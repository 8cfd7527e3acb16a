/*
 * Draws small panel fittings: two kinds of lamp and a screw head. Both lamps work in layers, from
 * metal surround to lens, gloss and caption, and the level only changes the lens by blending its
 * unlit colours towards the lit ones.
 */
#include "framework/ui/Lamps.h"

#include "framework/ui/Draw.h"
#include "framework/ui/Paint.h"

#include <algorithm>
#include <cmath>

namespace orv::ui {
namespace {

double lampLevel(double level) {
    // Non-finite levels show as unlit; std::clamp alone would let a NaN through into the blend.
    return std::isfinite(level) ? std::clamp(level, 0.0, 1.0) : 0.0;
}

} // namespace

void drawLed(CGPoint c, double level, int colour, std::string_view caption, double r) {
    if (!cg()) return;
    fillOval(c, r + 3.2, rgb(0x2A2B2E, 1), rgb(0xD8DADD, 1), -90);
    fillOval(c, r + 1.6, rgb(0x0B0B0C, 1), rgb(0x3A3B3F, 1), -90);

    const double k = lampLevel(level);
    const plat::Color K = rgb(colour, 1);
    const plat::Color dark = K.mixedTowardBlack(0.78);
    const plat::Color bright = K.mixedTowardWhite(0.6);
    // At k = 0 both stops are the same dark shade and the lens looks flat; at k = 1 it runs from a
    // near-white centre to the pure colour.
    fillRadial(circle(c, r), plat::Gradient(dark.blended(bright, k), dark.blended(K, k)), {0, 0});

    fillLinear(plat::BezierPath::oval(CGRectMake(c.x - 0.6 * r, c.y - 0.75 * r, 0.8 * r, 0.55 * r)),
               plat::Gradient(plat::Color::white(0.75), plat::Color::white(0)), -90);
    text(caption, {c.x, c.y + r + 13}, 8, silk(), true, 1.6);
}

void drawJewel(CGPoint c, double level, int colour, std::string_view caption, double r) {
    if (!cg()) return;
    fillOval(c, r, rgb(0xD0D0D4, 1), rgb(0x505056, 1), -90);

    const double k = lampLevel(level);
    const plat::Color K = rgb(colour, 1);
    // Middle and rim have different unlit shades, 75% and 88% towards black, so the jewel keeps
    // some depth even at level 0.
    const plat::Color middle = K.mixedTowardBlack(0.75).blended(K.mixedTowardWhite(0.35), k);
    const plat::Color rim = K.mixedTowardBlack(0.88).blended(K, k);
    fillRadial(circle(c, 0.72 * r), plat::Gradient(middle, rim), {-0.3, 0.35});

    fillLinear(
        plat::BezierPath::oval(CGRectMake(c.x - 0.42 * r, c.y - 0.55 * r, 0.55 * r, 0.38 * r)),
        plat::Gradient(plat::Color::white(0.55), plat::Color::white(0)), -90);
    text(caption, {c.x, c.y + r + 8}, 7, silkDim(), false, 1.2);
}

void drawScrew(CGPoint c, double r) {
    if (!cg()) return;
    fillRadial(circle(c, r), plat::Gradient(rgb(0xE0E0E2, 1), rgb(0x606066, 1)), {-0.4, 0.4});
    // The slot has a fixed tilt of about 16 degrees, from a rise of 0.4 r over 1.4 r.
    line({c.x - 0.7 * r, c.y - 0.2 * r}, {c.x + 0.7 * r, c.y + 0.2 * r}, 0.24 * r,
         rgb(0x2A2A2E, 1));
}

} // namespace orv::ui
