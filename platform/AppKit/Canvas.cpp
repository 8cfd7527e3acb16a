/*
 * Turns path, text, gradient and bitmap calls into cairo drawing, with optional shadows and an
 * operation log. A typical call checks canDraw and its geometry, fills a DrawOp and records it,
 * then hands paint a callback that does the cairo work. When a shadow is set, paint runs that
 * callback first into a mask and then on the real context. Cairo holds the transform and clip,
 * while saved_ holds the shadow and disabled flag, so the two stacks must move in step. Bad input
 * is filtered out beforehand because a cairo error sticks to its context and stops all later
 * drawing.
 */
#include <AppKit/Canvas.h>

#include <AppKit/Bitmap.h>
#include <AppKit/DrawingRecorder.h>
#include <AppKit/Font.h>
#include <AppKit/Gradient.h>
#include <AppKit/detail/FontRegistry.h>
#include <AppKit/detail/ShadowBlur.h>
#include <AppKit/detail/TextLayout.h>

#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace plat {
namespace {

// Cairo's xx, yx, xy, yy are a, b, c, d here; the two middle terms are easily swapped by mistake.
CGAffineTransform fromCairo(const cairo_matrix_t& m) {
    return {m.xx, m.yx, m.xy, m.yy, m.x0, m.y0};
}

// The determinant is tested for finiteness too, since finite components can still overflow when
// multiplied.
bool usableMatrix(const cairo_matrix_t& m) {
    const double det = m.xx * m.yy - m.xy * m.yx;
    return std::isfinite(m.xx) && std::isfinite(m.yx) && std::isfinite(m.xy) &&
           std::isfinite(m.yy) && std::isfinite(m.x0) && std::isfinite(m.y0) &&
           std::isfinite(det) && det != 0;
}

// NaN and both infinities become 0, so positive infinity does not clamp to 1.
double clampedComponent(double v) {
    return std::isfinite(v) ? std::clamp(v, 0.0, 1.0) : 0.0;
}

void setSource(cairo_t* cr, const Color& c) {
    cairo_set_source_rgba(cr, clampedComponent(c.red), clampedComponent(c.green), clampedComponent(c.blue), clampedComponent(c.alpha));
}

// Replaces the context's path. Points are transformed by the matrix in force at this call, so the
// matrix must be set first.
void setPath(cairo_t* cr, const BezierPath& path) {
    cairo_new_path(cr);
    for (const BezierPath::Element& e : path.elements()) {
        const CGPoint* p = e.points;
        switch (e.type) {
        case BezierPath::ElementType::MoveTo:
            cairo_move_to(cr, p[0].x, p[0].y);
            break;
        case BezierPath::ElementType::LineTo:
            cairo_line_to(cr, p[0].x, p[0].y);
            break;
        case BezierPath::ElementType::CurveTo:
            cairo_curve_to(cr, p[0].x, p[0].y, p[1].x, p[1].y, p[2].x, p[2].y);
            break;
        case BezierPath::ElementType::Close:
            cairo_close_path(cr);
            break;
        }
    }
    cairo_set_fill_rule(cr, path.windingRule == WindingRule::EvenOdd ? CAIRO_FILL_RULE_EVEN_ODD
                                                                     : CAIRO_FILL_RULE_WINDING);
}

void setStrokeStyle(cairo_t* cr, const BezierPath& path) {
    cairo_set_line_width(cr, path.lineWidth);
    cairo_set_line_cap(cr, path.lineCap == LineCap::Round    ? CAIRO_LINE_CAP_ROUND
                           : path.lineCap == LineCap::Square ? CAIRO_LINE_CAP_SQUARE
                                                             : CAIRO_LINE_CAP_BUTT);
    cairo_set_line_join(cr, path.lineJoin == LineJoin::Round   ? CAIRO_LINE_JOIN_ROUND
                            : path.lineJoin == LineJoin::Bevel ? CAIRO_LINE_JOIN_BEVEL
                                                               : CAIRO_LINE_JOIN_MITER);
    cairo_set_miter_limit(cr, std::max(1.0, path.miterLimit));
    const auto& dash = path.lineDash;
    // Cairo raises a sticky error for a negative dash or one that is all zeros. Such patterns, and
    // an empty one, give a solid line instead.
    const bool usable = std::all_of(dash.begin(), dash.end(),
                                    [](CGFloat d) { return std::isfinite(d) && d >= 0; }) &&
                        std::any_of(dash.begin(), dash.end(), [](CGFloat d) { return d > 0; }) &&
                        std::isfinite(path.lineDashPhase);
    if (usable)
        cairo_set_dash(cr, dash.data(), static_cast<int>(dash.size()), path.lineDashPhase);
    else
        cairo_set_dash(cr, nullptr, 0, 0);
}

// Every stop fully opaque: the gradient covers its clip with alpha 1 everywhere.
bool opaque(const Gradient& g) {
    for (const Gradient::Stop& s : g.stops())
        if (clampedComponent(s.color.alpha) != 1.0) return false;
    return true;
}

// Paints opaque black over the clip. A gradient's shadow mask only keeps alpha, so an opaque
// gradient paints it this way: the same coverage, without evaluating the gradient.
void paintOpaque(cairo_t* cr) {
    cairo_set_source_rgba(cr, 0, 0, 0, 1);
    cairo_paint(cr);
}

// Fills in and returns the same pattern, which the caller must destroy. Padding continues the end
// colours past the first and last stops.
cairo_pattern_t* newPattern(cairo_pattern_t* p, const Gradient& g) {
    for (const Gradient::Stop& s : g.stops())
        cairo_pattern_add_color_stop_rgba(p, s.location, clampedComponent(s.color.red), clampedComponent(s.color.green),
                                          clampedComponent(s.color.blue), clampedComponent(s.color.alpha));
    cairo_pattern_set_extend(p, CAIRO_EXTEND_PAD);
    return p;
}

// Standardizing first makes a negative width or height positive, so the negative inset really
// grows the rectangle.
CGRect outset(CGRect r, double d) {
    return CGRectInset(CGRectStandardize(r), -d, -d);
}

// Holds plain addresses without owning the canvases; the last entry is the current one.
std::vector<Canvas*>& canvasStack() {
    static std::vector<Canvas*> stack;
    return stack;
}

} // namespace

