// The Rmsly bundle from the build's Components folder, driven through the Audio Unit API.
#include "plugins/compressors/Rmsly/RmslyIdentity.h"
#include "plugins/compressors/Rmsly/RmslyModel.h"
#include "plugins/compressors/Rmsly/RmslyParams.h"
#include "support/FactoryPresets.h"
#include "support/HostedEffect.h"

#include <AudioToolbox/AudioToolbox.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

using namespace rmslytest;

namespace {

using namespace orv::rmsly;

struct Hosted : orvtest::HostedEffect {
    explicit Hosted(UInt32 channels = 2, double rate = 48000)
        : HostedEffect(orv::rmsly::kIdentity.subtype, channels, rate) {}
};

} // namespace

// VU by METER: Gain Change shows the gain (0 dB without reduction); Output (1, or 1.4) the output
// and Input (2, or 1.6) the input, each read so that a -18 dBFS RMS sine shows 0 dB. ABOVE
// THRESHOLD is the level minus the threshold.
TEST(RmslyUnit, MeterModesAndAboveThreshold) {
    struct Case {
        float meter, threshold;
        double rmsDb, vu;
        UInt32 channels;
    } const cases[] = {
        {0, 0, -18, 0, 2},    {0, -28, -18, 0, 1}, {1, 0, -18, 0, 2},
        {1.4f, 0, -18, 0, 1}, {2, -40, -18, 0, 2}, {1.6f, -40, -18, 0, 1},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << "METER " << k.meter << ", THRESHOLD " << k.threshold);
        Hosted h(k.channels);
        h.set(kAutoGain, 0);
        h.set(kAnalog, 0);
        h.set(kOverEasy, 0);
        h.set(kThreshold, k.threshold);
        h.set(kMeter, k.meter);
        h.source.amplitude = std::sqrt(2.0) * dbToAmp(k.rmsDb);
        h.render(1.5);
        const double level = k.rmsDb + 20 * std::log10(std::sqrt(2.0));
        const double gr = staticCurve(level - k.threshold, 0.75, 0);
        EXPECT_NEAR(h.get(kGainReduction), gr, 0.1);
        EXPECT_NEAR(h.get(kVu), k.meter < 0.5f ? std::max(gr, -20.0) : k.vu, 0.15);
        EXPECT_NEAR(h.get(kAboveThreshold), std::clamp(level - k.threshold, -30.0, 30.0), 0.1);
    }
}

// Every factory preset sets its values, leaves METER alone and obeys the lock pair.
TEST(RmslyUnit, FactoryPresetsWithTheLockPair) {
    // THRESHOLD .. MIX
    // clang-format off
    const std::vector<orv::PresetDef> presets = {
        {"Default", {-16, 4, 0, 1, 1, 40, 100}},
        {"Kick Snap", {-22, 4, 7, 0, 0, 45, 100}},
        {"Snare Crack", {-24, 6, 9, 0, 0, 50, 100}},
        {"Bass Even", {-22, 3, 6, 1, 0, 40, 100}},
        {"Vocal Level", {-26, 2.5f, 7.5f, 1, 0, 35, 100}},
        {"Drum Smash", {-30, 60, 17, 0, 0, 60, 50}},
        {"Guitar Thick", {-20, 3, 5, 1, 0, 65, 100}},
        {"Master Touch", {-12, 1.5f, 0.5f, 1, 0, 25, 100}},
    };
    // clang-format on
    Hosted h;
    orvtest::expectFactoryPresets(
        h, presets,
        [&] {
            h.set(kAutoGain, 0);
            h.set(kOutputGain, -5);
            h.set(kMeter, 2);
        },
        [&](const orv::PresetDef&) {
            EXPECT_EQ(h.get(kMeter), 2.0f);
            orvtest::expectLockHolds(h, kAutoGain, kOutputGain);
        });
}

// After Initialize and after Reset: VU -20, GAIN REDUCTION 0, AUTO MAKEUP 0, ABOVE THRESHOLD -30.
TEST(RmslyUnit, ResetPutsEveryMeterAtRest) {
    Hosted h;
    auto expectRest = [&] {
        EXPECT_EQ(h.get(kVu), -20.0f);
        EXPECT_EQ(h.get(kGainReduction), 0.0f);
        EXPECT_EQ(h.get(kAutoMakeup), 0.0f);
        EXPECT_EQ(h.get(kAboveThreshold), -30.0f);
    };
    expectRest();
    h.set(kMeter, 1);
    h.set(kThreshold, -30);
    h.source.amplitude = 0.5;
    h.render(1);
    EXPECT_GT(h.get(kVu), -20.0f);
    EXPECT_LT(h.get(kGainReduction), -10.0f);
    EXPECT_GT(h.get(kAutoMakeup), 1.0f);
    EXPECT_GT(h.get(kAboveThreshold), 20.0f);
    ASSERT_EQ(AudioUnitReset(h.au, kAudioUnitScope_Global, 0), noErr);
    expectRest();
}
