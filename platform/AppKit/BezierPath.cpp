/*
 * Builds a path as a list of move, line, curve and close elements and answers geometric questions
 * about it. Shapes, arcs and appended paths all go through moveTo, lineTo, curveTo and closePath,
 * which keep current_, subpathStart_ and hasCurrent_ in step with the list. Arcs and ovals are
 * turned into cubics, so the queries deal with straight lines and cubics alone. bounds,
 * controlPointBounds, containsPoint and isFinite walk the whole list on each call and cache
 * nothing, so their cost grows with the number of elements.
 */
#include <AppKit/BezierPath.h>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace plat {
namespace {

// Control-point distance of a quarter-circle cubic.
constexpr double kKappa = 0.5522847498307936;
constexpr double kPi = std::numbers::pi;

CGPoint cubicAt(CGPoint p0, CGPoint p1, CGPoint p2, CGPoint p3, double t) {
    const double u = 1 - t;
    const double a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, d = t * t * t;
    return {a * p0.x + b * p1.x + c * p2.x + d * p3.x, a * p0.y + b * p1.y + c * p2.y + d * p3.y};
}

// Parameters in (0, 1) where one coordinate of a cubic has a zero derivative.
int cubicExtrema(double p0, double p1, double p2, double p3, double out[2]) {
    // Coefficients of a·t² + b·t + c, the derivative divided by 3; the factor does not move the
    // zeros.
    const double a = -p0 + 3 * p1 - 3 * p2 + p3;
    const double b = 2 * (p0 - 2 * p1 + p2);
    const double c = p1 - p0;
    int n = 0;
    auto keep = [&](double t) {
        if (t > 0 && t < 1) out[n++] = t;
    };
    // With a near zero the derivative is linear, and the quadratic formula would divide by almost
    // nothing. Values 0, 1, 1, 0 give a = 0, b = -2, c = 1, so t = 0.5, where the curve reaches
    // 0.75.
    if (std::fabs(a) < 1e-12) {
        if (std::fabs(b) > 1e-12) keep(-c / b);
        return n;
    }
    const double disc = b * b - 4 * a * c;
    // No real root: this coordinate runs in one direction, so its extremes are the end points.
    if (disc < 0) return 0;
    const double s = std::sqrt(disc);
    keep((-b + s) / (2 * a));
    keep((-b - s) / (2 * a));
    return n;
}

// Grows a box around the points added. The first point sets both corners, so the zero defaults
// never pull the origin into the box.
struct BoundsAccumulator {
    bool any = false;
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    void add(CGPoint p) {
        if (!any) {
            x0 = x1 = p.x;
            y0 = y1 = p.y;
            any = true;
            return;
        }
        x0 = std::min(x0, p.x);
        x1 = std::max(x1, p.x);
        y0 = std::min(y0, p.y);
        y1 = std::max(y1, p.y);
    }
    CGRect rect() const { return any ? CGRectMake(x0, y0, x1 - x0, y1 - y0) : CGRectZero; }
};

} // namespace

BezierPath BezierPath::rect(CGRect r) {
    BezierPath p;
    p.appendRect(r);
    return p;
}

BezierPath BezierPath::roundedRect(CGRect r, CGFloat xRadius, CGFloat yRadius) {
    BezierPath p;
    p.appendRoundedRect(r, xRadius, yRadius);
    return p;
}

BezierPath BezierPath::oval(CGRect r) {
    BezierPath p;
    p.appendOval(r);
    return p;
}

void BezierPath::moveTo(CGPoint p) {
    elements_.push_back({ElementType::MoveTo, {p}});
    current_ = subpathStart_ = p;
    hasCurrent_ = true;
}

void BezierPath::lineTo(CGPoint p) {
    // The first lineTo only records a starting point; no line element is stored.
    if (!hasCurrent_) {
        moveTo(p);
        return;
    }
    elements_.push_back({ElementType::LineTo, {p}});
    current_ = p;
}

void BezierPath::curveTo(CGPoint end, CGPoint control1, CGPoint control2) {
    // The curve then starts at its first control point, so the start and control 1 coincide.
    if (!hasCurrent_) moveTo(control1);
    elements_.push_back({ElementType::CurveTo, {control1, control2, end}});
    current_ = end;
}

void BezierPath::closePath() {
    if (!hasCurrent_) return;
    elements_.push_back({ElementType::Close, {}});
    // The current point goes back to the subpath's start and stays valid, so a lineTo after
    // closing continues from there.
    current_ = subpathStart_;
}

