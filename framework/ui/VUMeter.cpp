/*
 * Draws an analogue-style level meter in three layers: the casing and face with scale and legends,
 * the needle, and the glass with the rim on top. Each layer calls layout() for itself, so they
 * line up only when given the same rect and style. layout() derives a unit from the height, and
 * most sizes are multiples of it. Scale turns a dB value into an angle, which ticks, arcs and
 * needle share.
 */
#include "framework/ui/VUMeter.h"

#include "framework/ui/Draw.h"
#include "framework/ui/Fonts.h"
#include "framework/ui/Paint.h"

#include <AppKit/Font.h>
#include <AppKit/Gradient.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <string>
#include <utility>

namespace orv::ui {
namespace {

// Only the first stopCount stops are used; a three-stop face leaves the fourth zero-filled. dark
// selects the light default needle and, in the shield casing, black edge shading.
struct FaceScheme {
    std::array<RGBStop, 4> stops;
    int stopCount;
    int ink;
    int redArc;
    int redNumber;
    bool dark;
};

// Indexed by MeterFace, so the rows must stay in the order of that enum.
const FaceScheme kFaces[8] = {
    {{{{0xFBEFC9, 0}, {0xEBD39A, 0.6}, {0xC9A867, 1}}}, 3, 0x1A1408, 0xC0352A, 0xB02A20, false},
    {{{{0xFFFFFF, 0}, {0xF1F1EE, 0.6}, {0xD6D6D2, 1}}}, 3, 0x1A1408, 0xC0352A, 0xB02A20, false},
    {{{{0xF4F6E8, 0}, {0xE1E6CC, 0.6}, {0xB9C1A0, 1}}}, 3, 0x1A1408, 0xC0352A, 0xB02A20, false},
    {{{{0xFFF3D2, 0}, {0xF6D592, 0.55}, {0xD9A453, 0.85}, {0xA8732E, 1}}},
     4,
     0x1A1408,
     0xC0352A,
     0xB02A20,
     false},
    {{{{0xD8F7FF, 0}, {0x8FE3FB, 0.35}, {0x3FC1EE, 0.7}, {0x1586C0, 1}}},
     4,
     0x06283A,
     0xC0352A,
     0xB02A20,
     false},
    {{{{0x2E2C2A, 0}, {0x181716, 0.6}, {0x070707, 1}}}, 3, 0xF2EBDC, 0xFF5A48, 0xFF5A48, true},
    {{{{0xB0262E, 0}, {0x7E161D, 0.6}, {0x4A0B10, 1}}}, 3, 0xF2EBDC, 0xFFD27A, 0xFFD27A, true},
    {{{{0x23406E, 0}, {0x142A4C, 0.6}, {0x08142A, 1}}}, 3, 0xF2EBDC, 0xB02A20, 0xB02A20, true},
};

constexpr float kLowerStop = -0.03f;
constexpr float kUpperStop = 1.04f;

// Needle travel 0..1 from −20 dB to the top of the scale, with the mechanical stops.
float travel(float v, bool gainReduction) {
    // Both infinities and NaN rest at the lower stop; a NaN would otherwise get through
    // std::clamp.
    if (!std::isfinite(v)) return kLowerStop;
    float f;
    // Gain reduction is linear in dB: -20 gives 0, -10 gives 0.5, 0 gives 1. The level scale is
    // linear in amplitude: -20 gives 0.1 - 0.1 = 0, 0 gives 0.9 / 1.3125 = 0.686, and +3 gives 1,
    // because 1.3125376 is 10^(3/20) - 0.1.
    if (gainReduction)
        f = v < -21.0f ? -0.05f : std::min(v, 0.5f) / 20.0f + 1.0f;
    else
        f = (std::pow(10.0f, v / 20.0f) - 0.1f) / 1.3125376f;
    // The level law reaches the upper stop at about +3.3 dB, while gain reduction ends at 1.025
    // because of its cap at 0.5.
    return std::clamp(f, kLowerStop, kUpperStop);
}

plat::Gradient faceGradient(const FaceScheme& f) {
    std::vector<plat::Gradient::Stop> v;
    for (int i = 0; i < f.stopCount; ++i)
        v.push_back({rgb(f.stops[i].colour, 1), f.stops[i].location});
    return plat::Gradient(std::move(v));
}

CGRect inset(CGRect r, double d) {
    return CGRectMake(r.origin.x + d, r.origin.y + d, r.size.width - 2 * d, r.size.height - 2 * d);
}

// The meter's scale geometry: pivot below the face, angles from the value law.
struct Scale {
    CGPoint pivot;
    double radius;
    bool gainReduction;

