// Ceilra's panel on a Ceilra unit registered in-process: the controls and meters read back from
// the controller, the lock of PUSH, the read-outs and the overlays.
#include "plugins/mastering/Ceilra/CeilraPanel.h"
#include "plugins/mastering/Ceilra/Ceilra.h"

#include "support/PanelHostFixture.h"
#include "support/RegisteredEffect.h"
#include "support/UiTestSupport.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using namespace orv::ceilra;
using orv::ui::Control;
using orv::ui::PanelController;
namespace art = orv::ceilra_art;

namespace {

using View = ORV_Ceilra_VIEW;

AudioComponent ceilraComponent() {
    return orvtest::registeredEffect<orv::Ceilra>(kIdentity);
}

// Gives each test its own unit with a view bound to it. The handle `au` comes from the base
// fixture, so its SetUp runs first, and the ASSERT stops SetUp before a view is made on a unit
// that failed to open.
class CeilraPanelTest : public orv::ui::test::PanelHostFixture {
protected:
    void SetUp() override {
        PanelHostFixture::SetUp();
        ASSERT_EQ(AudioComponentInstanceNew(ceilraComponent(), &au), noErr);
        view = std::make_shared<View>();
        view->initWithAU(au);
    }

    void TearDown() override {
        // The view is let go before the base teardown, in the reverse of the order of SetUp.
        view.reset();
        PanelHostFixture::TearDown();
    }

    // Goes through `view`, so it may be called only between SetUp and TearDown.
    PanelController& pc() { return *view->controller(); }

    std::shared_ptr<View> view;
};

// One expected control. `param` also indexes kParams, from which the name, range and default are
// taken, so a row states only what the panel itself decides.
struct Row {
    int32_t type;
    uint32_t param;
    CGPoint center;
    double size;
    const char* caption; // null: the parameter's name
    std::vector<std::string> labels;
    bool inDrawer;
};

} // namespace

TEST_F(CeilraPanelTest, ControlsAndMetersReadBackFromTheController) {
    using namespace orv::ui;
    // clang-format off
    const std::vector<Row> rows = {
        {kRadioRow, kLink, {120, 232}, 1, "", {"STEREO", "DUAL"}, false},
        {kRadioRow, kDensityMode, {120, 270}, 1, "", {"SLOW", "FAST"}, false},
        {kKnob, kThreshold, {318, 156}, 50, nullptr, {"0", "-5", "-10", "-15", "-20", "-25", "-30"}, false},
        {kKnob, kDensityCeiling, {430, 100}, 20, "CEILING", {"-12", "-6", "0"}, false},
        {kKnob, kDensityRelease, {430, 200}, 20, "RELEASE", {"\u00BD\u00D7", "1\u00D7", "2\u00D7"}, false},
        {kButton, kDensityOn, {430, 266}, 0.75, "ON", {}, false},
        {kKnob, kPush, {572, 156}, 46, nullptr, {"0", "3", "6", "9", "12", "15"}, false},
        {kKnob, kCeiling, {680, 156}, 22, nullptr, {"-3", "-2", "-1", "0"}, false},
        {kButton, kCleanOn, {680, 266}, 0.75, "ON", {}, false},
        {kKnob, kDensityMix, {390, 388}, 22, nullptr, {}, true},
        {kButton, kAuto, {570, 380}, 0.85, nullptr, {}, true},
    };
    // clang-format on
    ASSERT_EQ(pc().controls.size(), rows.size());
    // Rows are matched to controls by position, so the table has to follow the order in which the
    // panel adds them. The size check above keeps the indexing in range.
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const Control& c = pc().controls[i];
        const Row& r = rows[i];
        SCOPED_TRACE(kParams[r.param].name);
        EXPECT_EQ(c.type, r.type);
        EXPECT_EQ(c.paramId, r.param);
        EXPECT_EQ(c.center, r.center);
        EXPECT_EQ(c.size, r.size);
        // An empty caption is not a null one: the two radio rows expect an empty label, while
        // THRESHOLD, with null, expects its parameter's name.
        EXPECT_EQ(c.label, r.caption ? r.caption : kParams[r.param].name);
        EXPECT_EQ(c.valueLabels, r.labels);
        EXPECT_EQ(c.inDrawer, r.inDrawer);
        EXPECT_EQ(c.minValue, kParams[r.param].minValue);
        EXPECT_EQ(c.maxValue, kParams[r.param].maxValue);
        EXPECT_EQ(c.defaultValue, kParams[r.param].defaultValue);
        // Only PUSH is locked, by the automatic push.
        EXPECT_EQ(c.lockParam, r.param == kPush ? static_cast<int>(kAuto) : -1);
    }
    // Pairs of meter parameter and resting value: 0 for the reductions and the applied push, -60
    // for levels and peaks, -70 for loudness. The comparison covers order and count too.
    const std::vector<std::pair<uint32_t, float>> meters = {
        {kDensityGr, 0}, {kCleanGr, 0}, {kOutL, -60}, {kOutR, -60},
        {kPeakL, -60},   {kPeakR, -60}, {kLufs, -70}, {kPushApplied, 0}};
    EXPECT_EQ(pc().meters, meters);
    // The index is the row in the table above. THRESHOLD is stored as a positive amount and shown
    // negated, so 30 reads -30.0 dB, in line with its scale of 0 to -30.
    EXPECT_EQ(pc().controls[2].formatter(30), "-30.0 dB");
    EXPECT_EQ(pc().controls[7].formatter(-0.1f), "-0.1 dBTP");
    EXPECT_EQ(pc().controls[4].formatter(1), "1.00\u00D7");
}

