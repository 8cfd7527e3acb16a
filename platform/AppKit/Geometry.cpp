/*
 * Rectangle and affine-transform arithmetic on plain values, with no shared state. Rectangle
 * functions that read edges standardise their input first, so a negative width or height describes
 * the same area as its positive form. The null rectangle is recognised by an infinite origin, and
 * the functions that build new rectangles test for it before doing arithmetic. Transforms are
 * combined through CGAffineTransformConcat, whose operand order decides which step acts first. The
 * plat functions at the end add finiteness checks and hit tests on top of the same edge getters.
 */
#include <AppKit/Geometry.h>

#include <algorithm>
#include <cmath>

// The origin moves by the negative extent before the sign is flipped: x 10 with width -4 becomes x
// 6 with width 4.
CGRect CGRectStandardize(CGRect r) {
    if (CGRectIsNull(r)) return r;
    if (r.size.width < 0) {
        r.origin.x += r.size.width;
        r.size.width = -r.size.width;
    }
    if (r.size.height < 0) {
        r.origin.y += r.size.height;
        r.size.height = -r.size.height;
    }
    return r;
}

// For the null rectangle the edge getters return its infinite origin, so callers that go on to
// subtract edges must test for null first.
CGFloat CGRectGetMinX(CGRect r) {
    return CGRectStandardize(r).origin.x;
}
CGFloat CGRectGetMinY(CGRect r) {
    return CGRectStandardize(r).origin.y;
}
CGFloat CGRectGetMaxX(CGRect r) {
    r = CGRectStandardize(r);
    return r.origin.x + r.size.width;
}
CGFloat CGRectGetMaxY(CGRect r) {
    r = CGRectStandardize(r);
    return r.origin.y + r.size.height;
}
CGFloat CGRectGetMidX(CGRect r) {
    r = CGRectStandardize(r);
    return r.origin.x + r.size.width / 2;
}
CGFloat CGRectGetMidY(CGRect r) {
    r = CGRectStandardize(r);
    return r.origin.y + r.size.height / 2;
}
// Standardising only flips the sign of a size, so the absolute value gives the same answer without
// it.
CGFloat CGRectGetWidth(CGRect r) {
    return std::fabs(r.size.width);
}
CGFloat CGRectGetHeight(CGRect r) {
    return std::fabs(r.size.height);
}

// One infinite origin coordinate of either sign is enough, and the size is not looked at. A NaN
// origin does not count as null.
bool CGRectIsNull(CGRect r) {
    return std::isinf(r.origin.x) || std::isinf(r.origin.y);
}

// Only an exact zero counts as empty; a negative width still covers an area.
bool CGRectIsEmpty(CGRect r) {
    return CGRectIsNull(r) || r.size.width == 0 || r.size.height == 0;
}

CGRect CGRectInset(CGRect r, CGFloat dx, CGFloat dy) {
    if (CGRectIsNull(r)) return r;
    r = CGRectStandardize(r);
    // Each side moves, so the size shrinks by twice the inset. A width of 10 with dx 3 leaves 4,
    // dx 5 leaves a zero width that is still not null, and dx 6 gives -2 and so the null
    // rectangle.
    CGRect out{{r.origin.x + dx, r.origin.y + dy}, {r.size.width - 2 * dx, r.size.height - 2 * dy}};
    if (out.size.width < 0 || out.size.height < 0) return CGRectNull;
    return out;
}

CGRect CGRectOffset(CGRect r, CGFloat dx, CGFloat dy) {
    if (CGRectIsNull(r)) return r;
    // The result is standardised even when both offsets are zero.
    r = CGRectStandardize(r);
    r.origin.x += dx;
    r.origin.y += dy;
    return r;
}

CGRect CGRectUnion(CGRect a, CGRect b) {
    // When both are null, this returns b, which is null as well. An empty rectangle is not
    // ignored: CGRectZero joined with (10, 10, 5, 5) gives (0, 0, 15, 15).
    if (CGRectIsNull(a)) return CGRectStandardize(b);
    if (CGRectIsNull(b)) return CGRectStandardize(a);
    const CGFloat x0 = std::min(CGRectGetMinX(a), CGRectGetMinX(b));
    const CGFloat y0 = std::min(CGRectGetMinY(a), CGRectGetMinY(b));
    const CGFloat x1 = std::max(CGRectGetMaxX(a), CGRectGetMaxX(b));
    const CGFloat y1 = std::max(CGRectGetMaxY(a), CGRectGetMaxY(b));
    return CGRectMake(x0, y0, x1 - x0, y1 - y0);
}

