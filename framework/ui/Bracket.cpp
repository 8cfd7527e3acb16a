/*
 * Draws the end ticks and both pieces of the line, then the caption, which is measured with the
 * font, size and kerning it is drawn in so that the gap fits it.
 */
#include "framework/ui/Bracket.h"

#include "framework/ui/Draw.h"

namespace orv::ui {

void captionBracket(double x0, double x1, double y, std::string_view caption, int ink) {
    const plat::Color lines = rgb(ink, 0.7);
    line({x0, y - 5}, {x0, y}, 1, lines);
    line({x1, y - 5}, {x1, y}, 1, lines);
    const double mid = (x0 + x1) / 2;
    const double gap =
        bracketHalfGap(textWidth(caption, kBracketFont, kBracketFontSize, kBracketKern));
    line({x0, y}, {mid - gap, y}, 1, lines);
    line({mid + gap, y}, {x1, y}, 1, lines);
    textFont(caption, kBracketFont, {mid, y}, kBracketFontSize, rgb(ink, 1), kBracketKern);
}

} // namespace orv::ui
