// Arcmu's panel on an Arcmu unit registered in-process: the control table read back from the
// controller against the parameter table, the read-outs, the TUBE lamp, the lock and the drawer.
#include "plugins/compressors/Arcmu/ArcmuPanel.h"
#include "plugins/compressors/Arcmu/Arcmu.h"
#include "plugins/compressors/Arcmu/ArcmuParams.h"

#include "framework/ui/Theme.h"
#include "support/EffectPanelTest.h"
#include "support/UiTestSupport.h"

#include <AppKit/DrawingRecorder.h>
#include <AudioToolbox/AudioToolbox.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

using namespace orv::arcmu;
using orv::ui::Control;
using orv::ui::PanelController;
using orv::ui::test::record;
namespace art = orv::arcmu_art;
using Kind = plat::DrawOp::Kind;

namespace {

using ArcmuPanelTest = orvtest::EffectPanelTest<orv::Arcmu, ORV_Arcmu_VIEW, orv::arcmu::kIdentity>;

// What the panel table gives a control of its own; the rest comes from the parameter table.
struct ControlRow {
    int32_t type;
    uint32_t param;
    CGPoint center;
    double size;
    std::optional<std::string> caption; // none: the parameter's name
    std::vector<std::string> valueLabels;
    double sweep, labelSize;
    bool logTaper, inDrawer;
};

std::vector<std::string> texts(const std::vector<plat::DrawOp>& ops) {
    std::vector<std::string> out;
    for (const plat::DrawOp& op : ops)
        if (op.kind == Kind::Text) out.push_back(op.text);
    return out;
}

bool has(const std::vector<std::string>& v, const std::string& s) {
    return std::find(v.begin(), v.end(), s) != v.end();
}

} // namespace

TEST_F(ArcmuPanelTest, ControlsMetersAndThemeAreThoseOfThePanelTables) {
    auto view = makeView();
    PanelController& pc = *view->controller();
    // clang-format off
    const std::vector<ControlRow> rows = {
        {0, kReleaseRms, {351, 132}, 26, "RECOVERY", {}, 0, 10, true, false},
        {0, kMakeup, {480, 132}, 26, "OUTPUT", {}, 0, 10, false, false},
        {0, kRatio, {609, 132}, 26, {}, {}, 0, 10, true, false},
        {0, kThreshold, {351, 248}, 26, {}, {}, 0, 10, false, false},
        {0, kAttack, {480, 248}, 26, {}, {}, 0, 10, true, false},
        {0, kAnalog, {609, 248}, 26, {}, {}, 0, 10, false, false},
        {3, kAutoGain, {151, 258}, 0.85, {}, {}, 0, 0, false, false},
        {0, kPeakCrest, {250, 390}, 19, {}, {}, 0, 8.5, false, true},
        {0, kSoftKnee, {360, 390}, 19, {}, {}, 0, 8.5, false, true},
        {0, kReleasePeak, {470, 390}, 19, "REL PEAK", {}, 0, 8.5, true, true},
        {0, kStereoSens, {580, 390}, 19, {}, {}, 0, 8.5, false, true},
        {1, kScLowCut, {690, 390}, 17, {}, {"OFF", "40", "80", "120", "200"}, 110, 8.5, false, true},
        {0, kMix, {800, 390}, 19, {}, {}, 0, 8.5, false, true},
    };
    // clang-format on
    ASSERT_EQ(pc.controls.size(), rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const ControlRow& r = rows[i];
        const Control& c = pc.controls[i];
        const orv::ParamDef& def = kParams[r.param];
        SCOPED_TRACE(def.name);
        EXPECT_EQ(c.type, r.type);
        EXPECT_EQ(c.paramId, r.param);
        EXPECT_EQ(c.center, r.center);
        EXPECT_DOUBLE_EQ(c.size, r.size);
        EXPECT_EQ(c.label, r.caption.value_or(def.name));
        EXPECT_EQ(c.valueLabels, r.valueLabels);
        EXPECT_EQ(c.minValue, def.minValue);
        EXPECT_EQ(c.maxValue, def.maxValue);
        EXPECT_EQ(c.defaultValue, def.defaultValue);
        if (c.type == orv::ui::kSteppedKnob) {
            EXPECT_EQ(c.valueLabels.size(), def.valueStrings.size());
        }
        EXPECT_DOUBLE_EQ(c.sweep, r.sweep);
        EXPECT_DOUBLE_EQ(c.labelSize, r.labelSize);
        EXPECT_EQ(c.logTaper, r.logTaper);
        EXPECT_EQ(c.inDrawer, r.inDrawer);
        EXPECT_EQ(c.capColor, -1);
        // OUTPUT (MAKEUP) is shaded while AUTO GAIN is on.
        EXPECT_EQ(c.lockParam, r.param == kMakeup ? static_cast<int>(kAutoGain) : -1);
        EXPECT_EQ(static_cast<bool>(c.formatter), c.type == orv::ui::kKnob);
    }

    const std::vector<std::pair<uint32_t, float>> meters = {
        {kVu, -20}, {kGainReduction, 0}, {kAutoMakeup, 0}, {kGrMeter, 0}, {kOutputVu, -20}};
    EXPECT_EQ(pc.meters, meters);
    EXPECT_EQ(pc.panelKey, "arcmu");
    EXPECT_EQ(pc.size, (CGSize{960, 330}));
    const orv::ui::Theme& t = orv::ui::theme();
    EXPECT_EQ(t.silk, 0xE9ECF4);
    EXPECT_EQ(t.accent, 0xFFD27A);
    EXPECT_EQ(t.pointer, 0xF4F1EA);
    EXPECT_EQ(t.cellLabel, 0xE8E4DA);
    EXPECT_EQ(t.tick, 0xDADDE8);
    EXPECT_EQ(t.minorTicks, 4);
    EXPECT_EQ(t.knobStyle, 5);
    EXPECT_EQ(t.buttonStyle, 1);
    EXPECT_FALSE(t.pointerLine);
    EXPECT_TRUE(t.ledGlow);
}

