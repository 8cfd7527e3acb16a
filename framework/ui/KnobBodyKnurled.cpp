// Knob looks with a knurled or fluted skirt: the knurled black knob (4), the machined spun cap
// (5), the fluted knob (7) and the knurled skirt ring (11).
#include "framework/ui/Draw.h"
#include "framework/ui/Knob.h"
#include "framework/ui/KnobBodies.h"
#include "framework/ui/Paint.h"
#include "framework/ui/Theme.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace orv::ui {
namespace {

const double kLight = radians(-40); // highlights sit up and to the left

// A soft white highlight disc inside the shape already clipped to.
void highlight(CGPoint centre, double radius, double alpha) {
    fillRadial(circle(centre, radius),
               plat::Gradient(plat::Color::white(alpha), plat::Color::white(0)), {0, 0});
}

// Marks the value on a spun cap of radius R in one of three ways. The order of the tests matters:
// pointerLine wins at any size when there is a cap colour, and the dot is left for large knobs
// with a cap colour but no pointerLine.
void spunCapIndicator(const KnobGeometry& g, double R) {
    const Theme& t = theme();
    const double r = g.r;
    if (g.capColor >= 0 && t.pointerLine) {
        line(polar(g.c, 0.22 * R, g.av), polar(g.c, 0.9 * R, g.av), std::max(0.06 * r, 2.0),
             rgb(g.capColor, 1));
    } else if (g.capColor < 0 || r < 30) {
        // Without a cap colour, or on a small knob, a short line in the theme's pointer colour is
        // used. A small knob therefore does not show its cap colour here.
        line(polar(g.c, 0.5 * R, g.av), polar(g.c, 0.93 * R, g.av), std::max(0.05 * r, 1.8),
             rgb(t.pointer, 1));
    } else {
        const CGPoint p = polar(g.c, 0.8 * R, g.av);
        // For r = 40 the dot has a radius of 2.6 and sits in a halo of 6.24 that fades to nothing.
        // The halo goes first so the dot stays crisp.
        const double d = std::max(0.065 * r, 2.5);
        fillRadial(circle(p, 2.4 * d), plat::Gradient(rgb(g.capColor, 0.45), rgb(g.capColor, 0)),
                   {0, 0});
        fillRadial(circle(p, d), plat::Gradient(mixWhite(g.capColor, 0.55), rgb(g.capColor, 1)),
                   {-0.2, 0.3});
    }
}

} // namespace

// Stacks discs of falling radius, each leaving the rim of the one below visible: the knurl out to
// r, a collar at 0.86 r and a dome at 0.72 r. Changing one radius means checking its neighbours
// and the two pointer marks.
void drawKnobKnurled(const KnobGeometry& g) {
    const int pointer = theme().pointer;
    const CGPoint c = g.c;
    const double r = g.r;
    const plat::BezierPath body = circle(c, r);
    shadowed(0.16 * r, 0.45 * r, 0.85, [&] { fill(body, rgb(0x050505, 1)); });
    fillRadial(body, rgbStops({{0x3A3A40, 0}, {0x141416, 0.55}, {0x050505, 1}}), {-0.25, 0.4});

    // Small knobs get fewer teeth so that they stay apart: at r = 15, 72 lines would sit about 1.3
    // apart while each is 0.8 wide.
    const int n = g.big ? 72 : 40;
    for (int i = 0; i < n; ++i) {
        const double a = 2 * std::numbers::pi * i / n;
        // The white alpha runs from 0.04 on the side away from the light to 0.17 at the upper
        // left.
        line(polar(c, 0.87 * r, a), polar(c, 0.995 * r, a), std::max(0.025 * r, 0.8),
             plat::Color::white(lightFacing(a) * 0.13 + 0.04));
    }
    fillLinear(circle(c, 0.86 * r), plat::Gradient(rgb(0x2E2E33, 1), rgb(0x070708, 1)), -90);

    const plat::BezierPath dome = circle(c, 0.72 * r);
    fillRadial(dome, rgbStops({{0x46464D, 0}, {0x1E1E22, 0.6}, {0x0E0E10, 1}}), {-0.3, 0.45});
    stroke(dome, plat::Color::white(0.12), 0.8);
    // The highlight reaches 0.38 r + 0.42 r = 0.8 r from the centre, past the dome's edge at 0.72
    // r, so it needs the clip.
    clipped(dome, [&] { highlight(polar(c, 0.38 * r, kLight), 0.42 * r, 0.2); });
    stroke(circle(c, r - 0.4), plat::Color::black(0.9), 1);

    const double w = std::max(0.07 * r, 2.0);
    // The value shows twice, on the dome and on the knurl, with the collar between left unmarked.
    line(polar(c, 0.18 * r, g.av), polar(c, 0.68 * r, g.av), w, rgb(pointer, 1));
    line(polar(c, 0.88 * r, g.av), polar(c, 0.99 * r, g.av), 0.9 * w, rgb(pointer, 1));
}

