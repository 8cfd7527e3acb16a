/*
 * Draws one illuminated push button into the current canvas. The entry point at the bottom bundles
 * its arguments and the current theme into a Button, offers the body to the button image hook, and
 * otherwise picks one of the look functions by the theme's buttonStyle. Each look paints back to
 * front with the helpers from Paint, body first and lamp or face on top, then its caption, so the
 * order of calls decides what covers what. Nothing is kept between calls.
 */
#include "framework/ui/LedButton.h"

#include "framework/ui/Draw.h"
#include "framework/ui/Fonts.h"
#include "framework/ui/Paint.h"
#include "framework/ui/Theme.h"

#include <AppKit/Font.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

namespace orv::ui {
namespace {


// Carries one call's inputs to the look functions. It holds the label as a view and the theme by
// reference, so it must not outlive the call that builds it.
struct Button {
    CGPoint c;
    bool lit;
    std::string_view label;
    double s;
    const Theme& t;

    // Below scale 0.9 the caption stops shrinking while the artwork goes on: a nominal 8 gives 7.2
    // at both 0.9 and 0.5, but 12 at 1.5.
    double captionSize(double nominal) const { return nominal * std::max(s, 0.9); }
    plat::Color captionInk() const { return lit ? silk() : silkDim(); }
    // The keycap of looks 0 and 3.
    plat::BezierPath keycap() const {
        return plat::BezierPath::roundedRect(CGRectMake(c.x - 16 * s, c.y - 10 * s, 32 * s, 20 * s),
                                             3 * s, 3 * s);
    }
    plat::Color led() const { return rgb(t.led, 1); }
};

void lookKeycapDot(const Button& b) {
    const plat::BezierPath cap = b.keycap();
    fillLinear(cap, plat::Gradient(rgb(b.t.buttonTop, 1), rgb(b.t.buttonBottom, 1)), -90);
    stroke(cap, plat::Color::black(0.8), 1);
    // The halo's radius of 12 exceeds the cap's half-height of 10, so it spills 2 units over the
    // top and bottom edges. It has to come before the lamp, which would otherwise be tinted by it.
    if (b.lit && b.t.ledGlow)
        fillRadial(circle(b.c, 12 * b.s), plat::Gradient(rgb(b.t.led, 0.55), rgb(b.t.led, 0)),
                   {0, 0});
    // An unlit lamp keeps the LED's hue: a component of 200 becomes 60 at the highlight and 30 at
    // the rim.
    const plat::Gradient lamp =
        b.lit ? plat::Gradient(mixWhite(b.t.led, 0.6), b.led())
              : plat::Gradient(mixBlack(b.t.led, 0.7), mixBlack(b.t.led, 0.85));
    fillRadial(circle(b.c, 3.8 * b.s), lamp, {-0.3, 0.3});
    text(b.label, {b.c.x, b.c.y + 20 * b.s}, b.captionSize(8), b.captionInk(), true, 0.6);
}

// Concentric parts, in units of s: bezel out to 20, dark groove to 18.5, light ring from 14.2 to
// 17.4 (a 3.2 stroke centred on 15.8) and metal cap to 12.58. Changing R moves them all, but the
// stroke widths stay, so check that cap and ring still keep their gap.
void lookLampRing(const Button& b) {
    const double s = b.s, R = 17 * s;
    shadowed(3 * s, 7 * s, 0.7,
             [&] { fillOval(b.c, R + 3 * s, rgb(0x3A3B40, 1), rgb(0x0E0F11, 1), -90); });
    fillOval(b.c, R + 1.5 * s, rgb(0x0A0A0B, 1), rgb(0x2A2B2E, 1), -90);

    const plat::BezierPath ring = circle(b.c, R - 1.2 * s);
    // Without ledGlow a lit ring still gets its bright colour and loses only the halo.
    if (b.lit && b.t.ledGlow)
        glow(12 * s, rgb(b.t.led, 0.95), [&] { stroke(ring, mixWhite(b.t.led, 0.25), 3.2 * s); });
    else
        stroke(ring, b.lit ? mixWhite(b.t.led, 0.25) : mixBlack(b.t.led, 0.8), 3.2 * s);

    const double Rc = 0.74 * R;
    fillOval(b.c, Rc, rgb(0x5A5C62, 1), rgb(0x1A1B1E, 1), -90);
    const plat::BezierPath cap = circle(b.c, Rc);
    clipped(cap, [&] {
        // The wedges reach 1 point past the cap and the clip trims them, so no gap shows at the
        // rim.
        spunWedges(b.c, Rc + 1, 72, [](const plat::BezierPath& w, double a) {
            // The sheen peaks at alpha 0.25 where a is 135 or 315 degrees, lower right and upper
            // left, and falls to 0.03 halfway between. The sixth power keeps the two streaks
            // narrow.
            fill(w, plat::Color::white(std::pow(std::abs(std::cos(a + std::numbers::pi / 4)), 6) * 0.22 + 0.03));
        });
    });
    stroke(cap, plat::Color::black(0.7), 1);
    text(b.label, {b.c.x, b.c.y + R + 14 * s}, b.captionSize(9), b.captionInk(), true, 0.8);
}

void lookLitFace(const Button& b) {
    const double s = b.s;
    shadowed(2 * s, 4 * s, 0.7, [&] {
        fillLinear(plat::BezierPath::roundedRect(
                       CGRectMake(b.c.x - 18 * s, b.c.y - 18 * s, 36 * s, 36 * s), 3 * s, 3 * s),
                   plat::Gradient(rgb(0x2A2C30, 1), rgb(0x08090A, 1)), -90);
    });
    const CGRect faceRect = CGRectMake(b.c.x - 15 * s, b.c.y - 15 * s, 30 * s, 30 * s);
    const plat::BezierPath face = plat::BezierPath::roundedRect(faceRect, 2 * s, 2 * s);
    if (b.lit) {
        // Both lit branches below share this gradient, so ledGlow changes only the halo and not
        // the face.
        const plat::Gradient g(mixWhite(b.t.led, 0.75), mixWhite(b.t.led, 0.25));
        if (b.t.ledGlow)
            glow(16 * s, rgb(b.t.led, 0.95), [&] { fillLinear(face, g, -90); });
        else
            fillLinear(face, g, -90);
        // The hot spot is a 22.5 unit disc centred in the 30 unit face. It is painted outside the
        // glow call so that it casts no halo of its own.
        fillRadial(plat::BezierPath::oval(CGRectInset(faceRect, 3.75 * s, 3.75 * s)),
                   plat::Gradient(plat::Color::white(0.85), plat::Color::white(0)), {0, 0});
    } else {
        fillLinear(face, plat::Gradient(rgb(0xBFC0BE, 1), rgb(0x8E908E, 1)), -90);
    }
    stroke(face, plat::Color::black(0.5), 0.8);
    // Uses silk() directly, so unlike the other looks this caption does not dim when the button is
    // off.
    text(b.label, {b.c.x, b.c.y + 28 * s}, b.captionSize(8.5), silk(), true, 0.5);
}

void lookKeycapLamp(const Button& b) {
    const double s = b.s;
    const plat::BezierPath cap = b.keycap();
    shadowed(s, 2.5 * s, 0.35, [&] {
        fillLinear(cap, plat::Gradient(rgb(b.t.buttonTop, 1), rgb(b.t.buttonBottom, 1)), -90);
    });
    // The border colour is not an argument: PanelController::drawControl sets it just before the
    // call and resets it to -1 afterwards. Negative means no coloured border, while 0 is a valid
    // colour, black.
    const int border = ledBorderColor();
    if (border >= 0)
        stroke(cap, rgb(border, 1), 1.6 * s);
    else
        stroke(cap, plat::Color::black(0.55), 0.8);

    fillOval(b.c, 5.4 * s, rgb(0x2A2C30, 1), rgb(0x8A8D92, 1), -90);
    fillRadial(circle(b.c, 4.2 * s),
               b.lit ? plat::Gradient(mixWhite(b.t.led, 0.55), b.led())
                     : plat::Gradient(rgb(0x3A3D40, 1), rgb(0x1A1C1E, 1)),
               {-0.3, 0.3});
    // A small reflection up and left of the lamp's centre, kept when unlit but at alpha 0.18
    // instead of 0.7.
    fillLinear(
        plat::BezierPath::oval(CGRectMake(b.c.x - 2.52 * s, b.c.y - 3.15 * s, 3.78 * s, 2.94 * s)),
        plat::Gradient(plat::Color::white(b.lit ? 0.7 : 0.18), plat::Color::white(0)), -90);
    text(b.label, {b.c.x, b.c.y + 20 * s}, b.captionSize(8), b.captionInk(), true, 0.6);
}

void lookWideSlide(const Button& b) {
    const double s = b.s;
    // The corner radius is half the height, which makes the ends semicircles. The thumb, radius 8
    // at 11 left or right of centre, then keeps a margin of 3 on every side.
    const plat::BezierPath track = plat::BezierPath::roundedRect(
        CGRectMake(b.c.x - 22 * s, b.c.y - 11 * s, 44 * s, 22 * s), 11 * s, 11 * s);
    fillLinear(track,
               b.lit ? plat::Gradient(mixBlack(b.t.led, 0.55), mixBlack(b.t.led, 0.35))
                     : plat::Gradient(rgb(0x141619, 1), rgb(0x23262A, 1)),
               -90);
    stroke(track, plat::Color::black(0.7), 1);
    if (b.lit)
        fillOval({b.c.x + 11 * s, b.c.y}, 8 * s, mixWhite(b.t.led, 0.45), b.led(), -90);
    else
        fillOval({b.c.x - 11 * s, b.c.y}, 8 * s, rgb(0x6A6E73, 1), rgb(0x3A3D41, 1), -90);
    text(b.label, {b.c.x, b.c.y + 24 * s}, b.captionSize(8.5), b.captionInk(), false, 0.6);
}

void lookSmallSlide(const Button& b) {
    const double s = b.s;
    // Same geometry as the wide slide at a smaller size: a thumb of radius 7 offset by 9 in a 38
    // by 20 pill also leaves a margin of 3.
    const plat::BezierPath pill = plat::BezierPath::roundedRect(
        CGRectMake(b.c.x - 19 * s, b.c.y - 10 * s, 38 * s, 20 * s), 10 * s, 10 * s);
    fill(pill, b.lit ? mixBlack(b.t.led, 0.5) : rgb(b.t.buttonBottom, 1));
    stroke(pill, plat::Color::white(0.08), 1);
    if (b.lit)
        fillOval({b.c.x + 9 * s, b.c.y}, 7 * s, mixWhite(b.t.led, 0.35), b.led(), -90);
    else
        fillOval({b.c.x - 9 * s, b.c.y}, 7 * s, rgb(0x5A6068, 1), rgb(0x3E434A, 1), -90);

    // The caption sits to the right of the pill, left-aligned.
    if (b.label.empty()) return;
    // Built by hand because the measured height is needed to centre the line on the pill. When lit
    // it takes the accent colour, not the silk colour of the other looks.
    const plat::AttributedString caption(std::string(b.label), font(b.captionSize(8.5), true),
                                         b.lit ? rgb(b.t.accent, 1) : silkDim(), 1.2);
    // The pill ends 19 units from the centre, so the caption starts 10 units after it.
    caption.drawAtPoint({b.c.x + 29 * s, b.c.y - caption.size().height / 2});
}

void lookLightBezelRing(const Button& b) {
    const double s = b.s, R = 17 * s;
    shadowed(3 * s, 7 * s, 0.75,
             [&] { fillOval(b.c, 20 * s, rgb(0xE4E5E8, 1), rgb(0x55575C, 1), -60); });
    fillOval(b.c, R + 0.8 * s, rgb(0x0A0A0B, 1), rgb(0x1E1F22, 1), -90);

    const plat::BezierPath ring = circle(b.c, R - 2.4 * s);
    stroke(ring, b.lit ? b.led() : mixBlack(b.t.led, 0.78), 3.4 * s);
    if (b.lit) {
        // The light is a gradient here, not a glow() call, so ledGlow has no effect on this look.
        // It is strongest at 0.8 of the radius, 14 units out and close to the ring's centreline at
        // 14.6; the cap drawn later covers its inner part.
        clipped(circle(b.c, R + 0.5 * s), [&] {
            fillRadial(
                circle(b.c, R + 0.5 * s),
                stops(
                    {{rgb(b.t.led, 0), 0.45}, {rgb(b.t.led, 0.85), 0.8}, {rgb(b.t.led, 0.25), 1}}),
                {0, 0});
        });
        stroke(ring, mixWhite(b.t.led, 0.6), s);
    }

    const double Rc = 0.66 * R;
    shadowed(s, 2.5 * s, 0.8, [&] { fillOval(b.c, Rc, rgb(0xE6E7EA, 1), rgb(0x85878C, 1), -60); });
    const plat::BezierPath cap = circle(b.c, Rc);
    clipped(cap, [&] {
        spunWedges(b.c, Rc + 1, 90, [](const plat::BezierPath& w, double a) {
            // Peaks at alpha 0.5 where a is 140 or 320 degrees and drops to nearly nothing at 50
            // and 230, a harder sheen than the lamp ring's.
            fill(w, plat::Color::white(std::pow(std::abs(std::cos(a + radians(40))), 8) * 0.5));
        });
    });
    stroke(cap, plat::Color::black(0.6), 1);
    text(b.label, {b.c.x, b.c.y + R + 14 * s}, b.captionSize(9), b.captionInk(), true, 0.8);
}

} // namespace

void drawLedButton(CGPoint center, bool lit, std::string_view label, double scale) {
    if (!cg()) return;
    const Button b{center, lit, label, scale, theme()};
    if (const ButtonImageHook& hook = buttonImageHook()) {
        const CGRect cell =
            CGRectMake(center.x - 16 * scale, center.y - 10 * scale, 32 * scale, 20 * scale);
        // A hook that returns true has supplied the body, and the caption goes 20 units below the
        // centre whatever the buttonStyle. On false the theme's look is drawn as usual.
        if (hook(cell, lit, {}, scale)) {
            text(label, {center.x, center.y + 20 * scale}, b.captionSize(8), b.captionInk(), true,
                 0.6);
            return;
        }
    }
    switch (b.t.buttonStyle) {
    case kButtonLampRing:
        lookLampRing(b);
        break;
    case kButtonLitFace:
        lookLitFace(b);
        break;
    case kButtonKeycapLamp:
        lookKeycapLamp(b);
        break;
    case kButtonWideSlide:
        lookWideSlide(b);
        break;
    case kButtonSmallSlide:
        lookSmallSlide(b);
        break;
    case kButtonLightBezelRing:
        lookLightBezelRing(b);
        break;
    default:
        lookKeycapDot(b);
        break;
    }
}

} // namespace orv::ui