// The extra reference is handed to adopt, so the caller keeps its own and release drops this one.
Canvas::Canvas(cairo_t* cr, double backingScale) : backingScale_(backingScale) {
    adopt(cairo_reference(cr));
}

Canvas::Canvas(cairo_surface_t* surface, double backingScale) : backingScale_(backingScale) {
    adopt(cairo_create(surface));
}

// The canvas keeps just a pointer to the recorder, which must therefore stay alive while
// operations are logged. scratch_ holds the creation reference until release.
Canvas Canvas::recording(DrawingRecorder& recorder) {
    cairo_surface_t* scratch = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
    Canvas c(scratch);
    c.scratch_ = scratch;
    c.setRecorder(&recorder);
    return c;
}

// Takes ownership of one reference. A context already in error is dropped, leaving cr_ null, and
// the drawing and state methods then do nothing.
void Canvas::adopt(cairo_t* cr) {
    cr_ = cr;
    if (cairo_status(cr_) != CAIRO_STATUS_SUCCESS) {
        cairo_destroy(cr_);
        cr_ = nullptr;
    }
}

// Nulls both pointers so that a second release, or the destructor after an assignment, frees
// nothing twice.
void Canvas::release() {
    if (cr_) cairo_destroy(cr_);
    if (scratch_) cairo_surface_destroy(scratch_);
    cr_ = nullptr;
    scratch_ = nullptr;
}

