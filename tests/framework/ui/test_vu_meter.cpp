/*
 * Checks the VU meter by comparing the strokes, texts and gradients logged while it draws with
 * positions worked out here. needleDegrees turns a value into an angle, MeterGeometry turns the
 * rectangle into a unit, a face, a pivot and a radius, and polarDeg joins the two into expected
 * points. The needle is told apart by its shadow, ticks and title frames by their line width, and
 * numbers by their exact text. The recorder keeps collecting, so a test that draws several meters
 * clears it between drawings.
 */
#include "support/UiTestSupport.h"

#include "framework/ui/VUMeter.h"

#include <algorithm>
#include <cmath>
#include <limits>

using namespace orv::ui;
using namespace orv::ui::test;
using Kind = plat::DrawOp::Kind;

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The meter's documented law, in double: travel fraction with its stops, then the angle.
double needleDegrees(double v, bool gr) {
    // f is 0 at the −20 mark and 1 at the far end (+3, or 0 on the gr scale), which gives −39° and
    // 39°. On the VU scale 0 dB gives 0.9 / 1.3125 = 0.6857, about 14.5°; on the gr scale −10
    // gives 0.5, so the needle stands at 0°.
    double f;
    // Infinities of both signs and NaN rest at the lower stop, so +infinity does not behave like a
    // large value such as 10, which goes to the upper stop. This case has to come first, because
    // std::clamp would hand a NaN straight through.
    if (!std::isfinite(v))
        f = -0.03;
    else if (gr)
        f = v < -21 ? -0.05 : std::min(v, 0.5) / 20 + 1;
    else
        f = (std::pow(10, v / 20) - 0.1) / (std::pow(10, 3.0 / 20) - 0.1);
    // The stops lie at 78 · −0.03 − 39 = −41.34° and 78 · 1.04 − 39 = 42.12°. A gr value is cut to
    // 0.5 beforehand, so 6 dB ends at f = 1.025, or 40.95°, just short of the upper stop.
    return 78 * std::clamp(f, -0.03, 1.04) - 39;
}

// Geometry of a meter in rect with a face inset of `insetUnits` meter units.
struct MeterGeometry {
    // For a 312 × 156 rectangle with an inset of 8 this gives u = 1, a face of 296 × 140, the
    // pivot at (156, 192.8) and R = 142.8. The pivot lies 0.32 face heights beyond the face's far
    // edge, so the arc of radius R peaks at y = 50.
    double u;
    CGRect face;
    CGPoint pivot;
    double R;
    MeterGeometry(CGRect rect, double insetUnits) {
        u = rect.size.height / 156;
        const double in = insetUnits * u;
        face = CGRectMake(rect.origin.x + in, rect.origin.y + in, rect.size.width - 2 * in,
                          rect.size.height - 2 * in);
        pivot = {face.origin.x + face.size.width / 2, face.origin.y + 1.32 * face.size.height};
        R = 1.02 * face.size.height;
    }
};

// Adds to the recording fixture a filter for the needle and a default style, so that each test
// sets just the fields it is about.
class VUTest : public RecordingTest {
protected:
    // Needle strokes are the only strokes drawn under the needle's drop shadow.
    std::vector<plat::DrawOp> needle() const {
        std::vector<plat::DrawOp> out;
        for (const plat::DrawOp& op : ops(Kind::Stroke))
            if (op.shadow) out.push_back(op);
        return out;
    }
    VUStyle style(bool gr = false) const {
        VUStyle s;
        s.grScale = gr;
        return s;
    }
};

} // namespace

