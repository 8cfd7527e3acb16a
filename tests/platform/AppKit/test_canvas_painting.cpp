// Painting into bitmaps: gradients, shadows, clipping, strokes, robustness and the current
// graphics context. Pixels are probed on PNGs written by the scene.
#include "DrawingFixture.h"

#include <AppKit/Graphics.h>

#include <gtest/gtest.h>

#include <cmath>

namespace {

using orvtest::FlippedScene;
using plat::BezierPath;
using plat::Color;

// The two colours share no channel, so a single probe of red and blue tells which one was painted.
const Color kRed = Color::fromRGB(0xFF0000);
const Color kBlue = Color::fromRGB(0x0000FF);

// Angles turn counterclockwise as seen on screen although the canvas is flipped: 90 runs upwards
// and −90 downwards. The probes lie about 2 points inside the edges, where the other colour has
// mixed in by roughly 4 per cent, well within the limits of 0.9 and 0.1.
TEST(Gradients, LinearAngleSetsWhereTheFirstColourSits) {
    struct Case {
        double angle;
        CGPoint firstAt; // points, inside the 20..80 square
        CGPoint lastAt;
    };
    const Case cases[] = {
        {-90, {50, 22}, {50, 78}}, // top to bottom
        {0, {22, 50}, {78, 50}},   // left to right
        {90, {50, 78}, {50, 22}},  // bottom to top
        {180, {78, 50}, {22, 50}}, // right to left
    };
    for (const Case& c : cases) {
        FlippedScene scene(100, 100);
        // drawInPath takes no canvas and paints on the current one, so the scene has to be made
        // current first.
        plat::CurrentCanvasScope current(scene.canvas());
        plat::Gradient(kRed, kBlue)
            .drawInPath(BezierPath::rect(CGRectMake(20, 20, 60, 60)), c.angle);
        const plat::Bitmap png = scene.png("gradient_linear_" + std::to_string(int(c.angle)));
        const Color first = png.pixelAt(int(c.firstAt.x), int(c.firstAt.y));
        const Color last = png.pixelAt(int(c.lastAt.x), int(c.lastAt.y));
        EXPECT_GT(first.red, 0.9) << c.angle;
        EXPECT_LT(first.blue, 0.1) << c.angle;
        EXPECT_GT(last.blue, 0.9) << c.angle;
        EXPECT_LT(last.red, 0.1) << c.angle;
        EXPECT_EQ(png.argbAt(10, 10), 0u) << "the gradient stays inside its path";
    }
}

TEST(Gradients, RadialBrightestPixelSitsAtTheMovedCentre) {
    // Box 20..80: relative centre (0.5, 0.5) moves the start half a half-width right and half a
    // half-height up on screen, to (65, 35).
    FlippedScene scene(100, 100);
    // White to black makes the red channel a measure of brightness, which peaks where the gradient
    // starts.
    plat::Gradient g(Color::white(), Color::black());
    scene.canvas().drawRadialGradient(g, BezierPath::rect(CGRectMake(20, 20, 60, 60)), {0.5, 0.5});
    const plat::Bitmap png = scene.png("gradient_radial");
    int bestX = -1, bestY = -1;
    double best = -1;
    // The strict comparison keeps the first of equally bright pixels, which may be a neighbour of
    // the true centre; the checks below therefore allow one pixel.
    for (int y = 20; y < 80; ++y)
        for (int x = 20; x < 80; ++x)
            if (png.pixelAt(x, y).red > best) {
                best = png.pixelAt(x, y).red;
                bestX = x;
                bestY = y;
            }
    EXPECT_NEAR(bestX, 65, 1);
    EXPECT_NEAR(bestY, 35, 1);
    // The end circle encloses the box: the far corner is nearly black.
    EXPECT_LT(png.pixelAt(21, 78).red, 0.1);
}

TEST(Gradients, RecordedGeometryFollowsTheConventions) {
    plat::DrawingRecorder rec;
    // A recording canvas is enough here, as the test compares logged numbers and reads no pixels.
    plat::Canvas canvas = plat::Canvas::recording(rec);
    const BezierPath box = BezierPath::rect(CGRectMake(10, 20, 100, 40));
    plat::Gradient g({{kRed, 0}, {kBlue.withAlpha(0.5), 0.6}, {kBlue, 1}});
    canvas.drawLinearGradient(g, box, -90);
    canvas.drawRadialGradient(g, box, {-0.3, 0.3});
    canvas.drawLinearGradient(g, box, 45);
    ASSERT_EQ(rec.ops().size(), 3u);

    const plat::DrawOp& lin = rec.ops()[0];
    EXPECT_EQ(lin.kind, plat::DrawOp::Kind::LinearGradient);
    // The box has its centre at (60, 40), so at −90 the axis runs from the middle of its top edge,
    // y = 20, to the bottom edge, y = 60.
    EXPECT_NEAR(lin.start.x, 60, 1e-9);
    EXPECT_NEAR(lin.start.y, 20, 1e-9);
    EXPECT_NEAR(lin.end.y, 60, 1e-9);
    ASSERT_EQ(lin.stops.size(), 3u);
    EXPECT_DOUBLE_EQ(lin.stops[1].color.alpha, 0.5);

    const plat::DrawOp& rad = rec.ops()[1];
    // The relative centre is scaled by half the box size with y pointing up: −0.3 and 0.3 give
    // (45, 34). The end circle stays at the box centre, and its radius of about 53.85 reaches the
    // corners.
    EXPECT_NEAR(rad.start.x, 60 - 0.3 * 50, 1e-9);
    EXPECT_NEAR(rad.start.y, 40 - 0.3 * 20, 1e-9);
    EXPECT_EQ(rad.end, (CGPoint{60, 40}));
    EXPECT_NEAR(rad.endRadius, std::hypot(100.0, 40.0) / 2, 1e-9);

    // At 45 degrees the axis spans the box corner to corner along (cos 45, −sin 45).
    const plat::DrawOp& diag = rec.ops()[2];
    // half is 49.5, so the axis starts at (25, 75), outside the box. The line through that point
    // at right angles to the axis meets the bottom left corner (10, 60), which therefore gets
    // exactly the first colour.
    const double half = (100 + 40) * std::sqrt(0.5) / 2;
    EXPECT_NEAR(diag.start.x, 60 - half * std::sqrt(0.5), 1e-9);
    EXPECT_NEAR(diag.start.y, 40 + half * std::sqrt(0.5), 1e-9);
}

// Lowest painted row in column x, or −1.
int lowestInkRow(const plat::Bitmap& bmp, int x) {
    // Scans upwards from the last row, so the first hit is the lowest one. The limit of 0.5
    // ignores faint edge pixels.
    for (int y = bmp.pixelHeight() - 1; y >= 0; --y)
        if (bmp.pixelAt(x, y).alpha > 0.5) return y;
    return -1;
}

TEST(Shadows, OffsetScalesWithTheBackingScale) {
    for (double k : {1.0, 2.0}) {
        FlippedScene scene(100, 100, k);
        plat::Canvas& c = scene.canvas();
        c.saveGState();
        // The offset has y pointing up, so −6 drops the shadow down the screen. Zero blur keeps
        // its edge sharp enough to test a single row: 45 at scale 1, and 91 at scale 2.
        c.setShadow({{0, -6}, 0, Color::black(1)});
        c.fillRect(CGRectMake(40, 20, 20, 20), Color::white());
        c.restoreGState();
        const plat::Bitmap png = scene.png("shadow_offset_x" + std::to_string(int(k)));
        // The square ends at 40 points; its shadow reaches 6 points (6·k pixels) further down.
        EXPECT_EQ(lowestInkRow(png, int(50 * k)), int(46 * k) - 1) << k;
        EXPECT_GT(png.pixelAt(int(50 * k), int(30 * k)).red, 0.9) << "the shape is on top";
        EXPECT_LT(png.pixelAt(int(50 * k), int(43 * k)).red, 0.1) << "black shadow below it";
    }
}

TEST(Shadows, BlurSpreadsAndStateRestoreRemovesTheShadow) {
    FlippedScene scene(100, 100);
    plat::Canvas& c = scene.canvas();
    c.saveGState();
    c.setShadow({{0, 0}, 8, Color::black(1)}); // a glow
    c.fillRect(CGRectMake(30, 30, 20, 20), kRed);
    c.restoreGState();
    EXPECT_FALSE(c.shadow().has_value());
    // Drawn after the restore and without a shadow. The probe at x = 68 lies 2 pixels left of this
    // square, as near as x = 52 is to the first one, so a shadow still in force would tint it. The
    // first square's glow does not reach that far.
    c.fillRect(CGRectMake(70, 30, 20, 20), kRed);
    const plat::Bitmap png = scene.png("shadow_blur");
    const double near = png.pixelAt(52, 40).alpha;
    const double far = png.pixelAt(57, 40).alpha;
    EXPECT_GT(near, 0.05);
    EXPECT_GT(near, far);
    EXPECT_EQ(png.pixelAt(68, 40).alpha, 0) << "no shadow after restore";
}

TEST(Shadows, TextCastsAShadowToo) {
    FlippedScene scene(120, 60);
    plat::Canvas& c = scene.canvas();
    // The text is red, so blue pixels can come from the shadow alone. It falls 20 points lower,
    // which is why counting starts at row 25.
    c.setShadow({{0, -20}, 0, kBlue});
    c.drawText(plat::AttributedString("MMM", plat::Font::systemFont(16), kRed), {10, 5});
    const plat::Bitmap png = scene.png("shadow_text");
    int blue = 0;
    for (int y = 25; y < 60; ++y)
        for (int x = 0; x < 120; ++x)
            if (png.pixelAt(x, y).blue > 0.8 && png.pixelAt(x, y).alpha > 0.8) ++blue;
    EXPECT_GT(blue, 20);
}

TEST(Clipping, EvenOddLeavesTheHoleEmpty) {
    // Both ovals are appended in the same direction, so the middle is wound twice: the non-zero
    // rule fills it, while even-odd leaves it out. The clip takes the rule from the path.
    for (plat::WindingRule rule : {plat::WindingRule::EvenOdd, plat::WindingRule::NonZero}) {
        FlippedScene scene(100, 100);
        plat::Canvas& c = scene.canvas();
        BezierPath ring;
        ring.appendOval(CGRectMake(10, 10, 80, 80));
        ring.appendOval(CGRectMake(30, 30, 40, 40));
        ring.windingRule = rule;
        c.saveGState();
        c.clip(ring);
        c.fillRect(CGRectMake(0, 0, 100, 100), kRed);
        c.restoreGState();
        const plat::Bitmap png =
            scene.png(rule == plat::WindingRule::EvenOdd ? "clip_evenodd" : "clip_nonzero");
        EXPECT_GT(png.pixelAt(20, 50).alpha, 0.9);
        EXPECT_EQ(png.pixelAt(5, 5).alpha, 0);
        // Compares two truth values, so the middle must be painted under one rule and must not be
        // under the other.
        EXPECT_EQ(png.pixelAt(50, 50).alpha > 0.9, rule == plat::WindingRule::NonZero);
    }
}

TEST(Stroking, CapsAndWidth) {
    FlippedScene scene(100, 60);
    plat::Canvas& c = scene.canvas();
    BezierPath butt;
    butt.moveTo({20, 15});
    butt.lineTo({80, 15});
    butt.lineWidth = 10;
    // The copy takes over the line width; moving it by 30 puts its centre line at y = 45.
    BezierPath round = butt;
    round.transform(CGAffineTransformMakeTranslation(0, 30));
    round.lineCap = plat::LineCap::Round;
    c.stroke(butt, kRed);
    c.stroke(round, kRed);
    const plat::Bitmap png = scene.png("stroke_caps");
    EXPECT_GT(png.pixelAt(50, 11).alpha, 0.9);
    EXPECT_EQ(png.pixelAt(50, 21).alpha, 0) << "half the width on each side";
    // x = 17 is 3 points before the line starts at 20. A round cap of radius 5 reaches back to 15
    // and covers it, a butt cap does not.
    EXPECT_EQ(png.pixelAt(17, 15).alpha, 0) << "butt cap ends at the point";
    EXPECT_GT(png.pixelAt(17, 45).alpha, 0.9) << "round cap reaches past it";
}

TEST(Stroking, DashLeavesGapsAndBadPatternsStrokeSolid) {
    FlippedScene scene(100, 60);
    plat::Canvas& c = scene.canvas();
    BezierPath dashed;
    dashed.moveTo({10, 15});
    dashed.lineTo({90, 15});
    dashed.lineWidth = 4;
    // Starting at x = 10, the dashes cover 10 to 20 and 30 to 40, with a gap from 20 to 30. The
    // solid line is probed at x = 25 as well, where a dashed one would be empty.
    dashed.lineDash = {10, 10};
    BezierPath bad = dashed;
    bad.transform(CGAffineTransformMakeTranslation(0, 30));
    bad.lineDash = {0, 0};
    c.stroke(dashed, kRed);
    c.stroke(bad, kRed);
    const plat::Bitmap png = scene.png("stroke_dash");
    EXPECT_GT(png.pixelAt(15, 15).alpha, 0.9) << "first dash";
    EXPECT_EQ(png.pixelAt(25, 15).alpha, 0) << "first gap";
    EXPECT_GT(png.pixelAt(35, 15).alpha, 0.9) << "second dash";
    EXPECT_GT(png.pixelAt(25, 45).alpha, 0.9) << "an all-zero pattern strokes solid";
}

TEST(Robustness, NonFiniteGeometryIsDroppedAndDrawingGoesOn) {
    FlippedScene scene(40, 40);
    plat::DrawingRecorder rec;
    plat::Canvas& c = scene.canvas();
    c.setRecorder(&rec);
    BezierPath bad;
    bad.moveTo({0, 0});
    bad.lineTo({NAN, 10});
    bad.lineTo({10, 10});
    c.fill(bad, kRed);
    c.fillRect(CGRectMake(0, 0, INFINITY, 5), kRed);
    // An unusable matrix would put the cairo context into an error state that stays and silently
    // stops later drawing. The status check and the red square at the end show that none of these
    // calls got that far.
    c.translate(NAN, 0);
    c.rotate(INFINITY);
    c.setShadow({{NAN, 0}, 2, Color::black()});
    c.drawLinearGradient(plat::Gradient(kRed, kBlue), BezierPath::rect(CGRectMake(0, 0, 10, 10)),
                         NAN);
    // The first text carries the NaN in its attributes, the second in its position; neither may be
    // logged.
    c.drawText(plat::AttributedString("x", plat::Font::systemFont(10), kRed, NAN), {0, 0});
    c.drawText(plat::AttributedString("x", plat::Font::systemFont(10), kRed), {NAN, 0});
    EXPECT_TRUE(rec.ops().empty());
    EXPECT_FALSE(c.shadow().has_value());

    // A scale by zero hides drawing until the state is restored.
    c.saveGState();
    // A zero scale cannot be inverted, so it must be kept from cairo too. The saved state is what
    // makes drawing possible again afterwards.
    c.scale(0, 1);
    c.fillRect(CGRectMake(0, 0, 40, 40), kBlue);
    c.restoreGState();
    EXPECT_TRUE(rec.ops().empty());

    c.fillRect(CGRectMake(10, 10, 20, 20), kRed);
    EXPECT_EQ(rec.ops().size(), 1u);
    EXPECT_EQ(cairo_status(c.cairoContext()), CAIRO_STATUS_SUCCESS);
    const plat::Bitmap png = scene.png("robustness");
    EXPECT_GT(png.pixelAt(20, 20).red, 0.9);
    EXPECT_EQ(png.pixelAt(35, 35).alpha, 0);
}

TEST(Recorder, LogsUserGeometryTransformAndShadow) {
    // The recorder is declared before the canvas that writes to it, so it outlives the canvas.
    plat::DrawingRecorder rec;
    plat::Canvas c = plat::Canvas::recording(rec);
    c.translate(100, 50);
    c.scale(2, 2);
    c.setShadow({{0, -3}, 5, Color::black(0.7)});
    BezierPath line;
    line.moveTo({1, 2});
    line.lineTo({3, 4});
    line.lineWidth = 1.5;
    line.lineCap = plat::LineCap::Round;
    c.stroke(line, kRed);

    ASSERT_EQ(rec.ops().size(), 1u);
    const plat::DrawOp& op = rec.ops()[0];
    EXPECT_EQ(op.kind, plat::DrawOp::Kind::Stroke);
    // Points, line width and shadow are logged in user units and the transform separately. To find
    // the place on the device both are needed: (3, 4) maps to (100 + 2 · 3, 50 + 2 · 4) = (106,
    // 58).
    EXPECT_EQ(op.path.elements()[1].points[0], (CGPoint{3, 4}));
    EXPECT_EQ(op.path.lineCap, plat::LineCap::Round);
    EXPECT_DOUBLE_EQ(op.path.lineWidth, 1.5);
    EXPECT_EQ(op.ctm, (CGAffineTransform{2, 0, 0, 2, 100, 50}));
    ASSERT_TRUE(op.shadow.has_value());
    EXPECT_DOUBLE_EQ(op.shadow->blurRadius, 5);
    EXPECT_DOUBLE_EQ(op.shadow->offset.height, -3);
    EXPECT_EQ(op.color, kRed);
}

TEST(CurrentContext, ScopesNestAndNothingDrawsWithoutOne) {
    EXPECT_EQ(plat::currentCanvas(), nullptr);
    plat::Gradient(kRed, kBlue).drawInRect(CGRectMake(0, 0, 5, 5), 0); // no canvas: no effect
    plat::DrawingRecorder outerRec, innerRec;
    plat::Canvas outer = plat::Canvas::recording(outerRec);
    plat::Canvas inner = plat::Canvas::recording(innerRec);
    {
        plat::CurrentCanvasScope a(outer);
        {
            plat::CurrentCanvasScope b(inner);
            EXPECT_EQ(plat::currentCanvas(), &inner);
            // The shadow goes to the current canvas, here the inner one, and is found again on the
            // gradient that follows.
            plat::Shadow{{0, -1}, 1, Color::black()}.set();
            plat::Gradient(kRed, kBlue).drawInRect(CGRectMake(0, 0, 5, 5), 0);
        }
        EXPECT_EQ(plat::currentCanvas(), &outer);
        plat::AttributedString("A", plat::Font::systemFont(9)).drawAtPoint({1, 2});
    }
    EXPECT_EQ(plat::currentCanvas(), nullptr);
    {
        plat::Canvas shortLived = plat::Canvas::recording(innerRec);
        // Pushed without a matching pop: the canvas dies at the end of the block, and the current
        // canvas must then be null rather than a dangling pointer.
        plat::pushCurrentCanvas(shortLived);
    }
    EXPECT_EQ(plat::currentCanvas(), nullptr) << "a destroyed canvas is no longer current";
    // One operation each shows that drawing went to the canvas current at the time, and that the
    // gradient drawn before the first scope left no trace.
    ASSERT_EQ(innerRec.ops().size(), 1u);
    EXPECT_TRUE(innerRec.ops()[0].shadow.has_value());
    ASSERT_EQ(outerRec.ops().size(), 1u);
    EXPECT_EQ(outerRec.ops()[0].kind, plat::DrawOp::Kind::Text);
    EXPECT_EQ(outerRec.ops()[0].point, (CGPoint{1, 2}));
}

} // namespace
