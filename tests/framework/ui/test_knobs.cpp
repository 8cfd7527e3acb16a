/*
 * Checks knob drawing by the geometry of the recorded operations. A test sets the style and
 * colours in the theme, may install an image hook, draws through the fixture's knob() and compares
 * end points with polar positions around one fixed centre. A value v stands at the bearing
 * 2·sweep·v - sweep, with 0° straight up, so v = 0.75 over a sweep of 135 is 67.5°. Parts are told
 * apart by line width, operation kind or drawing order, which is why loops clear the recording
 * before they draw again. The last test paints a bitmap instead, to see what stays uncovered.
 */
#include "support/UiTestSupport.h"

#include "framework/ui/Knob.h"

#include <algorithm>
#include <cmath>
#include <limits>

using namespace orv::ui;
using namespace orv::ui::test;
using Kind = plat::DrawOp::Kind;

namespace {

constexpr CGPoint kKnobCentre{100, 100};
// The two non-finite inputs are kept apart because they fail differently: a clamp alone would send
// infinity to the end of travel, while NaN compares false with everything.
const float kNaNf = std::numeric_limits<float>::quiet_NaN();
const float kInff = std::numeric_limits<float>::infinity();

std::vector<std::string> knobLabels(int n) {
    return indexedLabels("L", n);
}

class KnobTest : public RecordingTest {
protected:
    // Draws only the scale: an image hook that takes every body.
    void scaleOnly() {
        // Returning true tells drawKnob that the body is done, which leaves just ticks and labels
        // in the recording. The hook stays installed for later knobs in the same test.
        knobImageHook() = [](CGPoint, double, float, int) { return true; };
    }
    // Picks out one part of a knob by its stroke width. Widths may be computed from the radius,
    // hence the small tolerance instead of equality. A test that relies on the count needs a
    // radius at which no other part has the same width.
    std::vector<plat::DrawOp> strokesOfWidth(double w) const {
        std::vector<plat::DrawOp> out;
        for (const plat::DrawOp& op : ops(Kind::Stroke))
            if (std::abs(op.path.lineWidth - w) < 1e-9) out.push_back(op);
        return out;
    }
    // A colour of -1 means that none is given, since 0 is black. The argument order follows
    // drawKnob, with the second knob colour ahead of the first.
    void knob(double r, float v, const std::vector<std::string>* labels = nullptr,
              double sweep = 135, int capColor = -1, int knobColor2 = -1, int knobColor = -1,
              bool bipolar = false) {
        // The fixed 11 is the number of scale positions used when labels is null; a label list
        // replaces it with its own size.
        drawKnob(kKnobCentre, r, v, labels, sweep, capColor, 11, knobColor2, knobColor, bipolar);
    }
};

// A radial stroke from radius `from` to `to` along `deg`.
void expectRadial(const plat::DrawOp& op, double from, double to, double deg, double tol = 1e-5) {
    // The order of the points matters: the first must be the inner end, so a stroke drawn inwards
    // fails although it looks the same.
    expectNear(firstPoint(op.path), polarDeg(kKnobCentre, from, deg), tol);
    expectNear(lastPoint(op.path), polarDeg(kKnobCentre, to, deg), tol);
}

} // namespace

TEST_F(KnobTest, ScaleTicksAndLabelsFollowTheRadius) {
    scaleOnly();
    const auto labels = knobLabels(11);
    // Eleven labels split the 270° of travel into ten gaps of 27°, with position 5 straight up. At
    // r = 24 a tick starts 3 outside the knob and is 0.16·24 = 3.84 long, so it runs from 27 to
    // 30.84. The label centres lie another 7.125 further out.
    knob(24, 0.5f, &labels);
    const auto ticks = ops(Kind::Stroke);
    ASSERT_EQ(ticks.size(), 11u);
    for (int i = 0; i < 11; ++i) {
        EXPECT_DOUBLE_EQ(ticks[i].path.lineWidth, 1.0);
        expectRadial(ticks[i], 27, 30.84, 27.0 * i - 135);
        const auto t = texts(indexedLabel("L", i));
        ASSERT_EQ(t.size(), 1u);
        expectNear(textCentre(t[0]), polarDeg(kKnobCentre, 37.965, 27.0 * i - 135), 1e-9);
        EXPECT_DOUBLE_EQ(t[0].fontSize, 7.5);
        EXPECT_DOUBLE_EQ(t[0].kern, 0.2);
    }
}

