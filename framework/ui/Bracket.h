// A captioned bracket over a group of controls: end ticks rising 5 points at both ends and a line
// broken around a caption centred between them.
#pragma once

#include <string_view>

namespace orv::ui {

// The font, size and kerning of a bracket caption.
inline constexpr const char* kBracketFont = "AvenirNext-DemiBold";
inline constexpr double kBracketFontSize = 8;
inline constexpr double kBracketKern = 2;

// Half the gap the line leaves around a caption of kerned width w: (w + 14) / 2.
inline double bracketHalfGap(double captionWidth) {
    return (captionWidth + 14) / 2;
}

// The bracket from x0 to x1 at height y: ticks from y - 5 to y and the two pieces of the line,
// from x0 to mid - gap and from mid + gap to x1 (a caption wider than the bracket leaves them
// running outward from the ticks), 1 point wide in `ink` (0xRRGGBB) at alpha 0.7; the caption
// centred on (mid, y) in the same ink, opaque.
void captionBracket(double x0, double x1, double y, std::string_view caption, int ink);

} // namespace orv::ui
