// Drawing vocabulary shared by the toolkit's primitives: polar points, discs and rings, filled,
// stroked and gradient shapes, glows and clips. Everything draws into the current graphics
// context and does nothing when none is current.
#pragma once

#include <AppKit/BezierPath.h>
#include <AppKit/Color.h>
#include <AppKit/Geometry.h>
#include <AppKit/Gradient.h>

#include <functional>
#include <initializer_list>

namespace orv::ui {

double radians(double degrees);
// The point at distance d from c along angle a (radians, clockwise from twelve o'clock).
CGPoint polar(CGPoint c, double d, double a);
// The circle of radius r around c.
plat::BezierPath circle(CGPoint c, double r);
// The pie slice from c out to radius r between angles a0 and a1 (radians, clockwise from twelve).
plat::BezierPath wedge(CGPoint c, double r, double a0, double a1);
// Spun-metal finish: `count` equal wedges around c out to radius r, the first starting at twelve
// o'clock; paint gets each wedge and its start angle.
void spunWedges(CGPoint c, double r, int count,
                const std::function<void(const plat::BezierPath& wedge, double a)>& paint);

void fill(const plat::BezierPath& path, const plat::Color& colour);
// Strokes with the given width, keeping the path's caps and joins.
void stroke(plat::BezierPath path, const plat::Color& colour, double width = 1);
void fillLinear(const plat::BezierPath& path, const plat::Gradient& g, double angle);
// Relative centre in half-widths right and half-heights up from the centre of the shape's box.
void fillRadial(const plat::BezierPath& path, const plat::Gradient& g, CGPoint centre);
// Runs draw under a shadow of zero offset (a glow) of the given blur and colour.
void glow(double blur, const plat::Color& colour, const std::function<void()>& draw);
// Runs draw clipped to the path.
void clipped(const plat::BezierPath& path, const std::function<void()>& draw);

// 0xRRGGBB at alpha 1 mixed toward white (c + f·(1 − c)) or black (c·(1 − f)).
plat::Color mixWhite(int c, double f);
plat::Color mixBlack(int c, double f);

struct ColourStop {
    plat::Color colour;
    double location;
};
plat::Gradient stops(std::initializer_list<ColourStop> list);
// A multi-stop gradient of opaque 0xRRGGBB colours.
struct RGBStop {
    int colour;
    double location;
};
plat::Gradient rgbStops(std::initializer_list<RGBStop> list);

} // namespace orv::ui
