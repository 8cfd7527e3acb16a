// Knob looks built around a value arc: the glowing segmented ring (9) and the modern knob with
// an arc band (10).
#include "framework/ui/Draw.h"
#include "framework/ui/KnobBodies.h"
#include "framework/ui/Paint.h"
#include "framework/ui/Theme.h"

#include <algorithm>
#include <cmath>

namespace orv::ui {

void drawKnobGlowRing(const KnobGeometry& g) {
    const Theme& t = theme();
    const CGPoint c = g.c;
    const double r = g.r;
    const plat::Color A = rgb(g.knobColor >= 0 ? g.knobColor : t.accent, 1);
    // Without a second colour both ends of the blend are A and the arc has one even colour.
    const plat::Color B = g.knobColor2 >= 0 ? rgb(g.knobColor2, 1) : A;
    const double Rr = r + std::max(0.3 * r, 6.0);
    const double W = std::max(0.17 * r, 3.0);
    auto fine = [&](double from, double to, plat::LineCap cap) {
        plat::BezierPath p = knobArc(c, Rr, from, to, 0.03);
        p.lineCap = cap;
        return p;
    };

    // The dark track spans the full travel and goes down first, so the value arc lies on top of
    // it.
    stroke(fine(radians(-g.sweep), radians(g.sweep), plat::LineCap::Round),
           plat::Color::black(0.38), W);
    if (g.hasValueArc()) {
        const double span = g.av - g.a0;
        // The arc is cut into pieces of about 0.06 radians, each with one flat colour, to imitate
        // a gradient along the curve. A 270 degree arc gives 78 pieces, and the last is blended
        // 77/78 of the way to B.
        const int n = std::max(2, static_cast<int>(std::abs(span) / 0.06));
        for (int k = 0; k < n; ++k) {
            const plat::Color colour = A.blended(B, static_cast<double>(k) / n).withAlpha(1);
            const bool end = k == 0 || k == n - 1;
            // Each piece runs 5% past its share to cover the seam with the next. Only the two
            // outer pieces have round caps; round caps inside would bulge over their neighbours.
            const plat::BezierPath seg = fine(g.a0 + span * k / n, g.a0 + span * (k + 1.05) / n,
                                              end ? plat::LineCap::Round : plat::LineCap::Butt);
            glow(1.6 * W, colour.withAlpha(0.55), [&] { stroke(seg, colour, W); });
        }
    }

    const plat::BezierPath body = circle(c, r);
    shadowed(0.12 * r, 0.45 * r, 0.85,
             [&] { fillLinear(body, plat::Gradient(rgb(t.capTop, 1), rgb(t.capBottom, 1)), -90); });
    fillLinear(body, plat::Gradient(plat::Color::white(0.1), plat::Color::white(0)), -90);
    stroke(circle(c, r - 0.5), plat::Color::white(0.08), 1);

    // This limit of 40 is separate from g.big, which starts at 30. Below it the pointer is a plain
    // line, from it upwards a glowing dot.
    if (r < 40) {
        line(polar(c, 0.36 * r, g.av), polar(c, 0.78 * r, g.av), std::max(0.1 * r, 2.0),
             rgb(t.pointer, 1));
    } else {
        glow(8, A.withAlpha(0.9), [&] {
            fillOval(polar(c, 0.8 * r, g.av), std::max(0.07 * r, 3.5), rgb(t.pointer, 1), A, -90);
        });
    }
}

void drawKnobArcBand(const KnobGeometry& g) {
    const CGPoint c = g.c;
    const double r = g.r;
    shadowed(0.14 * r, 0.45 * r, 0.85,
             [&] { fillOval(c, r, rgb(0x2E2F33, 1), rgb(0x050506, 1), -90); });
    stroke(circle(c, r - 0.5), plat::Color::white(0.14), 1);

    // t is the cap radius, and the value band lies between t and r. For r = 40, t is 31.2, the arc
    // is centred at 35.6 and ww is 7.04, which leaves 0.88 of dark body on either side.
    const double t = g.big ? 0.78 * r : 0.82 * r;
    if (g.knobColor >= 0 && g.hasValueArc()) {
        plat::BezierPath arc = knobArc(c, (r + t) / 2, g.a0, g.av, 0.04);
        arc.lineCap = plat::LineCap::Round;
        const double ww = std::max(0.8 * (r - t), 2.4);
        stroke(arc, rgb(g.knobColor, 1), ww);
        stroke(arc, mixWhite(g.knobColor, 0.6), 0.35 * ww);
    }

    shadowed(0.04 * r, 0.12 * r, 0.9,
             [&] { fillOval(c, t, rgb(0xDCDDE0, 1), rgb(0x7E8086, 1), -70); });
    const plat::BezierPath cap = circle(c, t);
    clipped(cap, [&] {
        // The wedges reach one unit past the cap and the clip trims them, so no gap shows at the
        // rim. The white streaks peak at -40 and 140 degrees, the dark ones at right angles to
        // them; the higher power makes the white ones narrower.
        spunWedges(c, t + 1, 180, [](const plat::BezierPath& w, double a) {
            fill(w, plat::Color::white(std::pow(std::abs(std::cos(a + radians(40))), 9) * 0.62));
            fill(w, plat::Color::black(std::pow(std::abs(std::cos(a - radians(50))), 3) * 0.34));
        });
        // Dividing by 9.5 keeps the ninth ring at about 0.95 t, clear of the cap's edge.
        for (int j = 1; j <= 9; ++j)
            stroke(circle(c, j * t / 9.5),
                   j % 2 ? plat::Color::white(0.05) : plat::Color::black(0.05), 0.5);
        fillRadial(circle(polar(c, 0.45 * t, radians(-40)), 0.5 * t),
                   plat::Gradient(plat::Color::white(0.45), plat::Color::white(0)), {0, 0});
    });
    stroke(cap, plat::Color::black(0.55), std::max(0.03 * r, 1.0));
    stroke(circle(c, t - 1), plat::Color::white(0.35), 0.7);

    const double w = std::max(0.06 * r, 1.4);
    // The pointer is split where the cap ends: dark on the bright cap, light on the black body, so
    // both halves stay visible.
    line(polar(c, 0.3 * t, g.av), polar(c, 0.93 * t, g.av), w, rgb(0x1A1B1E, 0.85));
    line(polar(c, 1.05 * t, g.av), polar(c, 0.95 * r, g.av), w, rgb(0xF2F2F2, 1));
}

} // namespace orv::ui