TEST_F(KnobTest, BigKnobsGetHeavierTicksAndMinorTicks) {
    scaleOnly();
    theme().minorTicks = 4;
    // Radius 30 itself counts as big. At 29.9 the ticks get the thin line and the minor ticks
    // vanish, although the theme still asks for four per gap.
    const struct {
        double r;
        double width;
        size_t minor;
    } cases[] = {{30, 1.4, 10 * 4}, {29.9, 1.0, 0}};
    for (const auto& k : cases) {
        rec.clear();
        knob(k.r, 0);
        // Length of a main tick. The floor of 3 takes over below a radius of 18.75; here 0.16·r
        // wins in both cases, with 4.8 for r = 30.
        const double L = std::max(0.16 * k.r, 3.0);
        EXPECT_EQ(strokesOfWidth(k.width).size(), 11u) << k.r;
        const auto minor = strokesOfWidth(0.8);
        ASSERT_EQ(minor.size(), k.minor) << k.r;
        // j / 4 is the gap and j % 4 + 1 the place in it. For j = 5 that is gap 1, place 2: -135 +
        // 27 + 10.8 = -97.2°.
        for (size_t j = 0; j < minor.size(); ++j) {
            // Four between each pair of positions (27° apart), none after the last.
            const double deg = -135 + 27.0 * (j / 4) + 27.0 * (j % 4 + 1) / 5;
            // Minor ticks begin on the same circle as the main ones but are half as long: from 33
            // to 35.4 at r = 30.
            expectRadial(minor[j], k.r + 3, k.r + 3 + L / 2, deg);
            EXPECT_DOUBLE_EQ(minor[j].color.alpha, 0.7);
        }
    }
}

TEST_F(KnobTest, LabelsOrStepsSetThePositions) {
    scaleOnly();
    const auto five = knobLabels(5), one = knobLabels(1);
    const std::vector<std::string> none;
    // Null and empty lists differ: null falls back to the 11 steps without text, while an empty
    // list gives no scale. A single label draws nothing either, because a scale needs two
    // positions to span the travel.
    const struct {
        const std::vector<std::string>* labels;
        size_t ticks, texts;
    } cases[] = {{&five, 5, 5}, {nullptr, 11, 0}, {&one, 0, 0}, {&none, 0, 0}};
    for (const auto& k : cases) {
        rec.clear();
        knob(24, 0.3f, k.labels);
        EXPECT_EQ(ops(Kind::Stroke).size(), k.ticks);
        EXPECT_EQ(ops(Kind::Text).size(), k.texts);
    }
}

TEST_F(KnobTest, TickDotsAndTickColour) {
    scaleOnly();
    theme().tickDots = true;
    theme().minorTicks = 2;
    theme().tick = 0x000000; // 0 is a colour, not "none"
    knob(30, 0);
    const auto dots = ops(Kind::Fill);
    ASSERT_EQ(dots.size(), 11u);
    // Ticks at r = 30 are 4.8 long and start at 33, so a dot sits at the middle of the tick it
    // replaces, at radius 35.4.
    const double L = 0.16 * 30;
    for (int i = 0; i < 11; ++i) {
        const CGRect b = dots[i].bounds;
        EXPECT_NEAR(b.size.width, 3.0, 1e-9);
        expectNear({b.origin.x + 1.5, b.origin.y + 1.5},
                   polarDeg(kKnobCentre, 33 + L / 2, 27.0 * i - 135), 1e-9);
        expectColour(dots[i].color, 0x000000, 1);
    }
    EXPECT_EQ(strokesOfWidth(0.8).size(), 20u); // minor ticks stay lines

    // With -1 the tick colour follows the silk ink again, in contrast to the 0 above, which was
    // taken as black.
    theme().tick = -1;
    expectColour(tickColor(), theme().silk, 1);
}