TEST_F(VUTest, NeedleFollowsTheValueLawAndStopsAtBothEnds) {
    const struct {
        bool gr;
        double dB;
    } cases[] = {
        {false, -20},   {false, 0},    {false, 3},    {false, 3.5}, {false, 10},   {false, -40},
        {false, -kInf}, {false, kNaN}, {false, kInf}, {true, 0},    {true, -10},   {true, 0.5},
        {true, 6},      {true, -20.5}, {true, -25},   {true, kNaN}, {true, -kInf},
    };
    const CGRect rect = CGRectMake(0, 0, 312, 156);
    const MeterGeometry g(rect, 8);
    for (const auto& c : cases) {
        // Without clearing, strokes of the previous case would still be logged and the count of
        // one needle would fail from the second case on.
        rec.clear();
        // The meter takes a float while the expected angle is computed in double, hence the wider
        // tolerance of 1e-3 on angle and end points.
        drawVU(rect, static_cast<float>(c.dB), style(c.gr));
        const auto n = needle();
        ASSERT_EQ(n.size(), 1u) << c.dB;
        const CGPoint a = firstPoint(n[0].path), b = lastPoint(n[0].path);
        const double expected = needleDegrees(c.dB, c.gr);
        EXPECT_NEAR(bearing(a, b), expected, 1e-3) << "gr " << c.gr << " dB " << c.dB;
        expectNear(a, polarDeg(g.pivot, 0.35 * g.R, expected), 1e-3);
        expectNear(b, polarDeg(g.pivot, g.R + 14 * g.u, expected), 1e-3);
    }
    // The documented landmarks of the law.
    EXPECT_NEAR(needleDegrees(0, false), 78 * 0.6857 - 39, 0.01);
    // These landmarks check needleDegrees itself, not the drawing: 10 dB is far past the scale and
    // must give the upper stop, −40 dB the lower one. They keep the expected angles tied to fixed
    // numbers.
    EXPECT_NEAR(needleDegrees(10, false), 42.12, 1e-9);
    EXPECT_NEAR(needleDegrees(-40, false), -41.34, 1e-9);
}

TEST_F(VUTest, SizesFollowTheMeterUnitOfTheRectangleHeight) {
    // Casing 1 insets its face by 7 units; the height alone sets the unit.
    const CGRect rect = CGRectMake(10, 20, 200, 312);
    // The rectangle is narrower than it is high, so a unit taken from the width would show up.
    // Here u = 312 / 156 = 2, the face is 172 × 284, the pivot sits at (110, 408.88), and the
    // needle is 3 wide with its shadow offset by (4, −6).
    const MeterGeometry g(rect, 7);
    VUStyle s = style();
    s.casing = 1;
    drawVU(rect, -20, s);

    const auto n = needle();
    ASSERT_EQ(n.size(), 1u);
    EXPECT_DOUBLE_EQ(n[0].path.lineWidth, 1.5 * g.u);
    ASSERT_TRUE(n[0].shadow);
    EXPECT_DOUBLE_EQ(n[0].shadow->offset.width, 2 * g.u);
    EXPECT_DOUBLE_EQ(n[0].shadow->offset.height, -3 * g.u);
    EXPECT_DOUBLE_EQ(n[0].shadow->blurRadius, 2.5 * g.u);

    // The −20 mark: a long tick from R to R + 11u and its number at R + 19u, all at −39°.
    bool tickFound = false;
    for (const plat::DrawOp& op : ops(Kind::Stroke)) {
        // Long ticks are recognised by their width of 1.3u and by having two path elements, a move
        // and a line. The bearing test below then picks the one at −39°, where f is 0.
        if (std::abs(op.path.lineWidth - 1.3 * g.u) > 1e-9 || op.path.elements().size() != 2)
            continue;
        const CGPoint a = firstPoint(op.path), b = lastPoint(op.path);
        if (std::abs(bearing(a, b) + 39) < 1e-6) {
            expectNear(a, polarDeg(g.pivot, g.R, -39), 1e-6);
            expectNear(b, polarDeg(g.pivot, g.R + 11 * g.u, -39), 1e-6);
            tickFound = true;
        }
    }
    EXPECT_TRUE(tickFound);
    const auto twenty = texts("20");
    ASSERT_EQ(twenty.size(), 1u);
    expectNear(textCentre(twenty[0]), polarDeg(g.pivot, g.R + 19 * g.u, -39), 1e-6);
    EXPECT_DOUBLE_EQ(twenty[0].fontSize, 10 * g.u);
}

