/*
 * Draws rotary knobs and trim pots. drawKnob limits the value, packs position, angles and colours
 * into a KnobGeometry, draws the printed scale, and then offers the body to the knob image hook;
 * if the hook is unset or returns false, theme().knobStyle picks a body function. The glow ring
 * look branches off before both the scale and the hook. The arc, light and tick colour helpers are
 * shared with those body functions.
 */
#include "framework/ui/Knob.h"

#include "framework/ui/Draw.h"
#include "framework/ui/KnobBodies.h"
#include "framework/ui/Paint.h"
#include "framework/ui/Theme.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace orv::ui {
namespace {

float knobPosition(float value) {
    // std::clamp would pass a NaN through and spoil every angle derived from it. Infinities also
    // go to 0, so +inf draws at the start of travel, not the end.
    return std::isfinite(value) ? std::clamp(value, 0.0f, 1.0f) : 0.0f;
}

void drawScale(const KnobGeometry& g, const std::vector<std::string>* labels, int steps) {
    const int n = labels ? static_cast<int>(labels->size()) : steps;
    // Fewer than two positions would make angleAt divide by zero, so a single label draws nothing.
    if (n < 2) return;
    const Theme& t = theme();
    const plat::Color ink = tickColor();
    const double L = std::max(0.16 * g.r, 3.0);
    const double R1 = g.r + 3, R2 = R1 + L;
    const double tickWidth = g.big ? 1.4 : 1.0;
    const double dot = g.big ? 1.5 : 1.15;
    const double labelSize = g.big ? 9.5 : 7.5;
    const double labelRadius = R2 + 0.95 * labelSize;
    auto angleAt = [&](double position) {
        // With n = 11 and sweep 135, position 0 gives -135 degrees, 5 gives 0 and 10 gives 135.
        // Fractions are valid and place the minor ticks.
        return radians(2 * g.sweep * position / (n - 1) - g.sweep);
    };

    for (int i = 0; i < n; ++i) {
        const double a = angleAt(i);
        if (t.tickDots)
            fill(circle(polar(g.c, R1 + L / 2, a), dot), ink);
        else
            line(polar(g.c, R1, a), polar(g.c, R2, a), tickWidth, ink);
        if (labels)
            text((*labels)[static_cast<size_t>(i)], polar(g.c, labelRadius, a), labelSize, ink,
                 false, 0.2);
        // Minor ticks fill the gap after position i, so the last position has none. With m = 4
        // they fall at i + 0.2, 0.4, 0.6 and 0.8.
        if (g.big && i < n - 1 && t.minorTicks > 0) {
            const int m = t.minorTicks;
            for (int j = 1; j <= m; ++j) {
                const double am = angleAt(i + static_cast<double>(j) / (m + 1));
                line(polar(g.c, R1, am), polar(g.c, R1 + L / 2, am), 0.8, ink.withAlpha(0.7));
            }
        }
    }
}

} // namespace

bool KnobGeometry::hasValueArc() const {
    return std::abs(av - a0) > 0.01;
}

plat::BezierPath knobArc(CGPoint c, double radius, double a0, double a1, double step) {
    const double span = a1 - a0;
    // Only the count uses the absolute span; the points keep its sign, so a bipolar arc left of
    // twelve o'clock runs anticlockwise. A 270 degree arc at step 0.03 gets 157 segments.
    const int n = std::max(2, static_cast<int>(std::abs(span) / step));
    plat::BezierPath p;
    p.moveTo(polar(c, radius, a0));
    for (int i = 1; i <= n; ++i)
        p.lineTo(polar(c, radius, a0 + span * i / n));
    return p;
}

double lightFacing(double a) {
    return 0.5 * std::cos(a + std::numbers::pi / 4) + 0.5;
}

plat::Color tickColor() {
    const Theme& t = theme();
    return rgb(t.tick >= 0 ? t.tick : t.silk, 1);
}

void drawKnob(CGPoint center, double radius, float value, const std::vector<std::string>* labels,
              double sweep, int capColor, int steps, int knobColor2, int knobColor, bool bipolar) {
    if (!cg()) return;
    const float v = knobPosition(value);
    const KnobGeometry g{center,
                         radius,
                         v,
                         sweep,
                         radians(2 * sweep * v - sweep),
                         bipolar ? 0.0 : radians(-sweep),
                         radius >= 30,
                         capColor,
                         knobColor,
                         knobColor2};
    const int style = theme().knobStyle;
    if (style == kKnobGlowRing) {
        drawKnobGlowRing(g);
        return;
    }
    drawScale(g, labels, steps);

    if (const KnobImageHook& hook = knobImageHook()) {
        // Frames are scaled to a 135 degree half travel so the pictured angle matches the sweep:
        // at v = 1, sweep 108 gives 0.9. A sweep above 135 gives frames outside 0..1.
        const float frame = 0.5f + (v - 0.5f) * static_cast<float>(sweep / 135.0);
        if (hook(center, radius, frame, capColor)) return;
    }

    switch (style) {
    case kKnobKnurled:
        drawKnobKnurled(g);
        break;
    case kKnobSpunCap:
        drawKnobSpunCap(g);
        break;
    case kKnobLightCap:
        drawKnobLightCap(g);
        break;
    case kKnobFluted:
        drawKnobFluted(g);
        break;
    case kKnobChickenHead:
        drawKnobChickenHead(g);
        break;
    case kKnobArcBand:
        drawKnobArcBand(g);
        break;
    case kKnobSkirtRing:
        drawKnobSkirtRing(g);
        break;
    default:
        drawKnobDefaultFamily(g, style);
        break;
    }
}

void drawTrimPot(CGPoint c, double r, float value) {
    if (!cg()) return;
    const float v = knobPosition(value);
    for (int i = 0; i <= 10; ++i) {
        const double a = radians(27.0 * i - 135);
        line(polar(c, r + 3, a), polar(c, r + 5.5, a), 0.9, silk());
    }
    fillOval(c, r + 1.5, plat::Color::black(0.45), plat::Color::white(0.25), -90);
    fillRadial(circle(c, r), plat::Gradient(rgb(0xE8E8EA, 1), rgb(0x77787E, 1)), {-0.3, 0.3});
    const double a = radians(v * 270.0 - 135);
    // The slot runs through the centre to the opposite side, so neither end is marked as the
    // pointer.
    line(polar(c, 0.85 * r, a), polar(c, 0.85 * r, a + std::numbers::pi), 0.28 * r,
         rgb(0x2A2A2E, 1));
}

} // namespace orv::ui