void BezierPath::appendRect(CGRect r) {
    // Makes negative sizes positive, so the corners run in the same direction whatever the sign.
    // The rounded rectangle and the oval turn the same way, so nested shapes add up under the
    // non-zero rule.
    r = CGRectStandardize(r);
    const double x0 = r.origin.x, y0 = r.origin.y;
    const double x1 = x0 + r.size.width, y1 = y0 + r.size.height;
    moveTo({x0, y0});
    lineTo({x1, y0});
    lineTo({x1, y1});
    lineTo({x0, y1});
    closePath();
}

void BezierPath::appendRoundedRect(CGRect r, CGFloat xRadius, CGFloat yRadius) {
    r = CGRectStandardize(r);
    // Both radii share this limit: in a 100 by 20 rectangle a radius of 30 becomes 10 on either
    // axis.
    const double half = std::min(r.size.width, r.size.height) / 2;
    const double rx = std::clamp(xRadius, 0.0, half);
    const double ry = std::clamp(yRadius, 0.0, half);
    // The negated tests also catch a NaN radius, which passes through the clamp; the corners are
    // then square.
    if (!(rx > 0) || !(ry > 0)) {
        appendRect(r);
        return;
    }
    const double x0 = r.origin.x, y0 = r.origin.y;
    const double x1 = x0 + r.size.width, y1 = y0 + r.size.height;
    const double kx = rx * kKappa, ky = ry * kKappa;
    moveTo({x0 + rx, y0});
    lineTo({x1 - rx, y0});
    curveTo({x1, y0 + ry}, {x1 - rx + kx, y0}, {x1, y0 + ry - ky});
    lineTo({x1, y1 - ry});
    curveTo({x1 - rx, y1}, {x1, y1 - ry + ky}, {x1 - rx + kx, y1});
    lineTo({x0 + rx, y1});
    curveTo({x0, y1 - ry}, {x0 + rx - kx, y1}, {x0, y1 - ry + ky});
    lineTo({x0, y0 + ry});
    curveTo({x0 + rx, y0}, {x0, y0 + ry - ky}, {x0 + rx - kx, y0});
    closePath();
}

void BezierPath::appendOval(CGRect r) {
    r = CGRectStandardize(r);
    const double cx = r.origin.x + r.size.width / 2, cy = r.origin.y + r.size.height / 2;
    const double rx = r.size.width / 2, ry = r.size.height / 2;
    // Four quarter curves, each with its control points kKappa of the radius along the tangents at
    // its ends.
    const double kx = rx * kKappa, ky = ry * kKappa;
    moveTo({cx + rx, cy});
    curveTo({cx, cy + ry}, {cx + rx, cy + ky}, {cx + kx, cy + ry});
    curveTo({cx - rx, cy}, {cx - kx, cy + ry}, {cx - rx, cy + ky});
    curveTo({cx, cy - ry}, {cx - rx, cy - ky}, {cx - kx, cy - ry});
    curveTo({cx + rx, cy}, {cx + kx, cy - ry}, {cx + rx, cy - ky});
    closePath();
}

// Arc from angle a0 sweeping by delta (radians, either sign), as cubics of at most 90 degrees.
static void appendArcRadians(BezierPath& path, CGPoint c, double r, double a0, double delta) {
    const CGPoint start{c.x + r * std::cos(a0), c.y + r * std::sin(a0)};
    if (path.hasCurrentPoint())
        path.lineTo(start);
    else
        path.moveTo(start);
    if (delta == 0) return;
    // One cubic per started quarter turn: 270 degrees gives 3. The small subtraction keeps a sweep
    // that rounding left just above 90 degrees from being split in two.
    const int n = std::max(1, static_cast<int>(std::ceil(std::fabs(delta) / (kPi / 2) - 1e-9)));
    const double step = delta / n;
    // Control distance for an arc of this step as a fraction of the radius; for 90 degrees it
    // equals kKappa. A negative step makes k negative, which turns the tangents round for the
    // opposite direction.
    const double k = 4.0 / 3.0 * std::tan(step / 4);
    double a = a0;
    for (int i = 0; i < n; ++i) {
        const double b = a + step;
        const double ca = std::cos(a), sa = std::sin(a), cb = std::cos(b), sb = std::sin(b);
        path.curveTo({c.x + r * cb, c.y + r * sb},
                     {c.x + r * (ca - k * sa), c.y + r * (sa + k * ca)},
                     {c.x + r * (cb + k * sb), c.y + r * (sb - k * cb)});
        a = b;
    }
}

