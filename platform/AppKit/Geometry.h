// Core Graphics geometry: points, sizes, rectangles and affine transforms.
//
// Rectangles follow the platform's rules: a rectangle with a negative width or height is
// standardised by the functions that read its edges, and a point lies inside a rectangle when
// minX <= x < maxX and minY <= y < maxY (the far edges are outside).
#pragma once

#include <cmath>

using CGFloat = double;

struct CGPoint {
    CGFloat x = 0;
    CGFloat y = 0;
    friend bool operator==(const CGPoint&, const CGPoint&) = default;
};

struct CGSize {
    CGFloat width = 0;
    CGFloat height = 0;
    friend bool operator==(const CGSize&, const CGSize&) = default;
};

struct CGRect {
    CGPoint origin;
    CGSize size;
    friend bool operator==(const CGRect&, const CGRect&) = default;
};

// Maps (x, y) to (a·x + c·y + tx, b·x + d·y + ty).
struct CGAffineTransform {
    CGFloat a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;
    friend bool operator==(const CGAffineTransform&, const CGAffineTransform&) = default;
};

inline constexpr CGPoint CGPointZero{0, 0};
inline constexpr CGSize CGSizeZero{0, 0};
inline constexpr CGRect CGRectZero{{0, 0}, {0, 0}};
inline constexpr CGAffineTransform CGAffineTransformIdentity{1, 0, 0, 1, 0, 0};
// The null rectangle: the result of intersecting disjoint rectangles.
inline constexpr CGRect CGRectNull{{INFINITY, INFINITY}, {0, 0}};

inline CGPoint CGPointMake(CGFloat x, CGFloat y) {
    return {x, y};
}
inline CGSize CGSizeMake(CGFloat w, CGFloat h) {
    return {w, h};
}
inline CGRect CGRectMake(CGFloat x, CGFloat y, CGFloat w, CGFloat h) {
    return {{x, y}, {w, h}};
}

// A copy with non-negative width and height covering the same area.
CGRect CGRectStandardize(CGRect r);
CGFloat CGRectGetMinX(CGRect r);
CGFloat CGRectGetMidX(CGRect r);
CGFloat CGRectGetMaxX(CGRect r);
CGFloat CGRectGetMinY(CGRect r);
CGFloat CGRectGetMidY(CGRect r);
CGFloat CGRectGetMaxY(CGRect r);
CGFloat CGRectGetWidth(CGRect r);  // always >= 0
CGFloat CGRectGetHeight(CGRect r); // always >= 0
bool CGRectIsNull(CGRect r);
// True for the null rectangle and for a rectangle of zero width or height.
bool CGRectIsEmpty(CGRect r);
// Moves every edge inward by dx and dy (outward for negative values); the null rectangle
// when the result would have a negative width or height.
CGRect CGRectInset(CGRect r, CGFloat dx, CGFloat dy);
CGRect CGRectOffset(CGRect r, CGFloat dx, CGFloat dy);
// Smallest rectangle containing both; a null operand is ignored.
CGRect CGRectUnion(CGRect a, CGRect b);
// Overlap of both; the null rectangle when they do not overlap.
CGRect CGRectIntersection(CGRect a, CGRect b);
bool CGRectIntersectsRect(CGRect a, CGRect b);
// Smallest rectangle with integral edges that contains r.
CGRect CGRectIntegral(CGRect r);
// minX <= x < maxX and minY <= y < maxY.
bool CGRectContainsPoint(CGRect r, CGPoint p);
bool CGRectContainsRect(CGRect outer, CGRect inner);
bool CGRectEqualToRect(CGRect a, CGRect b);
bool CGPointEqualToPoint(CGPoint a, CGPoint b);
bool CGSizeEqualToSize(CGSize a, CGSize b);

CGAffineTransform CGAffineTransformMake(CGFloat a, CGFloat b, CGFloat c, CGFloat d, CGFloat tx,
                                        CGFloat ty);
CGAffineTransform CGAffineTransformMakeTranslation(CGFloat tx, CGFloat ty);
CGAffineTransform CGAffineTransformMakeScale(CGFloat sx, CGFloat sy);
// Angle in radians; positive angles turn +x toward +y.
CGAffineTransform CGAffineTransformMakeRotation(CGFloat angle);
// The transform that applies the translation/scale/rotation first, then t.
CGAffineTransform CGAffineTransformTranslate(CGAffineTransform t, CGFloat tx, CGFloat ty);
CGAffineTransform CGAffineTransformScale(CGAffineTransform t, CGFloat sx, CGFloat sy);
CGAffineTransform CGAffineTransformRotate(CGAffineTransform t, CGFloat angle);
// The transform that applies t1, then t2.
CGAffineTransform CGAffineTransformConcat(CGAffineTransform t1, CGAffineTransform t2);
// The inverse; t itself when it is not invertible.
CGAffineTransform CGAffineTransformInvert(CGAffineTransform t);
bool CGAffineTransformIsIdentity(CGAffineTransform t);
CGPoint CGPointApplyAffineTransform(CGPoint p, CGAffineTransform t);
CGSize CGSizeApplyAffineTransform(CGSize s, CGAffineTransform t);
// Bounding box of the transformed corners.
CGRect CGRectApplyAffineTransform(CGRect r, CGAffineTransform t);

namespace plat {

bool isFinite(CGPoint p);
bool isFinite(CGSize s);
bool isFinite(CGRect r);
bool isFinite(const CGAffineTransform& t);

// The platform's point-in-rectangle test (same rule as CGRectContainsPoint).
bool pointInRect(CGPoint p, CGRect r);
// The platform's mouse hit test: in a flipped space the top edge is inside and the bottom edge
// outside; in an unflipped space the bottom (minY) edge is outside and the top (maxY) inside.
bool mouseInRect(CGPoint p, CGRect r, bool flipped);

} // namespace plat
