// Echovan's panel on a unit registered in-process: the controls read back from the controller,
// the swap of TIME and NOTE, the lock of OUTPUT, and the echo window's taps and caption.
#include "plugins/space/Echovan/EchovanPanel.h"
#include "plugins/space/Echovan/Echovan.h"
#include "plugins/space/SpacePanelTest.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace orv::echovan;
using orv::ui::PanelController;
namespace art = orv::echovan_art;

namespace {

class EchovanPanelTest : public spacetest::SpacePanelFixture<orv::Echovan, ORV_Echovan_VIEW> {
protected:
    const orv::EffectIdentity& identity() const override { return kIdentity; }
};

TEST_F(EchovanPanelTest, ControlsAreThoseOfThePanelTable) {
    auto view = makeView();
    PanelController& pc = *view->controller();
    // One label for each note from 0 to 16, blank where the dial prints nothing: 1/8 stands at
    // index 8 and 1/4 at 11, while 1/8D at index 10 has no label of its own.
    const std::vector<std::string> notes = {"1/64", "", "1/32", "", "", "1/16", "", "",   "1/8",
                                            "",     "", "1/4",  "", "", "1/2",  "", "1/1"};
    const std::vector<std::string> percent = {"0", "25", "50", "75", "100"};
    // clang-format off
    const std::vector<spacetest::ControlRow> rows = {
        {5, kSync, {368, 80}, 0.72, "", {"FREE", "SYNC"}, 0, {}, 0, -1, 1.3},
        {0, kTime, {368, 146}, 24, "TIME", {"1", "10", "50", "100", "250", "500", "1s", "2s"}, 8.5,
         {1, 10, 50, 100, 250, 500, 1000, 2000}},
        {1, kNote, {368, 146}, 24, "TIME", notes, 8.5, {}, 135, 5},
        {5, kMode, {474, 80}, 0.72, "", {"STEREO", "PING-PONG"}, 0, {}, 0, -1, 2.5},
        {0, kOffset, {474, 146}, 20, "OFFSET", {"-50", "-25", "0", "+25", "+50"}, 8.5, {}, 0, -1, 1,
         true},
        {0, kFeedback, {592, 140}, 32, "FEEDBACK", percent, 9.5},
        {0, kDuck, {712, 146}, 24, "DUCK", percent, 8.5},
        {0, kLowCut, {368, 256}, 22, "LOW CUT", {"20", "50", "100", "200", "400", "1k"}, 8.5,
         {20, 50, 100, 200, 400, 1000}},
        {0, kHighCut, {474, 256}, 22, "HIGH CUT", {"1k", "2k", "4k", "8k", "12k", "20k"}, 8.5,
         {1000, 2000, 4000, 8000, 12000, 20000}},
        {0, kWidth, {592, 256}, 22, "WIDTH", {"0", "50", "100", "150"}, 8.5},
        {0, kOutput, {712, 256}, 22, "OUTPUT", {"-12", "-6", "0", "+6", "+12"}, 8.5, {}, 0, -1, 1,
         true},
        {0, kMix, {868, 196}, 32, "MIX", {"DRY", "25", "50", "75", "WET"}, 9.5, {}, 0, -1, 1, false,
         0x2FB3A6},
        {0, kMod, {320, 388}, 22, "MOD", {}, 9, {}, 0, -1, 1, false, -1, true},
        {3, kFreeze, {500, 380}, 0.8, "FREEZE", {}, 0, {}, 0, -1, 1, false, -1, true},
        {3, kAutoGain, {680, 380}, 0.8, "AUTO GAIN", {}, 0, {}, 0, -1, 1, false, -1, true},
    };
    // clang-format on
    ASSERT_EQ(pc.controls.size(), rows.size());
    // Rows are matched to controls by index, so their order is part of the expectation, and the
    // size assertion above keeps the index within both lists.
    for (std::size_t i = 0; i < rows.size(); ++i) {
        spacetest::expectControl(pc.controls[i], rows[i], kParams);
        // OUTPUT alone names AUTO GAIN as its lock; the other rows must carry -1.
        EXPECT_EQ(pc.controls[i].lockParam, rows[i].param == kOutput ? int(kAutoGain) : -1);
    }
    // The indices follow the table: 1 is TIME, 2 is NOTE and 4 is OFFSET. A note value between two
    // steps goes to the nearer one, so 9.6 reads as step 10, 1/8D.
    EXPECT_EQ(pc.controls[1].formatter(1500), "1.50 s");
    EXPECT_EQ(pc.controls[2].formatter(9.6f), "1/8D");
    EXPECT_EQ(pc.controls[4].formatter(20), "R +20 ms");
    EXPECT_EQ(pc.meters.size(), 7u);

    // SYNC (on by default) shows the note knob; off, the free time.
    EXPECT_FALSE(pc.controls[1].visible(pc));
    EXPECT_TRUE(pc.controls[2].visible(pc));
    // The poll has to come between the change and the checks, since visibility is asked of the
    // controller and not of the unit.
    setParameter(kSync, 0);
    pc.poll();
    EXPECT_TRUE(pc.controls[1].visible(pc));
    EXPECT_FALSE(pc.controls[2].visible(pc));

    setParameter(kAutoGain, 1);
    pc.poll();
    // Control 10 is OUTPUT, the row whose lock parameter is AUTO GAIN.
    EXPECT_TRUE(pc.isLocked(pc.controls[10]));
}

TEST(EchovanEchoWindow, TapsFollowFeedbackModeAndFreeze) {
    // FEEDBACK 75 %: 2.5 dB per repeat, 16 repeats, 32 stereo taps, the last at -37.5 dB.
    const double loss = art::repeatLoss(false, 75);
    // At 75 % this is 2.4988 dB, slightly under the rounded 2.5, hence the wider tolerance of 0.02
    // on the -37.5 below.
    EXPECT_NEAR(loss, -20 * std::log10(0.75), 1e-12);
    const auto stereo = art::echoTaps(false, loss, 375, 395);
    ASSERT_EQ(stereo.size(), 32u);
    // The first repeat sits at 0 dB, so the sixteenth has lost the step 15 times, not 16.
    EXPECT_NEAR(stereo.back().levelDb, -15 * loss, 1e-4);
    EXPECT_NEAR(stereo.back().levelDb, -37.5, 0.02);
    EXPECT_EQ(stereo[0].channel, 0);
    EXPECT_EQ(stereo[1].channel, 1);
    // Stereo taps come in left and right pairs, so taps 2 and 3 are the second repeat: 2 x 375 =
    // 750 ms and 2 x 395 = 790 ms.
    EXPECT_FLOAT_EQ(stereo[2].timeMs, 750);
    EXPECT_FLOAT_EQ(stereo[3].timeMs, 790);

    // FEEDBACK 0: 99 dB per repeat, 4 repeats.
    EXPECT_EQ(art::repeatLoss(false, 0), 99);
    // The logarithm of zero feedback is infinite, so the loss is a finite 99 dB there; four
    // repeats on two sides make 8 taps.
    EXPECT_EQ(art::echoTaps(false, 99, 375, 375).size(), 8u);

    // FREEZE: 16 repeats at 0 dB.
    const auto frozen = art::echoTaps(true, art::repeatLoss(true, 30), 100, 100);
    // Ping-pong gives one tap a repeat instead of a pair, so 16 repeats are 16 taps here. The 30 %
    // feedback must have no effect while frozen.
    ASSERT_EQ(frozen.size(), 16u);
    for (const art::Tap& t : frozen)
        EXPECT_EQ(t.levelDb, 0);

    // Ping-pong alternates sides, each step the side's own time.
    const auto pingPong = art::echoTaps(true, art::repeatLoss(false, 50), 100, 150);
    ASSERT_GE(pingPong.size(), 4u);
    // The steps add up in turn: 100, then 100 + 150 = 250, then + 100 = 350, then + 150 = 500.
    const float times[] = {100, 250, 350, 500};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(pingPong[i].channel, i % 2);
        EXPECT_FLOAT_EQ(pingPong[i].timeMs, times[i]);
    }
}

TEST(EchovanEchoWindow, CaptionShowsTheTimesAsHeard) {
    // The note name leads only when synced, and the right side is added as its difference from the
    // left only when the two differ: 395 - 375 gives +20, and 1 - 20 gives -19.
    EXPECT_EQ(art::echoCaption(true, 10, 375, 375), "1/8D \u00B7 375 ms");
    EXPECT_EQ(art::echoCaption(true, 10, 375, 395), "1/8D \u00B7 375 ms  \u00B7  R +20 ms");
    EXPECT_EQ(art::echoCaption(false, 10, 1500, 1500), "1.50 s");
    // A right time held at 1 ms shows the real difference, not the OFFSET knob.
    EXPECT_EQ(art::echoCaption(false, 10, 20, 1), "20 ms  \u00B7  R -19 ms");
}

} // namespace
