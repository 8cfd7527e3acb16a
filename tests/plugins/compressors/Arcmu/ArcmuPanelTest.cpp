// Arcmu's panel on an Arcmu unit registered in-process: the control table read back from the
// controller against the parameter table, the read-outs, the meters, the TUBE lamp and the drawer.
#include "plugins/compressors/Arcmu/ArcmuPanel.h"
#include "plugins/compressors/Arcmu/Arcmu.h"
#include "plugins/compressors/Arcmu/ArcmuParams.h"

#include "framework/ui/Theme.h"
#include "support/EffectPanelTest.h"
#include "support/PanelControlTable.h"
#include "support/UiTestSupport.h"

#include <AppKit/DrawingRecorder.h>
#include <AudioToolbox/AudioToolbox.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace orv::arcmu;
using orv::ui::Control;
using orv::ui::PanelController;
using orv::ui::test::findText;
using orv::ui::test::record;
namespace art = orv::arcmu_art;

namespace {

using ArcmuPanelTest = orvtest::EffectPanelTest<orv::Arcmu, ORV_Arcmu_VIEW, orv::arcmu::kIdentity>;

} // namespace

// The control table with one read-out each (the times either side of 10 ms), the log-taper
// knobs, the meters list, the theme.
TEST_F(ArcmuPanelTest, ControlsMetersAndThemeAreThoseOfThePanelTables) {
    auto view = makeView();
    PanelController& pc = *view->controller();
    // clang-format off
    const std::vector<orvtest::ControlRow> rows = {
        {0, kReleaseRms, {351, 132}, 26, "RECOVERY", {}, {}, -1, 0, 10, 0, false, 600, "600 ms"},
        {0, kMakeup, {480, 132}, 26, "OUTPUT", {}, {}, -1, 0, 10, 0, false, 8, "+8.0 dB"},
        {0, kRatio, {609, 132}, 26, {}, {}, {}, -1, 0, 10, 0, false, 2.5f, "2.5 : 1"},
        {0, kThreshold, {351, 248}, 26, {}, {}, {}, -1, 0, 10, 0, false, -24, "-24.0 dBFS"},
        {0, kAttack, {480, 248}, 26, {}, {}, {}, -1, 0, 10, 0, false, 9.94f, "9.9 ms"},
        {0, kAnalog, {609, 248}, 26, {}, {}, {}, -1, 0, 10, 0, false, 85, "85 %"},
        {3, kAutoGain, {151, 258}, 0.85, {}, {}, {}, -1, 0, 0, 0, false, 0, ""},
        {0, kPeakCrest, {250, 390}, 19, {}, {}, {}, -1, 0, 8.5, 0, true, 6, "+6.0 dB"},
        {0, kSoftKnee, {360, 390}, 19, {}, {}, {}, -1, 0, 8.5, 0, true, 12, "+12.0 dB"},
        {0, kReleasePeak, {470, 390}, 19, "REL PEAK", {}, {}, -1, 0, 8.5, 0, true, 10, "10 ms"},
        {0, kStereoSens, {580, 390}, 19, {}, {}, {}, -1, 0, 8.5, 0, true, 15, "15 %"},
        {1, kScLowCut, {690, 390}, 17, {}, {"OFF", "40", "80", "120", "200"}, {}, -1, 110, 8.5, 0,
         true, 0, ""},
        {0, kMix, {800, 390}, 19, {}, {}, {}, -1, 0, 8.5, 0, true, 70, "70 %"},
    };
    // clang-format on
    orvtest::expectControls(pc.controls, kParams, rows, kLock);
    for (const Control& c : pc.controls) {
        const bool log = c.paramId == kReleaseRms || c.paramId == kRatio || c.paramId == kAttack ||
                         c.paramId == kReleasePeak;
        EXPECT_EQ(c.logTaper, log) << kParams[c.paramId].name;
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

// The time read-outs at the ends of their ranges and at 10 ms.
TEST_F(ArcmuPanelTest, TimeReadOuts) {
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
        {kAttack, 0.1f, "0.1 ms"},   {kAttack, 10, "10 ms"},     {kAttack, 100, "100 ms"},
        {kReleasePeak, 5, "5.0 ms"}, {kReleaseRms, 20, "20 ms"}, {kReleaseRms, 2000, "2000 ms"},
    };
    for (const Case& k : cases)
        EXPECT_EQ(readOut(k.param, k.value), k.text) << kParams[k.param].name << " " << k.value;
}

// Both meters are shield-cased with the amber face and a 13-unit title: GR METER on the
// gain-reduction scale at the left, OUTPUT VU on the VU scale at the right, whatever METER says.
TEST_F(ArcmuPanelTest, MetersShowGrMeterAndOutputVuWhateverMeterSays) {
    for (bool gr : {true, false}) {
        orv::ui::VUStyle want = orv::ui::test::shieldMeter("ARCMU", 3, gr);
        want.titleSize = 13;
        want.caption = gr ? "REDUCTION dB" : "OUTPUT VU";
        const CGRect rect = gr ? art::kLeftWin : art::kRightWin;
        orv::ui::test::expectSameDrawing(
            record([&] { orv::ui::drawVU(rect, -6, art::meterStyle(gr, want.caption)); }),
            record([&] { orv::ui::drawVU(rect, -6, want); }));
    }
    auto view = makeView();
    PanelController& pc = *view->controller();
    pc.meters[3].second = -7; // GR METER
    pc.meters[4].second = -3; // OUTPUT VU
    auto dynamic = [&] { return record([&] { pc.dynamicHook(pc); }); };
    const auto before = dynamic();
    ASSERT_EQ(AudioUnitSetParameter(au, kMeter, kAudioUnitScope_Global, 0, 2, 0), noErr);
    orv::ui::test::expectSameDrawing(dynamic(), before);
    pc.meters[3].second = -12;
    bool moved = false;
    const auto after = dynamic();
    for (std::size_t i = 0; i < std::min(after.size(), before.size()); ++i)
        moved = moved || after[i].bounds != before[i].bounds;
    EXPECT_TRUE(moved); // the left needle follows GR METER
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
    EXPECT_NE(findText(record([&] { pc.dynamicHook(pc); }), "TUBE"), nullptr);
}

// The title and the drawer knobs: drawn and hit only with the drawer open.
TEST_F(ArcmuPanelTest, DrawerKnobsOnlyWithTheDrawerOpen) {
    auto view = makeView();
    PanelController& pc = *view->controller();
    EXPECT_NE(findText(record([&] { pc.staticHook(pc); }), "STEREO VARIABLE-MU DYNAMICS"), nullptr);
    auto drawn = [&] { return findText(record([&] { pc.draw(); }), "PEAK CREST") != nullptr; };
    const int peakCrest = 7;
    EXPECT_NE(pc.hit({250, 390}), peakCrest);
    EXPECT_FALSE(drawn());
    pc.toggleDrawer();
    EXPECT_EQ(pc.hit({250, 390}), peakCrest);
    EXPECT_TRUE(drawn());
}
