/*
 * Checks where and in what colours the selector, radio row, toggle, lamps and screw are drawn, by
 * reading back recorded draw operations instead of pixels. A test calls a drawing function, picks
 * operations by kind with ops() or by their text with texts(), and compares points, stops and
 * fonts with worked-out values. The recording grows until rec.clear(), so the loops clear it
 * before drawing a case. Several checks rely on drawing order, taking the first or last operation
 * of a kind.
 */
#include "support/UiTestSupport.h"

#include "framework/ui/Fonts.h"
#include "framework/ui/Lamps.h"
#include "framework/ui/Switches.h"

#include <limits>

using namespace orv::ui;
using namespace orv::ui::test;
using Kind = plat::DrawOp::Kind;

namespace {

std::vector<std::string> labelsOf(int n) {
    return indexedLabels("P", n);
}

} // namespace

using SelectorTest = RecordingTest;

// The expected angles follow i * 2 * sweep / (n - 1) - sweep: five positions over 55 degrees have
// a step of 110 / 4 = 27.5, so position 1 lies at -27.5. A lone position has no step to divide by
// and sits at the start, -55.
TEST_F(SelectorTest, PositionsSpreadEvenlyOverTheSweep) {
    const struct {
        int n;
        double sweep;
        double r;
        std::vector<double> angles;
    } cases[] = {
        {2, 55, 20, {-55, 55}},
        {1, 55, 20, {-55}},
        {5, 55, 12, {-55, -27.5, 0, 27.5, 55}},
    };
    const CGPoint c{200, 100};
    for (const auto& k : cases) {
        rec.clear();
        drawSelector(c, k.r, 0, labelsOf(k.n), k.sweep);
        // The legend size drops below radius 14 and also enters the distance from the centre:
        // radius 12 puts the text centre at 12 + 7 + 7.5 = 26.5, radius 20 at 35.5.
        const double z = k.r < 14 ? 7.5 : 8.5;
        for (int i = 0; i < k.n; ++i) {
            const auto t = texts(indexedLabel("P", i));
            ASSERT_EQ(t.size(), 1u);
            expectNear(textCentre(t[0]), polarDeg(c, k.r + 7 + z, k.angles[i]), 1e-9);
            EXPECT_DOUBLE_EQ(t[0].fontSize, z);
            expectColour(t[0].color, theme().silk, i == 0 ? 1 : 0.5);
        }
        // Scale ticks from r + 3 to r + 6 at the same angles, in the order drawn.
        int tick = 0;
        for (const plat::DrawOp& op : ops(Kind::Stroke)) {
            if (op.path.lineWidth != 1.1) continue;
            // Stops before a surplus tick would read past the end of the angles; the count after
            // the loop catches missing ones.
            ASSERT_LT(tick, k.n);
            expectNear(firstPoint(op.path), polarDeg(c, k.r + 3, k.angles[tick]), 1e-9);
            expectNear(lastPoint(op.path), polarDeg(c, k.r + 6, k.angles[tick]), 1e-9);
            ++tick;
        }
        EXPECT_EQ(tick, k.n);
    }
}

TEST_F(SelectorTest, PointerAndIndexLineFollowTheIndexEvenOffTheScale) {
    const CGPoint c{50, 50};
    // Five positions end at index 4, so 5 is past the scale: 5 * 27.5 - 55 = 82.5 degrees, beyond
    // the last tick at 55. The pointer must not be clamped or wrapped there.
    for (int index : {2, 4, 5}) {
        rec.clear();
        drawSelector(c, 20, index, labelsOf(5), 55);
        const double A = index * 110.0 / 4 - 55;
        const auto strokes = ops(Kind::Stroke);
        const plat::DrawOp& indexLine = strokes.back();
        EXPECT_DOUBLE_EQ(indexLine.path.lineWidth, 1.8);
        expectNear(firstPoint(indexLine.path), polarDeg(c, 0.25 * 20, A), 1e-9);
        expectNear(lastPoint(indexLine.path), polarDeg(c, 0.95 * 20, A), 1e-9);
        // The kite's tip is the pointer path's first point.
        const auto kite = ops(Kind::LinearGradient).back();
        expectNear(firstPoint(kite.path), polarDeg(c, 20, A), 1e-9);
    }
}