Canvas::~Canvas() {
    // A canvas that dies while current must not stay reachable as the current context.
    std::erase(canvasStack(), this);
    release();
}

Canvas::Canvas(Canvas&& o) noexcept
    : cr_(o.cr_), scratch_(o.scratch_), backingScale_(o.backingScale_), recorder_(o.recorder_),
      shadow_(std::move(o.shadow_)), saved_(std::move(o.saved_)), disabled_(o.disabled_) {
    // Clearing the source's pointers leaves the new canvas as sole owner of these references;
    // otherwise both destructors would release them.
    o.cr_ = nullptr;
    o.scratch_ = nullptr;
}

Canvas& Canvas::operator=(Canvas&& o) noexcept {
    if (this != &o) {
        release();
        cr_ = o.cr_;
        scratch_ = o.scratch_;
        backingScale_ = o.backingScale_;
        recorder_ = o.recorder_;
        shadow_ = std::move(o.shadow_);
        saved_ = std::move(o.saved_);
        disabled_ = o.disabled_;
        o.cr_ = nullptr;
        o.scratch_ = nullptr;
    }
    return *this;
}

// ---- graphics state -------------------------------------------------------------------------

void Canvas::saveGState() {
    if (!cr_) return;
    // Cairo saves the matrix and clip, and saved_ the rest. This also runs while disabled, so that
    // the matching restore still finds its entry.
    cairo_save(cr_);
    saved_.push_back({shadow_, disabled_});
}

void Canvas::restoreGState() {
    // An unmatched cairo_restore would put the context into a sticky error, hence the check for an
    // empty stack.
    if (!cr_ || saved_.empty()) return;
    cairo_restore(cr_);
    shadow_ = std::move(saved_.back().shadow);
    disabled_ = saved_.back().disabled;
    saved_.pop_back();
}

void Canvas::applyTransform(const CGAffineTransform& t) {
    // Once disabled, further transforms are dropped; the restore that re-enables drawing brings
    // back the saved matrix anyway.
    if (!cr_ || disabled_ || !isFinite(t)) return;
    const cairo_matrix_t m{t.a, t.b, t.c, t.d, t.tx, t.ty};
    cairo_matrix_t current, next;
    cairo_get_matrix(cr_, &current);
    // The new transform applies before the current one: after scale(2, 2), a translate by 10 user
    // units moves by 20 in cairo's space.
    cairo_matrix_multiply(&next, &m, &current);
    // A singular transform (a scale by zero) makes everything invisible until the state is
    // restored; cairo itself would refuse it with a sticky error.
    if (!usableMatrix(next)) {
        disabled_ = true;
        return;
    }
    cairo_set_matrix(cr_, &next);
}

void Canvas::translate(CGFloat tx, CGFloat ty) {
    applyTransform(CGAffineTransformMakeTranslation(tx, ty));
}
void Canvas::scale(CGFloat sx, CGFloat sy) {
    applyTransform(CGAffineTransformMakeScale(sx, sy));
}
void Canvas::rotate(CGFloat radians) {
    if (std::isfinite(radians)) applyTransform(CGAffineTransformMakeRotation(radians));
}
void Canvas::concat(const CGAffineTransform& t) {
    applyTransform(t);
}

CGAffineTransform Canvas::ctm() const {
    if (!cr_) return CGAffineTransformIdentity;
    cairo_matrix_t m;
    cairo_get_matrix(cr_, &m);
    double sx = 1, sy = 1, ox = 0, oy = 0;
    cairo_surface_t* target = cairo_get_target(cr_);
    cairo_surface_get_device_scale(target, &sx, &sy);
    cairo_surface_get_device_offset(target, &ox, &oy);
    // Cairo's matrix leaves out the surface's own device scale and offset, so they are appended
    // here. With a device scale of 2 and no offset, a matrix translation of 10 becomes 20 pixels.
    return CGAffineTransformConcat(fromCairo(m), {sx, 0, 0, sy, ox, oy});
}

