/*
 * Paints the shared frame of a panel in two passes. The static pass, drawChrome, lays down the
 * header, the body and, when open, the drawer, each from the back to the front. The dynamic pass,
 * drawHeaderDynamic, adds the preset name and the update badge, and has to come later because the
 * header's fills would cover them. Both plates get their metal texture from brushedPlate, with
 * separate seeds so that their lines differ.
 */
#include "framework/ui/RackChrome.h"

#include "framework/ui/Draw.h"
#include "framework/ui/Paint.h"
#include "framework/ui/PresentPreset.h"
#include "framework/ui/UpdateCheck.h"

#include <AppKit/Canvas.h>
#include <AppKit/Gradient.h>

namespace orv::ui::rack {
namespace {

constexpr double kWidth = 960;
constexpr double kHeaderHeight = 36;
constexpr double kTextY = 18; // centre line of every header text
constexpr int kAmber = 0xF2A33A;
constexpr int kCream = 0xEDE3CF;
constexpr const char* kDemiBold = "AvenirNext-DemiBold";
constexpr const char* kRegular = "AvenirNext-Regular";

plat::Color white(double alpha) {
    return plat::Color::white(alpha);
}

plat::Color black(double alpha) {
    return plat::Color::black(alpha);
}

void headerButton(CGRect r) {
    const plat::BezierPath path = plat::BezierPath::roundedRect(r, 5, 5);
    fillLinear(path, plat::Gradient(rgb(0x0B0B0C, 1), rgb(0x17181B, 1)), -90);
    stroke(path, white(0.09), 0.8);
}

void drawHeader(const PanelController& pc) {
    fillLinear(plat::BezierPath::rect(CGRectMake(0, 0, kWidth, kHeaderHeight)),
               plat::Gradient(rgb(0x222326, 1), rgb(0x121315, 1)), -90);
    // Centred on 35.5, the one-point line fills the last row of the 36-point header exactly.
    line({0, 35.5}, {kWidth, 35.5}, 1, black(0.8));

    textFont("QUORVEL", kDemiBold, {66, kTextY}, 12, rgb(kCream, 1), 3.5);
    textFont("REVUZ", kRegular, {134, kTextY}, 12, rgb(0x9C9486, 1), 3.5);

    // A panel without a drawer gets neither the button nor its caption.
    const bool hasDrawer = pc.drawerHeight > 0;
    headerButton(kPrev);
    headerButton(kPreset);
    headerButton(kNext);
    if (hasDrawer) headerButton(kDrawerBtn);

    text("\u25C0", {CGRectGetMidX(kPrev), kTextY}, 9, rgb(0xBDB4A4, 1), false, 0.6);
    text("\u25B6", {CGRectGetMidX(kNext), kTextY}, 9, rgb(0xBDB4A4, 1), false, 0.6);
    if (hasDrawer)
        textFont(pc.drawerOpen ? "ORV  \u25B4" : "ORV  \u25BE", kDemiBold,
                 {CGRectGetMidX(kDrawerBtn), kTextY}, 10, rgb(kAmber, 1), 2.5);
}

void drawBody(const Look& look, double H) {
    fill(plat::BezierPath::rect(CGRectMake(0, kHeaderHeight, kWidth, H - kHeaderHeight)),
         rgb(0x0C0C0E, 1));

    // Leaves 8 points around the frame, and the plate below sits 5 points further in. For H = 480
    // the frame runs from y = 44 to 472 and the plate from 49 to 467.
    const CGRect frame = CGRectMake(8, 44, 944, H - 52);
    const plat::BezierPath framePath = plat::BezierPath::roundedRect(frame, 20, 20);
    shadowed(6, 18, 0.9, [&] {
        fillLinear(framePath,
                   rgbStops({{look.bezel[0], 0},
                             {look.bezel[1], 0.2},
                             {look.bezel[2], 0.5},
                             {look.bezel[3], 0.85},
                             {look.bezel[4], 1}}),
                   -90);
    });
    stroke(framePath, black(0.85), 1);

    const CGRect plate = CGRectMake(13, 49, 934, H - 62);
    const plat::BezierPath face = plat::BezierPath::roundedRect(plate, 15, 15);
    brushedPlate(face, plate, look.plateTop, look.plateMid, look.plateBottom, kFaceSeed,
                 look.plateStrength);
    // Five nested outlines make the inner shadow. Each lies one point further in with a smaller
    // radius, and its alpha falls from the full shadeAlpha to 0.28 of it. The clip keeps the outer
    // half of the first stroke off the bezel.
    clipped(face, [&] {
        for (int i = 0; i < 5; ++i)
            stroke(plat::BezierPath::roundedRect(CGRectInset(plate, i, i), 15 - i, 15 - i),
                   black(look.shadeAlpha * (1 - 0.18 * i)), 2);
    });
    stroke(face, white(look.rimAlpha), 0.8);
}

void drawDrawer(const Look& look, const std::vector<DrawerCaption>& captions, double H) {
    // The drawer begins where the body ends, so opening it leaves the body's coordinates
    // unchanged.
    const CGRect plate = CGRectMake(0, H, kWidth, kDrawerHeight);
    brushedPlate(plat::BezierPath::rect(plate), plate, look.drawerTop, look.drawerMid,
                 look.drawerBottom, kDrawerSeed, look.drawerStrength);
    // A shadow 12 points deep, fading downwards, makes the drawer appear to lie beneath the body.
    fillLinear(plat::BezierPath::rect(CGRectMake(0, H, kWidth, 12)),
               plat::Gradient(black(0.45), black(0)), -90);
    textFont("ORV DRAWER", kDemiBold, {110, H + 24}, 9, rgb(look.ink, 1), 3.5);
    textFont("fine tuning", kRegular, {110, H + 39}, 8.5, rgb(look.inkDim, 1), 1);
    for (const auto& [x, caption] : captions)
        textFont(caption, kRegular, {x, H + 118}, 8, rgb(look.inkDim, 1), 0.4);
}

} // namespace

void drawChrome(const PanelController& pc, const Look& look, std::string_view subtitle,
                const std::vector<DrawerCaption>& drawerCaptions, double H) {
    if (!cg()) return;
    drawHeader(pc);
    drawBody(look, H);
    textFont(subtitle, kDemiBold, {150, 76}, 7, rgb(look.inkDim, 1), 1.8);
    if (pc.drawerOpen) drawDrawer(look, drawerCaptions, H);
}

void brushedPlate(const plat::BezierPath& clip, CGRect rect, int top, int mid, int bottom,
                  uint32_t seed, double strength) {
    if (!cg()) return;
    clipped(clip, [&] {
        const plat::BezierPath area = plat::BezierPath::rect(rect);
        fillLinear(area, rgbStops({{top, 0}, {mid, 0.5}, {bottom, 1}}), -90);

        // Xorshift32 (13, 17, 5): the bit 0 of the middle state picks white or black, the final
        // state the line's alpha.
        uint32_t x = seed;
        const double left = rect.origin.x;
        const double right = rect.origin.x + rect.size.width;
        const double end = rect.origin.y + rect.size.height;
        for (int k = 0;; ++k) {
            // Computed from k instead of being summed up, so rounding errors do not build up. A
            // plate 3 points high starting at 0 gets lines at 0.5, 1.25, 2 and 2.75.
            const double y = rect.origin.y + 0.5 + 0.75 * k;
            if (!(y < end)) break;
            x ^= x << 13;
            x ^= x >> 17;
            const uint32_t t = x;
            x ^= x << 5;
            const bool lightLine = (t & 1u) != 0;
            // Gives 0 to 0.999 in steps of a thousandth. With r = 0.5 and strength 1, a white line
            // gets alpha 0.035 + 0.03 = 0.065 and a black one 0.06.
            const double r = static_cast<double>(x % 1000) / 1000.0;
            const double alpha = ((lightLine ? r * 0.07 : r * 0.06) + 0.03) * strength;
            line({left, y}, {right, y}, 0.5, lightLine ? white(alpha) : black(alpha));
        }

        // The sheen runs from left to right over the finished lines, with a stronger highlight at
        // 0.3 of the width and a weaker one at 0.78.
        fillLinear(area,
                   stops({{white(0), 0},
                          {white(0.06 * strength), 0.3},
                          {white(0), 0.5},
                          {white(0.035 * strength), 0.78},
                          {white(0), 1}}),
                   0);
    });
}

void drawHeaderDynamic(const PanelController& pc) {
    if (!cg()) return;
    // Read from the unit on each call, so a preset changed outside the panel shows at the next
    // redraw. A dash takes the place of a missing name.
    const PresentPreset preset = readPresentPreset(pc.au);
    textFont(preset.name ? *preset.name : "\u2014", kDemiBold, {CGRectGetMidX(kPreset), kTextY},
             10.5, rgb(kCream, 1), 1.2);

    if (const auto version = update::available()) {
        const plat::BezierPath badge = plat::BezierPath::roundedRect(kUpdate, 10, 10);
        fill(badge, rgb(kAmber, 0.14));
        stroke(badge, rgb(kAmber, 0.85), 1);
        textFont("UPDATE  " + *version, kDemiBold, {CGRectGetMidX(kUpdate), kTextY}, 9,
                 rgb(kAmber, 1), 1.6);
    }
}

} // namespace orv::ui::rack
