// A drawing surface with a graphics-state stack (transform, clip, shadow), and the process-wide
// "current graphics context" that drawing code paints into.
//
// Orientation: a canvas is flipped when its user space has y growing downward on the device.
// Gradient angles and relative centres are read on screen, whichever way the space runs:
//  - a linear gradient at angle θ (degrees) runs across the shape's bounding box along the
//    on-screen direction (cos θ, −sin θ) of a y-down space (−90: first colour at the top, 0:
//    first colour at the left), from the box's corner where the first colour touches it to the
//    opposite corner;
//  - a radial gradient with relative centre (x, y) starts (radius 0) at the box centre moved x
//    half-widths right and y half-heights up on screen, and ends on the circle around the box
//    centre with radius half the box diagonal.
// Operations with non-finite geometry (path, rectangle, point, transform, kern, size) are dropped
// whole and never reach cairo.
#pragma once

#include <AppKit/BezierPath.h>
#include <AppKit/Color.h>
#include <AppKit/DrawingRecorder.h>
#include <AppKit/Geometry.h>
#include <AppKit/Shadow.h>

#include <cairo.h>

#include <functional>
#include <optional>
#include <vector>

namespace plat {

class AttributedString;
class Bitmap;
class Gradient;

class Canvas {
public:
    // Draws through cr (a reference is taken). The context's transform at construction is the
    // base of user space; its clip and target are kept.
    explicit Canvas(cairo_t* cr, double backingScale = 1);
    // Draws into surface through a new cairo context with an identity base (one unit per device
    // pixel, y down).
    explicit Canvas(cairo_surface_t* surface, double backingScale = 1);
    // Draws into a 1 × 1 scratch surface: for recording geometry without pixels.
    static Canvas recording(DrawingRecorder& recorder);
    ~Canvas();
    Canvas(Canvas&& other) noexcept;
    Canvas& operator=(Canvas&& other) noexcept;
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    cairo_t* cairoContext() const { return cr_; }
    // Device pixels per window point of the surface behind this canvas (1 or 2); set by whoever
    // creates the canvas for a window or bitmap.
    double backingScale() const { return backingScale_; }
    void setBackingScale(double s) { backingScale_ = s; }

    // Operations are logged into the recorder while one is set.
    void setRecorder(DrawingRecorder* recorder) { recorder_ = recorder; }
    DrawingRecorder* recorder() const { return recorder_; }

    // Graphics state: transform, clip and shadow. A restore without a save is ignored.
    void saveGState();
    void restoreGState();
    int gStateDepth() const { return static_cast<int>(saved_.size()); }

    void translate(CGFloat tx, CGFloat ty);
    void scale(CGFloat sx, CGFloat sy);
    // Radians; positive turns +x toward +y (clockwise on screen in a flipped space).
    void rotate(CGFloat radians);
    void concat(const CGAffineTransform& t);
    // User space to device pixels (cairo device space, y down).
    CGAffineTransform ctm() const;
    bool isFlipped() const;
    // sqrt(|det|) of the transform: device pixels per user unit.
    CGFloat userScaleFactor() const;

    void setShadow(const Shadow& shadow);
    void clearShadow();
    const std::optional<Shadow>& shadow() const { return shadow_; }

    // Intersects the clip with the path's area under the path's winding rule.
    void clip(const BezierPath& path);
    void clipToRect(CGRect rect);
    // The clip's bounding box in user space.
    CGRect clipBoundingBox() const;

    // Fill under the path's winding rule; stroke with the path's width, cap, join and miter
    // limit.
    void fill(const BezierPath& path, const Color& color);
    void stroke(const BezierPath& path, const Color& color);
    void fillRect(CGRect rect, const Color& color);

    // Gradients fill the path (clipped to it) over its tight bounding box.
    void drawLinearGradient(const Gradient& gradient, const BezierPath& path, double angleDegrees);
    void drawRadialGradient(const Gradient& gradient, const BezierPath& path,
                            CGPoint relativeCenter);

    // Draws the string with the top-left corner of its line box at topLeft (upright on screen).
    void drawText(const AttributedString& text, CGPoint topLeft);

    // Draws the whole bitmap scaled into rect, source-over, upright on screen whichever way the
    // space runs (row 0 at the rectangle's on-screen top).
    void drawBitmap(const Bitmap& bitmap, CGRect rect, double opacity = 1);
    // Copies the bitmap pixel for pixel, source-over under the clip, with its top-left pixel at
    // device pixel (x, y) of the space ctm() maps to; no shadow. Recorded as a bitmap drawn
    // into the rectangle those pixels cover in user space.
    void drawBitmapAtPixel(const Bitmap& bitmap, int x, int y);

private:
    struct Saved {
        std::optional<Shadow> shadow;
        bool disabled = false;
    };
    void adopt(cairo_t* cr);
    void release();
    void applyTransform(const CGAffineTransform& t);
    // Scale factor of the cairo transform (without the surface's device scale).
    double deviceScale() const;
    bool canDraw() const;
    DrawOp newOp(DrawOp::Kind kind) const;
    void record(DrawOp&& op);
    // Runs painter on the canvas, after the shadow it casts when a shadow is set; userBounds
    // must cover everything the painter touches.
    void paint(CGRect userBounds, const std::function<void(cairo_t*)>& painter);
    void paintShadow(CGRect userBounds, const std::function<void(cairo_t*)>& painter);

    cairo_t* cr_ = nullptr;
    cairo_surface_t* scratch_ = nullptr; // owned surface of a recording canvas
    double backingScale_ = 1;
    DrawingRecorder* recorder_ = nullptr;
    std::optional<Shadow> shadow_;
    std::vector<Saved> saved_;
    // Set by a singular transform: nothing draws until the state is restored.
    bool disabled_ = false;
};

// The current graphics context: a process-wide stack of canvases used from the main thread.
// Null when nothing is current. A canvas leaves the stack when it is destroyed.
Canvas* currentCanvas();
void pushCurrentCanvas(Canvas& canvas);
// Popping an empty stack does nothing.
void popCurrentCanvas();

// Makes a canvas current for the lifetime of the guard.
class CurrentCanvasScope {
public:
    explicit CurrentCanvasScope(Canvas& canvas) { pushCurrentCanvas(canvas); }
    ~CurrentCanvasScope() { popCurrentCanvas(); }
    CurrentCanvasScope(const CurrentCanvasScope&) = delete;
    CurrentCanvasScope& operator=(const CurrentCanvasScope&) = delete;
};

} // namespace plat