TEST_F(KnobTest, ImageHookGetsTheFrameAndMayTakeTheBody) {
    // The frame is 0.5 + (v - 0.5)·sweep / 135, so it measures the angle on a 270° scale and not
    // the raw value. The value is cleaned first: 1.7 becomes 1, while NaN and infinity become 0.
    // With a sweep of 90, infinity therefore gives 0.5 - 0.333 = 0.167.
    const struct {
        float v;
        double sweep;
        float frame;
    } cases[] = {
        {1, 150, 0.5f + 0.5f * 150.0f / 135.0f},
        {0.25f, 135, 0.25f},
        {1.7f, 135, 1},
        {kNaNf, 135, 0},
        {kInff, 90, 0.5f - 0.5f * 90.0f / 135.0f},
    };
    for (const auto& k : cases) {
        // Both start values differ from what is expected, so a hook that is never called fails the
        // checks below.
        float frame = -1;
        int cap = 0;
        knobImageHook() = [&](CGPoint c, double r, float f, int capColor) {
            EXPECT_EQ(c, kKnobCentre);
            EXPECT_DOUBLE_EQ(r, 24);
            frame = f;
            cap = capColor;
            return true;
        };
        rec.clear();
        knob(24, k.v, nullptr, k.sweep);
        EXPECT_FLOAT_EQ(frame, k.frame) << k.v;
        EXPECT_EQ(cap, -1);
        EXPECT_EQ(ops(Kind::Stroke).size(), 11u); // scale only
    }
    // A sweep wider than 135 pushes the frame past 1. A hook that turns it into an image index has
    // to allow for that.
    EXPECT_NEAR(0.5 + 0.5 * 150 / 135.0, 1.0556, 1e-4);

    // A hook that declines leaves the body to the built-in drawing, so more strokes than the 11
    // ticks appear.
    knobImageHook() = [](CGPoint, double, float, int) { return false; };
    rec.clear();
    knob(24, 0.5f);
    EXPECT_GT(ops(Kind::Stroke).size(), 11u); // scale and body

    bool called = false;
    knobImageHook() = [&](CGPoint, double, float, int) { return called = true; };
    // This style bypasses the hook even though it would take the body, and it prints no labels
    // although five are passed.
    theme().knobStyle = 9;
    rec.clear();
    const auto labels = knobLabels(5);
    knob(24, 0.5f, &labels);
    EXPECT_FALSE(called);
    EXPECT_TRUE(ops(Kind::Text).empty());
}

TEST_F(KnobTest, DefaultFamilyLooksAndOutOfRangeStyles) {
    // Styles 12 and -1 lie outside the range and share one look: the body and cap size of style 0,
    // but without its 28 knurl strokes. They are not simply redirected to style 0.
    const struct {
        int style;
        double cap;
        size_t knurl;
        bool ring;
        Kind body;
    } cases[] = {
        {0, 0.7, 28, false, Kind::RadialGradient}, {1, 0.74, 0, false, Kind::LinearGradient},
        {2, 0.62, 0, false, Kind::LinearGradient}, {3, 0.7, 28, true, Kind::RadialGradient},
        {12, 0.7, 0, false, Kind::RadialGradient}, {-1, 0.7, 0, false, Kind::RadialGradient},
    };
    const double r = 20;
    for (const auto& k : cases) {
        theme().knobStyle = k.style;
        rec.clear();
        drawKnob(kKnobCentre, r, 0.5f, nullptr, 135, -1, 1, -1, -1, false); // one step: no scale
        EXPECT_EQ(strokesOfWidth(0.9).size(), k.knurl) << k.style;
        EXPECT_EQ(strokesOfWidth(1.5).size(), k.ring ? 1u : 0u) << k.style; // silver ring
        // The body gradient fills the disc r; the cap gradient the disc rc.
        bool body = false, cap = false;
        // Discs are recognised by their width. With r = 20 the body is 40 wide and the cap of
        // style 0 is 28, so a style whose body is also a linear gradient cannot have the two mixed
        // up.
        for (const plat::DrawOp& op : rec.ops()) {
            if (op.kind == k.body && std::abs(op.bounds.size.width - 2 * r) < 1e-9) body = true;
            if (op.kind == Kind::LinearGradient &&
                std::abs(op.bounds.size.width - 2 * k.cap * r) < 1e-9) {
                cap = true;
                EXPECT_DOUBLE_EQ(op.angle, -90);
            }
        }
        EXPECT_TRUE(body) << k.style;
        EXPECT_TRUE(cap) << k.style;
        // The pointer, from 0.2·r to 0.95·rc, straight up at mid travel.
        const auto pointer = ops(Kind::Stroke).back();
        // Works because the pointer is stroked after any knurl and ring. For style 0 it runs from
        // 4 to 13.3.
        expectRadial(pointer, 0.2 * r, 0.95 * k.cap * r, 0);
        expectColour(pointer.color, theme().pointer, 1);
    }
}