    // Travel 0 to 1 covers -39 to +39 degrees; the stops let the needle go on to -41.34 and
    // +42.12.
    double angle(float v) const { return radians(78.0 * travel(v, gainReduction) - 39.0); }
    CGPoint at(float v, double rho) const { return polar(pivot, rho, angle(v)); }
};

void tick(const Scale& s, float v, double from, double to, double width, const plat::Color& c) {
    plat::BezierPath p;
    p.moveTo(s.at(v, from));
    p.lineTo(s.at(v, to));
    stroke(p, c, width);
}

// Joins points at equal dB steps with straight lines, so too few steps would show as corners.
plat::BezierPath arcPath(const Scale& s, double rho, float from, float step, int steps) {
    plat::BezierPath p;
    p.moveTo(s.at(from, rho));
    for (int i = 1; i <= steps; ++i)
        p.lineTo(s.at(from + step * static_cast<float>(i), rho));
    return p;
}

void drawCasing(CGRect rect, double u, int casing) {
    // The face from layout() has the same rectangle and corner radius, so it covers this plate and
    // leaves the glow around it visible.
    if (casing == kCasingGlowingPlate) {
        glow(26 * u, rgb(0xFFB04A, 0.45),
             [&] { fill(plat::BezierPath::roundedRect(rect, 16 * u, 16 * u), rgb(0xE9B866, 1)); });
        return;
    }
    if (casing == kCasingShield) {
        const plat::BezierPath shell =
            shieldPath(rect, 16 * u, 0.16 * rect.size.width, 0.34 * rect.size.height);
        shadowed(5 * u, 12 * u, 0.75, [&] {
            fillLinear(shell,
                       rgbStops({{0x5C5F65, 0}, {0x2A2C30, 0.35}, {0x141518, 0.8}, {0x2E3034, 1}}),
                       -90);
        });
        stroke(shell, plat::Color::white(0.28), u);
        return;
    }
    // A casing value without a case of its own ends up here with the 8·u corner and the dark
    // gradient.
    const double corner = (casing == kCasingDarkSmallCorners ? 3 : 8) * u;
    const plat::BezierPath body = plat::BezierPath::roundedRect(rect, corner, corner);
    shadowed(3 * u, 7 * u, 0.6, [&] {
        if (casing == kCasingChrome)
            fillLinear(body,
                       rgbStops({{0xF4F4F6, 0}, {0x9A9BA0, 0.45}, {0xE1E2E5, 0.7}, {0x6E6F74, 1}}),
                       -90);
        else if (casing == kCasingDarkSmallCorners)
            fillLinear(body, plat::Gradient(rgb(0x2A2B2E, 1), rgb(0x0B0B0D, 1)), -90);
        else
            fillLinear(body, plat::Gradient(rgb(0x1C1D20, 1), rgb(0x0B0B0D, 1)), -90);
    });
    stroke(body, plat::Color::white(casing == kCasingChrome ? 0.5 : 0.08), 1);
}

void drawGainReductionScale(const Scale& s, double u, const plat::Color& ink) {
    for (int v : {-20, -14, -10, -8, -6, -4, -2, 0}) {
        const bool end = v == -20 || v == 0;
        tick(s, static_cast<float>(v), s.radius, s.radius + (end ? 11 : 8) * u, 1.3 * u, ink);
        text(std::to_string(std::abs(v)), s.at(static_cast<float>(v), s.radius + 19 * u), 10 * u,
             ink, v == 0, 0.2);
    }
    for (int v = -19; v <= -1; ++v)
        tick(s, static_cast<float>(v), s.radius, s.radius + 4 * u, 0.8 * u, ink.withAlpha(0.7));
}

void drawVUScale(const Scale& s, double u, const FaceScheme& face, CGRect P, int casing) {
    const plat::Color ink = rgb(face.ink, 1);
    const plat::Color red = rgb(face.redNumber, 1);
    // Runs from 0 to +3 in 20 steps, drawn before the ticks so they stay on top. The band spans
    // radius - 0.5·u to radius + 4.5·u.
    stroke(arcPath(s, s.radius + 2 * u, 0.0f, 3.0f / 20.0f, 20), rgb(face.redArc, 1), 5 * u);
    for (int v : {-20, -10, -7, -5, -3, -2, -1, 0, 1, 2, 3}) {
        const bool end = v == -20 || v == 0 || v == 3;
        const plat::Color& c = v > 0 ? red : ink;
        tick(s, static_cast<float>(v), s.radius, s.radius + (end ? 11 : 8) * u, 1.3 * u, c);
        std::string label = v > 0 ? "+" : "";
        label += std::to_string(std::abs(v));
        text(label, s.at(static_cast<float>(v), s.radius + 19 * u), 10 * u, c, v == 0, 0.2);
    }
    // The shield's lower corners are cut away, so the signs move up to 40% of the face height
    // above its bottom.
    const double y =
        P.origin.y + P.size.height - (casing == kCasingShield ? 0.4 * P.size.height : 15 * u);
    text("\u2212", {P.origin.x + 14 * u, y}, 13 * u, ink, false, 0.6);
    text("+", {P.origin.x + P.size.width - 14 * u, y}, 13 * u, red, false, 0.6);
}

void drawLegends(const VUStyle& style, double u, double cx, CGRect P, const plat::Color& ink) {
    const bool hasCaption = !style.caption.empty();
    const double y0 = P.origin.y + P.size.height - (hasCaption ? 0.34 : 0.3) * P.size.height;
    const double size = style.titleSize * u;
    const double kern = style.titleKern * u;
    const bool ownFont = !style.titleFont.empty();
    if (ownFont)
        textFont(style.title, style.titleFont, {cx, y0}, size, ink, kern);
    else
        text(style.title, {cx, y0}, size, ink, true, kern);
    if (style.boxed) {
        // The box is measured with the font the title is drawn in, so it always encloses it.
        const plat::Font f =
            ownFont ? plat::Font::namedOrSystem(style.titleFont, size) : font(size, true);
        // An empty title is not measured; its box shrinks to the padding, 12·u by 4·u.
        const CGSize sz = style.title.empty()
                              ? CGSizeZero
                              : plat::AttributedString(style.title, f, ink, kern).size();
        const CGRect box = CGRectMake(cx - sz.width / 2 - 6 * u, y0 - sz.height / 2 - 2 * u,
                                      sz.width + 12 * u, sz.height + 4 * u);
        stroke(plat::BezierPath::rect(box), ink, u);
        stroke(plat::BezierPath::rect(inset(box, 2 * u)), ink, 0.5 * u);
    }
    if (hasCaption) {
        // Sets how far the caption sits below the title, in title sizes: with titleSize 15, a box
        // gives 20.25·u, a caption of size 5 or more 16.2·u and a shorter one 12.75·u.
        const double k = style.boxed ? 1.35 : (style.caption.size() >= 5 ? 1.08 : 0.85);
        text(style.caption, {cx, y0 + style.titleSize * k * u}, 7.5 * u, ink.withAlpha(0.7), true,
             2 * u);
    }
}

void drawNeedle(const VUStyle& style, const Scale& s, float dB, double u, int faceIndex, bool dark,
                int casing) {
    const double R = s.radius;
    const double theta = s.angle(dB);
    // Distances run from the pivot along the needle. The pivot lies 0.32 face heights below the
    // face and R is 1.02 of them, so an upright needle enters the face at about 0.31·R.
    auto segment = [&](double from, double to, double width, const plat::Color& c) {
        line(polar(s.pivot, from, theta), polar(s.pivot, to, theta), width, c);
    };
    plat::Canvas* canvas = cg();
    // The shadow stays set on the canvas; the save and restore in drawVUNeedle() end it.
    canvas->setShadow({CGSizeMake(2 * u, -3 * u), 2.5 * u, plat::Color::black(0.35)});
    // Setting either colour switches to the second look, where a colour left negative gets its
    // default.
    if (style.needle < 0 && style.needleBase < 0) {
        segment(0.35 * R, R + 14 * u, 1.5 * u, rgb(dark ? 0xF4EEE2 : 0x111111, 1));
        // The red face takes a near-black base, since the usual red would hardly show on it.
        if (casing == kCasingShield)
            segment(0.33 * R, 0.62 * R, 2.2 * u, rgb(faceIndex == 6 ? 0x111111 : 0xB8261C, 1));
    } else {
        const int needle = style.needle >= 0 ? style.needle : 0x111111;
        const int base = style.needleBase >= 0 ? style.needleBase : 0xB8261C;
        segment(0.62 * R, R + 14 * u, 2.6 * u, plat::Color::black(0.55));
        segment(0.62 * R, R + 14 * u, 1.6 * u, rgb(needle, 1));
        segment(0.33 * R, 0.64 * R, 2.4 * u, rgb(base, 1));
    }
}

void finishCasing(int casing, int faceIndex, bool dark, CGRect P, double K, double u,
                  const plat::BezierPath& facePath) {
    if (casing == kCasingShield) {
        const int shade = faceIndex == 4 ? 0x03202E : dark ? 0x000000 : 0x2A1A06;
        clipped(facePath, [&] {
            // Seven outlines step inwards by 1.1·u while their opacity falls from 0.26 to 0.05,
            // which reads as a shadow along the rim. The floor of 1 keeps the corner radius
            // positive on very small meters.
            for (int i = 0; i <= 6; ++i)
                stroke(shieldPath(inset(P, 1.1 * i * u), std::max(K - i * u, 1.0),
                                  0.14 * P.size.width, 0.32 * P.size.height),
                       rgb(shade, 0.26 - 0.035 * i), 2.2 * u);
            plat::BezierPath glint;
            glint.moveTo({P.origin.x + 0.66 * P.size.width, P.origin.y});
            glint.lineTo({P.origin.x + P.size.width, P.origin.y});
            glint.lineTo({P.origin.x + P.size.width, P.origin.y + 0.42 * P.size.height});
            glint.closePath();
            fillLinear(glint, plat::Gradient(plat::Color::white(0.3), plat::Color::white(0)), -135);
        });
        stroke(facePath, plat::Color::black(0.75), 1.2 * u);
    } else if (casing == kCasingGlowingPlate) {
        clipped(facePath, [&] {
            for (int i = 0; i <= 5; ++i)
                stroke(plat::BezierPath::roundedRect(inset(P, 1.2 * i * u), K - i * u, K - i * u),
                       rgb(0x2A1A06, 0.22 - 0.035 * i), 2.4 * u);
        });
        stroke(facePath, rgb(0x6B4F22, 1), 1.4 * u);
        // Lies 2·u outside the face, so it has to be drawn after the clip has ended.
        stroke(plat::BezierPath::roundedRect(inset(P, -2 * u), K + 2 * u, K + 2 * u),
               plat::Color::black(0.8), 1.2 * u);
    } else {
        stroke(facePath, plat::Color::black(0.5), 1.2 * u);
    }
}

} // namespace

// dx and dy cut off the lower corners: for a rectangle 200 wide and 156 high with dx 32 and dy 53,
// the right side runs down to 103, then slopes to the bottom edge 32 in from the corner. Each arc
// continues from the current point, so the calls must keep their order around the outline.
plat::BezierPath shieldPath(CGRect rect, double r, double dx, double dy) {
    const double x = rect.origin.x, y = rect.origin.y;
    const double w = rect.size.width, b = y + rect.size.height;
    plat::BezierPath p;
    p.moveTo({x + r, y});
    p.appendArcFromPoint({x + w, y}, {x + w, y + r}, r);
    p.appendArcFromPoint({x + w, b - dy}, {x + w - dx, b}, 0.45 * r);
    p.appendArcFromPoint({x + w - dx, b}, {x + dx, b}, 0.45 * r);
    p.appendArcFromPoint({x + dx, b}, {x, b - dy}, 0.45 * r);
    p.appendArcFromPoint({x, b - dy}, {x, y}, 0.45 * r);
    p.appendArcFromPoint({x, y}, {x + r, y}, r);
    p.closePath();
    return p;
}

namespace {

// Where the parts of one meter go.
struct MeterLayout {
    double u;
    int casing;
    int faceIndex;
    const FaceScheme& face;
    CGRect P;
    double K;
    plat::BezierPath facePath;
    Scale scale;
};

MeterLayout layout(CGRect rect, const VUStyle& style) {
    // The unit is 1 at a height of 156; the width does not affect it.
    const double u = rect.size.height / 156.0;
    const int casing = style.casing;
    // An unknown face falls back to 0, which keeps the kFaces index in range.
    const int faceIndex = style.face >= 0 && style.face <= 7 ? style.face : 0;
    const double faceInset = casing == kCasingGlowingPlate ? 0
                             : casing == kCasingShield     ? 10 * u
                             : casing == kCasingChrome     ? 7 * u
                                                           : 8 * u;
    const double K = casing == kCasingGlowingPlate ? 16 * u
                     : casing == kCasingShield     ? 10 * u
                                                   : 4 * u;
    const CGRect P = inset(rect, faceInset);
    plat::BezierPath facePath = casing == kCasingShield
                                    ? shieldPath(P, K, 0.14 * P.size.width, 0.32 * P.size.height)
                                    : plat::BezierPath::roundedRect(P, K, K);
    const double cx = P.origin.x + P.size.width / 2;
    // With a dark casing 156 high, the face is 140 high: the pivot lies 184.8 below its top, the
    // radius is 142.8, and the arc peaks 42 below the top.
    const Scale scale{{cx, P.origin.y + 1.32 * P.size.height}, 1.02 * P.size.height, style.grScale};
    // Positional, so the values must follow the field order of MeterLayout.
    return {u, casing, faceIndex, kFaces[faceIndex], P, K, std::move(facePath), scale};
}

} // namespace

void drawVUFace(CGRect rect, const VUStyle& style) {
    plat::Canvas* canvas = cg();
    if (!canvas) return;
    const MeterLayout m = layout(rect, style);
    const plat::Color ink = rgb(m.face.ink, 1);

    drawCasing(rect, m.u, m.casing);
    if (m.faceIndex == 4)
        glow(18 * m.u, rgb(0x22C3F0, 0.55), [&] { fill(m.facePath, rgb(0x1B9FD6, 1)); });
    fillRadial(m.facePath, faceGradient(m.face), {0, m.face.stopCount == 3 ? 0.35 : 0.25});

    canvas->saveGState();
    canvas->clip(m.facePath);
    // Covers -20 to 0 in thirds of a dB: the full gain-reduction range, while on the level scale
    // the red arc takes over at 0.
    stroke(arcPath(m.scale, m.scale.radius, -20.0f, 1.0f / 3.0f, 60), ink, 1.3 * m.u);
    if (style.grScale)
        drawGainReductionScale(m.scale, m.u, ink);
    else
        drawVUScale(m.scale, m.u, m.face, m.P, m.casing);
    drawLegends(style, m.u, m.scale.pivot.x, m.P, ink);
    canvas->restoreGState();
}

void drawVUNeedle(CGRect rect, float dB, const VUStyle& style) {
    plat::Canvas* canvas = cg();
    if (!canvas) return;
    const MeterLayout m = layout(rect, style);
    canvas->saveGState();
    canvas->clip(m.facePath);
    drawNeedle(style, m.scale, dB, m.u, m.faceIndex, m.face.dark, m.casing);
    canvas->restoreGState();
}

void drawVUGlass(CGRect rect, const VUStyle& style) {
    if (!cg()) return;
    const MeterLayout m = layout(rect, style);
    const CGRect& P = m.P;
    const double u = m.u;
    // The oval starts 0.9 face heights above the face and is 1.35 high, so its sheen reaches 0.45
    // down; the clip drops the rest.
    clipped(m.facePath, [&] {
        fillLinear(
            plat::BezierPath::oval(CGRectMake(P.origin.x - 30 * u, P.origin.y - 0.9 * P.size.height,
                                              P.size.width + 60 * u, 1.35 * P.size.height)),
            plat::Gradient(plat::Color::white(0.22), plat::Color::white(0)), 90);
    });
    finishCasing(m.casing, m.faceIndex, m.face.dark, P, m.K, u, m.facePath);
}

// The call order is the stacking order: the needle must cover the scale, and the glass and rim
// must cover the needle.
void drawVU(CGRect rect, float dB, const VUStyle& style) {
    drawVUFace(rect, style);
    drawVUNeedle(rect, dB, style);
    drawVUGlass(rect, style);
}

// Both needle colours stay negative, which selects the default needle in drawNeedle(). face is not
// checked here, as layout() does that.
VUStyle shieldStyle(std::string title, int face, bool grScale, std::string caption) {
    VUStyle style;
    style.casing = kCasingShield;
    style.face = face;
    style.grScale = grScale;
    style.title = std::move(title);
    style.titleFont = "Futura-Bold";
    style.titleSize = 15;
    style.titleKern = 3;
    style.caption = std::move(caption);
    style.boxed = false;
    style.needle = -1;
    style.needleBase = -1;
    return style;
}

} // namespace orv::ui
