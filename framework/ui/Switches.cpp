/*
 * Draws three switch-like controls into the current canvas: a toggle, a rotary selector and a row
 * or column of cells. Each function returns at once when there is no canvas and keeps no state;
 * the value to show comes in as an argument. The cells take their colours from the shared theme,
 * and a button image hook may take over single cells.
 */
#include "framework/ui/Switches.h"

#include "framework/ui/Draw.h"
#include "framework/ui/Paint.h"
#include "framework/ui/Theme.h"

#include <AppKit/Canvas.h>

#include <algorithm>

namespace orv::ui {

void drawToggle(CGPoint c, bool on, std::string_view top, std::string_view bottom, double s) {
    if (!cg()) return;
    // The legend stops shrinking at s = 0.85: a toggle at s = 0.5 still gets 7.225, not 4.25.
    const double legend = std::max(s, 0.85) * 8.5;
    text(top, {c.x, c.y - 30 * s}, legend, on ? silkDim() : silk(), !on, 0.4);
    text(bottom, {c.x, c.y + 30 * s}, legend, on ? silk() : silkDim(), on, 0.4);

    fillOval(c, 10 * s, rgb(0xDADADC, 1), rgb(0x55565A, 1), -90);
    stroke(circle(c, 10 * s), plat::Color::black(0.6), 1);
    fill(circle(c, 5 * s), rgb(0x151515, 1));

    shadowed(3 * s, 4 * s, 0.7, [&] {
        // y grows downwards here, so on moves the tip to 18·s below the centre, towards the bottom
        // legend.
        const CGPoint tip{c.x, c.y + (on ? 18 : -18) * s};
        line(c, tip, 5 * s, rgb(0xC9C9CC, 1));
        fillRadial(circle(tip, 4.5 * s), plat::Gradient(plat::Color::white(), rgb(0x8A8A90, 1)),
                   {-0.4, 0.4});
    });
}

void drawSelector(CGPoint c, double r, int index, const std::vector<std::string>& labels,
                  double sweep) {
    if (!cg()) return;
    const int n = static_cast<int>(labels.size());
    // At least 1, so a single label does not divide by 0 and lands at -sweep. With 5 labels and a
    // sweep of 150 the positions are -150, -75, 0, 75 and 150 degrees.
    const double d = std::max(n - 1, 1);
    const double z = r < 14 ? 7.5 : 8.5;
    for (int i = 0; i < n; ++i) {
        const double a = radians(i * 2 * sweep / d - sweep);
        line(polar(c, r + 3, a), polar(c, r + 6, a), 1.1, silk());
        const bool selected = i == index;
        text(labels[static_cast<size_t>(i)], polar(c, r + 7 + z, a), z,
             selected ? silk() : silkDim(), selected, 0.2);
    }

    // The labels' formula again; the two must change together or the pointer misses its label.
    const double A = radians(index * 2 * sweep / d - sweep);
    const double quarter = radians(90);
    plat::BezierPath pointer;
    pointer.moveTo(polar(c, r, A));
    pointer.lineTo(polar(c, 0.24 * r, A + quarter));
    pointer.lineTo(polar(c, 0.55 * r, A + 2 * quarter));
    pointer.lineTo(polar(c, 0.24 * r, A - quarter));
    pointer.closePath();

    shadowed(3, 6, 0.9, [&] {
        fillOval(c, 0.62 * r, rgb(0x55565C, 1), rgb(0x0C0C0E, 1), -90);
        fillLinear(pointer, plat::Gradient(rgb(0x4A4B51, 1), rgb(0x0E0E10, 1)), -90);
    });
    clipped(pointer, [&] {
        // 0.7071 is the sine of 45 degrees: the highlight sits 0.3·r up and to the left whatever
        // the pointer's angle, and the clip keeps it on the pointer.
        const CGPoint sheen{c.x - 0.3 * r * 0.7071, c.y - 0.3 * r * 0.7071};
        fillRadial(circle(sheen, 0.55 * r),
                   plat::Gradient(plat::Color::white(0.28), plat::Color::white(0)), {0, 0});
    });
    stroke(pointer, plat::Color::white(0.32), 0.9);
    line(polar(c, 0.25 * r, A), polar(c, 0.95 * r, A), 1.8, rgb(0xF2F2F2, 1));
}

void drawRadioRow(CGPoint c, int index, const std::vector<std::string>& labels, bool lastSelectsAll,
                  bool vertical, double s, double spacing) {
    if (!cg()) return;
    const Theme& t = theme();
    const int n = static_cast<int>(labels.size());
    const double W = 28 * spacing * s, H = 18 * s;
    const double step = vertical ? 24 * s : 34 * spacing * s;
    const bool allLit = lastSelectsAll && index == n - 1;
    const ButtonImageHook& hook = buttonImageHook();

    for (int i = 0; i < n; ++i) {
        const std::string& label = labels[static_cast<size_t>(i)];
        // Centres the group on c: three cells sit at -1, 0 and 1 steps, four at -1.5, -0.5, 0.5
        // and 1.5.
        const double o = (i - (n - 1) / 2.0) * step;
        const CGPoint p = vertical ? CGPoint{c.x, c.y + o} : CGPoint{c.x + o, c.y};
        const CGRect cell = CGRectMake(p.x - W / 2, p.y - H / 2, W, H);
        const bool lit = i == index || allLit;
        // An empty hook must be skipped, since calling an empty std::function throws. When the
        // hook answers false, the cell is still drawn here.
        if (hook && hook(cell, lit, label, s)) continue;

        const plat::BezierPath body = plat::BezierPath::roundedRect(cell, 2.5 * s, 2.5 * s);
        shadowed(lit ? 1 : 2.5, lit ? 2 : 3.5, 0.9, [&] {
            if (lit)
                fillLinear(body, plat::Gradient(mixWhite(t.led, 0.4), mixBlack(t.led, 0.3)), -90);
            else
                fillLinear(body, plat::Gradient(rgb(t.buttonTop, 1), rgb(t.buttonBottom, 1)), -90);
        });
        stroke(body, plat::Color::black(0.7), 1);

        if (lit && t.buttonStyle <= 2 && t.ledGlow)
            fillRadial(circle(p, 20 * s), plat::Gradient(rgb(t.led, 0.3), rgb(t.led, 0)), {0, 0});

        const plat::Color ink =
            lit ? rgb(0x101010, 1) : (t.cellLabel >= 0 ? rgb(t.cellLabel, 1) : silk());
        text(label, p, std::max(s, 0.9) * 8.5, ink, true, 0.2);
    }
}

} // namespace orv::ui