// Each optional colour has its own part: knobColor tints the skirt or the arc, knobColor2 the cap,
// and capColor the inner ring and indicator. The arc is drawn after the cap and the indicator
// last, so neither is covered.
void drawKnobSpunCap(const KnobGeometry& g) {
    const Theme& t = theme();
    const CGPoint c = g.c;
    const double r = g.r;
    const plat::BezierPath body = circle(c, r);
    shadowed(0.18 * r, 0.5 * r, 0.9, [&] { fill(body, rgb(0x050505, 1)); });
    fillRadial(body, rgbStops({{0x2C2D31, 0}, {0x121214, 0.6}, {0x060607, 1}}), {-0.25, 0.4});
    // With arcFromKnob set, knobColor belongs to the value arc and the skirt stays black.
    if (g.knobColor >= 0 && !t.arcFromKnob)
        fillRadial(body,
                   stops({{mixWhite(g.knobColor, 0.22), 0},
                          {rgb(g.knobColor, 1), 0.45},
                          {mixBlack(g.knobColor, 0.55), 1}}),
                   {-0.25, 0.4});

    const int n = g.big ? 110 : 60;
    for (int i = 0; i < n; ++i) {
        const double a = 2 * std::numbers::pi * i / n;
        // Even lines follow the light with an alpha of 0.05 to 0.21; odd ones stay at 0.03, which
        // makes the skirt look grooved.
        const double alpha = i % 2 == 0 ? lightFacing(a) * 0.16 + 0.05 : 0.03;
        line(polar(c, 0.8 * r, a), polar(c, 0.995 * r, a), std::max(0.016 * r, 0.6),
             plat::Color::white(alpha));
    }
    // This disc meets the inner ends of the grooves at 0.8 r. The cap at 0.74 r leaves a narrow
    // collar of it in view.
    fillLinear(circle(c, 0.8 * r), plat::Gradient(rgb(0x55565C, 1), rgb(0x0A0A0B, 1)), -90);

    const double R = 0.74 * r;
    const plat::BezierPath cap = circle(c, R);
    if (g.knobColor2 >= 0)
        fillRadial(cap, plat::Gradient(mixWhite(g.knobColor2, 0.15), mixBlack(g.knobColor2, 0.45)),
                   {-0.3, 0.4});
    else
        fill(cap, rgb(0x26272B, 1));
    clipped(cap, [&] {
        // The wedges overshoot the cap by one unit and rely on the clip. Their sheen is strongest
        // at -45 and 135 degrees, where the alpha reaches 0.22, and never falls below 0.02.
        spunWedges(c, R + 1, 144, [](const plat::BezierPath& w, double a) {
            fill(w, plat::Color::white(std::pow(std::abs(std::cos(a + std::numbers::pi / 4)), 6) * 0.2 + 0.02));
        });
        // The spacing is fixed at 1.6 units rather than scaled, so larger caps carry more rings: r
        // = 40 gives R = 29.6 and 18 rings.
        for (double rho = 2; rho < R; rho += 1.6) {
            const bool odd = static_cast<long>(std::trunc(10 * rho)) % 2 != 0;
            stroke(circle(c, rho), odd ? plat::Color::white(0.035) : plat::Color::black(0.035),
                   0.5);
        }
    });
    stroke(cap, plat::Color::white(0.16), 1);
    if (g.capColor >= 0 && t.pointerLine)
        stroke(circle(c, R - std::max(0.035 * r, 1.2)), rgb(g.capColor, 0.9),
               std::max(0.045 * r, 1.2));
    stroke(circle(c, r - 0.4), plat::Color::black(0.9), 1);

    // arcColor also switches the arc on: when it is negative there is no track and no arc, even
    // with arcFromKnob set. The band lies over the grooves; for r = 40 it is 4.4 wide and covers
    // 33 to 37.4.
    if (t.arcColor >= 0) {
        const double W = std::max(0.11 * r, 2.6);
        auto coarse = [&](double from, double to) {
            plat::BezierPath p = knobArc(c, 0.88 * r, from, to, 0.05);
            p.lineCap = plat::LineCap::Round;
            p.lineJoin = plat::LineJoin::Round;
            return p;
        };
        stroke(coarse(radians(-g.sweep), radians(g.sweep)), plat::Color::black(0.45), W);
        if (g.hasValueArc()) {
            // The knob's own colour replaces arcColor only if the theme asks for it and the knob
            // has one.
            const int k = t.arcFromKnob && g.knobColor >= 0 ? g.knobColor : t.arcColor;
            glow(2.2 * W, rgb(k, 0.85), [&] { stroke(coarse(g.a0, g.av), rgb(k, 1), W); });
        }
    }
    spunCapIndicator(g, R);
}

