/*
 * Draws text, lines, ovals and shadows on the canvas that is current at the time of each call, so
 * making another canvas current redirects them all. Both text functions pick a font and share one
 * centring helper. The width function measures the same kind of attributed string, so a gap
 * computed from it fits the caption drawn later.
 */
#include "framework/ui/Draw.h"

#include "framework/ui/Fonts.h"
#include "framework/ui/Theme.h"

#include <AppKit/BezierPath.h>
#include <AppKit/Font.h>
#include <AppKit/Gradient.h>
#include <AppKit/Shadow.h>

#include <cstdint>
#include <string>

namespace orv::ui {
namespace {

void drawCentred(std::string_view s, const plat::Font& f, CGPoint c, const plat::Color& colour,
                 double kern) {
    plat::AttributedString str(std::string(s), f, colour, kern);
    const CGSize sz = str.size();
    // Half a kern is added because kerning also puts space after the last glyph: a measured width
    // of 42 with kern 2 starts the text at c.x - 20.
    str.drawAtPoint({c.x - sz.width / 2 + kern / 2, c.y - sz.height / 2});
}

} // namespace

plat::Color rgb(int c, double alpha) {
    // The mask drops the sign bits, so an unset colour of -1 would come out as opaque-looking
    // white instead of being skipped.
    return plat::Color::fromRGB(static_cast<uint32_t>(c) & 0xFFFFFFu, alpha);
}

plat::Color silk() {
    return rgb(theme().silk, 1);
}

plat::Color silkDim() {
    return rgb(theme().silk, 0.5);
}

plat::Canvas* cg() {
    return plat::currentCanvas();
}

void text(std::string_view s, CGPoint c, double size, const plat::Color& colour, bool bold,
          double kern) {
    if (s.empty() || !cg()) return;
    drawCentred(s, font(size, bold), c, colour, kern);
}

void textFont(std::string_view s, std::string_view fontName, CGPoint c, double size,
              const plat::Color& colour, double kern) {
    if (s.empty() || !cg()) return;
    drawCentred(s, plat::Font::namedOrSystem(fontName, size), c, colour, kern);
}

double textWidth(std::string_view s, std::string_view fontName, double size, double kern) {
    if (s.empty()) return 0.0;
    // The colour is a placeholder, since the result depends on the size alone.
    return plat::AttributedString(std::string(s), plat::Font::namedOrSystem(fontName, size),
                                  plat::Color::black(1), kern)
        .size()
        .width;
}

void fillOval(CGPoint c, double r, const plat::Color& from, const plat::Color& to, double angle) {
    plat::Canvas* canvas = cg();
    if (!canvas) return;
    canvas->drawLinearGradient(plat::Gradient(from, to),
                               plat::BezierPath::oval(CGRectMake(c.x - r, c.y - r, 2 * r, 2 * r)),
                               angle);
}

void line(CGPoint a, CGPoint b, double width, const plat::Color& colour) {
    plat::Canvas* canvas = cg();
    if (!canvas) return;
    plat::BezierPath p;
    p.moveTo(a);
    p.lineTo(b);
    p.lineWidth = width;
    // Round caps reach half the width past each end, so a 1-point line covers 0.5 points beyond a
    // and b.
    p.lineCap = plat::LineCap::Round;
    canvas->stroke(p, colour);
}

void shadowed(double offset, double blur, double alpha, const std::function<void()>& draw) {
    plat::Canvas* canvas = cg();
    if (!canvas) return;
    // Saving and restoring the state confines the shadow to what draw paints; without a canvas,
    // draw is not called at all.
    canvas->saveGState();
    // Shadow offsets are not flipped with the panel space: "down" is a negative height.
    canvas->setShadow({CGSizeMake(0, -offset), blur, plat::Color::black(alpha)});
    draw();
    canvas->restoreGState();
}

} // namespace orv::ui
