// Polisque's panel on a unit registered in-process: the control table read back from the
// controller, its read-outs and the AUTO read-out.
#include "plugins/equalizers/Polisque/PolisquePanel.h"
#include "plugins/equalizers/Polisque/Polisque.h"

#include "plugins/equalizers/EqualizerPanelFixture.h"
#include "support/UiTestSupport.h"

#include <AppKit/DrawingRecorder.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace orv::polisque;
using orv::ui::Control;
using orv::ui::PanelController;
namespace art = orv::polisque_art;

namespace {

using View = ORV_Polisque_VIEW;

using PolisquePanelTest = eqtest::PanelFixture<orv::Polisque, View, orv::polisque::kIdentity>;

// One expected control. Rows are matched to the controller's controls by index, so their order is
// part of what is tested. Only the caption may be null: the loop reads the first character of
// readOut without a check.
struct Row {
    int32_t type;
    uint32_t param;
    CGPoint center;
    double size;
    const char* caption; // null: the parameter's name
    const char* readOut; // of the value 12 (6 for the frequencies); empty: none
    bool inDrawer = false;
};

TEST_F(PolisquePanelTest, ControlsAndReadOutsAreThoseOfThePanelTable) {
    setParameter(kRange, 0); // "6 dB": gain read-outs show half the knob value
    pc().poll();
    const std::vector<Row> rows = {
        {1, kLowFreq, {236, 96}, 21, "FREQ", "30 Hz"},
        {0, kLowGain, {228, 198}, 28, "GAIN", "+6.0 dB"},
        {1, kLowQ, {286, 262}, 10, "Q", ""},
        {1, kMidFreq, {386, 96}, 21, "FREQ", "350 Hz"},
        {0, kMidGain, {378, 198}, 28, "GAIN", "+6.0 dB"},
        {1, kMidQ, {436, 262}, 10, "Q", ""},
        {1, kHighFreq, {536, 96}, 21, "FREQ", "5.7 kHz"},
        {0, kHighGain, {528, 198}, 28, "GAIN", "+6.0 dB"},
        {1, kHighQ, {586, 262}, 10, "Q", ""},
        {0, kLowShelf, {88, 160}, 30, "GAIN", "+6.0 dB"},
        {2, kLowShift, {88, 262}, 0.8, "SHIFT", ""},
        {0, kHighShelf, {686, 160}, 30, "GAIN", "+6.0 dB"},
        {0, kOutput, {852, 180}, 24, nullptr, "+12.0 dB"},
        {3, kAutoGain, {852, 268}, 0.75, nullptr, ""},
        {1, kRange, {330, 388}, 20, nullptr, "", true},
    };
    // Fatal, because the loop indexes the controller's list by row number and a shorter list would
    // be read past its end.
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
        // One label per value string, so that each step of the knob has its own text, even a blank
        // one.
        if (r.type == orv::ui::kSteppedKnob) {
            EXPECT_EQ(c.valueLabels.size(), def.valueStrings.size());
        }
        EXPECT_EQ(c.inDrawer, r.inDrawer);
        // OUTPUT alone names AUTO GAIN as its lock; -1 stands for no lock. The cast makes both
        // branches int, as -1 needs a signed type.
        EXPECT_EQ(c.lockParam, r.param == kOutput ? static_cast<int>(kAutoGain) : -1);
        // An empty readOut demands that no formatter is set, and a filled one demands that it is.
        // A mismatch ends the test here, before the text is compared.
        ASSERT_EQ(static_cast<bool>(c.formatter), *r.readOut != '\0');
        if (c.formatter) {
            // Gain knobs are given a value in dB, frequency knobs a step index: step 6 of the low
            // band reads 30 Hz. OUTPUT reads +12.0 dB for 12 where the band gains read +6.0 dB, so
            // the range must leave it unscaled.
            EXPECT_EQ(c.formatter(c.type == orv::ui::kKnob ? 12 : 6), r.readOut);
        }
    }
    // Nominal values, without the design factor.
    EXPECT_EQ(pc().controls[3].formatter(13), "1.2 kHz");
    EXPECT_EQ(pc().controls[0].formatter(0), "11 Hz");
    // The same knob value has to read differently once the range moves: 12 on MID GAIN gave +6.0
    // dB at range 0 and gives +9.0 dB, three quarters of the knob, at range 1.
    setParameter(kRange, 1);
    pc().poll();
    EXPECT_EQ(pc().controls[4].formatter(12), "+9.0 dB");
    EXPECT_EQ(pc().panelKey, "polisq");
}

TEST(PolisquePanel, SparseTickLabels) {
    // The indices name the steps that keep their text. The result still has one entry for each of
    // the 24 steps, with blanks between, so a label's position remains its step number: index 12
    // is "1k" and index 1 is empty.
    const auto mid = art::sparse(kMidHz, {0, 4, 8, 12, 16, 19, 23});
    ASSERT_EQ(mid.size(), 24u);
    EXPECT_EQ(mid[0], "125");
    EXPECT_EQ(mid[12], "1k");
    EXPECT_EQ(mid[19], "3.4k");
    EXPECT_EQ(mid[23], "6.2k");
    EXPECT_EQ(mid[1], "");
    EXPECT_EQ(art::sparse(kLowHz, {0})[0], "11");
}

TEST_F(PolisquePanelTest, AutoReadOutOnlyWithAutoGainOn) {
    // Draws the face once into a recorder and counts the text operations that match exactly. A
    // count, unlike a yes or no, also fails when the read-out is drawn twice. No audio is rendered
    // in this test, so the make-up is expected at +0.0 dB.
    auto readOuts = [&] {
        int found = 0;
        for (const auto& op : orv::ui::test::record([&] { art::drawFace(pc()); }))
            found += op.kind == plat::DrawOp::Kind::Text && op.text == "AUTO +0.0 dB";
        return found;
    };
    // Relies on the fixture starting with AUTO GAIN off, as nothing has set it yet.
    EXPECT_EQ(readOuts(), 0);
    setParameter(kAutoGain, 1);
    pc().poll();
    EXPECT_EQ(readOuts(), 1);
}

} // namespace