TEST_F(VUTest, EachScalePrintsItsOwnNumbersAndOnlyTheVUScaleHasSigns) {
    const CGRect rect = CGRectMake(0, 0, 312, 156);
    const MeterGeometry g(rect, 8);
    drawVU(rect, 0, style(false));
    for (const char* label : {"20", "10", "7", "5", "3", "2", "1", "0", "+1", "+2", "+3"})
        EXPECT_EQ(texts(label).size(), 1u) << label;
    // texts matches the whole string: the lone plus is counted once although +1, +2 and +3 are
    // printed too. The minus is the character U+2212, not the ASCII hyphen.
    EXPECT_EQ(texts("\u2212").size(), 1u);
    EXPECT_EQ(texts("+").size(), 1u);
    // Red-zone numbers in the face's red, at the law's angle.
    const auto plus2 = texts("+2");
    expectColour(plus2[0].color, 0xB02A20, 1);
    expectNear(textCentre(plus2[0]), polarDeg(g.pivot, g.R + 19, needleDegrees(2, false)), 1e-3);
    // Only 0 is bold.
    EXPECT_NE(texts("0")[0].fontName, texts("20")[0].fontName);

    rec.clear();
    drawVU(rect, 0, style(true));
    for (const char* label : {"20", "14", "10", "8", "6", "4", "2", "0"})
        EXPECT_EQ(texts(label).size(), 1u) << label;
    EXPECT_TRUE(texts("\u2212").empty());
    EXPECT_TRUE(texts("+").empty());
    EXPECT_TRUE(texts("+2").empty());
    // −10 dB is the middle of the gr scale, so its number stands straight above the pivot at 0°.
    // The label is printed without a sign.
    expectNear(textCentre(texts("10")[0]), polarDeg(g.pivot, g.R + 19, 0), 1e-6);
}

TEST_F(VUTest, FacesSetInkAndBuiltInNeedleColour) {
    const struct {
        int face;
        int ink;
        int needle;
    } cases[] = {
        {0, 0x1A1408, 0x111111}, {8, 0x1A1408, 0x111111}, {-1, 0x1A1408, 0x111111},
        {4, 0x06283A, 0x111111}, {5, 0xF2EBDC, 0xF4EEE2}, {7, 0xF2EBDC, 0xF4EEE2},
    };
    const CGRect rect = CGRectMake(0, 0, 312, 156);
    std::vector<plat::Gradient::Stop> face0;
    for (const auto& c : cases) {
        rec.clear();
        VUStyle s = style();
        s.face = c.face;
        drawVU(rect, 0, s);
        expectColour(texts("20")[0].color, c.ink, 1);
        expectColour(needle()[0].color, c.needle, 1);
        const auto radial = ops(Kind::RadialGradient);
        ASSERT_FALSE(radial.empty());
        // Face 0 must stay the first case: its gradient stops are kept here and compared with
        // those of faces 8 and −1, which are drawn with the same look as face 0.
        if (c.face == 0) face0 = radial[0].stops;
        if (c.face == 8 || c.face == -1) {
            ASSERT_EQ(radial[0].stops.size(), face0.size());
            for (size_t i = 0; i < face0.size(); ++i)
                EXPECT_EQ(radial[0].stops[i].color, face0[i].color) << c.face;
        }
    }
}

