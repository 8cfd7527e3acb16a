// The Thrusta bundle from the build's Components folder, driven through the Audio Unit API.
#include "plugins/compressors/Thrusta/ThrustaIdentity.h"
#include "plugins/compressors/Thrusta/ThrustaParams.h"
#include "plugins/compressors/Thrusta/ThrustaTestSignals.h"
#include "support/FactoryPresets.h"
#include "support/HostedEffect.h"

#include <AudioToolbox/AudioToolbox.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

using namespace thrustatest;

namespace {

using namespace orv::thrusta;

// One Thrusta instance opened through the component registry.
struct Hosted : orvtest::HostedEffect {
    explicit Hosted(UInt32 channels = 2, double rate = 48000)
        : HostedEffect(orv::thrusta::kIdentity.subtype, channels, rate) {}
};

// Settings that leave a tone below the threshold unchanged apart from the tube stage's trace.
void plainSettings(Hosted& h) {
    h.set(kAutoGain, 0);
    h.set(kAnalog, 0);
    h.set(kThrust, 0);
    h.set(kThreshold, 0);
}

} // namespace

// Output modes drive the needle with the output peak times 1.1107 and +18 dB ("Output +4") or
// +8 dB ("Output +10"), so a sine at -18 or -8 dBFS RMS reads 0 dB; the meter holds -20..+3 dB.
TEST(ThrustaUnit, OutputMeterModesScaleTheNeedle) {
    struct Case {
        int mode;
        double rmsDb;
        UInt32 channels;
    } const cases[] = {{1, -18, 2}, {1, -24, 2}, {1, -12, 2}, {2, -8, 1}, {2, -18, 2}, {1, -40, 2}};
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << k.mode << ", " << k.rmsDb << " dBFS RMS");
        Hosted h(k.channels);
        plainSettings(h);
        h.set(kMeter, static_cast<float>(k.mode));
        h.source.amplitude = std::sqrt(2.0) * dbToAmp(k.rmsDb);
        h.render(1.5);
        // The needle settles on the mean magnitude of the output sine, 2/pi of its peak.
        const double scale = k.mode == 1 ? dbToAmp(18) : dbToAmp(8);
        const double reading =
            20 * std::log10(2 / std::numbers::pi * h.source.amplitude * 1.1107 * scale);
        EXPECT_NEAR(h.get(kVu), std::clamp(reading, -20.0, 3.0), 0.1);
        EXPECT_EQ(h.get(kGainReduction), 0.0f);
    }
}

// "Gain Reduction" mode: the needle rests at 0 dB and falls with the reduction of the more
// reduced channel; GAIN REDUCTION shows that reduction down to -40 dB, AUTO MAKEUP the make-up.
// Indexed values reach the engine rounded: RATIO 2.5 is "4:1", 2.49 is "3:1".
TEST(ThrustaUnit, GainReductionMetersAndRounding) {
    struct Case {
        float ratio;
        double levelDb;
        double threshold;
        UInt32 channels;
        bool leftOnly;
    } const cases[] = {
        {3, 0, -16, 2, false}, {2.5f, 0, -16, 1, false}, {2.49f, 0, -16, 2, false},
        {6, -3, -30, 2, true}, {6, 12, -40, 1, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << "RATIO " << k.ratio << ", " << k.levelDb << " dB over "
                                        << k.threshold << ", " << k.channels << " channels");
        Hosted h(k.channels);
        plainSettings(h);
        h.set(kRatio, k.ratio);
        h.set(kKnee, 0);
        h.set(kThreshold, static_cast<float>(k.threshold));
        h.source.freq = 4000;
        h.source.amplitude = dbToAmp(k.levelDb);
        h.source.firstChannelOnly = k.leftOnly;
        h.render(1.5);
        const double gr =
            steadyGainReduction(false, static_cast<int>(k.ratio + 0.5f), 0, k.levelDb, k.threshold);
        EXPECT_NEAR(h.get(kGainReduction), gr, 0.15);
        EXPECT_NEAR(h.get(kVu), std::max(gr, -20.0), 0.15);
        EXPECT_EQ(h.get(kAutoMakeup), 0.0f);
    }

    // A steady 6 dB of reduction with AUTO GAIN on is made up by about +6 dB.
    Hosted h;
    h.set(kThreshold, -8);
    h.set(kRatio, 3);
    h.set(kKnee, 0);
    h.set(kThrust, 0);
    h.source.amplitude = 1;
    h.render(8);
    EXPECT_NEAR(h.get(kGainReduction), -6, 0.15);
    EXPECT_NEAR(h.get(kAutoMakeup), 6, 0.2);
}

// Every factory preset sets its values, leaves METER as the user set it and obeys the lock
// pair: with AUTO GAIN on OUTPUT is held at 0; presets with AUTO GAIN off set OUTPUT themselves.
TEST(ThrustaUnit, FactoryPresetsWithTheLockPair) {
    // THRESHOLD .. MIX
    // clang-format off
    const std::vector<orv::PresetDef> presets = {
        {"Default", {-16, 3, 5, 2, 1, 1, 0, 0, 1, 100, 50, 100}},
        {"Drum Bus Punch", {-22, 3, 5, 1, 0, 2, 0, 7, 0, 100, 60, 100}},
        {"Mix Bus Glue", {-14, 1, 6, 2, 2, 1, 1, 2.5f, 0, 100, 50, 100}},
        {"Snare Snap", {-24, 4, 4, 0, 0, 2, 0, 9.5f, 0, 100, 60, 100}},
        {"Vocal Forward", {-22, 2, 3, 2, 1, 0, 1, 9.5f, 0, 100, 45, 100}},
        {"Bass Tight", {-20, 3, 5, 2, 1, 1, 0, 7.5f, 0, 100, 55, 100}},
        {"Room Slam", {-30, 6, 0, 0, 0, 2, 0, 17.5f, 0, 100, 70, 50}},
        {"Gentle Master", {-10, 0, 6, 3, 2, 1, 1, 1, 0, 100, 30, 100}},
    };
    // clang-format on
    Hosted h;
    orvtest::expectFactoryPresets(
        h, presets,
        [&] {
            h.set(kAutoGain, 0);
            h.set(kOutput, -5);
            h.set(kMeter, 2);
        },
        [&](const orv::PresetDef&) {
            EXPECT_EQ(h.get(kMeter), 2.0f);
            orvtest::expectLockHolds(h, kAutoGain, kOutput);
        });
}

// After Initialize and after Reset the meters rest: VU -20, GAIN REDUCTION 0, AUTO MAKEUP 0.
TEST(ThrustaUnit, ResetPutsEveryMeterAtRest) {
    Hosted h;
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
    EXPECT_LT(h.get(kGainReduction), -10.0f);
    EXPECT_GT(h.get(kAutoMakeup), 1.0f);
    ASSERT_EQ(AudioUnitReset(h.au, kAudioUnitScope_Global, 0), noErr);
    expectRest();
}
