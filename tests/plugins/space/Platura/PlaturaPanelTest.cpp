// Platura's panel on a unit registered in-process: the controls read back from the controller,
// the swap of PRE-DELAY and its note, the lock of OUTPUT, and the decay window's axes and texts.
#include "plugins/space/Platura/PlaturaPanel.h"
#include "plugins/space/Platura/Platura.h"
#include "plugins/space/SpacePanelTest.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace orv::platura;
using orv::ui::PanelController;
namespace art = orv::platura_art;

namespace {

class PlaturaPanelTest : public spacetest::SpacePanelFixture<orv::Platura, ORV_Platura_VIEW> {
protected:
    const orv::EffectIdentity& identity() const override { return kIdentity; }
};

TEST_F(PlaturaPanelTest, ControlsAreThoseOfThePanelTable) {
    auto view = makeView();
    PanelController& pc = *view->controller();
    const std::vector<std::string> notes = {"1/64", "",    "1/32", "", "",    "1/16", "",
                                            "",     "1/8", "",     "", "1/4", "",     "1/2"};
    // clang-format off
    const std::vector<spacetest::ControlRow> rows = {
        {5, kPreDelaySync, {424, 80}, 0.72, "", {"FREE", "SYNC"}, 0, {}, 0, -1, 1.3},
        {0, kPreDelay, {424, 146}, 24, "PRE-DELAY", {"0", "10", "20", "40", "80", "150", "250"}, 8.5,
         {0, 10, 20, 40, 80, 150, 250}},
        {1, kPreDelayNote, {424, 146}, 24, "PRE-DELAY", notes, 8.5, {}, 135, 5},
        {0, kDecay, {540, 140}, 32, "DECAY", {".4", "1", "2", "5", "10", "25", "60"}, 9.5,
         {0.4f, 1, 2, 5, 10, 25, 60}},
        {0, kDamp, {656, 146}, 24, "DAMP", {"0", "25", "50", "75", "100"}, 8.5},
        {0, kLowCut, {368, 256}, 22, "LOW CUT", {"20", "50", "100", "200", "400", "1k"}, 8.5,
         {20, 50, 100, 200, 400, 1000}},
        {0, kHighCut, {474, 256}, 22, "HIGH CUT", {"1k", "2k", "4k", "8k", "12k", "20k"}, 8.5,
         {1000, 2000, 4000, 8000, 12000, 20000}},
        {0, kWidth, {592, 256}, 22, "WIDTH", {"0", "50", "100", "150"}, 8.5},
        {0, kOutput, {712, 256}, 22, "OUTPUT", {"-12", "-6", "0", "+6", "+12"}, 8.5, {}, 0, -1, 1,
         true},
        {0, kMix, {868, 196}, 32, "MIX", {"DRY", "25", "50", "75", "WET"}, 9.5, {}, 0, -1, 1, false,
         0x3F86D8},
        {0, kMod, {320, 388}, 22, "MOD", {}, 9, {}, 0, -1, 1, false, -1, true},
        {3, kFreeze, {500, 380}, 0.8, "FREEZE", {}, 0, {}, 0, -1, 1, false, -1, true},
        {3, kAutoGain, {680, 380}, 0.8, "AUTO GAIN", {}, 0, {}, 0, -1, 1, false, -1, true},
    };
    // clang-format on
    ASSERT_EQ(pc.controls.size(), rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        spacetest::expectControl(pc.controls[i], rows[i], kParams);
        EXPECT_EQ(pc.controls[i].lockParam, rows[i].param == kOutput ? int(kAutoGain) : -1);
    }
    // Read-outs.
    EXPECT_EQ(pc.controls[1].formatter(20), "20 ms");
    EXPECT_EQ(pc.controls[2].formatter(8.4f), "1/8");
    EXPECT_EQ(pc.controls[3].formatter(2.2f), "2.20 s");
    EXPECT_EQ(pc.controls[3].formatter(12), "12.0 s");
    EXPECT_EQ(pc.controls[6].formatter(9000), "9.0 kHz");
    EXPECT_EQ(pc.controls[5].formatter(120), "120 Hz");

    // The visible meters rest at their defaults; BUILD TIME is not among them.
    const std::vector<std::pair<uint32_t, float>> meters = {
        {kAutoMakeup, 0}, {kTail, -72}, {kInput, -72}, {kPreDelayTime, 20}};
    EXPECT_EQ(pc.meters, meters);

    // SYNC swaps the free knob for the note knob at the same place.
    EXPECT_TRUE(pc.controls[1].visible(pc));
    EXPECT_FALSE(pc.controls[2].visible(pc));
    setParameter(kPreDelaySync, 1);
    pc.poll();
    EXPECT_FALSE(pc.controls[1].visible(pc));
    EXPECT_TRUE(pc.controls[2].visible(pc));

    // AUTO GAIN locks OUTPUT.
    EXPECT_FALSE(pc.isLocked(pc.controls[8]));
    setParameter(kAutoGain, 1);
    pc.poll();
    EXPECT_TRUE(pc.isLocked(pc.controls[8]));
}

TEST(PlaturaDecayWindow, AxesFollowPreDelayAndDecay) {
    const CGRect w{{36, 104}, {262, 170}};
    // DECAY 0.4 s without pre-delay: the split at 0.08 s, the end at 1.12 x 0.403 s, ticks every
    // 0.5 s, the first beyond the end.
    const art::DecayAxes a = art::decayAxes(w, 0, 0.4);
    EXPECT_NEAR(a.tS, 0.08, 1e-12);
    EXPECT_NEAR(a.tE, 1.12 * 0.403, 1e-12);
    EXPECT_EQ(a.tickStep(), 0.5);
    EXPECT_GT(a.firstTick(), a.tE);
    EXPECT_DOUBLE_EQ(a.x0, 50);
    EXPECT_DOUBLE_EQ(a.x1, 272);
    EXPECT_DOUBLE_EQ(a.xS, 50 + 0.34 * 222);
    EXPECT_DOUBLE_EQ(a.x(a.tS), a.xS);
    EXPECT_DOUBLE_EQ(a.x(10), a.x1);
    EXPECT_DOUBLE_EQ(a.y(0), 134);
    EXPECT_DOUBLE_EQ(a.y(-99), 252);

    // The defaults: pre-delay 20 ms, DECAY 2.2 s.
    const art::DecayAxes d = art::decayAxes(w, 20, 2.2);
    EXPECT_NEAR(d.tS, 0.08, 1e-12);
    EXPECT_NEAR(d.tE, 1.12 * (0.023 + 2.2), 1e-12);
    EXPECT_EQ(d.tickStep(), 0.5);
    EXPECT_NEAR(d.firstTick(), 0.5, 1e-12);
    // A long tail: 60 s after 250 ms of pre-delay ticks every 20 s.
    EXPECT_EQ(art::decayAxes(w, 250, 60).tickStep(), 20.0);
    EXPECT_NEAR(art::decayAxes(w, 250, 60).tS, 1.35 * 0.253, 1e-12);
}

TEST(PlaturaDecayWindow, CaptionsAndLegends) {
    EXPECT_EQ(art::preDelayCaption(false, 5, 20), "PRE 20 ms");
    EXPECT_EQ(art::preDelayCaption(true, 5, 125), "PRE 1/16 \u00B7 125 ms");
    EXPECT_EQ(art::preDelayCaption(true, 13, 2000), "PRE 1/2 \u00B7 2.00 s");
    EXPECT_EQ(art::splitLabel(0.08), "80 ms");
    EXPECT_EQ(art::splitLabel(1.35), "1.35 s");
    EXPECT_EQ(art::decayLegend(false, 2.2f), "2.2 s");
    EXPECT_EQ(art::decayLegend(false, 25), "25 s");
    EXPECT_EQ(art::decayLegend(true, 2.2f), "FREEZE  \u221E");
}

// The curve falls 60 dB per decay time after the onset; frozen it runs flat to the right edge.
TEST(PlaturaDecayWindow, CurveFallsSixtyDecibelsPerDecayOrStaysFrozen) {
    const art::DecayAxes a = art::decayAxes({{36, 104}, {262, 170}}, 20, 2.0);
    const auto falling = art::decayCurve(a, 2.0, 0, false).elements();
    ASSERT_EQ(falling.size(), 83u);
    EXPECT_EQ(falling[1].points[0], (CGPoint{a.x(0.02), a.y1}));
    EXPECT_EQ(falling[2].points[0], (CGPoint{a.x(a.t0), a.y(0)}));
    EXPECT_EQ(falling[82].points[0], (CGPoint{a.x(a.t0 + 2.2), a.y(-66)}));
    const auto frozen = art::decayCurve(a, 2.0, 0, true).elements();
    ASSERT_EQ(frozen.size(), 4u);
    EXPECT_EQ(frozen[3].points[0], (CGPoint{a.x1, a.y(0)}));
}

} // namespace