using RadioTest = RecordingTest;

// The expected numbers fit a cell of 28 * s * spacing by 18 * s. In a horizontal row the centres
// are 34 * s * spacing apart, so scale 2 with spacing 0.5 keeps the pitch of 34 and doubles only
// the height. In the vertical case spacing 3 widens the cells to 84 but leaves the pitch at 24.
TEST_F(RadioTest, CellsAreLaidOutAroundTheCentre) {
    const struct {
        bool vertical;
        double s, spacing;
        std::vector<CGPoint> centres;
        CGSize cell;
    } cases[] = {
        {false, 1, 1, {{66, 50}, {100, 50}, {134, 50}}, {28, 18}},
        {false, 2, 0.5, {{66, 50}, {100, 50}, {134, 50}}, {28, 36}},
        {true, 1, 3, {{100, 26}, {100, 50}, {100, 74}}, {84, 18}},
    };
    for (const auto& k : cases) {
        rec.clear();
        drawRadioRow({100, 50}, 0, labelsOf(3), false, k.vertical, k.s, k.spacing);
        const auto cells = ops(Kind::LinearGradient);
        ASSERT_EQ(cells.size(), 3u);
        for (size_t i = 0; i < 3; ++i) {
            const CGRect b = cells[i].bounds;
            EXPECT_NEAR(b.size.width, k.cell.width, 1e-9);
            EXPECT_NEAR(b.size.height, k.cell.height, 1e-9);
            expectNear({b.origin.x + b.size.width / 2, b.origin.y + b.size.height / 2},
                       k.centres[i], 1e-9);
            expectNear(textCentre(texts(indexedLabel("P", i))[0]), k.centres[i], 1e-9);
        }
    }
}

// With four labels, index 3 lights the whole row only if lastSelectsAll is set; index 1 then still
// lights just its own cell, and -1 lights none.
TEST_F(RadioTest, LastEntryLightsAllOnlyWhenAskedAndSelected) {
    const struct {
        bool lastSelectsAll;
        int index;
        std::vector<bool> lit;
    } cases[] = {
        {true, 3, {true, true, true, true}},
        {true, 1, {false, true, false, false}},
        {false, 3, {false, false, false, true}},
        {true, -1, {false, false, false, false}},
    };
    for (const auto& k : cases) {
        rec.clear();
        drawRadioRow({100, 50}, k.index, labelsOf(4), k.lastSelectsAll, false, 1, 1);
        for (int i = 0; i < 4; ++i) {
            const plat::DrawOp t = texts(indexedLabel("P", i))[0];
            // Lit cells print dark on the lamp colour, unlit ones in the panel ink.
            expectColour(t.color, k.lit[i] ? 0x101010 : theme().silk, 1);
        }
        // A lit cell glows (styles up to 2 with the glow on).
        size_t glows = 0;
        for (bool l : k.lit)
            glows += l;
        EXPECT_EQ(ops(Kind::RadialGradient).size(), glows);
    }
}

// Cell 0 is selected, so P1 is the unlit label. Its colour now comes from cellLabel instead of the
// silk colour, and 0x000000 counts as a real colour, not as unset.
TEST_F(RadioTest, UnlitLabelColourAndGlowFollowTheTheme) {
    theme().cellLabel = 0x000000;
    theme().ledGlow = false;
    drawRadioRow({100, 50}, 0, labelsOf(2), false, false, 1, 1);
    expectColour(texts("P1")[0].color, 0x000000, 1);
    EXPECT_TRUE(ops(Kind::RadialGradient).empty());

    rec.clear();
    // The glow is switched back on so that style 3 alone must account for its absence.
    theme().ledGlow = true;
    theme().buttonStyle = 3;
    drawRadioRow({100, 50}, 0, labelsOf(2), false, false, 1, 1);
    EXPECT_TRUE(ops(Kind::RadialGradient).empty());
}

