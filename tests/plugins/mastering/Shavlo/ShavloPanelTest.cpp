// Shavlo's panel on a Shavlo unit registered in-process: the controls and meters read back from
// the controller and the clip lamp.
#include "plugins/mastering/Shavlo/ShavloPanel.h"
#include "plugins/mastering/Shavlo/Shavlo.h"

#include "framework/ui/Lamps.h"
#include "support/PanelHostFixture.h"
#include "support/RegisteredEffect.h"
#include "support/UiTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace orv::shavlo;
using orv::ui::Control;
namespace art = orv::shavlo_art;

namespace {

using View = ORV_Shavlo_VIEW;

AudioComponent shavloComponent() {
    return orvtest::registeredEffect<orv::Shavlo>(kIdentity);
}

using ShavloPanelTest = orv::ui::test::PanelHostFixture;

} // namespace

TEST_F(ShavloPanelTest, ControlsAndMetersReadBackFromTheController) {
    using namespace orv::ui;
    // The fixture is used as it stands, so the test opens the unit and builds the view itself.
    ASSERT_EQ(AudioComponentInstanceNew(shavloComponent(), &au), noErr);
    auto view = std::make_shared<View>();
    view->initWithAU(au);
    // A reference into the view's controller, good only until the view is released at the end of
    // the test.
    const auto& controls = view->controller()->controls;
    struct Row {
        int32_t type;
        uint32_t param;
        CGPoint center;
        double size;
        std::vector<std::string> labels;
        bool inDrawer;
    };
    // In the order the panel adds its controls; the fixed indices further down count along this
    // table.
    const std::vector<Row> rows = {
        {kKnob, kDrive, {405, 158}, 58, {"0", "4", "8", "12", "16", "20"}, false},
        {kKnob, kOutput, {562, 93}, 24, {"-12", "-6", "0", "6", "12"}, false},
        {kKnob, kSoften, {562, 203}, 24, {"0", "25", "50", "75", "100"}, false},
        {kSteppedKnob, kOversampling, {330, 388}, 20, {"2x", "4x", "8x"}, true},
        {kButton, kClipGuard, {560, 388}, 0.9, {}, true},
    };
    ASSERT_EQ(controls.size(), rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const Control& c = controls[i];
        SCOPED_TRACE(kParams[rows[i].param].name);
        EXPECT_EQ(c.type, rows[i].type);
        EXPECT_EQ(c.paramId, rows[i].param);
        EXPECT_EQ(c.center, rows[i].center);
        EXPECT_EQ(c.size, rows[i].size);
        // Every control here is captioned with its parameter's name, so the rows carry no caption.
        EXPECT_EQ(c.label, kParams[c.paramId].name);
        EXPECT_EQ(c.valueLabels, rows[i].labels);
        EXPECT_EQ(c.inDrawer, rows[i].inDrawer);
        EXPECT_EQ(c.minValue, kParams[c.paramId].minValue);
        EXPECT_EQ(c.maxValue, kParams[c.paramId].maxValue);
        // -1 stands for no lock: no parameter takes over a control on this panel.
        EXPECT_EQ(c.lockParam, -1);
        // OVERSAMPLING's double-click gives 4x while the parameter's default is 2x, as intended.
        EXPECT_EQ(c.defaultValue,
                  c.paramId == kOversampling ? 1.0f : kParams[c.paramId].defaultValue);
    }
    // Index 3 is the OVERSAMPLING knob, the only stepped one.
    EXPECT_EQ(controls[3].sweep, 70);
    // DRIVE shows a plus sign on positive values.
    EXPECT_EQ(controls[0].formatter(6), "+6.0 dB");
    EXPECT_EQ(controls[2].formatter(50), "50 %");
    // Meter parameters with their resting values, compared in order: no clipping, and levels and
    // peaks at -60.
    const std::vector<std::pair<uint32_t, float>> meters = {
        {kClip, 0}, {kOutL, -60}, {kOutR, -60}, {kPeakL, -60}, {kPeakR, -60}};
    EXPECT_EQ(view->controller()->meters, meters);
    // Released here so that the view is gone before the fixture's teardown runs.
    view.reset();
}

// The level rises in proportion to the clipping, -1.5 / -3 = 0.5, and stays at 1 for anything
// deeper, such as -12. A NaN reading leaves the lamp dark.
TEST(ShavloClipLamp, FullAtThreeDecibelsOfClipping) {
    EXPECT_EQ(art::clipLampLevel(0), 0.0);
    EXPECT_EQ(art::clipLampLevel(-1.5f), 0.5);
    EXPECT_EQ(art::clipLampLevel(-3), 1.0);
    EXPECT_EQ(art::clipLampLevel(-12), 1.0);
    EXPECT_EQ(art::clipLampLevel(NAN), 0.0);
}