CGRect CGRectIntersection(CGRect a, CGRect b) {
    if (CGRectIsNull(a) || CGRectIsNull(b)) return CGRectNull;
    const CGFloat x0 = std::max(CGRectGetMinX(a), CGRectGetMinX(b));
    const CGFloat y0 = std::max(CGRectGetMinY(a), CGRectGetMinY(b));
    const CGFloat x1 = std::min(CGRectGetMaxX(a), CGRectGetMaxX(b));
    const CGFloat y1 = std::min(CGRectGetMaxY(a), CGRectGetMaxY(b));
    // The comparison is strict, so rectangles that only share an edge are not null here: x spans 0
    // to 10 and 10 to 20 give x 10 with width 0. CGRectIntersectsRect tests for empty rather than
    // null and therefore reports false for them.
    if (x1 < x0 || y1 < y0) return CGRectNull;
    return CGRectMake(x0, y0, x1 - x0, y1 - y0);
}

bool CGRectIntersectsRect(CGRect a, CGRect b) {
    return !CGRectIsEmpty(CGRectIntersection(a, b));
}

CGRect CGRectIntegral(CGRect r) {
    if (CGRectIsNull(r)) return r;
    // The edges are rounded, not the size. A span from 0.2 to 2.1 becomes 0 to 3, whereas rounding
    // its width of 1.9 up to 2 would stop short of 2.1.
    const CGFloat x0 = std::floor(CGRectGetMinX(r));
    const CGFloat y0 = std::floor(CGRectGetMinY(r));
    const CGFloat x1 = std::ceil(CGRectGetMaxX(r));
    const CGFloat y1 = std::ceil(CGRectGetMaxY(r));
    return CGRectMake(x0, y0, x1 - x0, y1 - y0);
}

bool CGRectContainsPoint(CGRect r, CGPoint p) {
    if (CGRectIsNull(r)) return false;
    // A rectangle of zero width or height contains no point, because no value can be both at least
    // and below the same edge.
    return p.x >= CGRectGetMinX(r) && p.x < CGRectGetMaxX(r) && p.y >= CGRectGetMinY(r) &&
           p.y < CGRectGetMaxY(r);
}

bool CGRectContainsRect(CGRect outer, CGRect inner) {
    if (CGRectIsNull(outer) || CGRectIsNull(inner)) return false;
    // Far edges are inclusive here, unlike in the point test, so a rectangle contains itself.
    return CGRectGetMinX(inner) >= CGRectGetMinX(outer) &&
           CGRectGetMaxX(inner) <= CGRectGetMaxX(outer) &&
           CGRectGetMinY(inner) >= CGRectGetMinY(outer) &&
           CGRectGetMaxY(inner) <= CGRectGetMaxY(outer);
}

bool CGRectEqualToRect(CGRect a, CGRect b) {
    // Two null rectangles are equal whatever their sizes. Testing this first keeps the field
    // comparison below from telling them apart.
    if (CGRectIsNull(a) || CGRectIsNull(b)) return CGRectIsNull(a) && CGRectIsNull(b);
    return CGRectStandardize(a) == CGRectStandardize(b);
}
bool CGPointEqualToPoint(CGPoint a, CGPoint b) {
    return a == b;
}
bool CGSizeEqualToSize(CGSize a, CGSize b) {
    return a == b;
}

CGAffineTransform CGAffineTransformMake(CGFloat a, CGFloat b, CGFloat c, CGFloat d, CGFloat tx,
                                        CGFloat ty) {
    return {a, b, c, d, tx, ty};
}
CGAffineTransform CGAffineTransformMakeTranslation(CGFloat tx, CGFloat ty) {
    return {1, 0, 0, 1, tx, ty};
}
CGAffineTransform CGAffineTransformMakeScale(CGFloat sx, CGFloat sy) {
    return {sx, 0, 0, sy, 0, 0};
}
// With this layout a quarter turn takes (1, 0) to (cos, sin), which is (0, 1) up to rounding.
CGAffineTransform CGAffineTransformMakeRotation(CGFloat angle) {
    const CGFloat c = std::cos(angle), s = std::sin(angle);
    return {c, s, -s, c, 0, 0};
}

// The product t1 times t2 for points written as row vectors: the translation of t1 passes through
// the linear part of t2 before t2's own is added. Moving by 10 and then scaling by 2 gives tx 20;
// the other order gives tx 10.
CGAffineTransform CGAffineTransformConcat(CGAffineTransform t1, CGAffineTransform t2) {
    return {t1.a * t2.a + t1.b * t2.c,           t1.a * t2.b + t1.b * t2.d,
            t1.c * t2.a + t1.d * t2.c,           t1.c * t2.b + t1.d * t2.d,
            t1.tx * t2.a + t1.ty * t2.c + t2.tx, t1.tx * t2.b + t1.ty * t2.d + t2.ty};
}
// The new step goes in as the first operand, so it acts on points before t does. The scale and
// rotate versions follow the same order.
CGAffineTransform CGAffineTransformTranslate(CGAffineTransform t, CGFloat tx, CGFloat ty) {
    return CGAffineTransformConcat(CGAffineTransformMakeTranslation(tx, ty), t);
}
CGAffineTransform CGAffineTransformScale(CGAffineTransform t, CGFloat sx, CGFloat sy) {
    return CGAffineTransformConcat(CGAffineTransformMakeScale(sx, sy), t);
}
CGAffineTransform CGAffineTransformRotate(CGAffineTransform t, CGFloat angle) {
    return CGAffineTransformConcat(CGAffineTransformMakeRotation(angle), t);
}