double Canvas::deviceScale() const {
    if (!cr_) return 1;
    cairo_matrix_t m;
    cairo_get_matrix(cr_, &m);
    // The square root of the area scale gives one factor for uneven scaling: scale(2, 8) yields 4.
    return std::sqrt(std::fabs(m.xx * m.yy - m.xy * m.yx));
}

bool Canvas::isFlipped() const {
    const CGAffineTransform t = ctm();
    // Device y runs down, so a positive determinant means user space has the same orientation. An
    // identity base is flipped; the scale(1, -1) base from Bitmap::makeCanvas is not. Rotation
    // leaves the sign alone.
    return t.a * t.d - t.b * t.c > 0;
}

CGFloat Canvas::userScaleFactor() const {
    const CGAffineTransform t = ctm();
    return std::sqrt(std::fabs(t.a * t.d - t.b * t.c));
}

void Canvas::setShadow(const Shadow& shadow) {
    // A non-finite shadow is ignored and the previous one stays in force.
    if (!isFinite(shadow.offset) || !std::isfinite(shadow.blurRadius)) return;
    Shadow s = shadow;
    s.blurRadius = std::max(0.0, s.blurRadius);
    shadow_ = s;
}

void Canvas::clearShadow() {
    shadow_.reset();
}

void Shadow::set() const {
    if (Canvas* c = currentCanvas()) c->setShadow(*this);
}

// ---- recording and shadows ------------------------------------------------------------------

bool Canvas::canDraw() const {
    return cr_ && !disabled_;
}

// Captures the transform, depth and shadow as they are before the operation. Callers add the
// geometry and colours, then pass it to record.
DrawOp Canvas::newOp(DrawOp::Kind kind) const {
    DrawOp op;
    op.kind = kind;
    op.ctm = ctm();
    op.gStateDepth = gStateDepth();
    op.shadow = shadow_;
    return op;
}

void Canvas::record(DrawOp&& op) {
    if (recorder_) recorder_->record(std::move(op));
}

// The shadow goes down first so the shape covers it. The painter may run twice, so it must draw
// through the context it is given, not cr_, and leave that context's state as it found it apart
// from source and style settings.
void Canvas::paint(CGRect userBounds, const std::function<void(cairo_t*)>& painter) {
    if (shadow_ && shadow_->color.alpha > 0) paintShadow(userBounds, painter);
    painter(cr_);
}

