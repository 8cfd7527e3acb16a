// Unokey's panel on a Unokey unit registered in-process: the controls and meters read back from
// the controller, the VOLUME lock, the drawer knobs' tapers and the read-outs.
#include "plugins/mastering/Unokey/UnokeyPanel.h"
#include "plugins/mastering/Unokey/Unokey.h"

#include "support/PanelHostFixture.h"
#include "support/RegisteredEffect.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace orv::unokey;
using orv::ui::Control;
namespace art = orv::unokey_art;

namespace {

using View = ORV_Unokey_VIEW;

AudioComponent unokeyComponent() {
    return orvtest::registeredEffect<orv::Unokey>(kIdentity);
}

using UnokeyPanelTest = orv::ui::test::PanelHostFixture;

} // namespace

TEST_F(UnokeyPanelTest, ControlsAndMetersReadBackFromTheController) {
    using namespace orv::ui;
    ASSERT_EQ(AudioComponentInstanceNew(unokeyComponent(), &au), noErr);
    // The controls are held by reference from the view's controller, so every check on them, the
    // formatter calls included, has to run before the view is released below.
    auto view = std::make_shared<View>();
    view->initWithAU(au);
    const auto& controls = view->controller()->controls;
    // Range, default and label are absent here because the loop takes them from kParams. An empty
    // taper stands for a control without a logarithmic taper.
    struct Row {
        uint32_t param;
        CGPoint center;
        double size;
        bool bipolar;
        std::vector<float> taper;
    };
    // Rows are matched to controls by index, so their order is part of the test. The later checks
    // on controls 3, 4 and 5 rely on it too: they are PUSH, VOLUME and TRANSIENT.
    const std::vector<Row> rows = {
        {kAir, {82, 112}, 24, true, {}},
        {kFocus, {200, 112}, 24, true, {}},
        {kBassPunch, {141, 236}, 24, true, {}},
        {kPush, {320, 176}, 34, false, {}},
        {kVolume, {460, 168}, 56, false, {}},
        {kTransient, {592, 112}, 22, true, {}},
        {kWidth, {694, 112}, 22, true, {}},
        {kOutput, {643, 236}, 22, true, {}},
        {kFocusFreq, {290, 388}, 20, false, {300, 600, 1000, 2000, 5000}},
        {kTrAttack, {430, 388}, 20, false, {1, 3, 8, 15, 30}},
        {kTrRelease, {540, 388}, 20, false, {5, 20, 60, 150, 300}},
        {kAuto, {700, 380}, 0.75, false, {}},
    };
    // Stops the test on a mismatch, since the loop would otherwise index past the end of a shorter
    // control list.
    ASSERT_EQ(controls.size(), rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const Control& c = controls[i];
        const Row& r = rows[i];
        SCOPED_TRACE(kParams[r.param].name);
        EXPECT_EQ(c.paramId, r.param);
        EXPECT_EQ(c.type, r.param == kAuto ? kButton : kKnob);
        EXPECT_EQ(c.center, r.center);
        EXPECT_EQ(c.size, r.size);
        EXPECT_EQ(c.label, kParams[r.param].name);
        EXPECT_EQ(c.minValue, kParams[r.param].minValue);
        EXPECT_EQ(c.maxValue, kParams[r.param].maxValue);
        EXPECT_EQ(c.defaultValue, kParams[r.param].defaultValue);
        EXPECT_EQ(c.bipolar, r.bipolar);
        EXPECT_EQ(c.taper, r.taper);
        // The taper decides two flags: kFocusFreq, with five points, must be logarithmic and in
        // the drawer. AUTO is the one drawer control without a taper.
        EXPECT_EQ(c.logTaper, !r.taper.empty());
        EXPECT_EQ(c.inDrawer, !r.taper.empty() || r.param == kAuto);
        if (c.type == kKnob) {
            EXPECT_EQ(c.knobColor, r.param == kOutput ? 0xC4222C : 0xCDD2D8);
        }
        // VOLUME is locked while AUTO -14 LUFS is on.
        EXPECT_EQ(c.lockParam, r.param == kVolume ? static_cast<int>(kAuto) : -1);
    }
    // The extra parentheses keep the preprocessor from splitting the braced list at its commas.
    EXPECT_EQ(controls[4].valueLabels, (std::vector<std::string>{"0", "3", "6", "9", "12", "15"}));
    EXPECT_EQ(controls[3].formatter(10), "10.0");
    EXPECT_EQ(controls[5].formatter(-2.5f), "-2.5");
    const std::vector<std::pair<uint32_t, float>> meters = {{kAutoVolume, 0}, {kVu, -20}};
    // Vector equality covers count and order as well, so an added or swapped meter fails here.
    EXPECT_EQ(view->controller()->meters, meters);
    view.reset();
}

TEST(UnokeyReadouts, FrequencyAndTimes) {
    EXPECT_EQ(art::frequencyText(999), "999 Hz");
    // 999 and 1000 sit on either side of the change to kHz, where two decimals appear.
    EXPECT_EQ(art::frequencyText(1000), "1.00 kHz");
    EXPECT_EQ(art::frequencyText(5000), "5.00 kHz");
    EXPECT_EQ(art::millisecondsText(8.5f), "8.5 ms");
    EXPECT_EQ(art::millisecondsText(20), "20 ms");
    EXPECT_EQ(art::millisecondsText(1000), "1 s");
}
