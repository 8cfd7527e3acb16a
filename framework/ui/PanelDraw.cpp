// Painting the panel: the cached static layer, the plug-in's moving artwork, each control with
// the primitive of its kind, lock shades, the overlay and the resize grip.
#include "framework/ui/PanelController.h"

#include "framework/ui/Draw.h"
#include "framework/ui/Knob.h"
#include "framework/ui/LedButton.h"
#include "framework/ui/Paint.h"
#include "framework/ui/Switches.h"
#include "framework/ui/Theme.h"

#include <AppKit/Canvas.h>

#include <algorithm>
#include <cmath>

namespace orv::ui {

namespace {

plat::Color readOutColour() {
    return rgb(theme().accent, 1);
}

// The read-out under a knob or trim pot, when the control has a formatter.
void readOut(const Control& c, CGPoint at, double size) {
    if (c.formatter) text(c.formatter(c.value), at, size, readOutColour(), false, 0.3);
}

// The pointer refers into the control itself and is valid only as long as the control is.
const std::vector<std::string>* labelsOrNull(const Control& c) {
    return c.valueLabels.empty() ? nullptr : &c.valueLabels;
}

void drawContinuousKnob(const Control& c) {
    const double sweep = sweepOf(c);
    const bool big = c.size >= 30;
    const double captionSize = c.labelSize > 0 ? c.labelSize : (big ? 11 : 8.5);
    drawKnob(c.center, c.size, static_cast<float>(positionOf(c)), labelsOrNull(c), sweep,
             c.capColor, 11, c.knobColor2, c.knobColor, c.bipolar);

    double offset = c.labelOffset;
    if (offset <= 0) {
        // Without an explicit offset the caption must clear the scale. r is the scale's outer
        // radius, and its cosine term tells how far below the centre the scale's ends reach. For
        // size 30, sweep 135 and value labels, r is 53, the ends reach 37.5 and the offset is
        // 47.4; without labels the minimum of size + 6 wins and it is 45.9.
        const double scaleRing = c.valueLabels.empty() ? 0 : (big ? 15.2 : 12);
        const double r = (c.size + 3) + std::max(0.16 * c.size, 3.0) + scaleRing;
        offset = 0.9 * captionSize + std::max(r * std::cos(radians(180 - sweep)), c.size + 6);
    }
    text(c.label, {c.center.x, c.center.y + offset}, captionSize, silk(), true, big ? 1.6 : 0.8);
    if (!c.formatter) return;
    plat::Canvas* canvas = cg();
    canvas->saveGState();
    // The shadow is set inside a saved state so that only the read-out glows, not what is drawn
    // next.
    if (theme().valueGlow) canvas->setShadow({CGSizeZero, 6, readOutColour().withAlpha(0.75)});
    readOut(c, {c.center.x, c.center.y + offset + captionSize + 1}, 0.85 * captionSize);
    canvas->restoreGState();
}

void drawSteppedKnob(const Control& c) {
    const double captionSize = c.labelSize > 0 ? c.labelSize : (c.size >= 30 ? 11 : 8.5);
    const auto n = c.valueLabels.size();
    // Needs two labels at least, as n - 1 is the divisor. Index 2 of 5 labels gives 0.5, the
    // middle of the sweep.
    const double position = n >= 2 ? double(indexOf(c)) / double(n - 1) : 0.0;
    drawKnob(c.center, c.size, static_cast<float>(position), labelsOrNull(c), sweepOf(c),
             c.capColor, 11, c.knobColor2, c.knobColor, false);
    const double offset = c.labelOffset > 0 ? c.labelOffset : 0.9 * captionSize + c.size + 8;
    text(c.label, {c.center.x, c.center.y + offset}, captionSize, silk(), true, 0.8);
    readOut(c, {c.center.x, c.center.y + offset + captionSize + 1}, 0.85 * captionSize);
}

// Gives an empty view for a missing label, so a toggle may have fewer than two.
std::string_view labelAt(const Control& c, std::size_t i) {
    return i < c.valueLabels.size() ? std::string_view(c.valueLabels[i]) : std::string_view();
}

} // namespace

// Paints in layers: static bitmap, moving artwork, controls with their shades, overlay, grip.
// After the scale call everything below works in unzoomed panel points.
void PanelController::draw() {
    plat::Canvas* canvas = cg();
    if (!canvas) return;
    canvas->saveGState();
    canvas->scale(scale, scale);

    if (staticHook) {
        // Only zoom, backing scale and drawer state renew the bitmap here. Anything else the
        // static hook paints stays as it was until renderStatic() runs again.
        if (!staticCache || cacheScale != scale || cacheBacking != backingScale ||
            cacheDrawer != drawerOpen)
            renderStatic();
        if (staticCache)
            canvas->drawBitmap(*staticCache, CGRectMake(0, 0, size.width, fullHeight()), 1);
    }

    if (dynamicHook) dynamicHook(*this);

    for (const Control& c : controls) {
        if (c.inDrawer && !drawerOpen) continue;
        if (c.visible && !c.visible(*this)) continue;
        if (c.silkColor >= 0 || c.knobStyle >= 0) {
            // The primitives read their colours from the shared theme, so a control's own colours
            // are applied by changing it for one call. The whole theme is copied and put back, or
            // the change would reach every later control.
            const Theme saved = theme();
            // Colour 0 is black and counts as set; only negative values mean no override.
            if (c.silkColor >= 0) theme().silk = theme().accent = theme().tick = c.silkColor;
            if (c.knobStyle >= 0) theme().knobStyle = c.knobStyle;
            drawControl(c);
            theme() = saved;
        } else {
            drawControl(c);
        }
        if (isLocked(c)) drawLockShade(c);
    }

    if (overlayHook) overlayHook(*this);
    drawGrip();
    canvas->restoreGState();
}

void PanelController::renderStatic() {
    // Pixels per panel point: zoom 1.5 at backing scale 2 gives 3, so a 400 by 300 panel needs
    // 1200 by 900 pixels. Rounding up keeps a fractional last row or column.
    const double k = scale * backingScale;
    const double height = fullHeight();
    auto bitmap = std::make_unique<plat::Bitmap>(static_cast<int>(std::ceil(size.width * k)),
                                                 static_cast<int>(std::ceil(height * k)));
    {
        plat::Canvas canvas = bitmap->makeCanvas();
        canvas.setBackingScale(backingScale);
        // Moves the origin to the top and flips y, so the hook can paint in the panel's usual
        // y-down coordinates.
        canvas.translate(0, bitmap->pixelHeight());
        canvas.scale(k, -k);
        // Redirects the drawing helpers, which look up the current canvas, into the bitmap. The
        // enclosing block ends this before the bitmap is handed to the cache.
        plat::CurrentCanvasScope current(canvas);
        canvas.saveGState();
        if (staticHook) staticHook(*this);
        canvas.restoreGState();
    }
    // The size is in panel points although the pixels are denser, matching the rectangle draw()
    // uses.
    bitmap->setSize(CGSizeMake(size.width, height));
    staticCache = std::move(bitmap);
    // Records what the bitmap was made for; otherwise draw() would keep finding a mismatch and
    // render it on each frame.
    cacheScale = scale;
    cacheBacking = backingScale;
    cacheDrawer = drawerOpen;
}

void PanelController::drawControl(const Control& c) {
    const double s = scaleFactorOf(c);
    switch (c.type) {
    case kKnob:
        drawContinuousKnob(c);
        break;
    case kSteppedKnob:
        drawSteppedKnob(c);
        break;
    case kToggle: {
        // The inequality works as an exclusive or: index 1 is on normally and off when inverted.
        const bool on = (indexOf(c) != 0) != c.inverted;
        drawToggle(c.center, on, labelAt(c, 0), labelAt(c, 1), s);
        break;
    }
    case kButton:
        // Passed through shared state, which the keycap lamp look reads. Resetting it to -1 keeps
        // the border from showing on the next button.
        ledBorderColor() = c.borderColor;
        drawLedButton(c.center, indexOf(c) != 0, c.label, s);
        ledBorderColor() = -1;
        break;
    case kSelector: {
        drawSelector(c.center, c.size, indexOf(c), c.valueLabels, sweepOf(c));
        const double offset = c.labelOffset > 0 ? c.labelOffset : c.size + 12;
        text(c.label, {c.center.x, c.center.y + offset}, 8.5, silk(), true, 0.8);
        break;
    }
    case kRadioRow: {
        const bool selectsAll = !c.valueLabels.empty() && c.valueLabels.back() == "ALL";
        drawRadioRow(c.center, indexOf(c), c.valueLabels, selectsAll, c.vertical, s, c.spacing);
        const double n = double(c.valueLabels.size());
        // Caption position for a horizontal row. An explicit labelOffset replaces it, and a
        // vertical row moves it down with its length: three entries at scale 1 give 24 + 18 = 42
        // below the centre.
        double y = c.center.y + 19 * s;
        if (c.labelOffset > 0)
            y = c.center.y + c.labelOffset;
        else if (c.vertical)
            y = c.center.y + 12 * s * (n - 1) + 18 * s;
        text(c.label, {c.center.x, y}, 8.5, silk(), true, 0.8);
        break;
    }
    case kTrimPot: {
        drawTrimPot(c.center, c.size, static_cast<float>(positionOf(c)));
        const double y = c.center.y + (c.labelOffset > 0 ? c.labelOffset : c.size + 13);
        text(c.label, {c.center.x, y}, 7.5, silk(), true, 0.6);
        readOut(c, {c.center.x, y + 9}, 7);
        break;
    }
    default:
        break;
    }
}

void PanelController::drawLockShade(const Control& c) {
    plat::Canvas* canvas = cg();
    if (!canvas) return;
    canvas->saveGState();
    // The shade is a disc 3 points wider than c.size, whatever the control's type.
    fill(circle(c.center, c.size + 3), plat::Color::black(0.5));
    canvas->restoreGState();
}

void PanelController::drawGrip() {
    const double w = size.width;
    const double h = fullHeight();
    const plat::Color colour = drawerOpen ? plat::Color::white(0.35) : rgb(theme().silk, 0.35);
    // Each stroke runs from the right edge to the bottom edge, inset by 3, so they span 2, 6 and
    // 10 points across the corner. With the drawer open that corner is the drawer's, as h includes
    // its height.
    for (double d : {5.0, 9.0, 13.0})
        line({w - 3, h - d}, {w - d, h - 3}, 1, colour);
}

} // namespace orv::ui
