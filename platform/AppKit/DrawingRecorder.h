// A log of drawing operations with their user-space geometry, for exact-number tests.
#pragma once

#include <AppKit/BezierPath.h>
#include <AppKit/Color.h>
#include <AppKit/Geometry.h>
#include <AppKit/Gradient.h>
#include <AppKit/Shadow.h>

#include <optional>
#include <string>
#include <vector>

namespace plat {

struct DrawOp {
    enum class Kind { Fill, Stroke, Clip, LinearGradient, RadialGradient, Text, Bitmap };

    Kind kind = Kind::Fill;
    CGAffineTransform ctm = CGAffineTransformIdentity; // user space to device at the time
    int gStateDepth = 0;
    std::optional<Shadow> shadow; // the shadow in effect, as it was set

    // Fill, Stroke, Clip and gradients: the path as given, its tight bounds and settings.
    BezierPath path;
    CGRect bounds = CGRectZero;
    Color color;

    // Gradients: stops; the angle or relative centre; and the resolved geometry in user space
    // (linear: start → end; radial: start point with radius 0 to the end circle).
    std::vector<Gradient::Stop> stops;
    double angle = 0;
    CGPoint relativeCenter{};
    CGPoint start{};
    CGPoint end{};
    double endRadius = 0;

    // Text: the string, its font, kern, top-left point and measured size (colour in `color`).
    std::string text;
    std::string fontName;
    double fontSize = 0;
    double kern = 0;
    CGPoint point{};
    CGSize size{};

    // Bitmap: the destination rectangle, opacity and pixel size.
    CGRect rect = CGRectZero;
    double opacity = 1;
    int pixelWidth = 0;
    int pixelHeight = 0;
};

class DrawingRecorder {
public:
    void record(DrawOp op) { ops_.push_back(std::move(op)); }
    void clear() { ops_.clear(); }
    const std::vector<DrawOp>& ops() const { return ops_; }
    std::vector<DrawOp> opsOfKind(DrawOp::Kind kind) const;

private:
    std::vector<DrawOp> ops_;
};

} // namespace plat
