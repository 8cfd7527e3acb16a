// A bezier path in user space: subpaths of lines and cubic curves, with the stroke settings and
// the winding rule that filling, stroking and clipping with it use.
#pragma once

#include <AppKit/Geometry.h>

#include <vector>

namespace plat {

enum class WindingRule { NonZero, EvenOdd };
enum class LineCap { Butt, Round, Square };
enum class LineJoin { Miter, Round, Bevel };

class BezierPath {
public:
    enum class ElementType { MoveTo, LineTo, CurveTo, Close };
    struct Element {
        ElementType type = ElementType::MoveTo;
        // MoveTo/LineTo: points[0]; CurveTo: control 1, control 2, end point; Close: none.
        CGPoint points[3] = {};
    };

    BezierPath() = default;

    static BezierPath rect(CGRect r);
    // Corner radii are clamped to half the shorter side, so an oversize radius gives a stadium
    // (or a circle for a square).
    static BezierPath roundedRect(CGRect r, CGFloat xRadius, CGFloat yRadius);
    // The ellipse inscribed in r.
    static BezierPath oval(CGRect r);

    void moveTo(CGPoint p);
    // Without a current point these start a new subpath at p.
    void lineTo(CGPoint p);
    void curveTo(CGPoint end, CGPoint control1, CGPoint control2);
    void closePath();

    void appendRect(CGRect r);
    void appendRoundedRect(CGRect r, CGFloat xRadius, CGFloat yRadius);
    void appendOval(CGRect r);
    // Arc around center; angles in degrees, the point at angle θ being
    // (center.x + r·cos θ, center.y + r·sin θ) in user space. With clockwise false the arc runs
    // from start toward increasing angles (on screen: clockwise in a flipped space), with
    // clockwise true toward decreasing ones. A line joins the current point to the arc's start;
    // without one the arc starts a new subpath.
    void appendArc(CGPoint center, CGFloat radius, CGFloat startAngle, CGFloat endAngle,
                   bool clockwise = false);
    // The tangent arc from the current point: a line toward the corner `through`, then an arc
    // of the given radius tangent to both current→through and through→to, ending on the second
    // line. Degenerate cases (no current point, collinear points, zero radius) draw a line to
    // `through` (or move there when there is no current point).
    void appendArcFromPoint(CGPoint through, CGPoint to, CGFloat radius);
    void appendPath(const BezierPath& other);
    void transform(const CGAffineTransform& t);

    bool isEmpty() const { return elements_.empty(); }
    bool hasCurrentPoint() const { return hasCurrent_; }
    CGPoint currentPoint() const { return current_; }
    const std::vector<Element>& elements() const { return elements_; }
    // Tight bounds of the drawn outline (curve extrema, not control points); CGRectZero when
    // empty.
    CGRect bounds() const;
    // Bounds of all points including control points; CGRectZero when empty.
    CGRect controlPointBounds() const;
    // Winding-rule hit test of the filled area.
    bool containsPoint(CGPoint p) const;
    // True when every coordinate is finite.
    bool isFinite() const;

    WindingRule windingRule = WindingRule::NonZero;
    CGFloat lineWidth = 1;
    LineCap lineCap = LineCap::Butt;
    LineJoin lineJoin = LineJoin::Miter;
    CGFloat miterLimit = 10;
    // Stroke dash: alternating dash and gap lengths starting with a dash, `lineDashPhase` points
    // into the pattern at the path's start. Empty: a solid stroke. A pattern with a negative or
    // non-finite length, or with no length above 0, also strokes solid.
    std::vector<CGFloat> lineDash;
    CGFloat lineDashPhase = 0;

private:
    std::vector<Element> elements_;
    CGPoint current_{};
    CGPoint subpathStart_{};
    bool hasCurrent_ = false;
};

} // namespace plat
