// Knob looks with a plain body and cap: the default family (0 to 3), the light cap (6) and the
// chicken-head bar (8).
#include "framework/ui/Draw.h"
#include "framework/ui/KnobBodies.h"
#include "framework/ui/Paint.h"
#include "framework/ui/Theme.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace orv::ui {
namespace {


// Sum of the three colour bytes, 0 to 765, used as a rough brightness; 0x202020 gives 96.
int byteSum(int c) {
    return ((c >> 16) & 0xFF) + ((c >> 8) & 0xFF) + (c & 0xFF);
}

} // namespace

// Paints from the outside in: body, ribs, ring, cap, then pointer. A style that matches none of
// the named ones gets the radial body and the 0.7 cap, without ribs or ring.
void drawKnobDefaultFamily(const KnobGeometry& g, int style) {
    const Theme& t = theme();
    const CGPoint c = g.c;
    const double r = g.r;
    const plat::BezierPath body = circle(c, r);
    shadowed(0.1 * r, 0.25 * r, 0.75, [&] { fill(body, rgb(0x0A0A0A, 1)); });
    if (style == kKnobChrome)
        fillLinear(
            body, rgbStops({{0xF2F2F4, 0}, {0xA9AAB0, 0.5}, {0xE6E6EA, 0.75}, {0x7D7E84, 1}}), -60);
    else if (style == kKnobFlat)
        fillLinear(body, plat::Gradient(rgb(t.knobTop, 1), rgb(t.knobBottom, 1)), -90);
    else
        fillRadial(body, plat::Gradient(rgb(t.knobTop, 1), rgb(t.knobBottom, 1)), {-0.35, 0.45});

    // The cap radius must stay inside the decoration around it. For a ribbed ring knob with r = 40
    // the cap ends at 28, the ring covers 30.6 to 33.4 and the ribs start at 33.6.
    const double rc = style == kKnobChrome ? 0.74 * r : style == kKnobFlat ? 0.62 * r : 0.7 * r;
    if (style == kKnobRibbed || style == kKnobRibbedRing) {
        const int n = g.big ? 56 : 28;
        for (int i = 0; i < n; ++i) {
            const double a = 2 * std::numbers::pi * i / n;
            line(polar(c, 0.84 * r, a), polar(c, 0.985 * r, a), 0.9, plat::Color::white(0.07));
        }
    }
    if (style == kKnobRibbedRing) {
        stroke(circle(c, 0.8 * r), rgb(0xD8DADD, 1), std::max(0.07 * r, 1.5));
        stroke(circle(c, 0.8 * r), plat::Color::white(0.5), 0.6);
    }

    const plat::BezierPath cap = circle(c, rc);
    // The test is >= 0 because 0 is a real colour, black; only negative values fall back to the
    // theme's cap colours.
    if (g.capColor >= 0)
        fillLinear(cap, plat::Gradient(mixWhite(g.capColor, 0.25), mixBlack(g.capColor, 0.45)),
                   -90);
    else
        fillLinear(cap, plat::Gradient(rgb(t.capTop, 1), rgb(t.capBottom, 1)), -90);
    stroke(cap, plat::Color::white(0.14), 0.8);
    stroke(circle(c, r - 0.4), plat::Color::black(0.8), 0.8);

    const double w = std::max(0.075 * r, 1.6);
    // Chrome repeats the pointer as a dark mark outside the cap, since the main pointer stops at
    // 0.95 rc.
    if (style == kKnobChrome)
        line(polar(c, 1.02 * rc, g.av), polar(c, 0.97 * r, g.av), 0.8 * w, rgb(0x1A1A1A, 1));
    line(polar(c, 0.2 * r, g.av), polar(c, 0.95 * rc, g.av), w, rgb(t.pointer, 1));
}