TEST_F(VUTest, NeedleLooks) {
    const struct {
        // A needle or needleBase of −1 leaves the colour to the meter. With face 0 that is
        // 0x111111 for the needle and 0xB8261C for the base; with face 6 in casing 4 it is
        // 0xF4EEE2 and 0x111111.
        int casing, face, needle, needleBase;
        // expected strokes: colour, alpha, width and radii in units of R (end: R + 14u when < 0)
        std::vector<std::tuple<int, double, double, double, double>> strokes;
    } cases[] = {
        {0,
         0,
         0x202020,
         -1,
         {{0x000000, 0.55, 2.6, 0.62, -1},
          {0x202020, 1, 1.6, 0.62, -1},
          {0xB8261C, 1, 2.4, 0.33, 0.64}}},
        {0,
         0,
         -1,
         0x00FF00,
         {{0x000000, 0.55, 2.6, 0.62, -1},
          {0x111111, 1, 1.6, 0.62, -1},
          {0x00FF00, 1, 2.4, 0.33, 0.64}}},
        {4, 0, -1, -1, {{0x111111, 1, 1.5, 0.35, -1}, {0xB8261C, 1, 2.2, 0.33, 0.62}}},
        {4, 6, -1, -1, {{0xF4EEE2, 1, 1.5, 0.35, -1}, {0x111111, 1, 2.2, 0.33, 0.62}}},
    };
    const CGRect rect = CGRectMake(0, 0, 312, 156);
    for (const auto& c : cases) {
        rec.clear();
        VUStyle s = style();
        s.casing = c.casing;
        s.face = c.face;
        s.needle = c.needle;
        s.needleBase = c.needleBase;
        drawVU(rect, -10, s);
        // Casing 4 insets the face by 10 units instead of 8, which shortens R from 142.8 to 138.72
        // and moves the pivot to y = 189.52.
        const MeterGeometry g(rect, c.casing == 4 ? 10 : 8);
        const double theta = needleDegrees(-10, false);
        const auto n = needle();
        // The order of the strokes matters as well as their number, since later ones cover earlier
        // ones: the translucent black pass comes first, then the needle, then the short base.
        ASSERT_EQ(n.size(), c.strokes.size()) << c.casing << " " << c.needle;
        for (size_t i = 0; i < n.size(); ++i) {
            const auto [colour, alpha, width, from, to] = c.strokes[i];
            expectColour(n[i].color, colour, alpha);
            EXPECT_NEAR(n[i].path.lineWidth, width, 1e-9);
            expectNear(firstPoint(n[i].path), polarDeg(g.pivot, from * g.R, theta), 1e-6);
            const double end = to < 0 ? g.R + 14 : to * g.R;
            expectNear(lastPoint(n[i].path), polarDeg(g.pivot, end, theta), 1e-6);
        }
    }
}

TEST_F(VUTest, CaptionSitsBelowTheTitleByItsLengthOrTheBox) {
    const struct {
        const char* caption;
        bool boxed;
        double k;
    } cases[] = {{"ABCDE", false, 1.08}, {"ABCD", false, 0.85}, {"AB", true, 1.35}};
    const CGRect rect = CGRectMake(0, 0, 312, 312); // u = 2
    const MeterGeometry g(rect, 8);
    for (const auto& c : cases) {
        rec.clear();
        VUStyle s = style();
        s.title = "VU";
        s.titleSize = 20;
        s.titleKern = 1;
        s.caption = c.caption;
        s.boxed = c.boxed;
        drawVU(rect, 0, s);
        // With a caption the title centre lies at 0.66 of the face height: 16 + 280 − 95.2 = 200.8
        // here. The caption follows 20 · k · 2 lower, so ABCDE lands at 244, ABCD at 234.8 and the
        // boxed AB at 254.8. The box outweighs the length, as AB is short but does not get 0.85.
        const double y0 = g.face.origin.y + g.face.size.height - 0.34 * g.face.size.height;
        const auto title = texts("VU");
        ASSERT_EQ(title.size(), 1u);
        expectNear(textCentre(title[0]), {g.pivot.x, y0}, 1e-9);
        EXPECT_DOUBLE_EQ(title[0].fontSize, 40);
        EXPECT_DOUBLE_EQ(title[0].kern, 2);
        const auto cap = texts(c.caption);
        ASSERT_EQ(cap.size(), 1u);
        expectNear(textCentre(cap[0]), {g.pivot.x, y0 + 20 * c.k * g.u}, 1e-9);
        EXPECT_DOUBLE_EQ(cap[0].fontSize, 7.5 * g.u);
        expectColour(cap[0].color, 0x1A1408, 0.7);
    }
}