// Renders the painter into an alpha mask, blurs the mask, then paints the shadow colour through it
// at the offset. The work happens in cairo's device space, limited to pixels that can affect the
// clipped result.
void Canvas::paintShadow(CGRect userBounds, const std::function<void(cairo_t*)>& painter) {
    const Shadow& sh = *shadow_;
    // Offset and blur follow the transform's scale; the offset is not rotated and its height
    // points up on screen.
    const double s = deviceScale();
    // The blur's sigma is half the scaled radius. A radius of 8 at scale 2 gives sigma 8 and a
    // margin of ceil(24) + 2 = 26.
    const double sigma = sh.blurRadius * s / 2;
    const double dx = sh.offset.width * s;
    const double dy = -sh.offset.height * s;
    const double margin = std::ceil(3 * sigma) + 2;

    cairo_matrix_t m;
    cairo_get_matrix(cr_, &m);
    const CGRect opDevice = outset(CGRectApplyAffineTransform(userBounds, fromCairo(m)), margin);

    double cx0, cy0, cx1, cy1;
    cairo_save(cr_);
    // With an identity matrix the clip extents come back in device units, comparable with
    // opDevice. The restore puts the user's matrix back.
    cairo_identity_matrix(cr_);
    cairo_clip_extents(cr_, &cx0, &cy0, &cx1, &cy1);
    cairo_restore(cr_);
    // Shifts the clip back by the offset to find which source pixels can cast into it. With dx =
    // 10, a clip from 0 to 100 needs source from -10 to 90, plus the margin for blur.
    const CGRect clipSource = outset(CGRectMake(cx0 - dx, cy0 - dy, cx1 - cx0, cy1 - cy0), margin);

    const CGRect region = CGRectIntegral(CGRectIntersection(opDevice, clipSource));
    if (CGRectIsEmpty(region) || !isFinite(region)) return;
    const int w = static_cast<int>(region.size.width);
    const int h = static_cast<int>(region.size.height);
    // Masks above 64 million pixels are not built. The product is taken in double so it cannot
    // overflow int. Returning here drops just the shadow; paint still draws the shape.
    if (w <= 0 || h <= 0 || static_cast<double>(w) * h > 64.0e6) return;

    cairo_surface_t* mask = cairo_image_surface_create(CAIRO_FORMAT_A8, w, h);
    if (cairo_surface_status(mask) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(mask);
        return;
    }
    cairo_t* mcr = cairo_create(mask);
    cairo_matrix_t local = m;
    // Moves the region's top-left corner to mask pixel (0, 0) while keeping the user's scale and
    // rotation.
    local.x0 -= region.origin.x;
    local.y0 -= region.origin.y;
    cairo_set_matrix(mcr, &local);
    painter(mcr);
    cairo_destroy(mcr);
    // Direct pixel access needs a flush before it, so pending drawing reaches memory, and a
    // mark_dirty after it, so cairo notices the changed bytes.
    cairo_surface_flush(mask);
    detail::blurAlphaMask(cairo_image_surface_get_data(mask), w, h,
                          cairo_image_surface_get_stride(mask), sigma);
    cairo_surface_mark_dirty(mask);

    cairo_save(cr_);
    cairo_identity_matrix(cr_);
    setSource(cr_, sh.color);
    // The mask is already in device pixels, so it is placed under an identity matrix at its region
    // plus the offset. The canvas's clip still applies.
    cairo_mask_surface(cr_, mask, region.origin.x + dx, region.origin.y + dy);
    cairo_restore(cr_);
    cairo_surface_destroy(mask);
}

// ---- clipping -------------------------------------------------------------------------------

void Canvas::clip(const BezierPath& path) {
    // Unlike fill, an empty path is not turned away here: clipping to it leaves nothing visible.
    if (!canDraw() || !path.isFinite()) return;
    DrawOp op = newOp(DrawOp::Kind::Clip);
    op.path = path;
    op.bounds = path.bounds();
    record(std::move(op));
    setPath(cr_, path);
    // Cairo can only shrink a clip, so widening it again takes restoreGState. This call also
    // consumes the path.
    cairo_clip(cr_);
}

void Canvas::clipToRect(CGRect rect) {
    if (!isFinite(rect)) return;
    clip(BezierPath::rect(rect));
}

CGRect Canvas::clipBoundingBox() const {
    if (!cr_) return CGRectZero;
    double x0, y0, x1, y1;
    cairo_clip_extents(cr_, &x0, &y0, &x1, &y1);
    return CGRectMake(x0, y0, x1 - x0, y1 - y0);
}

// ---- painting -------------------------------------------------------------------------------

void Canvas::fill(const BezierPath& path, const Color& color) {
    if (!canDraw() || !path.isFinite() || path.isEmpty()) return;
    DrawOp op = newOp(DrawOp::Kind::Fill);
    op.path = path;
    op.bounds = path.bounds();
    op.color = color;
    // Copied out before op is moved into the recorder, since paint still needs the bounds.
    const CGRect bounds = op.bounds;
    record(std::move(op));
    paint(bounds, [&](cairo_t* cr) {
        setPath(cr, path);
        setSource(cr, color);
        cairo_fill(cr);
    });
}