// The outline itself turns with the value, unlike the other round bodies. This look takes none of
// the caller's three colours; its pointer is a fixed off-white.
void drawKnobFluted(const KnobGeometry& g) {
    const CGPoint c = g.c;
    const double r = g.r;
    const double L = std::max(0.16 * r, 3.0);
    const plat::Color travel = tickColor().withAlpha(0.55);
    // These two thin arcs join the inner and outer ends of the scale ticks, so r + 3 and L must
    // match R1 and L in drawScale.
    for (double radius : {r + 3, r + 3 + L}) {
        plat::BezierPath arc;
        // appendArc counts degrees from three o'clock, hence the -90: a sweep of 135 becomes -225
        // to 45.
        arc.appendArc(c, radius, -g.sweep - 90, g.sweep - 90, false);
        stroke(arc, travel, 0.7);
    }

    plat::BezierPath outline;
    for (int i = 0; i <= 240; ++i) {
        const double a = 2 * std::numbers::pi * i / 240;
        // The absolute cosine peaks eight times a turn, giving eight lobes. At the value angle the
        // radius is r; 22.5 degrees further the cosine is 0 and it drops to 0.9 r. The power below
        // 1 makes broad lobes with narrow grooves.
        const double rho = (0.9 + 0.1 * std::pow(std::abs(std::cos(4 * (a - g.av))), 0.55)) * r;
        if (i == 0)
            outline.moveTo(polar(c, rho, a));
        else
            outline.lineTo(polar(c, rho, a));
    }
    outline.closePath();
    shadowed(0.16 * r, 0.42 * r, 0.85, [&] { fill(outline, rgb(0x050505, 1)); });
    fillRadial(outline, rgbStops({{0x3C3D42, 0}, {0x16171A, 0.5}, {0x050506, 1}}), {-0.3, 0.45});
    stroke(outline, plat::Color::black(0.9), 1);

    for (int k = 0; k < 8; ++k) {
        // One streak per lobe, 45 degrees apart and turning with the knob. Brightness comes from
        // the resulting angle, so the light itself stays at the upper left.
        const double a = g.av + k * std::numbers::pi / 4;
        line(polar(c, 0.8 * r, a), polar(c, 0.97 * r, a), std::max(0.05 * r, 1.0),
             plat::Color::white(lightFacing(a) * 0.12 + 0.04));
    }
    fillLinear(circle(c, 0.76 * r), plat::Gradient(rgb(0x2A2B2F, 1), rgb(0x060607, 1)), -90);
    const plat::BezierPath cap = circle(c, 0.6 * r);
    fillRadial(cap, rgbStops({{0x4A4B52, 0}, {0x1B1C1F, 0.55}, {0x0A0A0B, 1}}), {-0.3, 0.45});
    // The highlight reaches 0.64 r, beyond the cap's 0.6 r, and is cut off by the clip.
    clipped(cap, [&] { highlight(polar(c, 0.3 * r, kLight), 0.34 * r, 0.28); });
    stroke(cap, plat::Color::white(0.1), 0.8);

    plat::BezierPath pointer;
    // A triangle with its tip out on the value lobe and its base 0.13 radians to either side,
    // pointing outwards from the cap's edge.
    pointer.moveTo(polar(c, 0.86 * r, g.av));
    pointer.lineTo(polar(c, 0.66 * r, g.av - 0.13));
    pointer.lineTo(polar(c, 0.66 * r, g.av + 0.13));
    pointer.closePath();
    fill(pointer, rgb(0xF4F2EC, 1));
}

// Draws a skirt alone: the middle stays unpainted, so whatever was drawn there before remains
// visible.
void drawKnobSkirtRing(const KnobGeometry& g) {
    const CGPoint c = g.c;
    const double r = g.r;
    plat::BezierPath ring = circle(c, r);
    ring.appendPath(circle(c, 0.74 * r));
    // The even-odd rule makes the inner circle a hole whichever way the two circles run. The
    // shadow fill, the clip and the outline all use this same path.
    ring.windingRule = plat::WindingRule::EvenOdd;

    shadowed(0.08 * r, 0.25 * r, 0.8, [&] { fill(ring, rgb(0x6E7075, 1)); });
    clipped(ring, [&] {
        fillOval(c, r, rgb(0xC9CBCF, 1), rgb(0x5E6065, 1), -70);
        // The teeth run exactly from edge to edge, and the clip trims their square ends to the
        // curved rims. Lit and dark teeth alternate; 72 is even, so the pattern closes without two
        // alike side by side.
        for (int i = 0; i < 72; ++i) {
            const double a = 2 * std::numbers::pi * i / 72;
            line(polar(c, 0.74 * r, a), polar(c, r, a), std::max(0.03 * r, 0.7),
                 i % 2 == 0 ? plat::Color::white(lightFacing(a) * 0.3 + 0.1)
                            : plat::Color::black(0.22));
        }
    });
    stroke(ring, plat::Color::black(0.6), 0.8);
    line(polar(c, 0.74 * r + 1, g.av), polar(c, r - 1, g.av), std::max(0.07 * r, 1.6),
         rgb(0x1A1B1E, 1));
    // The white line is thinner and half a unit shorter at each end than the dark one below, which
    // leaves a dark border around it. For r = 40 the widths are 1.2 and 2.8.
    line(polar(c, 0.74 * r + 1.5, g.av), polar(c, r - 1.5, g.av), std::max(0.03 * r, 0.8),
         plat::Color::white(0.85));
}

} // namespace orv::ui