TEST_F(KnobTest, ValuesAreClampedAndNonFiniteOnesSitAtTheStart) {
    // Finite values outside 0 to 1 stop at the nearer end, so 1.5 reaches 135°. Positive infinity
    // goes to the start instead, which means the finiteness test has to come before the clamp.
    const struct {
        float v;
        double deg;
    } cases[] = {{0, -135},     {1, 135},      {0.75f, 67.5}, {1.5f, 135},
                 {-0.5f, -135}, {kNaNf, -135}, {kInff, -135}, {-kInff, -135}};
    for (const auto& k : cases) {
        rec.clear();
        knob(20, k.v);
        const auto pointer = ops(Kind::Stroke).back();
        EXPECT_NEAR(bearing(firstPoint(pointer.path), lastPoint(pointer.path)), k.deg, 1e-9) << k.v;
        // A NaN that reached the angle would spread through the trigonometry into the points, so
        // the paths of the whole knob are checked and not just the pointer.
        for (const plat::DrawOp& op : rec.ops())
            EXPECT_TRUE(op.path.isFinite());
    }
}

TEST_F(KnobTest, SpunCapStyleGeometry) {
    theme().knobStyle = 5;
    theme().arcColor = 0x22C3F0;
    knob(20, 0.75f);
    const auto arcs = strokesOfWidth(2.6);
    // The track comes first, so that the coloured arc lies on top of it.
    ASSERT_EQ(arcs.size(), 2u);
    // Track over the whole travel, then the value arc under its glow.
    EXPECT_FALSE(arcs[0].shadow);
    expectNear(firstPoint(arcs[0].path), polarDeg(kKnobCentre, 17.6, -135), 1e-9);
    expectNear(lastPoint(arcs[0].path), polarDeg(kKnobCentre, 17.6, 135), 1e-9);
    expectColour(arcs[0].color, 0x000000, 0.45);
    ASSERT_TRUE(arcs[1].shadow);
    EXPECT_NEAR(arcs[1].shadow->blurRadius, 5.72, 1e-9);
    expectColour(arcs[1].shadow->color, 0x22C3F0, 0.85);
    expectColour(arcs[1].color, 0x22C3F0, 1);
    expectNear(firstPoint(arcs[1].path), polarDeg(kKnobCentre, 17.6, -135), 1e-9);
    expectNear(lastPoint(arcs[1].path), polarDeg(kKnobCentre, 17.6, 67.5), 1e-9);
    // The value arc covers 202.5°, or 3.534 radians. Divided by 0.05 that gives 70 whole steps,
    // and so 71 path elements counting the starting point.
    const double span = (67.5 + 135) * std::numbers::pi / 180;
    EXPECT_EQ(arcs[1].path.elements().size(), static_cast<size_t>(span / 0.05) + 1);
    EXPECT_EQ(arcs[1].path.lineJoin, plat::LineJoin::Round);

    const auto pointer = ops(Kind::Stroke).back();
    EXPECT_DOUBLE_EQ(pointer.path.lineWidth, 1.8);
    // The cap radius is 0.74·20 = 14.8, and the pointer spans 0.5 to 0.93 of it.
    expectRadial(pointer, 7.4, 13.764, 67.5);

    EXPECT_EQ(strokesOfWidth(0.6).size(), 60u); // knurl
    // Concentric spun circles every 1.6 from radius 2 inside the cap: all black at this size.
    size_t expected = 0;
    // Eight steps of 1.6 from 2 land on 14.8, which is the limit itself, so rounding decides
    // whether a ninth circle counts. The loop repeats the additions because a division could round
    // the other way.
    for (double rho = 2; rho < 0.74 * 20; rho += 1.6)
        ++expected;
    const auto rings = strokesOfWidth(0.5);
    ASSERT_EQ(rings.size(), expected);
    for (const plat::DrawOp& op : rings)
        expectColour(op.color, 0x000000, 0.035);
    EXPECT_NEAR(rings.front().bounds.size.width, 4, 1e-6);
}

