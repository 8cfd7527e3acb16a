/*
 * Keeps a list of colour stops, answers which colour lies at a given location, and hands drawing
 * to the current canvas. The list constructor brings the stops into range and order, which colorAt
 * relies on when it walks them. An angle selects a linear gradient and a centre point a radial
 * one; the rectangle forms turn their rectangle into a path first.
 */
#include <AppKit/Gradient.h>

#include <AppKit/Canvas.h>

#include <algorithm>
#include <cmath>

namespace plat {

Gradient::Gradient(Color from, Color to) : stops_{{from, 0.0}, {to, 1.0}} {}

Gradient::Gradient(std::vector<Stop> stops) : stops_(std::move(stops)) {
    // Non-finite locations become 0 before sorting, since a NaN would break the ordering the sort
    // needs.
    for (Stop& s : stops_)
        s.location = std::isfinite(s.location) ? std::clamp(s.location, 0.0, 1.0) : 0.0;
    // A stable sort keeps stops with equal locations in the order given, which decides the colours
    // on each side of a hard edge.
    std::stable_sort(stops_.begin(), stops_.end(),
                     [](const Stop& a, const Stop& b) { return a.location < b.location; });
}

Color Gradient::colorAt(double t) const {
    if (stops_.empty()) return Color::clear();
    t = std::isfinite(t) ? std::clamp(t, 0.0, 1.0) : 0.0;
    if (t <= stops_.front().location) return stops_.front().color;
    for (size_t i = 1; i < stops_.size(); ++i) {
        const Stop& a = stops_[i - 1];
        const Stop& b = stops_[i];
        // The first stop at or beyond t closes the segment. With stops at 0, 0.5 and 1, t 0.75
        // falls in the second segment at fraction 0.5.
        if (t <= b.location) {
            const double span = b.location - a.location;
            return span > 0 ? a.color.blended(b.color, (t - a.location) / span) : b.color;
        }
    }
    return stops_.back().color;
}

void Gradient::drawInPath(const BezierPath& path, double angleDegrees) const {
    if (Canvas* c = currentCanvas()) c->drawLinearGradient(*this, path, angleDegrees);
}

void Gradient::drawInRect(CGRect rect, double angleDegrees) const {
    drawInPath(BezierPath::rect(rect), angleDegrees);
}

void Gradient::drawInPath(const BezierPath& path, CGPoint relativeCenter) const {
    if (Canvas* c = currentCanvas()) c->drawRadialGradient(*this, path, relativeCenter);
}

void Gradient::drawInRect(CGRect rect, CGPoint relativeCenter) const {
    drawInPath(BezierPath::rect(rect), relativeCenter);
}

} // namespace plat