CGAffineTransform CGAffineTransformInvert(CGAffineTransform t) {
    const CGFloat det = t.a * t.d - t.b * t.c;
    // Only an exactly zero or non-finite determinant is turned away; a tiny non-zero one is still
    // divided by.
    if (det == 0 || !std::isfinite(det)) return t;
    const CGFloat a = t.d / det, b = -t.b / det, c = -t.c / det, d = t.a / det;
    // The old translation is passed through the inverted linear part and negated. For scale 2 with
    // tx 10, a is 0.5 and tx is -5, so 3 maps to 16 and back to 3.
    return {a, b, c, d, -(t.tx * a + t.ty * c), -(t.tx * b + t.ty * d)};
}

bool CGAffineTransformIsIdentity(CGAffineTransform t) {
    // The comparison is exact, so a transform that differs from the identity by rounding alone
    // does not match.
    return t == CGAffineTransformIdentity;
}

CGPoint CGPointApplyAffineTransform(CGPoint p, CGAffineTransform t) {
    return {t.a * p.x + t.c * p.y + t.tx, t.b * p.x + t.d * p.y + t.ty};
}
// A size has no position, so the translation is left out. The result can be negative when the
// transform flips an axis.
CGSize CGSizeApplyAffineTransform(CGSize s, CGAffineTransform t) {
    return {t.a * s.width + t.c * s.height, t.b * s.width + t.d * s.height};
}
CGRect CGRectApplyAffineTransform(CGRect r, CGAffineTransform t) {
    if (CGRectIsNull(r)) return r;
    r = CGRectStandardize(r);
    // After a rotation any corner can be the extreme one, so all four are mapped. A quarter turn
    // of (0, 0, 4, 2) gives about (-2, 0, 2, 4).
    const CGPoint corners[4] = {
        CGPointApplyAffineTransform(r.origin, t),
        CGPointApplyAffineTransform({r.origin.x + r.size.width, r.origin.y}, t),
        CGPointApplyAffineTransform({r.origin.x, r.origin.y + r.size.height}, t),
        CGPointApplyAffineTransform({r.origin.x + r.size.width, r.origin.y + r.size.height}, t)};
    // Starting from a real corner rather than zero keeps the box from being stretched to the
    // origin.
    CGFloat x0 = corners[0].x, x1 = x0, y0 = corners[0].y, y1 = y0;
    for (const CGPoint& p : corners) {
        x0 = std::min(x0, p.x);
        x1 = std::max(x1, p.x);
        y0 = std::min(y0, p.y);
        y1 = std::max(y1, p.y);
    }
    return CGRectMake(x0, y0, x1 - x0, y1 - y0);
}

namespace plat {

bool isFinite(CGPoint p) {
    return std::isfinite(p.x) && std::isfinite(p.y);
}
bool isFinite(CGSize s) {
    return std::isfinite(s.width) && std::isfinite(s.height);
}
// The null rectangle fails this test because its origin is infinite.
bool isFinite(CGRect r) {
    return isFinite(r.origin) && isFinite(r.size);
}
bool isFinite(const CGAffineTransform& t) {
    return std::isfinite(t.a) && std::isfinite(t.b) && std::isfinite(t.c) && std::isfinite(t.d) &&
           std::isfinite(t.tx) && std::isfinite(t.ty);
}

bool pointInRect(CGPoint p, CGRect r) {
    return CGRectContainsPoint(r, p);
}

bool mouseInRect(CGPoint p, CGRect r, bool flipped) {
    if (CGRectIsNull(r)) return false;
    if (p.x < CGRectGetMinX(r) || p.x >= CGRectGetMaxX(r)) return false;
    if (flipped) return p.y >= CGRectGetMinY(r) && p.y < CGRectGetMaxY(r);
    // For y edges 0 and 10 this accepts 10 but not 0, the reverse of the flipped case. Either way,
    // a point on the edge shared by two stacked rectangles belongs to just one of them.
    return p.y > CGRectGetMinY(r) && p.y <= CGRectGetMaxY(r);
}

} // namespace plat