TEST_F(KnobTest, SpunCapIndicatorVariants) {
    theme().knobStyle = 5;
    // This is 27°. The knob receives 0.6f, which is slightly off 0.6, so the positions below are
    // compared to 1e-5 and not 1e-9.
    const double av = 2 * 135 * 0.6 - 135;
    // The dot needs three things: a radius of at least 30, a cap colour, and pointerLine off.
    // Losing the size or the colour gives the plain pointer in the theme's colour. Turning
    // pointerLine on gives a longer line in the cap colour.
    const struct {
        double r;
        int capColor;
        bool pointerLine;
        const char* expect;
    } cases[] = {{30, 0xE04030, false, "dot"},
                 {29, 0xE04030, false, "plain"},
                 {30, -1, false, "plain"},
                 {30, 0xE04030, true, "cap line"}};
    for (const auto& k : cases) {
        theme().pointerLine = k.pointerLine;
        rec.clear();
        knob(k.r, 0.6f, nullptr, 135, k.capColor);
        const double R = 0.74 * k.r;
        const std::string what = k.expect;
        if (what == "dot") {
            const auto dot = ops(Kind::RadialGradient).back();
            EXPECT_NEAR(dot.bounds.size.width, 5, 1e-9); // radius max(0.065·r, 2.5)
            // The dot sits at 0.8 of the cap radius, 0.8·22.2 = 17.76. Its own radius is held at
            // the minimum of 2.5, as 0.065·30 is just 1.95.
            expectNear({dot.bounds.origin.x + 2.5, dot.bounds.origin.y + 2.5},
                       polarDeg(kKnobCentre, 17.76, av), 1e-5);
        } else {
            const auto pointer = ops(Kind::Stroke).back();
            if (what == "plain") {
                expectRadial(pointer, 0.5 * R, 0.93 * R, av);
                expectColour(pointer.color, theme().pointer, 1);
            } else {
                expectRadial(pointer, 0.22 * R, 0.9 * R, av);
                expectColour(pointer.color, 0xE04030, 1);
            }
        }
    }
}

TEST_F(KnobTest, BipolarArcsGrowFromTwelve) {
    theme().knobStyle = 5;
    theme().arcColor = 0x22C3F0;
    // A bipolar arc starts at 0°, and the value 0.5 also points there, so the arc has no length
    // and must be left out. The same value without bipolar runs from -135° to 0° and draws both
    // strokes.
    knob(20, 0.5f, nullptr, 135, -1, -1, -1, true);
    EXPECT_EQ(strokesOfWidth(2.6).size(), 1u); // track only: no span to draw
    rec.clear();
    knob(20, 0.5f);
    const auto arcs = strokesOfWidth(2.6);
    ASSERT_EQ(arcs.size(), 2u);
    expectNear(lastPoint(arcs[1].path), polarDeg(kKnobCentre, 17.6, 0), 1e-9);
}