void BezierPath::appendArc(CGPoint center, CGFloat radius, CGFloat startAngle, CGFloat endAngle,
                           bool clockwise) {
    double delta = endAngle - startAngle;
    if (!std::isfinite(delta) || !plat::isFinite(center) || !std::isfinite(radius)) {
        // A non-finite point marks the path as not finite, so drawing drops it.
        moveTo({std::nan(""), std::nan("")});
        return;
    }
    // Brings the sweep to the sign the direction asks for and to one turn at most. From 350 to 10
    // degrees delta is -340: it becomes 20 here, and stays -340 when clockwise.
    if (!clockwise) {
        if (delta > 360) delta = 360;
        while (delta < 0)
            delta += 360;
    } else {
        if (delta < -360) delta = -360;
        while (delta > 0)
            delta -= 360;
    }
    appendArcRadians(*this, center, radius, startAngle * kPi / 180, delta * kPi / 180);
}

void BezierPath::appendArcFromPoint(CGPoint through, CGPoint to, CGFloat radius) {
    if (!hasCurrent_) {
        moveTo(through);
        return;
    }
    const CGPoint p0 = current_;
    const double v1x = p0.x - through.x, v1y = p0.y - through.y;
    const double v2x = to.x - through.x, v2y = to.y - through.y;
    const double l1 = std::hypot(v1x, v1y), l2 = std::hypot(v2x, v2y);
    const double cross = v1x * v2y - v1y * v2x;
    // cross divided by l1·l2 is the sine of the corner angle, so the collinearity test does not
    // depend on the segment lengths. Coinciding points are caught before the divisions by l1 and
    // l2 below.
    if (!(radius > 0) || l1 == 0 || l2 == 0 || std::fabs(cross) < 1e-12 * l1 * l2) {
        lineTo(through);
        return;
    }
    const double u1x = v1x / l1, u1y = v1y / l1, u2x = v2x / l2, u2y = v2y / l2;
    const double cosTheta = std::clamp(u1x * u2x + u1y * u2y, -1.0, 1.0);
    const double theta = std::acos(cosTheta); // angle at the corner
    // Distance from the corner to both tangent points. At a right angle with radius 10, t is 10
    // and the centre lies d = 14.14 from the corner along the bisector.
    const double t = radius / std::tan(theta / 2);
    const CGPoint t1{through.x + u1x * t, through.y + u1y * t};
    const CGPoint t2{through.x + u2x * t, through.y + u2y * t};
    double bx = u1x + u2x, by = u1y + u2y;
    const double bl = std::hypot(bx, by);
    bx /= bl;
    by /= bl;
    const double d = radius / std::sin(theta / 2);
    const CGPoint c{through.x + bx * d, through.y + by * d};
    const double a0 = std::atan2(t1.y - c.y, t1.x - c.x);
    const double a1 = std::atan2(t2.y - c.y, t2.x - c.x);
    double delta = a1 - a0;
    // Wraps the difference into (-π, π] so the arc takes the short way round: from 170 to -100
    // degrees gives -270, which becomes 90.
    while (delta > kPi)
        delta -= 2 * kPi;
    while (delta <= -kPi)
        delta += 2 * kPi;
    // Also draws the line from the current point to t1, as the path has a current point here.
    appendArcRadians(*this, c, radius, a0, delta);
}

// Replays the elements through the public calls, so the current point and subpath start follow
// along. The stroke settings and winding rule of other are not taken over.
void BezierPath::appendPath(const BezierPath& other) {
    for (const Element& e : other.elements_) {
        switch (e.type) {
        case ElementType::MoveTo:
            moveTo(e.points[0]);
            break;
        case ElementType::LineTo:
            lineTo(e.points[0]);
            break;
        case ElementType::CurveTo:
            // Elements store the controls first and the end point last, while curveTo takes the
            // end point first.
            curveTo(e.points[2], e.points[0], e.points[1]);
            break;
        case ElementType::Close:
            closePath();
            break;
        }
    }
}

