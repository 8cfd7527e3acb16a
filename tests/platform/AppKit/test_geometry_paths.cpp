// Geometry rules, colours and bezier path construction.
#include <AppKit/Graphics.h>

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Containment is half-open: the minimum edges belong to the rectangle and the maximum edges do
// not. Here x runs from 10 up to but not including 40, and y from 20 up to but not including 60,
// so adjacent rectangles never both claim a point.
TEST(Geometry, PointInRectIncludesNearEdgesOnly) {
    const CGRect r = CGRectMake(10, 20, 30, 40);
    struct Case {
        CGPoint p;
        bool inside;
    };
    const Case cases[] = {
        {{10, 20}, true},  {{39.999, 59.999}, true}, {{40, 30}, false},
        {{20, 60}, false}, {{9.999, 30}, false},     {{20, 19.999}, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CGRectContainsPoint(r, c.p), c.inside) << c.p.x << "," << c.p.y;
        // Same rule, but this function takes the point first and the rectangle second.
        EXPECT_EQ(plat::pointInRect(c.p, r), c.inside);
    }
    // A rectangle given with a negative size covers the same area.
    EXPECT_TRUE(CGRectContainsPoint(CGRectMake(40, 60, -30, -40), {10, 20}));
}

// Flipping decides which horizontal edge counts as inside. In flipped coordinates y = 0 is in and
// y = 10 is out; unflipped, the two swap.
TEST(Geometry, MouseInRectDependsOnFlipping) {
    const CGRect r = CGRectMake(0, 0, 10, 10);
    EXPECT_TRUE(plat::mouseInRect({5, 0}, r, true));
    EXPECT_FALSE(plat::mouseInRect({5, 10}, r, true));
    EXPECT_FALSE(plat::mouseInRect({5, 0}, r, false));
    EXPECT_TRUE(plat::mouseInRect({5, 10}, r, false));
}

TEST(Geometry, RectangleOperations) {
    // Insetting by 6 on both sides would leave a width of 10 - 12 = -2, and the result is the null
    // rectangle rather than a negative size.
    EXPECT_TRUE(CGRectIsNull(CGRectInset(CGRectMake(0, 0, 10, 10), 6, 0)));
    // The inset applies to both sides of each axis: width 10 - 4 = 6, height 10 - 6 = 4.
    EXPECT_EQ(CGRectInset(CGRectMake(0, 0, 10, 10), 2, 3), CGRectMake(2, 3, 6, 4));
    EXPECT_TRUE(CGRectIsNull(CGRectIntersection(CGRectMake(0, 0, 5, 5), CGRectMake(6, 0, 5, 5))));
    EXPECT_EQ(CGRectIntersection(CGRectMake(0, 0, 10, 10), CGRectMake(5, 5, 10, 10)),
              CGRectMake(5, 5, 5, 5));
    // The null rectangle is neutral in a union, so it can start an accumulation without pulling in
    // the origin.
    EXPECT_EQ(CGRectUnion(CGRectNull, CGRectMake(1, 2, 3, 4)), CGRectMake(1, 2, 3, 4));
    // Edges round outward: the span 0.5 to 1.5 grows to 0 to 2 on both axes.
    EXPECT_EQ(CGRectIntegral(CGRectMake(0.5, 0.5, 1, 1)), CGRectMake(0, 0, 2, 2));
}

TEST(Geometry, TransformsComposeInOrderAndInvert) {
    // Scale first, then translate.
    const CGAffineTransform t = CGAffineTransformConcat(CGAffineTransformMakeScale(2, 3),
                                                        CGAffineTransformMakeTranslation(5, 7));
    // (1, 1) scales to (2, 3) and then moves to (7, 10). Composed the other way round it would
    // give (12, 24), so these numbers pin the order.
    const CGPoint p = CGPointApplyAffineTransform({1, 1}, t);
    EXPECT_DOUBLE_EQ(p.x, 7);
    EXPECT_DOUBLE_EQ(p.y, 10);
    const CGPoint back = CGPointApplyAffineTransform(p, CGAffineTransformInvert(t));
    EXPECT_NEAR(back.x, 1, 1e-12);
    EXPECT_NEAR(back.y, 1, 1e-12);
    // Rotation turns +x toward +y.
    const CGPoint r = CGPointApplyAffineTransform({1, 0}, CGAffineTransformMakeRotation(M_PI / 2));
    EXPECT_NEAR(r.x, 0, 1e-12);
    EXPECT_NEAR(r.y, 1, 1e-12);
}

