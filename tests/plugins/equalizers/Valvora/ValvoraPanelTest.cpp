// Valvora's panel on a unit registered in-process: the control table read back from the
// controller, the pages and the drawer's make-up read-out.
#include "plugins/equalizers/Valvora/ValvoraPanel.h"
#include "plugins/equalizers/Valvora/Valvora.h"

#include "framework/ui/Styles.h"
#include "plugins/equalizers/EqualizerPanelFixture.h"
#include "support/UiTestSupport.h"

#include <AppKit/DrawingRecorder.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace orv::valvora;
using orv::ui::Control;
using orv::ui::PanelController;

namespace {

using View = ORV_Valvora_VIEW;

using ValvoraPanelTest = eqtest::PanelFixture<orv::Valvora, View, orv::valvora::kIdentity>;

// One expected control, matched to the controller's list by index. A null caption falls back on
// the parameter's name, while an empty one demands an empty label.
struct Row {
    int32_t type;
    uint32_t param;
    CGPoint center;
    double size;
    const char* caption; // null: the parameter's name
    int page;            // -1: every page
    bool inDrawer = false;
};

TEST_F(ValvoraPanelTest, ControlsAreThoseOfThePanelTable) {
    const std::vector<Row> rows = {
        {5, kPage, {345, 74}, 1, "", -1},
        {0, kLowBoost, {149, 166}, 31, "BOOST", 0},
        {0, kLowAtten, {265, 166}, 31, "ATTEN", 0},
        {0, kHighBoost, {425, 166}, 31, "BOOST", 0},
        {0, kHighAtten, {541, 166}, 31, "ATTEN", 0},
        {1, kAttenSel, {696, 262}, 17, "ATTEN SEL kHz", 0},
        {2, kProgramIn, {46, 256}, 1, "IN", 0},
        {1, kLowFreq, {207, 254}, 22, "LOW FREQUENCY Hz", 0},
        {0, kBandwidth, {345, 252}, 22, "BANDWIDTH", 0},
        {1, kHighFreq, {483, 254}, 22, "HIGH FREQUENCY kHz", 0},
        {2, kMidIn, {696, 257}, 1, "IN", 1},
        {1, kMidLowFreq, {96, 198}, 18, "FREQ Hz", 1},
        {0, kMidPeakLow, {184, 194}, 30, "PEAK", 1},
        {1, kDipFreq, {276, 198}, 18, "FREQ kHz", 1},
        {0, kMidDip, {364, 194}, 30, "DIP", 1},
        {1, kMidHighFreq, {456, 198}, 18, "FREQ kHz", 1},
        {0, kMidPeakHigh, {544, 194}, 30, "PEAK", 1},
        {2, kFilterIn, {410, 250}, 1, "IN", 2},
        {1, kLowCut, {190, 206}, 34, "Hz", 2},
        {1, kHighCut, {630, 206}, 34, "kHz", 2},
        {0, kOutput, {868, 194}, 28, nullptr, -1},
        {0, kAnalog, {300, 388}, 22, nullptr, -1, true},
        {3, kAutoGain, {500, 380}, 0.8, nullptr, -1, true},
        {5, kVuColour, {720, 380}, 0.9, "", -1, true},
    };
    // Fatal, since the loop and the fixed indices after it would otherwise read past a shorter
    // list.
    ASSERT_EQ(pc().controls.size(), rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const Row& r = rows[i];
        const Control& c = pc().controls[i];
        const orv::ParamDef& def = kParams[r.param];
        SCOPED_TRACE("control " + std::to_string(i + 1) + " " + def.name);
        EXPECT_EQ(c.type, r.type);
        EXPECT_EQ(c.paramId, r.param);
        EXPECT_EQ(c.center, r.center);
        EXPECT_DOUBLE_EQ(c.size, r.size);
        EXPECT_EQ(c.label, r.caption ? r.caption : def.name);
        EXPECT_EQ(c.minValue, def.minValue);
        EXPECT_EQ(c.maxValue, def.maxValue);
        EXPECT_EQ(c.defaultValue, def.defaultValue);
        // Stepped knobs and radio rows need one label for each value string of their parameter;
        // the other types are not checked for labels.
        if (r.type == orv::ui::kSteppedKnob || r.type == orv::ui::kRadioRow) {
            EXPECT_EQ(c.valueLabels.size(), def.valueStrings.size());
        }
        EXPECT_EQ(c.inDrawer, r.inDrawer);
        // Only page-bound controls carry a visibility predicate. For a control shown on every page
        // it must be unset, not merely return true.
        EXPECT_EQ(static_cast<bool>(c.visible), r.page >= 0);
        EXPECT_EQ(c.lockParam, r.param == kOutput ? static_cast<int>(kAutoGain) : -1);
        // Each page-bound control shows on its page only.
        for (int page = 0; page < 3 && r.page >= 0; ++page) {
            // The page is set on the unit and polled into the controller before the predicate is
            // asked. The loop leaves the last page selected, which does no harm because each
            // page-bound row sets the page again.
            setParameter(kPage, static_cast<float>(page));
            pc().poll();
            EXPECT_EQ(c.visible(pc()), page == r.page) << page;
        }
    }
    // These indices follow the table above: 1 is LOW BOOST, 5 is ATTEN SEL and 20 is OUTPUT. A row
    // inserted before them shifts them.
    EXPECT_EQ(pc().controls[1].knobStyle, orv::ui::kKnobFluted);
    EXPECT_EQ(pc().controls[5].knobStyle, orv::ui::kKnobChickenHead);
    EXPECT_EQ(pc().controls[20].knobColor, 0xC4222C);
    EXPECT_EQ(pc().panelKey, "valvora");
}

// The make-up read-out shows only in the open drawer and with AUTO GAIN on.
TEST_F(ValvoraPanelTest, MakeupReadOutOnlyInTheOpenDrawerWithAutoGain) {
    // Records one drawing of the whole face and counts the texts that are exactly "+0.0 dB". No
    // other text on the face may read the same, or the cases expecting 0 would fail.
    auto readOuts = [&] {
        int found = 0;
        for (const auto& op : orv::ui::test::record([&] { orv::valvora_art::drawFace(pc()); }))
            found += op.kind == plat::DrawOp::Kind::Text && op.text == "+0.0 dB";
        return found;
    };
    struct Case {
        bool drawer;
        float autoGain;
        int expect;
    };
    // All four combinations are tried, so neither the open drawer nor AUTO GAIN alone is enough to
    // show the read-out. The case with both expects exactly one.
    for (const Case k :
         {Case{false, 0, 0}, Case{false, 1, 0}, Case{true, 0, 0}, Case{true, 1, 1}}) {
        // The drawer state belongs to the controller and is set on it directly, whereas AUTO GAIN
        // is a parameter of the unit and goes through the poll before the face is drawn.
        pc().drawerOpen = k.drawer;
        setParameter(kAutoGain, k.autoGain);
        pc().poll();
        EXPECT_EQ(readOuts(), k.expect) << k.drawer << " " << k.autoGain;
    }
}

} // namespace