void Canvas::stroke(const BezierPath& path, const Color& color) {
    if (!canDraw() || !path.isFinite() || path.isEmpty()) return;
    if (!std::isfinite(path.lineWidth) || path.lineWidth < 0 || !std::isfinite(path.miterLimit))
        return;
    DrawOp op = newOp(DrawOp::Kind::Stroke);
    op.path = path;
    op.bounds = path.bounds();
    op.color = color;
    // How far ink may reach from the path. A miter extends up to the miter limit times half the
    // width; the 1.5 covers square caps, which reach about 1.41. Width 4 with a miter limit of 10
    // gives 20, and with round joins 3. The recorded bounds leave this reach out.
    const double reach = path.lineWidth / 2 *
                         (path.lineJoin == LineJoin::Miter ? std::max(path.miterLimit, 1.5) : 1.5);
    const CGRect bounds = outset(op.bounds, reach + 1);
    record(std::move(op));
    paint(bounds, [&](cairo_t* cr) {
        setPath(cr, path);
        setStrokeStyle(cr, path);
        setSource(cr, color);
        cairo_stroke(cr);
    });
}

void Canvas::fillRect(CGRect rect, const Color& color) {
    if (!isFinite(rect)) return;
    fill(BezierPath::rect(rect), color);
}

void Canvas::drawLinearGradient(const Gradient& gradient, const BezierPath& path,
                                double angleDegrees) {
    if (!canDraw() || !path.isFinite() || path.isEmpty() || !std::isfinite(angleDegrees)) return;
    if (gradient.stops().empty()) return;
    const CGRect box = path.bounds();
    const double theta = angleDegrees * std::numbers::pi / 180;
    // On-screen direction (cos θ, −sin θ) expressed in user space.
    const double ux = std::cos(theta);
    // sin is negated in a flipped space so the same angle looks the same on screen. At -90 degrees
    // in a flipped space uy is 1, so the gradient runs from the top down.
    const double uy = isFlipped() ? -std::sin(theta) : std::sin(theta);
    // Half the box's extent along the gradient direction. A 100 × 50 box gives 50 at 0 degrees and
    // 25 at -90, so start and end fall on the box's edges.
    const double half = (std::fabs(box.size.width * ux) + std::fabs(box.size.height * uy)) / 2;
    // Written as a negation so that NaN is rejected along with zero, as for an empty box.
    if (!(half > 0)) return;
    const CGPoint c{CGRectGetMidX(box), CGRectGetMidY(box)};
    const CGPoint start{c.x - ux * half, c.y - uy * half};
    const CGPoint end{c.x + ux * half, c.y + uy * half};

    DrawOp op = newOp(DrawOp::Kind::LinearGradient);
    op.path = path;
    op.bounds = box;
    op.stops = gradient.stops();
    op.angle = angleDegrees;
    op.start = start;
    op.end = end;
    record(std::move(op));
    paint(box, [&](cairo_t* cr) {
        cairo_save(cr);
        setPath(cr, path);
        cairo_clip(cr);
        // A context other than cr_ means this is the shadow mask pass, where colour is irrelevant.
        if (cr != cr_ && opaque(gradient)) {
            paintOpaque(cr);
        } else {
            cairo_pattern_t* p =
                newPattern(cairo_pattern_create_linear(start.x, start.y, end.x, end.y), gradient);
            cairo_set_source(cr, p);
            cairo_paint(cr);
            // The context holds its own reference to the source, so this drops just the local one.
            cairo_pattern_destroy(p);
        }
        cairo_restore(cr);
    });
}

