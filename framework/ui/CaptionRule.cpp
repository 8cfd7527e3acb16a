/*
 * Measures the caption, draws the ticks and the rule up to the gap on either side, then sets the
 * caption in opaque ink over the middle.
 */
#include "framework/ui/CaptionRule.h"

#include "framework/ui/Draw.h"

#include <AppKit/Font.h>

#include <string>

namespace orv::ui {

void drawCaptionRule(std::string_view caption, const CaptionRule& r, const CaptionStyle& s) {
    if (!cg()) return;
    const plat::Color ink = rgb(s.colour, s.ruleAlpha);
    const plat::AttributedString measured(
        std::string(caption), plat::Font::namedOrSystem(s.fontName, s.size), ink, s.kern);
    // Leaves 7 points of air at each end of the caption: a width of 60 gives half = 37.
    const double half = (measured.size().width + 14) / 2;
    line({r.left, r.tickTop}, {r.left, r.y}, 1, ink);
    line({r.right, r.tickTop}, {r.right, r.y}, 1, ink);
    line({r.left, r.y}, {r.centreX - half, r.y}, 1, ink);
    line({r.centreX + half, r.y}, {r.right, r.y}, 1, ink);
    textFont(caption, s.fontName, {r.centreX, r.y}, s.size, rgb(s.colour, 1), s.kern);
}

} // namespace orv::ui