// The read-outs either side of their edges: one decimal below 10 ms, none from 10 ms up.
TEST_F(ArcmuPanelTest, ReadOuts) {
    auto view = makeView();
    const auto readOut = [&](uint32_t param, float v) {
        for (const Control& c : view->controller()->controls)
            if (c.paramId == param) return c.formatter(v);
        return std::string("no control");
    };
    struct Case {
        uint32_t param;
        float value;
        const char* text;
    } const cases[] = {
        {kAttack, 0.1f, "0.1 ms"},       {kAttack, 9.94f, "9.9 ms"},   {kAttack, 10, "10 ms"},
        {kReleasePeak, 80, "80 ms"},     {kReleaseRms, 600, "600 ms"}, {kRatio, 2.5f, "2.5 : 1"},
        {kThreshold, -24, "-24.0 dBFS"}, {kMakeup, 8, "+8.0 dB"},      {kPeakCrest, 6, "+6.0 dB"},
        {kAnalog, 85, "85 %"},
    };
    for (const Case& k : cases)
        EXPECT_EQ(readOut(k.param, k.value), k.text) << kParams[k.param].name << " " << k.value;
}

// The TUBE lamp: dark at ANALOG 0 whatever the reduction, 0.7 at ANALOG 100 without reduction,
// full from 4.5 dB of reduction on; drawn with its legend every frame.
TEST_F(ArcmuPanelTest, TubeLampFollowsAnalogAndReduction) {
    EXPECT_EQ(art::tubeLampLevel(0, -20), 0.0);
    EXPECT_NEAR(art::tubeLampLevel(100, 0), 0.7, 1e-6);
    EXPECT_NEAR(art::tubeLampLevel(100, -4.5f), 1.0, 1e-6);
    EXPECT_NEAR(art::tubeLampLevel(50, -3), 0.2 + 0.45 * 0.5 + 0.25, 1e-6);
    auto view = makeView();
    PanelController& pc = *view->controller();
    EXPECT_TRUE(has(texts(record([&] { pc.dynamicHook(pc); })), "TUBE"));
}

// The title and the drawer knobs: drawn and hit only with the drawer open.
TEST_F(ArcmuPanelTest, DrawerKnobsOnlyWithTheDrawerOpen) {
    auto view = makeView();
    PanelController& pc = *view->controller();
    EXPECT_TRUE(has(texts(record([&] { pc.staticHook(pc); })), "STEREO VARIABLE-MU DYNAMICS"));
    auto drawn = [&] { return texts(record([&] { pc.draw(); })); };
    const int peakCrest = 7;
    EXPECT_NE(pc.hit({250, 390}), peakCrest);
    EXPECT_FALSE(has(drawn(), "PEAK CREST"));
    pc.toggleDrawer();
    EXPECT_EQ(pc.hit({250, 390}), peakCrest);
    EXPECT_TRUE(has(drawn(), "PEAK CREST"));
}