TEST(Color, FromIntegerMixAndBlend) {
    // The channels sit in the low 24 bits: 0xF0 is 240, 0xB0 is 176 and 0x4A is 74. The bits above
    // them must not leak into red.
    const plat::Color c = plat::Color::fromRGB(0xFFF0B04A, 1);
    EXPECT_DOUBLE_EQ(c.red, 240 / 255.0);
    EXPECT_DOUBLE_EQ(c.green, 176 / 255.0);
    EXPECT_DOUBLE_EQ(c.blue, 74 / 255.0);
    EXPECT_DOUBLE_EQ(c.alpha, 1);

    // Each channel covers a quarter of its distance to 255: 240 + 15 * 0.25 = 243.75, and 74 + 181
    // * 0.25 = 119.25.
    const plat::Color w = c.mixedTowardWhite(0.25);
    EXPECT_NEAR(w.red * 255, 243.75, 1e-9);
    EXPECT_NEAR(w.green * 255, 195.75, 1e-9);
    EXPECT_NEAR(w.blue * 255, 119.25, 1e-9);
    // A fraction of 0.8 toward black keeps 0.2 of each channel: 240 * 0.2 = 48.
    const plat::Color b = c.mixedTowardBlack(0.8);
    EXPECT_NEAR(b.red * 255, 48, 1e-9);
    EXPECT_NEAR(b.green * 255, 35.2, 1e-9);
    EXPECT_NEAR(b.blue * 255, 14.8, 1e-9);

    // Channels and alpha are interpolated separately, without weighting by alpha. A premultiplied
    // blend would give red 1 here instead of 0.5.
    const plat::Color half = plat::Color::black(0).blended(plat::Color::white(1), 0.5);
    EXPECT_DOUBLE_EQ(half.red, 0.5);
    EXPECT_DOUBLE_EQ(half.alpha, 0.5);
    // Out-of-range channels are clamped to 0 to 1, and NaN becomes 0.
    EXPECT_EQ(plat::Color::fromSRGB(NAN, 2, -1, 0.5), (plat::Color{0, 1, 0, 0.5}));
}

TEST(BezierPath, OversizeCornerRadiusGivesStadium) {
    // The height of 20 leaves room for a radius of at most 10, so the requested 50 is cut down
    // without enlarging the bounds.
    const plat::BezierPath p = plat::BezierPath::roundedRect(CGRectMake(0, 0, 100, 20), 50, 50);
    const CGRect b = p.bounds();
    EXPECT_NEAR(b.size.width, 100, 1e-9);
    EXPECT_NEAR(b.size.height, 20, 1e-9);
    // Round ends of radius 10: the rectangle's corners are outside, the end centres inside.
    EXPECT_FALSE(p.containsPoint({1, 1}));
    // The right end's centre is (90, 10), about 12.7 away from this point and so beyond the radius
    // of 10.
    EXPECT_FALSE(p.containsPoint({99, 19}));
    EXPECT_TRUE(p.containsPoint({1, 10}));
    EXPECT_TRUE(p.containsPoint({50, 1}));
}