void Canvas::drawRadialGradient(const Gradient& gradient, const BezierPath& path,
                                CGPoint relativeCenter) {
    if (!canDraw() || !path.isFinite() || path.isEmpty() || !isFinite(relativeCenter)) return;
    if (gradient.stops().empty()) return;
    const CGRect box = path.bounds();
    // Half the diagonal, so the end circle passes through the box's corners: a 300 × 400 box gives
    // 250.
    const double radius = std::hypot(box.size.width, box.size.height) / 2;
    if (!(radius > 0)) return;
    const CGPoint c{CGRectGetMidX(box), CGRectGetMidY(box)};
    const double up = isFlipped() ? -1 : 1;
    // For a flipped 100 × 50 box at the origin, a relative centre of (0.5, 0.5) puts the start at
    // (75, 12.5).
    const CGPoint start{c.x + relativeCenter.x * box.size.width / 2,
                        c.y + up * relativeCenter.y * box.size.height / 2};

    DrawOp op = newOp(DrawOp::Kind::RadialGradient);
    op.path = path;
    op.bounds = box;
    op.stops = gradient.stops();
    op.relativeCenter = relativeCenter;
    op.start = start;
    op.end = c;
    op.endRadius = radius;
    record(std::move(op));
    paint(box, [&](cairo_t* cr) {
        cairo_save(cr);
        setPath(cr, path);
        cairo_clip(cr);
        // With its start inside the end circle, the gradient's circles cover the whole box.
        if (cr != cr_ && opaque(gradient) && std::hypot(start.x - c.x, start.y - c.y) < radius) {
            paintOpaque(cr);
        } else {
            cairo_pattern_t* p = newPattern(
                cairo_pattern_create_radial(start.x, start.y, 0, c.x, c.y, radius), gradient);
            cairo_set_source(cr, p);
            cairo_paint(cr);
            cairo_pattern_destroy(p);
        }
        cairo_restore(cr);
    });
}

void Canvas::drawText(const AttributedString& text, CGPoint topLeft) {
    if (!canDraw() || !isFinite(topLeft) || !std::isfinite(text.kern())) return;
    const double size = text.font().pointSize();
    if (!std::isfinite(size) || size <= 0 || text.string().empty()) return;

    detail::TextLine line(detail::drawingContext(cr_), text);
    // Layout comes before recording, so text without a line to draw is not logged either.
    if (!line.line()) return;
    DrawOp op = newOp(DrawOp::Kind::Text);
    op.text = text.string();
    op.fontName = text.font().postScriptName();
    op.fontSize = size;
    op.kern = text.kern();
    op.point = topLeft;
    op.size = text.size();
    op.color = text.color();
    record(std::move(op));

    // The line box runs downward on screen from its top edge; in a y-up space the box origin is
    // its on-screen bottom-left corner, as on the platform.
    const bool flipped = isFlipped();
    const double h = line.height();
    // Glyphs can overhang their line box, so the shadow bounds grow by a full font size on each
    // side.
    const CGRect box = outset(CGRectMake(topLeft.x, topLeft.y, line.width(), h), size);
    paint(box, [&](cairo_t* cr) {
        cairo_save(cr);
        if (flipped) {
            cairo_translate(cr, topLeft.x, topLeft.y);
        } else {
            cairo_translate(cr, topLeft.x, topLeft.y + h);
            // In a y-up space the origin moves to the box's upper edge and y is flipped for pango.
            // With y 10 and height 20, the line hangs from 30 down to 10.
            cairo_scale(cr, 1, -1);
        }
        // Pango draws a layout line from its baseline at the current point, hence the step down
        // from the box's top.
        cairo_move_to(cr, 0, line.baseline());
        setSource(cr, text.color());
        pango_cairo_show_layout_line(cr, line.line());
        // The current path is not part of what cairo_restore resets. drawBitmap adds its rectangle
        // without clearing first, so painters must leave the path empty.
        cairo_new_path(cr);
        cairo_restore(cr);
    });
}

