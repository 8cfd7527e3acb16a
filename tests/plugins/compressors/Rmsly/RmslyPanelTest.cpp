// Rmsly's panel on an Rmsly unit registered in-process: the controls read back from the
// controller against the parameter table, the read-outs at their edges, the meter per METER
// position, the BELOW / ABOVE lamps, the fixed wood grain and the drawer.
#include "plugins/compressors/Rmsly/RmslyPanel.h"
#include "plugins/compressors/Rmsly/Rmsly.h"

#include "framework/ui/Lamps.h"
#include "framework/ui/RackChrome.h"
#include "framework/ui/Theme.h"
#include "framework/ui/VUMeter.h"
#include "support/EffectPanelTest.h"
#include "support/UiTestSupport.h"

#include <AppKit/DrawingRecorder.h>
#include <AudioToolbox/AudioToolbox.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace orv::rmsly;
using orv::ui::Control;
using orv::ui::PanelController;
using orv::ui::test::record;
namespace art = orv::rmsly_art;

namespace {

using RmslyPanelTest = orvtest::EffectPanelTest<orv::Rmsly, ORV_Rmsly_VIEW, orv::rmsly::kIdentity>;

// One expected control. The test pairs rows with pc.controls by index, and the rows are
// brace-initialised by position, so neither the row order nor the field order can change on its
// own.
struct ControlRow {
    int32_t type;
    uint32_t param;
    CGPoint center;
    double size;
    const char* caption;
    std::vector<std::string> valueLabels;
    // Checked against the control's own defaultValue, not the parameter table's, so a row may
    // differ from the table.
    float doubleClick;
    int knobColor2;
    double labelSize;
    bool inDrawer;
    float sample; // a value and its read-out; empty: the control has none
    // Must not be null: the test reads its first character to decide whether a formatter is
    // expected.
    const char* readOut;
};

TEST_F(RmslyPanelTest, ControlsMetersAndThemeAreThoseOfThePanelTables) {
    auto view = makeView();
    PanelController& pc = *view->controller();
    // clang-format off
    const std::vector<ControlRow> rows = {
        {0, kThreshold, {175, 170}, 38, "", {"-40", "-30", "-20", "-10", "0"}, -16,
         0xC9CBCF, 11, false, -16, "-16.0 dB"},
        {0, kCompression, {352, 170}, 42, "", {"1", "1.5", "2", "3", "4", "6", "10", "20", "\u221E"},
         4, 0xC9CBCF, 11, false, 4, "4.0 : 1"},
        {0, kOutputGain, {528, 170}, 38, "", {"-20", "-10", "0", "10", "20"}, 0,
         0xC9CBCF, 11, false, 3, "+3.0 dB"},
        {3, kOverEasy, {175, 266}, 0.8, "OVEREASY", {}, 1, -1, 0, false, 0, ""},
        {5, kMeter, {440, 266}, 1.2, "METER", {"GAIN", "OUT", "IN"}, 0, -1, 0, false, 0, ""},
        // A double-click turns AUTO GAIN off, though the parameter's default is on.
        {3, kAutoGain, {700, 272}, 0.8, "AUTO GAIN", {}, 0, -1, 0, false, 0, ""},
        {0, kMix, {830, 260}, 14, "MIX", {}, 100, 0xC9CBCF, 8.5, false, 42.6f, "43 %"},
        {0, kAnalog, {480, 388}, 24, "ANALOG", {}, 40, 0xC9CBCF, 9, true, 42.6f, "43 %"},
    };
    // clang-format on
    ASSERT_EQ(pc.controls.size(), rows.size());
    // The ASSERT on the sizes ends the test on a mismatch, so indexing both lists with i stays in
    // range.
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const ControlRow& r = rows[i];
        const Control& c = pc.controls[i];
        // The range comes from the parameter table through the row's id, so the rows do not repeat
        // the minimum and maximum.
        const orv::ParamDef& def = kParams[r.param];
        SCOPED_TRACE("control " + std::to_string(i + 1) + " " + def.name);
        EXPECT_EQ(c.type, r.type);
        EXPECT_EQ(c.paramId, r.param);
        EXPECT_EQ(c.center, r.center);
        EXPECT_DOUBLE_EQ(c.size, r.size);
        EXPECT_EQ(c.label, r.caption);
        EXPECT_EQ(c.valueLabels, r.valueLabels);
        EXPECT_EQ(c.minValue, def.minValue);
        EXPECT_EQ(c.maxValue, def.maxValue);
        EXPECT_EQ(c.defaultValue, r.doubleClick);
        EXPECT_EQ(c.knobColor2, r.knobColor2);
        EXPECT_DOUBLE_EQ(c.labelSize, r.labelSize);
        EXPECT_EQ(c.inDrawer, r.inDrawer);
        EXPECT_EQ(c.lockParam, -1) << "no control is lock-shaded";
        // An empty readOut demands that no formatter is set, not merely that its text is empty.
        EXPECT_EQ(static_cast<bool>(c.formatter), *r.readOut != '\0');
        if (c.formatter) {
            // The sample 42.6 with read-out "43 %" tells rounding from truncation, which would
            // give 42.
            EXPECT_EQ(c.formatter(r.sample), r.readOut);
        }
    }
    // The nine-point COMPRESSION taper: 4:1 at twelve o'clock, the last eighth from 20 to 60.
    Control ratio = pc.controls[1];
    // ratio is a copy, so the panel's own control keeps its value. Nine labels bound eight equal
    // segments, and 4 is label index 4, hence 4 / 8 = 0.5.
    ratio.value = 4;
    EXPECT_DOUBLE_EQ(orv::ui::positionOf(ratio), 0.5);
    // 40 is halfway from 20 (position 7 / 8) to 60 (position 1), hence 7.5 / 8 = 0.9375.
    ratio.value = 40;
    EXPECT_DOUBLE_EQ(orv::ui::positionOf(ratio), 7.5 / 8);