TEST_F(RadioTest, ImageHookClaimsWholeCells) {
    std::vector<std::tuple<CGRect, bool, std::string, double>> offered;
    // Returning true claims the cell; the others are still offered, but keep their normal drawing.
    buttonImageHook() = [&](CGRect cell, bool lit, std::string_view label, double s) {
        offered.emplace_back(cell, lit, std::string(label), s);
        return label == "P1";
    };
    drawRadioRow({100, 50}, 1, labelsOf(3), false, false, 1, 1);
    ASSERT_EQ(offered.size(), 3u);
    EXPECT_EQ(std::get<0>(offered[1]), CGRectMake(86, 41, 28, 18));
    EXPECT_TRUE(std::get<1>(offered[1]));
    EXPECT_FALSE(std::get<1>(offered[0]));
    EXPECT_TRUE(texts("P1").empty()); // claimed: neither body nor label
    EXPECT_EQ(texts("P0").size(), 1u);
    EXPECT_EQ(ops(Kind::LinearGradient).size(), 2u);
}

using ToggleTest = RecordingTest;

TEST_F(ToggleTest, HandlePointsAtTheLitLegend) {
    const CGPoint c{40, 60};
    for (bool on : {true, false}) {
        rec.clear();
        drawToggle(c, on, "ON", "OFF", 2);
        // The handle is the last stroke, laid from the pivot at c; at scale 2 it reaches 36 units
        // along y.
        const auto handle = ops(Kind::Stroke).back();
        EXPECT_DOUBLE_EQ(handle.path.lineWidth, 10);
        ASSERT_TRUE(handle.shadow);
        EXPECT_DOUBLE_EQ(handle.shadow->offset.height, -6);
        expectNear(firstPoint(handle.path), c);
        expectNear(lastPoint(handle.path), {c.x, c.y + (on ? 36 : -36)});

        const plat::DrawOp top = texts("ON")[0], bottom = texts("OFF")[0];
        expectNear(textCentre(top), {c.x, c.y - 60}, 1e-9);
        expectNear(textCentre(bottom), {c.x, c.y + 60}, 1e-9);
        EXPECT_DOUBLE_EQ(top.fontSize, 17);
        EXPECT_DOUBLE_EQ(top.color.alpha, on ? 0.5 : 1);
        EXPECT_DOUBLE_EQ(bottom.color.alpha, on ? 1 : 0.5);
        // The lit legend is the bold one.
        const std::string bold = font(17, true).postScriptName();
        const std::string regular = font(17, false).postScriptName();
        EXPECT_EQ(top.fontName, on ? regular : bold);
        EXPECT_EQ(bottom.fontName, on ? bold : regular);
    }
    rec.clear();
    drawToggle(c, true, "A", "B", 0.5); // legends never shrink below 0.85
    // Without the floor, scale 0.5 would give 4.25; with it the size is 7.225.
    EXPECT_DOUBLE_EQ(texts("A")[0].fontSize, 0.85 * 8.5);
}

using LampTest = RecordingTest;

