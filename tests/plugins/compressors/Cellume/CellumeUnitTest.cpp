// The Cellume bundle from the build's Components folder, driven through the Audio Unit API.
#include "plugins/compressors/Cellume/CellumeIdentity.h"
#include "plugins/compressors/Cellume/CellumeModel.h"
#include "plugins/compressors/Cellume/CellumeParams.h"
#include "support/FactoryPresets.h"
#include "support/HostedEffect.h"

#include <AudioToolbox/AudioToolbox.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string_view>
#include <vector>

using namespace cellumetest;

namespace {

using namespace orv::cellume;

struct Hosted : orvtest::HostedEffect {
    explicit Hosted(UInt32 channels = 2, double rate = 48000)
        : HostedEffect(orv::cellume::kIdentity.subtype, channels, rate) {}
};

} // namespace

// The meters: in "Gain Reduction" mode the needle follows the cell's gain, GAIN REDUCTION shows
// it; the output modes scale the output peak by +18 dB ("Output +4") or +8 dB ("Output +10", also
// reached by METER 1.5), so a sine at -18 or -8 dBFS RMS reads 0 dB.
TEST(CellumeUnit, MeterModes) {
    struct Case {
        float meter;
        double rmsDb;
        UInt32 channels;
    } const cases[] = {{1, -18, 2}, {1, -12, 1}, {2, -8, 2}, {1.5f, -8, 1}, {2, -20, 2}};
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << "METER " << k.meter << ", " << k.rmsDb << " dBFS RMS");
        Hosted h(k.channels);
        h.set(kPeakReduction, 0);
        h.set(kAnalog, 0);
        h.set(kMeter, k.meter);
        h.source.amplitude = std::sqrt(2.0) * dbToAmp(k.rmsDb);
        h.render(1.5);
        // The needle settles on the mean magnitude of the output sine, 2/pi of its peak.
        const double scale = k.meter < 1.5f ? dbToAmp(18) : dbToAmp(8);
        const double reading =
            20 * std::log10(2 / std::numbers::pi * h.source.amplitude * 1.1107 * scale);
        EXPECT_NEAR(h.get(kVu), std::clamp(reading, -20.0, 3.0), 0.1);
        EXPECT_EQ(h.get(kGainReduction), 0.0f);
    }

    Hosted h;
    h.set(kPeakReduction, 40);
    h.set(kMeter, 0);
    h.source.amplitude = dbToAmp(-10);
    h.render(4);
    const double gr = settle(40, 0, 0, 1000, -10, 48000).meanDb;
    EXPECT_NEAR(h.get(kGainReduction), gr, 0.15);
    EXPECT_NEAR(h.get(kVu), gr, 0.15);
    EXPECT_NEAR(h.get(kAutoMakeup), -1.034 * gr, 0.3);
}

// Every factory preset sets its values, never METER, VU or GAIN REDUCTION, and obeys the lock
// pair: "Default" turns AUTO GAIN on and GAIN reads 0; the others set GAIN with AUTO GAIN off.
TEST(CellumeUnit, FactoryPresetsWithTheLockPair) {
    // PEAK REDUCTION .. MIX
    // clang-format off
    const std::vector<orv::PresetDef> presets = {
        {"Default", {40, 0, 0, 0, 50, 100}},
        {"Smooth Vocal", {50, 4.5f, 0, 25, 50, 100}},
        {"Vocal Limit", {60, 12.5f, 1, 30, 50, 100}},
        {"Bass Leveler", {55, 5.5f, 0, 0, 65, 100}},
        {"Drum Bus Glue", {45, 7, 1, 0, 70, 60}},
        {"Gentle Mix Bus", {25, 1, 0, 0, 40, 100}},
        {"HF Tamer", {45, 4, 0, 100, 40, 100}},
        {"Tube Warmth", {15, 2.5f, 0, 0, 100, 100}},
    };
    // clang-format on
    Hosted h;
    orvtest::expectFactoryPresets(
        h, presets,
        [&] {
            h.set(kAutoGain, 0);
            h.set(kGain, -5);
            h.set(kMeter, 2);
        },
        [&](const orv::PresetDef& preset) {
            EXPECT_EQ(h.get(kAutoGain), std::string_view(preset.name) == "Default" ? 1.0f : 0.0f);
            EXPECT_EQ(h.get(kMeter), 2.0f);
            EXPECT_EQ(h.get(kVu), -20.0f);
            EXPECT_EQ(h.get(kGainReduction), 0.0f);
            orvtest::expectLockHolds(h, kAutoGain, kGain, 10);
        });
}

// After Initialize and after Reset the meters rest: VU -20, GAIN REDUCTION 0, AUTO MAKEUP 0.
TEST(CellumeUnit, ResetPutsEveryMeterAtRest) {
    Hosted h;
    auto expectRest = [&] {
        EXPECT_EQ(h.get(kVu), -20.0f);
        EXPECT_EQ(h.get(kGainReduction), 0.0f);
        EXPECT_EQ(h.get(kAutoMakeup), 0.0f);
    };
    expectRest();
    h.set(kMeter, 1);
    h.set(kPeakReduction, 100);
    h.source.amplitude = 0.5;
    h.render(1);
    EXPECT_GT(h.get(kVu), -20.0f);
    EXPECT_LT(h.get(kGainReduction), -10.0f);
    EXPECT_GT(h.get(kAutoMakeup), 1.0f);
    ASSERT_EQ(AudioUnitReset(h.au, kAudioUnitScope_Global, 0), noErr);
    expectRest();
}
