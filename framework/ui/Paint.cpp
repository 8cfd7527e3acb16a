/*
 * Turns panel geometry and colours into platform paths, gradients and canvas calls. Path builders
 * and colour mixers only compute values, while the painting functions fetch the current canvas on
 * each call and skip the work when there is none. glow and clipped wrap a callback between saving
 * and restoring the graphics state, so their effect ends with the callback and they can be nested.
 */
#include "framework/ui/Paint.h"

#include "framework/ui/Draw.h"

#include <AppKit/Canvas.h>
#include <AppKit/Shadow.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace orv::ui {

double radians(double degrees) {
    return degrees * std::numbers::pi / 180.0;
}

CGPoint polar(CGPoint c, double d, double a) {
    // With y pointing down, angle 0 gives the point above c and a quarter turn the point to its
    // right.
    return {c.x + d * std::sin(a), c.y - d * std::cos(a)};
}

plat::BezierPath circle(CGPoint c, double r) {
    return plat::BezierPath::oval(CGRectMake(c.x - r, c.y - r, 2 * r, 2 * r));
}

plat::BezierPath wedge(CGPoint c, double r, double a0, double a1) {
    // The platform measures arc angles from +x, turning toward +y (clockwise on the panel).
    const double toPlatform = 180.0 / std::numbers::pi;
    plat::BezierPath p;
    p.moveTo(c);
    // Twelve o'clock is -90 degrees for the platform: angles 0 to pi/2 become -90 to 0, the upper
    // right quarter.
    p.appendArc(c, r, a0 * toPlatform - 90, a1 * toPlatform - 90, false);
    p.closePath();
    return p;
}

void spunWedges(CGPoint c, double r, int count,
                const std::function<void(const plat::BezierPath& wedge, double a)>& paint) {
    const double step = 2 * std::numbers::pi / count;
    for (int i = 1; i <= count; ++i) {
        // Angles are multiplied from the index, not accumulated, so each wedge starts exactly
        // where the previous one ended.
        const double a = step * (i - 1);
        paint(wedge(c, r, a, step * i), a);
    }
}

void fill(const plat::BezierPath& path, const plat::Color& colour) {
    if (plat::Canvas* canvas = cg()) canvas->fill(path, colour);
}

// The path is taken by value, so setting the width leaves the caller's path unchanged.
void stroke(plat::BezierPath path, const plat::Color& colour, double width) {
    path.lineWidth = width;
    if (plat::Canvas* canvas = cg()) canvas->stroke(path, colour);
}

void fillLinear(const plat::BezierPath& path, const plat::Gradient& g, double angle) {
    if (plat::Canvas* canvas = cg()) canvas->drawLinearGradient(g, path, angle);
}

void fillRadial(const plat::BezierPath& path, const plat::Gradient& g, CGPoint centre) {
    if (plat::Canvas* canvas = cg()) canvas->drawRadialGradient(g, path, centre);
}

void glow(double blur, const plat::Color& colour, const std::function<void()>& draw) {
    plat::Canvas* canvas = cg();
    // Without a canvas the callback is not run at all, so it should do nothing but draw.
    if (!canvas) return;
    canvas->saveGState();
    canvas->setShadow({CGSizeMake(0, 0), blur, colour});
    draw();
    canvas->restoreGState();
}

void clipped(const plat::BezierPath& path, const std::function<void()>& draw) {
    plat::Canvas* canvas = cg();
    if (!canvas) return;
    canvas->saveGState();
    canvas->clip(path);
    draw();
    canvas->restoreGState();
}

plat::Color mixWhite(int c, double f) {
    return rgb(c, 1).mixedTowardWhite(f);
}

plat::Color mixBlack(int c, double f) {
    return rgb(c, 1).mixedTowardBlack(f);
}

plat::Gradient stops(std::initializer_list<ColourStop> list) {
    std::vector<plat::Gradient::Stop> v;
    for (const ColourStop& s : list)
        v.push_back({s.colour, s.location});
    return plat::Gradient(std::move(v));
}

plat::Gradient rgbStops(std::initializer_list<RGBStop> list) {
    std::vector<plat::Gradient::Stop> v;
    for (const RGBStop& s : list)
        v.push_back({rgb(s.colour, 1), s.location});
    return plat::Gradient(std::move(v));
}

} // namespace orv::ui