TEST_F(KnobTest, GlowRingSegments) {
    theme().knobStyle = 9;
    // In the first case 0.25 lies 67.5° before twelve, so the segments run backwards from the top.
    // In the second the value is worked back from an arc of 0.1 radians, about 5.7°, short enough
    // for two segments, both of which are ends.
    const struct {
        float v;
        bool bipolar;
        size_t n;
        double fromDeg, spanDeg;
    } cases[] = {
        {0.25f, true, 19, 0, -67.5},
        {static_cast<float>(0.1 / (270 * std::numbers::pi / 180)), false, 2, -135,
         0.1 * 180 / std::numbers::pi},
    };
    const double r = 20, Rr = r + 6, W = 3.4;
    for (const auto& k : cases) {
        rec.clear();
        // The second colour, blue, is passed ahead of the first, red, so the arc starts red.
        knob(r, k.v, nullptr, 135, -1, 0x0000FF, 0xFF0000, k.bipolar);
        std::vector<plat::DrawOp> segs;
        // The shadow marks a lit segment; strokes of this width without a glow are left out of the
        // count.
        for (const plat::DrawOp& op : strokesOfWidth(W))
            if (op.shadow) segs.push_back(op);
        ASSERT_EQ(segs.size(), k.n);
        for (size_t i = 0; i < k.n; ++i) {
            const double a = k.fromDeg + k.spanDeg * i / k.n;
            // A segment runs 5% past its share, so it overlaps the start of the next one. With 19
            // segments over 67.5° a share is 3.55° and the overlap about 0.18°. The last segment
            // passes the value by the same amount.
            const double b = k.fromDeg + k.spanDeg * (i + 1.05) / k.n;
            expectNear(firstPoint(segs[i].path), polarDeg(kKnobCentre, Rr, a), 1e-5);
            expectNear(lastPoint(segs[i].path), polarDeg(kKnobCentre, Rr, b), 1e-5);
            // Round caps belong to the two outer ends of the arc; the joints in between are cut
            // straight.
            const bool end = i == 0 || i == k.n - 1;
            EXPECT_EQ(segs[i].path.lineCap, end ? plat::LineCap::Round : plat::LineCap::Butt);
            // Red blending toward blue along the arc, glowing in its own colour.
            EXPECT_NEAR(segs[i].color.red, 1 - static_cast<double>(i) / k.n, 1e-9);
            // The blend divides by n and not n - 1, so pure blue is not reached: with 19 segments
            // the last still has 1/19 red.
            EXPECT_NEAR(segs[i].shadow->blurRadius, 1.6 * W, 1e-9);
            EXPECT_DOUBLE_EQ(segs[i].shadow->color.alpha, 0.55);
        }
    }
}

TEST_F(KnobTest, FlutedLobesTurnWithTheValue) {
    theme().knobStyle = 7;
    const double r = 20;
    knob(r, 0);
    // The outline is the first path filled under a shadow; it has 241 points.
    const auto shadowedFills = ops(Kind::Fill);
    ASSERT_FALSE(shadowedFills.empty());
    const plat::BezierPath& outline = shadowedFills[0].path;
    // Guards the fixed indices below. More than 241 elements are accepted, since closing a path
    // may add to the list.
    ASSERT_GE(outline.elements().size(), 241u);
    // Point i lies at 2π·i/240: a lobe at −135° (i = 150), a dip halfway to the next (i = 165).
    EXPECT_NEAR(distance(kKnobCentre, outline.elements()[150].points[0]), r, 1e-9);
    // Fifteen points are 22.5°, half the distance between two lobes, so lobes repeat every 45°.
    // The outline swings between 20 at a lobe and 18 at a dip.
    EXPECT_NEAR(distance(kKnobCentre, outline.elements()[165].points[0]), 0.9 * r, 1e-6);
    const auto pointer = ops(Kind::Fill).back();
    // The pointer of this style is a filled shape whose path starts at the tip, at 0.86·20 = 17.2.
    expectNear(firstPoint(pointer.path), polarDeg(kKnobCentre, 0.86 * r, -135), 1e-9);
}

TEST_F(KnobTest, ChickenHeadMarkDependsOnBarBrightness) {
    theme().knobStyle = 8;
    // Two bars on either side of the limit: taking a single step off the red of 0x505050 is enough
    // to count as dark. A dark bar gets a light filled mark, the other a stroked line, and either
    // is the last thing drawn.
    for (int cap : {0x505050, 0x4F5050}) {
        rec.clear();
        knob(20, 0.5f, nullptr, 135, cap);
        const bool dark = cap == 0x4F5050;
        const auto last = rec.ops().back();
        EXPECT_EQ(last.kind, dark ? Kind::Fill : Kind::Stroke) << std::hex << cap;
        if (dark) {
            expectColour(last.color, 0xF4F1EA, 1);
            expectNear(firstPoint(last.path), polarDeg(kKnobCentre, 0.94 * 20, 0), 1e-9);
        } else {
            expectRadial(last, 0.48 * 20, 0.92 * 20, 0);
        }
    }
    // The pointed end of the bar reaches 1.04·r along the value.
    rec.clear();
    knob(20, 1, nullptr, 135, 0x303030);
    // The bar is the first fill of the knob and its path begins at the tip, so the order of both
    // is relied on here.
    expectNear(firstPoint(ops(Kind::Fill)[0].path), polarDeg(kKnobCentre, 20.8, 135), 1e-9);
}

