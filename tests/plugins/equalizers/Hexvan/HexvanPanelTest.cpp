// Hexvan's panel on a unit registered in-process: the control table read back from the
// controller, and which set the band controls show.
#include "plugins/equalizers/Hexvan/HexvanPanel.h"
#include "plugins/equalizers/Hexvan/Hexvan.h"

#include "plugins/equalizers/EqualizerPanelFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace orv::hexvan;
using orv::ui::Control;
using orv::ui::PanelController;

namespace {

using View = ORV_Hexvan_VIEW;

using HexvanPanelTest = eqtest::PanelFixture<orv::Hexvan, View, orv::hexvan::kIdentity>;

// Which controls are shown: always, in M/S only, with the main set, with the side set.
enum Shown { kAlways, kMs, kMain, kSide };

// One expected control, with its geometry and texts written out by hand. Range and default are
// absent because the test takes them from kParams through the parameter ID.
struct Row {
    int32_t type;
    uint32_t param;
    CGPoint center;
    double size;
    const char* caption; // null: the parameter's name
    std::vector<std::string> labels;
    Shown shown;
    bool inDrawer = false;
};

// Builds the eleven band rows of one set. Main and side rows share the same centres, sizes and
// labels and differ only in the ID offset and in when they show, so the two sets lie on top of
// each other and visibility alone decides which one is seen.
std::vector<Row> setRows(unsigned base, Shown shown) {
    // Four of the gain knobs share this symmetric scale. AIR has its own labels, which start at 0.
    const std::vector<std::string> gain = {"-16", "0", "16"};
    return {
        {1, base + kSetHpf, {74, 168}, 22, "FREQ Hz", {"OFF", "50", "80", "160", "300"}, shown},
        {0, base + kSetLowGain, {160, 168}, 25, "GAIN", gain, shown},
        {1, base + kSetLowFreq, {160, 262}, 14, "Hz", {"15", "35", "60", "110", "220"}, shown},
        {0, base + kSetLowMidGain, {246, 168}, 25, "GAIN", gain, shown},
        {1, base + kSetLowMidFreq, {246, 262}, 14, "kHz", {".2", ".4", ".8", "1.5", "3"}, shown},
        {0, base + kSetHighMidGain, {332, 168}, 25, "GAIN", gain, shown},
        {1, base + kSetHighMidFreq, {332, 262}, 14, "kHz", {"1.5", "3", "5", "7", "10"}, shown},
        {0, base + kSetHighGain, {418, 168}, 25, "GAIN", gain, shown},
        {1, base + kSetHighFreq, {418, 262}, 14, "kHz", {"8", "10", "12", "16"}, shown},
        {0, base + kSetAirGain, {504, 168}, 25, "GAIN", {"0", "5", "10", "15"}, shown},
        {1, base + kSetAirFreq, {504, 262}, 14, "kHz", {"2.5", "5", "10", "20", "40"}, shown},
    };
}

TEST_F(HexvanPanelTest, ControlsAreThoseOfThePanelTable) {
    std::vector<Row> rows = {
        {5, kMode, {134, 72}, 1.05, "", {"L/R", "M/S"}, kAlways},
        {5, kEdit, {314, 72}, 1.05, "", {"MID", "SIDE"}, kMs},
    };
    // Row order must equal the order of the controller's controls. MODE and EDIT take indices 0
    // and 1, the main set 2 to 12, the side set 13 to 23 and the remaining eight 24 to 31. AIR
    // gain is the tenth row of a set, hence indices 11 and 22 in the checks on defaults further
    // down.
    for (const auto& set : {setRows(kSetBase[0], kMain), setRows(kSetBase[1], kSide)})
        rows.insert(rows.end(), set.begin(), set.end());
    const std::vector<Row> rest = {
        {4, kVoice, {74, 262}, 20, nullptr, {"BRIT", "PUNCH"}, kAlways},
        {0, kComp, {705, 260}, 24, nullptr, {"0", "2", "4", "6", "8", "10"}, kAlways},
        {0, kOutput, {898, 168}, 25, "GAIN", {"-12", "0", "12"}, kAlways},
        {3, kAutoGain, {898, 246}, 0.8, nullptr, {}, kAlways},
        {0, kAnalog, {330, 388}, 22, nullptr, {}, kAlways, true},
        {1, kLowMidQ, {470, 388}, 17, nullptr, {"AUTO", ".5", "1", "2", "4"}, kAlways, true},
        {1, kHighMidQ, {570, 388}, 17, nullptr, {"AUTO", ".5", "1", "2", "4"}, kAlways, true},
        {0, kMix, {780, 388}, 22, nullptr, {}, kAlways, true},
    };
    rows.insert(rows.end(), rest.begin(), rest.end());

    // Both sizes are fatal checks, because the loop below indexes the controls by row number and
    // must not run past their end.
    ASSERT_EQ(pc().controls.size(), 32u);
    ASSERT_EQ(rows.size(), 32u);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const Row& r = rows[i];
        const Control& c = pc().controls[i];
        // A parameter ID doubles as its index in kParams, so a control whose range or default
        // strays from the parameter table fails here.
        const orv::ParamDef& def = kParams[r.param];
        SCOPED_TRACE("control " + std::to_string(i + 1) + " " + def.name);
        EXPECT_EQ(c.type, r.type);
        EXPECT_EQ(c.paramId, r.param);
        EXPECT_EQ(c.center, r.center);
        EXPECT_DOUBLE_EQ(c.size, r.size);
        EXPECT_EQ(c.label, r.caption ? r.caption : def.name);
        EXPECT_EQ(c.valueLabels, r.labels);
        EXPECT_EQ(c.minValue, def.minValue);
        EXPECT_EQ(c.maxValue, def.maxValue);
        EXPECT_EQ(c.defaultValue, def.defaultValue);
        EXPECT_EQ(c.inDrawer, r.inDrawer);
        // This sees only whether a visibility predicate is set, not what it returns. The next test
        // evaluates the predicates.
        EXPECT_EQ(static_cast<bool>(c.visible), r.shown != kAlways);
        // OUTPUT names AUTO GAIN as the parameter that locks it, and -1 stands for no lock.
        EXPECT_EQ(c.lockParam, r.param == kOutput ? static_cast<int>(kAutoGain) : -1);
    }
    // A double-click gives 5 dB on the main AIR knob and 0 dB on the side one.
    EXPECT_EQ(pc().controls[11].defaultValue, 5.0f);
    EXPECT_EQ(pc().controls[22].defaultValue, 0.0f);
    EXPECT_EQ(pc().panelKey, "hexvan");
    EXPECT_EQ(pc().meters.size(), 3u);
}