void Canvas::drawBitmap(const Bitmap& bitmap, CGRect rect, double opacity) {
    if (!canDraw() || !bitmap.isValid() || !isFinite(rect) || !std::isfinite(opacity)) return;
    rect = CGRectStandardize(rect);
    if (CGRectIsEmpty(rect) || opacity <= 0) return;
    DrawOp op = newOp(DrawOp::Kind::Bitmap);
    op.rect = rect;
    op.opacity = opacity;
    op.pixelWidth = bitmap.pixelWidth();
    op.pixelHeight = bitmap.pixelHeight();
    record(std::move(op));

    const bool flipped = isFlipped();
    // User units per bitmap pixel: 100 pixels drawn into a width of 50 give 0.5.
    const double sx = rect.size.width / bitmap.pixelWidth();
    const double sy = rect.size.height / bitmap.pixelHeight();
    // Opacity above 1 is capped for painting, while the recorded operation keeps the value passed
    // in.
    const double alpha = std::min(opacity, 1.0);
    paint(rect, [&](cairo_t* cr) {
        cairo_save(cr);
        // Row 0 of the bitmap goes to the rectangle's on-screen top.
        if (flipped) {
            cairo_translate(cr, rect.origin.x, rect.origin.y);
            cairo_scale(cr, sx, sy);
        } else {
            cairo_translate(cr, rect.origin.x, rect.origin.y + rect.size.height);
            cairo_scale(cr, sx, -sy);
        }
        cairo_rectangle(cr, 0, 0, bitmap.pixelWidth(), bitmap.pixelHeight());
        cairo_clip(cr);
        cairo_set_source_surface(cr, bitmap.surface(), 0, 0);
        // Padding makes filtering at the borders sample edge pixels instead of fading into
        // transparency. The clip to the bitmap's rectangle stops those padded pixels from
        // spreading outside it.
        cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
        cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
        cairo_paint_with_alpha(cr, alpha);
        cairo_restore(cr);
    });
}

void Canvas::drawBitmapAtPixel(const Bitmap& bitmap, int x, int y) {
    if (!canDraw() || !bitmap.isValid()) return;
    const int w = bitmap.pixelWidth(), h = bitmap.pixelHeight();
    DrawOp op = newOp(DrawOp::Kind::Bitmap);
    // Maps the covered pixels back to user space for the log. The inverse exists because a
    // singular transform disables the canvas, and canDraw has checked that.
    op.rect = CGRectStandardize(
        CGRectApplyAffineTransform(CGRectMake(x, y, w, h), CGAffineTransformInvert(op.ctm)));
    op.pixelWidth = w;
    op.pixelHeight = h;
    record(std::move(op));

    // User space becomes the target's pixels: undo the surface's device scale and offset.
    double sx = 1, sy = 1, ox = 0, oy = 0;
    cairo_surface_t* target = cairo_get_target(cr_);
    cairo_surface_get_device_scale(target, &sx, &sy);
    cairo_surface_get_device_offset(target, &ox, &oy);
    cairo_save(cr_);
    cairo_matrix_t pixels;
    // Inverse of the scale and offset the surface applies afterwards. At device scale 2 and no
    // offset, pixel 10 becomes 5, which the surface doubles back to 10. The clip is unaffected by
    // changing the matrix.
    cairo_matrix_init(&pixels, 1 / sx, 0, 0, 1 / sy, -ox / sx, -oy / sy);
    cairo_set_matrix(cr_, &pixels);
    cairo_set_source_surface(cr_, bitmap.surface(), x, y);
    cairo_rectangle(cr_, x, y, w, h);
    cairo_fill(cr_);
    cairo_restore(cr_);
}

// ---- current graphics context ---------------------------------------------------------------

Canvas* currentCanvas() {
    auto& stack = canvasStack();
    return stack.empty() ? nullptr : stack.back();
}

// Stores the address, so the canvas must stay in place while current. Pushing the same canvas
// twice is allowed and needs two pops.
void pushCurrentCanvas(Canvas& canvas) {
    canvasStack().push_back(&canvas);
}

void popCurrentCanvas() {
    auto& stack = canvasStack();
    if (!stack.empty()) stack.pop_back();
}

} // namespace plat
