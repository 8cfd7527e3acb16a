// A colour gradient with stops, drawn linearly at an angle or radially from a relative centre.
#pragma once

#include <AppKit/BezierPath.h>
#include <AppKit/Color.h>

#include <vector>

namespace plat {

class Gradient {
public:
    struct Stop {
        Color color;
        double location = 0; // 0..1 from the start to the end of the gradient
    };

    // Two stops: from at 0, to at 1.
    Gradient(Color from, Color to);
    // Stops in any order (they are sorted by location); an empty list draws nothing, one stop
    // fills flat. Locations are clamped to 0..1.
    explicit Gradient(std::vector<Stop> stops);

    const std::vector<Stop>& stops() const { return stops_; }
    // The colour the gradient shows at location t (clamped to 0..1), interpolated linearly in
    // sRGB with alpha.
    Color colorAt(double t) const;

    // Drawing into the current canvas (nothing without one); see Canvas for the geometry.
    void drawInPath(const BezierPath& path, double angleDegrees) const;
    void drawInRect(CGRect rect, double angleDegrees) const;
    void drawInPath(const BezierPath& path, CGPoint relativeCenter) const;
    void drawInRect(CGRect rect, CGPoint relativeCenter) const;

private:
    std::vector<Stop> stops_;
};

} // namespace plat
