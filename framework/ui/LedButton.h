// Illuminated on/off push buttons in seven looks (the theme's buttonStyle).
#pragma once

#include <AppKit/Geometry.h>

#include <string_view>

namespace orv::ui {

// Draws one button scaled by `scale`, lit or not, with its caption (empty: none). Looks other
// than 1 to 6 draw look 0. The button image hook, when set, may draw the body; the caption is
// always the button's own.
void drawLedButton(CGPoint center, bool lit, std::string_view label, double scale);

} // namespace orv::ui