void drawKnobLightCap(const KnobGeometry& g) {
    const CGPoint c = g.c;
    const double r = g.r;
    const plat::BezierPath body = circle(c, r);
    shadowed(0.16 * r, 0.45 * r, 0.8, [&] { fill(body, rgb(0x101112, 1)); });
    fillRadial(body, rgbStops({{0xE6E9ED, 0}, {0xA9ADB3, 0.45}, {0x5E6268, 0.85}, {0x3A3D42, 1}}),
               {-0.35, 0.45});
    stroke(circle(c, 0.9 * r), plat::Color::black(0.25), std::max(0.03 * r, 0.8));

    // One colour feeds both gradient ends, so a lighter and a darker shade follow from whichever
    // source is used.
    const int cc = g.capColor >= 0 ? g.capColor : theme().capTop;
    const double R = 0.68 * r;
    const plat::BezierPath cap = circle(c, R);
    shadowed(0.04 * r, 0.08 * r, 0.6, [&] {
        fillRadial(cap, plat::Gradient(mixWhite(cc, 0.3), mixBlack(cc, 0.35)), {-0.3, 0.4});
    });
    // The gloss oval is placed from the centre alone, not from the value angle, so the reflection
    // stays still while the pointer turns.
    fillLinear(plat::BezierPath::oval(CGRectMake(c.x - 0.7 * R, c.y - 0.85 * R, 0.95 * R, 0.6 * R)),
               plat::Gradient(plat::Color::white(0.45), plat::Color::white(0)), -90);
    stroke(cap, plat::Color::black(0.45), 0.8);
    // A single line runs from the cap across its edge at 0.68 r and onto the metal body, ending at
    // 0.94 r.
    line(polar(c, 0.15 * R, g.av), polar(c, 0.94 * r, g.av), std::max(0.065 * r, 1.6),
         plat::Color::white());
}

// The bar itself is the pointer, so its whole outline is built in local coordinates and turned by
// the value angle. There is no round body under it.
void drawKnobChickenHead(const KnobGeometry& g) {
    const CGPoint c = g.c;
    const double r = g.r;
    const double ca = std::cos(g.av), sa = std::sin(g.av);
    // Local (u, w) in units of r, turned so that local −w points along the value angle.
    auto at = [&](double u, double w) {
        // At angle 0, at(0, -1) is r above the centre; at 90 degrees sa is 1 and the same point
        // lands r to the right.
        return CGPoint{c.x + r * (u * ca - w * sa), c.y + r * (u * sa + w * ca)};
    };
    const int cc = g.capColor >= 0 ? g.capColor : theme().capTop;

    plat::BezierPath bar;
    // Four curves mirrored about u = 0: the tip at w = -1.04 reaches slightly past r, the bar is
    // widest at u = 0.5 and -0.5, and its blunt tail ends at w = 0.66. curveTo takes the end point
    // first, then the two control points.
    bar.moveTo(at(0, -1.04));
    bar.curveTo(at(0.5, 0.02), at(0.1, -0.92), at(0.5, -0.4));
    bar.curveTo(at(0, 0.66), at(0.5, 0.42), at(0.3, 0.66));
    bar.curveTo(at(-0.5, 0.02), at(-0.3, 0.66), at(-0.5, 0.42));
    bar.curveTo(at(0, -1.04), at(-0.5, -0.4), at(-0.1, -0.92));
    bar.closePath();

    // This flat fill is there to cast the shadow; the gradient below covers the same shape.
    shadowed(0.14 * r, 0.35 * r, 0.75, [&] { fill(bar, rgb(cc, 1)); });
    fillRadial(bar, stops({{mixWhite(cc, 0.3), 0}, {rgb(cc, 1), 0.5}, {mixBlack(cc, 0.45), 1}}),
               {-0.3, 0.35});
    // The ridge uses at() and turns with the bar, while the gloss oval keeps its place on the
    // panel. The clip stops the oval from spilling beyond the bar as it turns.
    clipped(bar, [&] {
        plat::BezierPath ridge;
        ridge.moveTo(at(-0.16, -0.7));
        ridge.lineTo(at(0.16, -0.7));
        ridge.lineTo(at(0.26, 0.4));
        ridge.lineTo(at(-0.26, 0.4));
        ridge.closePath();
        fill(ridge, plat::Color::white(0.1));
        fillLinear(
            plat::BezierPath::oval(CGRectMake(c.x - 0.55 * r, c.y - 0.75 * r, 0.8 * r, 0.6 * r)),
            plat::Gradient(plat::Color::white(0.3), plat::Color::white(0)), -90);
    });
    stroke(bar, plat::Color::black(0.5), 0.8);

    // Dark bars get a solid triangle near the tip, others a line. 0x4F4F4F sums to 237 and gets
    // the triangle, 0x505050 sums to 240 and gets the line.
    if (byteSum(cc) <= 239) {
        plat::BezierPath mark;
        mark.moveTo(at(0, -0.94));
        mark.lineTo(at(0.14, -0.52));
        mark.lineTo(at(-0.14, -0.52));
        mark.closePath();
        fill(mark, rgb(0xF4F1EA, 1));
    } else {
        line(at(0, -0.48), at(0, -0.92), std::max(0.07 * r, 1.4), rgb(0xFFF6E8, 0.95));
    }
}

} // namespace orv::ui