TEST_F(HexvanPanelTest, EditSideShowsOneSetsElevenBandControls) {
    struct Case {
        float mode, edit;
        bool side;
    };
    // All four combinations are tried, since the side set needs both switches. With MODE 0 and
    // EDIT 1 the main set must stay, although EDIT already points at the side.
    for (const Case k :
         {Case{0, 0, false}, Case{0, 1, false}, Case{1, 0, false}, Case{1, 1, true}}) {
        setParameter(kMode, k.mode);
        setParameter(kEdit, k.edit);
        // The poll comes after both writes and before any predicate is read, so the controller is
        // asked about the new values.
        pc().poll();
        SCOPED_TRACE(testing::Message() << "MODE " << k.mode << " EDIT " << k.edit);
        EXPECT_EQ(orv::hexvan_art::editSide(pc()), k.side);
        int mainShown = 0, sideShown = 0;
        for (const Control& c : pc().controls) {
            // A control without a predicate counts as shown, and the short circuit keeps an empty
            // predicate from being called.
            const bool shown = !c.visible || c.visible(pc());
            // The counts rely on the order of the IDs: the main set lies below kVoice, and the
            // side set runs from kSideHpf up to but not including kEdit. A parameter inserted into
            // either range would change the totals of 11.
            if (c.paramId < kVoice) mainShown += shown;
            if (c.paramId >= kSideHpf && c.paramId < kEdit) sideShown += shown;
            if (c.paramId == kEdit) {
                EXPECT_EQ(shown, k.mode >= 0.5f);
            }
        }
        EXPECT_EQ(mainShown, k.side ? 0 : 11);
        EXPECT_EQ(sideShown, k.side ? 11 : 0);
    }
}

} // namespace
