// Switch-like controls: the bat-handle toggle, the rotary selector and the row of lit radio
// cells.
#pragma once

#include <AppKit/Geometry.h>

#include <string>
#include <string_view>
#include <vector>

namespace orv::ui {

// A bat-handle toggle scaled by s; the handle points at the lit legend (down when on).
void drawToggle(CGPoint center, bool on, std::string_view top, std::string_view bottom, double s);

// A rotary selector of body radius r with one labelled position per label, spread over
// ±sweep degrees; the pointer shows position `index`.
void drawSelector(CGPoint center, double r, int index, const std::vector<std::string>& labels,
                  double sweep);

// One lit cell per label, in a row (cells 34·spacing·s apart) or a column (24·s apart).
// With lastSelectsAll, selecting the last entry lights every cell.
void drawRadioRow(CGPoint center, int index, const std::vector<std::string>& labels,
                  bool lastSelectsAll, bool vertical, double s, double spacing);

} // namespace orv::ui