TEST(BezierPath, BoundsAreTightAroundCurves) {
    plat::BezierPath arc;
    // Angles are in degrees; this quarter circle runs from (10, 0) to (0, 10).
    arc.appendArc({0, 0}, 10, 0, 90);
    const CGRect b = arc.bounds();
    EXPECT_NEAR(b.origin.x, 0, 1e-9);
    EXPECT_NEAR(b.origin.y, 0, 1e-9);
    EXPECT_NEAR(b.size.width, 10, 1e-9);
    EXPECT_NEAR(b.size.height, 10, 1e-9);
    EXPECT_GT(arc.controlPointBounds().size.width, 0); // control points of a quarter arc
    // An empty path reports the zero rectangle, not the null one.
    EXPECT_EQ(plat::BezierPath().bounds(), CGRectZero);
}

TEST(BezierPath, ArcDirections) {
    // Counter-clockwise flag off: from 0 toward increasing angles (through +y).
    plat::BezierPath a;
    a.appendArc({0, 0}, 10, 0, 90, false);
    EXPECT_NEAR(a.currentPoint().x, 0, 1e-9);
    EXPECT_NEAR(a.currentPoint().y, 10, 1e-9);
    EXPECT_GT(a.bounds().origin.y, -1e-9);
    // Clockwise: from 0 down through −y round to 90, three quarters of the circle.
    plat::BezierPath b;
    // Ends at the same point as the other arc, so only the bounds tell them apart: the 270 degree
    // sweep passes both (0, -10) and (-10, 0).
    b.appendArc({0, 0}, 10, 0, 90, true);
    EXPECT_NEAR(b.bounds().origin.y, -10, 1e-9);
    EXPECT_NEAR(b.bounds().origin.x, -10, 1e-9);
    EXPECT_NEAR(b.currentPoint().y, 10, 1e-9);
}

TEST(BezierPath, TangentArcFromPointToPoint) {
    plat::BezierPath p;
    p.moveTo({0, 0});
    // At a right-angled corner the tangent points lie one radius from it: (5, 0) on the way in and
    // (10, 5) on the way out.
    p.appendArcFromPoint({10, 0}, {10, 10}, 5);
    // A line to the first tangent point, then a quarter arc ending on the second line.
    EXPECT_NEAR(p.currentPoint().x, 10, 1e-9);
    EXPECT_NEAR(p.currentPoint().y, 5, 1e-9);
    const CGRect b = p.bounds();
    EXPECT_NEAR(CGRectGetMaxX(b), 10, 1e-9);
    EXPECT_NEAR(CGRectGetMaxY(b), 5, 1e-9);
    // Element 0 is the initial move, so the joining line is element 1.
    EXPECT_EQ(p.elements()[1].type, plat::BezierPath::ElementType::LineTo);
    EXPECT_NEAR(p.elements()[1].points[0].x, 5, 1e-9);

    // Collinear points degrade to a line to the corner.
    plat::BezierPath q;
    q.moveTo({0, 0});
    q.appendArcFromPoint({10, 0}, {20, 0}, 5);
    EXPECT_EQ(q.currentPoint(), (CGPoint{10, 0}));
}

TEST(BezierPath, WindingRules) {
    plat::BezierPath rings;
    rings.appendOval(CGRectMake(0, 0, 100, 100));
    rings.appendOval(CGRectMake(25, 25, 50, 50));
    // Both ovals run the same way round, so the centre has winding number 2. The default non-zero
    // rule counts that as inside, while even-odd makes it a hole; (10, 50) is in the outer oval
    // alone and stays inside.
    EXPECT_TRUE(rings.containsPoint({50, 50}));
    rings.windingRule = plat::WindingRule::EvenOdd;
    EXPECT_FALSE(rings.containsPoint({50, 50}));
    EXPECT_TRUE(rings.containsPoint({10, 50}));
}

// Bad coordinates or angles do not stop construction; isFinite() reports them afterwards, so the
// path has to be asked before it is used.
TEST(BezierPath, NonFiniteInputMarksThePath) {
    plat::BezierPath p;
    p.moveTo({0, 0});
    p.lineTo({NAN, 1});
    EXPECT_FALSE(p.isFinite());
    plat::BezierPath arc;
    arc.appendArc({0, 0}, 10, 0, INFINITY);
    EXPECT_FALSE(arc.isFinite());
}

} // namespace