TEST_F(VUTest, BoxedTitleIsFramedAroundTheTitleAsDrawn) {
    const CGRect rect = CGRectMake(0, 0, 312, 156);
    const MeterGeometry g(rect, 8);
    VUStyle s = style();
    s.title = "PEAK";
    s.titleSize = 18;
    s.boxed = true;
    drawVU(rect, 0, s);
    const auto title = texts("PEAK");
    ASSERT_EQ(title.size(), 1u);
    // Without a caption the title sits lower, at 0.7 of the face height, which is 106 here. The
    // outer frame leaves 6 units on the left and right of the measured text and 2 above and below.
    const double y0 = g.face.origin.y + 0.7 * g.face.size.height;
    const CGRect outer =
        CGRectMake(g.pivot.x - title[0].size.width / 2 - 6, y0 - title[0].size.height / 2 - 2,
                   title[0].size.width + 12, title[0].size.height + 4);
    int frames = 0;
    for (const plat::DrawOp& op : ops(Kind::Stroke)) {
        // The outer frame is 1 wide and the inner one 0.5 wide and 4 units narrower. As the widths
        // differ, one stroke cannot be counted twice, and the total of 2 means one of each or a
        // duplicate of one kind.
        if (op.path.lineWidth == 1 && std::abs(op.bounds.size.width - outer.size.width) < 1e-6) {
            EXPECT_NEAR(op.bounds.origin.x, outer.origin.x, 1e-6);
            EXPECT_NEAR(op.bounds.origin.y, outer.origin.y, 1e-6);
            EXPECT_NEAR(op.bounds.size.height, outer.size.height, 1e-6);
            ++frames;
        }
        if (op.path.lineWidth == 0.5 &&
            std::abs(op.bounds.size.width - (outer.size.width - 4)) < 1e-6)
            ++frames;
    }
    EXPECT_EQ(frames, 2);
}

TEST_F(VUTest, ShieldCasingOutlineAndStatePreserved) {
    // The depth is compared with its value before the call, so every saved state must have been
    // restored; a shadow left on the canvas would fall on whatever is drawn next.
    const int depth = canvas.gStateDepth();
    VUStyle s = style();
    s.casing = 4;
    drawVU(CGRectMake(0, 0, 200, 156), 0, s);
    EXPECT_EQ(canvas.gStateDepth(), depth);
    EXPECT_FALSE(canvas.shadow().has_value());

    const CGRect r = CGRectMake(0, 0, 100, 80);
    const plat::BezierPath p = shieldPath(r, 10, 16, 24);
    EXPECT_TRUE(p.isFinite());
    // Straight sides down to b − dy, a bottom edge inset by dx on each side.
    EXPECT_TRUE(p.containsPoint({1, 50}));
    // Both sides are probed at mirrored points, x = 1 and 99, then 5 and 95, so a lopsided outline
    // fails. At y = 78 the sides have already slanted inwards past x = 5, while the middle still
    // reaches down to y = 79.
    EXPECT_TRUE(p.containsPoint({99, 50}));
    EXPECT_FALSE(p.containsPoint({5, 78}));
    EXPECT_FALSE(p.containsPoint({95, 78}));
    EXPECT_TRUE(p.containsPoint({50, 79}));
    EXPECT_FALSE(p.containsPoint({1, 1})); // rounded top corner
    const CGRect b = p.bounds();
    EXPECT_NEAR(b.origin.y, 0, 1e-9);
    EXPECT_NEAR(b.size.height, 80, 1e-9);
    EXPECT_NEAR(b.size.width, 100, 1e-9);
}
