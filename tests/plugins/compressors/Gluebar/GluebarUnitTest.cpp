// The Gluebar bundle from the build's Components folder, driven through the Audio Unit API.
#include "plugins/compressors/Gluebar/GluebarIdentity.h"
#include "plugins/compressors/Gluebar/GluebarParams.h"

#include "GluebarTestLaws.h"
#include "support/HostedEffect.h"

#include <AudioToolbox/AudioToolbox.h>

#include <gtest/gtest.h>

#include <cmath>

using namespace gluebartest;
using namespace orv::gluebar;

namespace {

// One Gluebar instance opened through the component registry, with a clean tube stage and no
// automatic make-up.
struct Hosted : orvtest::HostedEffect {
    explicit Hosted(UInt32 channels = 2) : HostedEffect(kIdentity.subtype, channels) {
        set(kAutoGain, 0);
        set(kAnalog, 0);
    }
};

} // namespace

// GAIN REDUCTION shows the applied gain state along the static curve at threshold -18 (a 4 kHz
// sine keeps the detector's ripple small); the needle rests at 0 dB and falls with it on "GR";
// indexed values reach the engine rounded (RATIO 1.5 is "10:1").
TEST(GluebarUnit, GainReductionAndNeedle) {
    const struct {
        float ratio;
        double levelDb;
        UInt32 channels;
    } cases[] = {{1, 0, 2}, {1, -16, 1}, {1, -20, 2}, {1.5f, -10, 2}, {0, -10, 1}};
    for (const auto& k : cases) {
        SCOPED_TRACE(testing::Message() << "RATIO " << k.ratio << " at " << k.levelDb << " dB");
        Hosted h(k.channels);
        h.set(kThreshold, -18);
        h.set(kRatio, k.ratio);
        h.source.freq = 4000;
        h.source.amplitude = dbToAmp(k.levelDb);
        h.render(1.5);
        const double expected = reductionAt(static_cast<int>(k.ratio + 0.5f), k.levelDb, -18);
        EXPECT_NEAR(h.get(kGainReduction), expected, 0.05);
        EXPECT_NEAR(h.get(kVu), expected, 0.1);
        EXPECT_EQ(h.get(kAutoMakeup), 0.0f);
    }
}

// VU on "Output +4" and "Output +10" reads 0 dB for a sine at -18 and -8 dBFS RMS.
TEST(GluebarUnit, OutputNeedleModes) {
    const struct {
        float meter;
        double rmsDb;
    } cases[] = {{1, -18}, {2, -8}};
    for (const auto& k : cases) {
        SCOPED_TRACE(testing::Message() << "METER " << k.meter);
        Hosted h;
        h.set(kThreshold, 0);
        h.set(kMeter, k.meter);
        h.source.amplitude = std::sqrt(2.0) * dbToAmp(k.rmsDb);
        h.render(1.5);
        EXPECT_NEAR(h.get(kVu), 0.0, 0.1);
        EXPECT_EQ(h.get(kGainReduction), 0.0f);
    }
}

// "Parallel Smash" from a fresh instance turns AUTO GAIN off and sets MAKEUP 18.5 and MIX 40,
// leaving METER as the user set it; with AUTO GAIN on, MAKEUP is held at 0.
TEST(GluebarUnit, PresetsWithTheLockPair) {
    orvtest::HostedEffect h(kIdentity.subtype);
    EXPECT_EQ(h.get(kAutoGain), 1.0f);
    h.set(kMakeup, 6);
    EXPECT_EQ(h.get(kMakeup), 0.0f);
    h.set(kMeter, 2);
    ASSERT_EQ(h.choosePreset(3), noErr);
    EXPECT_EQ(h.get(kAutoGain), 0.0f);
    EXPECT_EQ(h.get(kMakeup), 18.5f);
    EXPECT_EQ(h.get(kMix), 40.0f);
    EXPECT_EQ(h.get(kRatio), 2.0f);
    EXPECT_EQ(h.get(kMeter), 2.0f);
    h.set(kAutoGain, 1);
    EXPECT_EQ(h.get(kMakeup), 0.0f);
    ASSERT_EQ(h.choosePreset(0), noErr);
    EXPECT_EQ(h.get(kAutoGain), 1.0f);
    EXPECT_EQ(h.get(kMakeup), 0.0f);
}

// After Initialize and after Reset the meters rest: VU -20, GAIN REDUCTION 0, AUTO MAKEUP 0.
TEST(GluebarUnit, ResetRestsTheMeters) {
    orvtest::HostedEffect h(kIdentity.subtype);
    auto expectRest = [&] {
        EXPECT_EQ(h.get(kVu), -20.0f);
        EXPECT_EQ(h.get(kGainReduction), 0.0f);
        EXPECT_EQ(h.get(kAutoMakeup), 0.0f);
    };
    expectRest();
    h.set(kMeter, 1);
    h.set(kThreshold, -30);
    h.source.amplitude = 0.5;
    h.render(1);
    EXPECT_GT(h.get(kVu), -20.0f);
    EXPECT_LT(h.get(kGainReduction), -5.0f);
    EXPECT_GT(h.get(kAutoMakeup), 1.0f);
    ASSERT_EQ(AudioUnitReset(h.au, kAudioUnitScope_Global, 0), noErr);
    expectRest();
}