    // Pairs of parameter id and starting value, compared in order. The values are the resting ones
    // that the unit test expects after a reset.
    const std::vector<std::pair<uint32_t, float>> meters = {
        {kVu, -20}, {kGainReduction, 0}, {kAutoMakeup, 0}, {kAboveThreshold, -30}};
    EXPECT_EQ(pc.meters, meters);
    EXPECT_EQ(pc.panelKey, "rmsly");

    const orv::ui::Theme& t = orv::ui::theme();
    EXPECT_EQ(t.silk, 0xEDEEF0);
    EXPECT_EQ(t.accent, 0xFFC46B);
    EXPECT_EQ(t.pointer, 0x1A1A1A);
    EXPECT_EQ(t.buttonTop, 0x3A3C41);
    EXPECT_EQ(t.buttonBottom, 0x141518);
    EXPECT_EQ(t.cellLabel, 0xE8EAEE);
    EXPECT_EQ(t.tick, 0xE4E5E8);
    EXPECT_EQ(t.minorTicks, 4);
    EXPECT_FALSE(t.pointerLine);
    EXPECT_TRUE(t.ledGlow);
}

// The same boundary as slope() in RmslyModel.h, which returns 1 from 59.5 up: the read-out turns
// to infinity where the model starts to limit.
TEST(RmslyPanelReadOut, CompressionLimitsFromFiftyNineAndAHalf) {
    EXPECT_EQ(art::formatCompression(1), "1.0 : 1");
    EXPECT_EQ(art::formatCompression(59.4f), "59.4 : 1");
    EXPECT_EQ(art::formatCompression(59.5f), "\u221E : 1");
    EXPECT_EQ(art::formatCompression(60), "\u221E : 1");
}