TEST(CeilraReadouts, ThresholdAndLoudness) {
    EXPECT_EQ(art::thresholdText(0), "0.0 dB");
    // Rounding 0.04 to one decimal after negating it would give "-0.0"; the sign has to go when
    // the figure rounds to zero.
    EXPECT_EQ(art::thresholdText(0.04f), "0.0 dB");
    EXPECT_EQ(art::thresholdText(12), "-12.0 dB");
    EXPECT_EQ(art::lufsText(true, -14), "-14.0");
    EXPECT_EQ(art::lufsText(true, -60), "-60.0");
    // -60 itself still shows as a number and anything lower turns to dashes, as does a false first
    // argument at any loudness. The leading space keeps the dashes at five characters, as many as
    // "-14.0" has.
    EXPECT_EQ(art::lufsText(true, -60.1f), " --.-");
    EXPECT_EQ(art::lufsText(false, -14), " --.-");
}

// Switched-off stages are dimmed; AUTO shows its push in a badge under PUSH.
TEST_F(CeilraPanelTest, OverlaysFollowTheSwitches) {
    // Polls before drawing so that the controller has the values just set on the unit, then
    // records the drawing operations instead of painting them.
    const auto overlay = [&] {
        pc().poll();
        return orv::ui::test::record([&] { art::drawOverlay(pc()); });
    };
    EXPECT_TRUE(overlay().empty());
    AudioUnitSetParameter(au, kDensityOn, kAudioUnitScope_Global, 0, 0, 0);
    AudioUnitSetParameter(au, kCleanOn, kAudioUnitScope_Global, 0, 0, 0);
    const auto dimmed = overlay();
    ASSERT_EQ(dimmed.size(), 2u);
    // Both rectangles share top and height. The first ends at x = 13 + 462 = 475, past the density
    // controls at 430; the second runs from 485 to 817 and takes in PUSH, CEILING and the clean
    // switch.
    EXPECT_EQ(dimmed[0].bounds, CGRectMake(13, 49, 462, 268));
    EXPECT_EQ(dimmed[1].bounds, CGRectMake(485, 49, 332, 268));
    AudioUnitSetParameter(au, kDensityOn, kAudioUnitScope_Global, 0, 1, 0);
    AudioUnitSetParameter(au, kCleanOn, kAudioUnitScope_Global, 0, 1, 0);
    AudioUnitSetParameter(au, kAuto, kAudioUnitScope_Global, 0, 1, 0);
    // The badge is searched for by its text among all operations, so its place in the drawing
    // order is free. It reads +0.0 because no audio has been rendered and the applied push is
    // still at rest.
    bool badge = false;
    for (const auto& op : overlay())
        badge = badge || op.text == "AUTO +0.0 dB";
    EXPECT_TRUE(badge);
}