void BezierPath::transform(const CGAffineTransform& t) {
    for (Element& e : elements_)
        for (CGPoint& p : e.points)
            p = CGPointApplyAffineTransform(p, t);
    // Both points must move with the elements, or the next lineTo or closePath would continue from
    // the old position.
    current_ = CGPointApplyAffineTransform(current_, t);
    subpathStart_ = CGPointApplyAffineTransform(subpathStart_, t);
}

CGRect BezierPath::bounds() const {
    BoundsAccumulator acc;
    CGPoint last{};
    CGPoint start{};
    for (const Element& e : elements_) {
        switch (e.type) {
        case ElementType::MoveTo:
            acc.add(e.points[0]);
            last = start = e.points[0];
            break;
        case ElementType::LineTo:
            acc.add(e.points[0]);
            last = e.points[0];
            break;
        case ElementType::CurveTo: {
            const CGPoint p0 = last, p1 = e.points[0], p2 = e.points[1], p3 = e.points[2];
            acc.add(p3);
            // Each axis yields at most two parameters, so four slots are enough.
            double ts[4];
            int n = cubicExtrema(p0.x, p1.x, p2.x, p3.x, ts);
            n += cubicExtrema(p0.y, p1.y, p2.y, p3.y, ts + n);
            // Both coordinates of each extremum can be added, since the point lies on the curve
            // and cannot make the box too large.
            for (int i = 0; i < n; ++i)
                acc.add(cubicAt(p0, p1, p2, p3, ts[i]));
            last = p3;
            break;
        }
        case ElementType::Close:
            last = start;
            break;
        }
    }
    return acc.rect();
}

CGRect BezierPath::controlPointBounds() const {
    BoundsAccumulator acc;
    for (const Element& e : elements_) {
        // Close has no points; counting its zeroed slots would stretch the box to the origin.
        const int n = e.type == ElementType::CurveTo ? 3 : (e.type == ElementType::Close ? 0 : 1);
        for (int i = 0; i < n; ++i)
            acc.add(e.points[i]);
    }
    return acc.rect();
}

bool BezierPath::containsPoint(CGPoint p) const {
    // Winding number over the flattened outline; every subpath is implicitly closed.
    int winding = 0;
    int crossings = 0;
    auto edge = [&](CGPoint a, CGPoint b) {
        // Counts an edge only when its ends lie on different sides, an end level with p.y
        // belonging to the lower side. A vertex shared by two edges is thus not counted twice when
        // the outline passes through it, and horizontal edges drop out before the division by b.y
        // - a.y.
        if ((a.y <= p.y) == (b.y <= p.y)) return;
        const double x = a.x + (p.y - a.y) * (b.x - a.x) / (b.y - a.y);
        // Only crossings to the right of p count, as for a ray toward increasing x.
        if (x > p.x) {
            ++crossings;
            winding += b.y > a.y ? 1 : -1;
        }
    };
    CGPoint last{}, start{};
    bool open = false;
    for (const Element& e : elements_) {
        switch (e.type) {
        case ElementType::MoveTo:
            // A new subpath begins while the last one is unclosed, so its closing edge is added
            // first.
            if (open) edge(last, start);
            last = start = e.points[0];
            open = true;
            break;
        case ElementType::LineTo:
            edge(last, e.points[0]);
            last = e.points[0];
            break;
        case ElementType::CurveTo: {
            // Curves are tested as 24 chords, so the result very close to a curved edge is
            // approximate.
            constexpr int kSteps = 24;
            CGPoint prev = last;
            for (int i = 1; i <= kSteps; ++i) {
                const CGPoint q =
                    cubicAt(last, e.points[0], e.points[1], e.points[2], double(i) / kSteps);
                edge(prev, q);
                prev = q;
            }
            last = e.points[2];
            break;
        }
        case ElementType::Close:
            edge(last, start);
            last = start;
            open = false;
            break;
        }
    }
    if (open) edge(last, start);
    // Inside two nested squares drawn in the same direction both counts reach 2 in size: filled
    // under NonZero, a hole under EvenOdd.
    return windingRule == WindingRule::EvenOdd ? (crossings % 2) != 0 : winding != 0;
}

bool BezierPath::isFinite() const {
    for (const Element& e : elements_) {
        // Checks only the slots that the element type uses.
        const int n = e.type == ElementType::CurveTo ? 3 : (e.type == ElementType::Close ? 0 : 1);
        for (int i = 0; i < n; ++i)
            if (!plat::isFinite(e.points[i])) return false;
    }
    return true;
}

} // namespace plat