// The meter: gain-reduction scale and caption only in METER's GAIN position; BELOW lit up to the
// threshold, ABOVE beyond it.
TEST_F(RmslyPanelTest, DynamicLayerFollowsMeterModeAndThreshold) {
    auto view = makeView();
    PanelController& pc = *view->controller();
    // The fractional METER values check how positions are told apart: 0.4 still counts as GAIN,
    // 1.6 does not. An above value of exactly 0 belongs to BELOW.
    const struct {
        float meter, above;
        bool gainScale, aboveLit;
    } cases[] = {{0, -0.1f, true, false},
                 {1, 0.1f, false, true},
                 {2, -30, false, false},
                 {0.4f, 0, true, false},
                 {1.6f, 30, false, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "METER " << c.meter << ", above " << c.above);
        // The readings are written straight into the controller, so no audio has to run; -3 is the
        // value the expected VU is drawn with below.
        pc.meters = {{kVu, -3}, {kGainReduction, 0}, {kAutoMakeup, 0}, {kAboveThreshold, c.above}};
        // Index 4 is METER, the fifth row of the control table above.
        pc.controls[4].value = c.meter;
        // The expected picture is recorded from the same drawing helpers called by hand. Their
        // order matters, because the operations are compared one by one by index.
        const auto expected = record([&] {
            orv::ui::rack::drawHeaderDynamic(pc);
            orv::ui::VUStyle style;
            style.casing = 4;
            style.face = 3;
            style.grScale = c.gainScale;
            style.title = "RMSLY";
            style.titleFont = "Futura-Bold";
            style.titleSize = 15;
            style.titleKern = 3;
            style.caption = c.gainScale ? "GAIN REDUCTION" : "VU";
            style.boxed = false;
            style.needle = -1;
            style.needleBase = -1;
            orv::ui::drawVU(CGRectMake(632, 60, 264, 162), -3, style);
            // The second argument is the lamp's brightness. The two calls use opposite values, so
            // exactly one lamp is lit in each case.
            orv::ui::drawLed({140, 96}, c.aboveLit ? 0 : 1, 0xFFC21F, {}, 5);
            orv::ui::drawLed({210, 96}, c.aboveLit ? 1 : 0, 0xFF3A22, {}, 5);
        });
        // Only the hook is called, not pc.draw(), so the controls themselves add no operations to
        // the recording.
        const auto got = record([&] { pc.dynamicHook(pc); });
        // Fatal on purpose: with fewer expected operations the loop would read past the end of
        // expected.
        ASSERT_EQ(got.size(), expected.size());
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].kind, expected[i].kind) << "operation " << i;
            EXPECT_EQ(got[i].bounds, expected[i].bounds) << "operation " << i;
            EXPECT_EQ(got[i].color, expected[i].color) << "operation " << i;
            EXPECT_EQ(got[i].text, expected[i].text) << "operation " << i;
        }
    }
}

// The wooden cheeks are fixed artwork: the same strokes on every draw; the two seeds differ.
TEST(RmslyPanelArt, WoodGrainIsTheSameOnEveryDraw) {
    const CGRect r = CGRectMake(13, 49, 32, 268);
    // Reduces a drawing to the bounds and line width of its strokes; fills and colours are not
    // compared.
    const auto strokes = [&](uint32_t seed) {
        std::vector<std::pair<CGRect, double>> found;
        for (const plat::DrawOp& op : record([&] { art::woodCheek(r, seed); }))
            if (op.kind == plat::DrawOp::Kind::Stroke)
                found.push_back({op.bounds, op.path.lineWidth});
        return found;
    };
    const auto first = strokes(art::kLeftCheekSeed);
    // The fixed count also keeps the next comparison from passing on two empty lists.
    EXPECT_EQ(first.size(), 26u);
    // A second full draw: random state carried over from the first one would change the strokes
    // here.
    EXPECT_EQ(strokes(art::kLeftCheekSeed), first);
    // The rectangle is the same, so only the seed can make the difference.
    EXPECT_NE(strokes(art::kRightCheekSeed), first);
}

// ANALOG is neither drawn nor hit while the drawer is closed.
TEST_F(RmslyPanelTest, AnalogOnlyWithTheDrawerOpen) {
    auto view = makeView();
    PanelController& pc = *view->controller();
    // The static layer (chrome and captions) and the controls.
    const auto drawnTexts = [&] {
        std::vector<std::string> found;
        for (const plat::DrawOp& op : record([&] {
                 pc.staticHook(pc);
                 pc.draw();
             }))
            if (op.kind == plat::DrawOp::Kind::Text) found.push_back(op.text);
        return found;
    };
    // Counts whole-string matches, so the expected 1 also fails if a caption is drawn twice, for
    // example once in each layer.
    const auto count = [](const std::vector<std::string>& v, const std::string& s) {
        return std::count(v.begin(), v.end(), s);
    };
    // toggleDrawer() below is relied on to open the drawer, so the test has to start with it
    // closed.
    ASSERT_FALSE(pc.drawerOpen);
    // The point is ANALOG's centre from the control table; -1 means that no control was hit.
    EXPECT_EQ(pc.hit({480, 388}), -1);
    auto closed = drawnTexts();
    EXPECT_EQ(count(closed, "ANALOG"), 0);
    EXPECT_EQ(count(closed, "VCA & op-amp color"), 0);

    pc.toggleDrawer();
    // hit() gives the index into pc.controls, and ANALOG is the eighth row, index 7.
    EXPECT_EQ(pc.hit({480, 388}), 7);
    auto open = drawnTexts();
    EXPECT_EQ(count(open, "ANALOG"), 1);
    EXPECT_EQ(count(open, "VCA & op-amp color"), 1);
}

} // namespace
