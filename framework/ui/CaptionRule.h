// A printed rule broken around a caption: a horizontal line with end ticks, interrupted where the
// caption sits, the gap being the caption's measured width plus 14 points.
#pragma once

#include <string_view>

namespace orv::ui {

struct CaptionRule {
    double left; // the rule's ends
    double right;
    double centreX; // where the caption is centred
    double y;       // the rule's and the caption's height
    double tickTop; // the end ticks run from here down to y
};

struct CaptionStyle {
    std::string_view fontName;
    double size;
    double kern;
    int colour;       // 0xRRGGBB; the caption is opaque
    double ruleAlpha; // the rule's and the ticks' alpha
};

// Draws the rule (1 point wide) and the caption centred on it.
void drawCaptionRule(std::string_view caption, const CaptionRule& rule, const CaptionStyle& style);

} // namespace orv::ui