TEST_F(KnobTest, ArcBandShowsNoArcWithoutAKnobColour) {
    theme().knobStyle = 10;
    // The band lies between t = 16.4 and r = 20. Its stroke is 0.8·3.6 = 2.88 wide, above the
    // floor of 2.4, and runs along the middle radius 18.2.
    const double r = 20, t = 0.82 * r, ww = std::max(0.8 * (r - t), 2.4);
    knob(r, 0.8f);
    EXPECT_TRUE(strokesOfWidth(ww).empty());
    rec.clear();
    knob(r, 0.8f, nullptr, 135, -1, -1, 0x30A0F0);
    const auto band = strokesOfWidth(ww);
    ASSERT_EQ(band.size(), 1u);
    expectNear(lastPoint(band[0].path), polarDeg(kKnobCentre, (r + t) / 2, 2 * 135 * 0.8 - 135),
               1e-4);
    // A second, thinner stroke goes with the band. It is 1.008 wide, close to the 1.0 of the scale
    // ticks, and only the tight tolerance of strokesOfWidth keeps them apart.
    EXPECT_EQ(strokesOfWidth(0.35 * ww).size(), 1u);
}

TEST_F(KnobTest, TrimPotSlotAndTicks) {
    theme().tick = 0x00FF00; // the trim pot prints in the ink, not the tick colour
    drawTrimPot(kKnobCentre, 10, 0);
    const auto strokes = ops(Kind::Stroke);
    ASSERT_EQ(strokes.size(), 12u);
    for (int i = 0; i < 11; ++i) {
        expectRadial(strokes[i], 13, 15.5, 27.0 * i - 135);
        expectColour(strokes[i].color, theme().silk, 1);
    }
    // The slot is stroked last, after the eleven ticks. It crosses the whole disc: it starts at
    // the value's bearing, -135°, and ends opposite at -135 + 180 = 45°.
    expectNear(firstPoint(strokes[11].path), polarDeg(kKnobCentre, 8.5, -135), 1e-9);
    expectNear(lastPoint(strokes[11].path), polarDeg(kKnobCentre, 8.5, 45), 1e-9);
    EXPECT_NEAR(strokes[11].path.lineWidth, 2.8, 1e-12);
}

TEST(KnobPixels, SkirtRingLeavesTheCentreUnpainted) {
    // This test does not use the fixture, so it resets the shared settings itself, before and
    // after. Otherwise style 11 would stay set for whatever runs next.
    orv::ui::test::resetDrawingSettings();
    theme().knobStyle = 11;
    plat::Bitmap bitmap(100, 100);
    plat::Canvas canvas = bitmap.makeCanvas();
    canvas.translate(0, 100);
    canvas.scale(1, -1);
    {
        plat::CurrentCanvasScope scope(canvas);
        // Pure red makes an untouched pixel recognisable by its exact value.
        canvas.fillRect(CGRectMake(0, 0, 100, 100), plat::Color::fromRGB(0xFF0000));
        drawKnob({50, 50}, 30, 0.5f, nullptr, 135, -1, 11, -1, -1, false);
    }
    // Inside 0.74·r the panel shows through (darkened only near the ring by its own shadow);
    // the ring itself is painted.
    for (auto [x, y] : {std::pair{50, 50}, {45, 45}, {55, 47}})
        EXPECT_EQ(bitmap.argbAt(x, y), 0xFFFF0000u) << x << "," << y;
    // Pixel (24, 50) is about 26 from the centre, between the inner edge at 22.2 and the rim at
    // 30. The ring is greyish, with red close to green, while bare panel would show a difference
    // of 1.
    const plat::Color ring = bitmap.pixelAt(24, 50);
    EXPECT_LT(std::abs(ring.red - ring.green), 0.3);
    orv::ui::test::resetDrawingSettings();
}