// A finite level above 1 is clamped, so 1.7 looks like 1, but infinity is not: like NaN it turns
// the lamp dark.
TEST_F(LampTest, LevelIsClampedAndNonFiniteIsDark) {
    auto lampStops = [&](auto draw, double level) {
        rec.clear();
        draw(level);
        return ops(Kind::RadialGradient)[0].stops;
    };
    const auto led = [](double l) { drawLed({10, 10}, l, 0x30FF40, {}, 5); };
    const auto jewel = [](double l) { drawJewel({10, 10}, l, 0xFF2020, {}, 8); };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    for (const auto& draw :
         {std::function<void(double)>(led), std::function<void(double)>(jewel)}) {
        const auto lit = lampStops(draw, 1), dark = lampStops(draw, 0);
        // Dark, half and lit must differ from one another, otherwise the clamping checks below
        // would pass for a lamp that ignores its level.
        const auto half = lampStops(draw, 0.5);
        EXPECT_NE(lit[0].color, dark[0].color);
        EXPECT_NE(half[0].color, dark[0].color);
        EXPECT_NE(half[0].color, lit[0].color);
        for (double level : {1.7, inf}) {
            const auto s = lampStops(draw, level);
            EXPECT_EQ(s[0].color, (level == inf ? dark : lit)[0].color);
        }
        for (double level : {-0.2, nan, -inf})
            EXPECT_EQ(lampStops(draw, level)[0].color, dark[0].color) << level;
    }
}

// 0x336699 has red 0.2, green 0.4 and blue 0.6. Lit, the centre's red is 0.2 + 0.6 * 0.8 = 0.68;
// dark, the rim keeps 22 % of the colour, so its green is 0.4 * 0.22 = 0.088.
TEST_F(LampTest, LedColoursMixBetweenDarkAndLit) {
    drawLed({10, 10}, 1, 0x336699, {}, 5);
    const auto lamp = ops(Kind::RadialGradient)[0];
    const plat::Color K = plat::Color::fromRGB(0x336699);
    // Fully lit: centre is K mixed 60 % toward white, rim is K.
    EXPECT_NEAR(lamp.stops[0].color.red, K.red + 0.6 * (1 - K.red), 1e-9);
    EXPECT_NEAR(lamp.stops[1].color.blue, K.blue, 1e-9);
    rec.clear();
    drawLed({10, 10}, 0, 0x336699, {}, 5);
    EXPECT_NEAR(ops(Kind::RadialGradient)[0].stops[1].color.green, K.green * 0.22, 1e-9);
}

TEST_F(LampTest, CaptionsOnlyWhenGiven) {
    drawLed({10, 10}, 1, 0xFF0000, {}, 5);
    drawJewel({10, 10}, 1, 0xFF0000, {}, 5);
    EXPECT_TRUE(ops(Kind::Text).empty());

    // No clear is needed, as the first pair left no text behind. The captions sit beyond the
    // lamp's radius, by 13 for the LED (y = 28) and by 8 for the jewel (y = 24).
    drawLed({10, 10}, 1, 0xFF0000, "POWER", 5);
    drawJewel({50, 10}, 1, 0xFF0000, "PILOT", 6);
    const plat::DrawOp power = texts("POWER")[0], pilot = texts("PILOT")[0];
    expectNear(textCentre(power), {10, 10 + 5 + 13}, 1e-9);
    EXPECT_DOUBLE_EQ(power.fontSize, 8);
    EXPECT_DOUBLE_EQ(power.kern, 1.6);
    expectNear(textCentre(pilot), {50, 10 + 6 + 8}, 1e-9);
    EXPECT_DOUBLE_EQ(pilot.color.alpha, 0.5);
}

// At radius 10 the slot runs from (-7, -2) to (7, 2) around the centre. It has to be the only
// stroke, since its ends are read from the first one.
TEST_F(LampTest, ScrewSlotHasOneFixedSlant) {
    drawScrew({100, 100}, 10);
    const auto slot = ops(Kind::Stroke);
    ASSERT_EQ(slot.size(), 1u);
    expectNear(firstPoint(slot[0].path), {93, 98});
    expectNear(lastPoint(slot[0].path), {107, 102});
    EXPECT_NEAR(slot[0].path.lineWidth, 2.4, 1e-12);
    EXPECT_EQ(slot[0].path.lineCap, plat::LineCap::Round);
}
