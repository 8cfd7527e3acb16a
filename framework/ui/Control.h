// One on-panel control bound to one Audio Unit parameter, and the read-out formatters several
// panels share.
#pragma once

#include <AppKit/Geometry.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace orv::ui {

class PanelController;

// Control kinds (Control::type).
inline constexpr int32_t kKnob = 0;        // continuous knob
inline constexpr int32_t kSteppedKnob = 1; // knob with labelled positions
inline constexpr int32_t kToggle = 2;      // bat-handle toggle switch
inline constexpr int32_t kButton = 3;      // illuminated push button
inline constexpr int32_t kSelector = 4;    // rotary selector
inline constexpr int32_t kRadioRow = 5;    // row (or column) of lit radio cells
inline constexpr int32_t kTrimPot = 6;     // screwdriver trim pot

// Read-out text of a knob or trim pot for the parameter value.
using Formatter = std::function<std::string(float)>;

// Fields are in the order panels list them (designated initialisers follow it); positions of
// stepped kinds are the integers minValue, minValue + 1, ... with one value label each.
struct Control {
    int32_t type = kKnob;
    uint32_t paramId = 0;
    CGPoint center{};
    double size =
        0; // radius of knobs, selectors and trim pots; scale factor of the others (<= 0: 1)
    std::string label{};                    // caption; the push button's legend; empty: none
    std::vector<std::string> valueLabels{}; // position names, scale legends or toggle legends
    float minValue = 0;
    float maxValue = 1;
    float defaultValue = 0; // restored by a double-click on a knob
    Formatter formatter{};  // read-out under a knob or trim pot; empty: none
    float value = 0;        // cached parameter value
    double sweep = 0;       // half travel in degrees; <= 0: 135 (55 for a selector)
    int capColor = -1;      // 0xRRGGBB; -1: the theme's
    int knobColor2 = -1;
    int knobColor = -1;
    bool bipolar = false;
    std::vector<float> taper{}; // values at evenly spaced positions; fewer than 2: none
    bool logTaper = false;      // logarithmic travel (only with minValue > 0 and no taper)
    bool vertical = false;      // radio row laid out top to bottom
    double labelOffset = 0;     // caption distance below the centre; <= 0: the kind's default
    bool inDrawer = false;      // hidden and inert while the drawer is closed
    double labelSize = 0;       // knob caption size; <= 0: 8.5, or 11 for size >= 30
    int knobStyle = -1;         // knob look while this control is drawn; -1: the theme's
    double spacing = 1.0;       // cell width factor of a horizontal radio row
    bool inverted = false;      // a toggle shows on and off reversed
    int silkColor = -1;         // replaces the theme's silk, accent and tick for this control
    std::function<bool(const PanelController&)> visible{}; // empty: always visible
    int borderColor = -1;                                  // push-button border; -1: the look's
    double innerRadius = 0; // knob presses closer to the centre miss the knob
    int lockParam = -1;     // parameter that disables this control while it is >= 0.5
};

// True for the kinds whose values are whole position numbers (all but knobs and trim pots).
inline bool isStepped(const Control& c) {
    return c.type != kKnob && c.type != kTrimPot;
}

// Travel position 0..1 of the control's cached value, by its taper, log or linear law.
double positionOf(const Control& control);
// The value at a travel position 0..1 (the inverse of positionOf).
float valueAt(const Control& control, double position);
// The position number of a stepped control: value - minValue, rounded.
int indexOf(const Control& control);
// The sweep of the control's travel in degrees, with the kind's default.
double sweepOf(const Control& control);
// The scale factor of toggles, buttons and radio rows: size when positive, else 1.
double scaleFactorOf(const Control& control);

// Shared read-outs: "%+.1f dB" (e.g. "-2.4 dB", "+3.0 dB") and "%.0f %" (e.g. "43 %").
std::string formatSignedDb(float value);
std::string formatPercent(float value);
// "%.1f : 1" (e.g. "3.0 : 1").
std::string formatRatio(float value);
// A time in milliseconds: "%.1f ms" below 10 ms, else "%.0f ms" ("9.9 ms", "10 ms").
std::string formatMilliseconds(float ms);
// A time in seconds: "%.0f ms" of its milliseconds below 1 s, else "%.1f s" ("999 ms", "1.0 s").
std::string formatSeconds(float seconds);

} // namespace orv::ui
