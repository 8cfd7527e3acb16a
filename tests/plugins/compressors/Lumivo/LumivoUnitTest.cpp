// The Lumivo bundle from the build's Components folder, driven through the Audio Unit API.
#include "plugins/compressors/Lumivo/LumivoIdentity.h"
#include "plugins/compressors/Lumivo/LumivoParams.h"
#include "support/FactoryPresets.h"
#include "support/HostedEffect.h"

#include <AudioToolbox/AudioToolbox.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string_view>
#include <vector>

namespace {

using namespace orv::lumivo;

double dbToAmp(double db) {
    return std::pow(10.0, db / 20.0);
}

// One Lumivo instance opened through the component registry, with no make-up and a near-linear
// colour.
struct Hosted : orvtest::HostedEffect {
    explicit Hosted(UInt32 channels = 2) : HostedEffect(kIdentity.subtype, channels, 48000) {
        set(kAutoGain, 0);
        set(kAnalog, 0);
        source.freq = 4000;
    }
    // GAIN REDUCTION after each 512-frame slice of `seconds`.
    std::vector<float> reductionTrace(double seconds) {
        std::vector<float> trace;
        for (long s = 0; s < std::lround(seconds * 48000 / 512); ++s) {
            render(512 / 48000.0);
            trace.push_back(get(kGainReduction));
        }
        return trace;
    }
};

} // namespace

// Output +4 and Output +10 drive the needle with the output peak times 1.1107 and +18 dB or
// +8 dB: the same tone reads 10 dB lower on Output +10.
TEST(LumivoUnit, OutputMeterModesReadTenDecibelsApart) {
    double reading[2] = {};
    for (int mode : {1, 2}) {
        Hosted h;
        h.set(kThreshold, 0);
        h.set(kMeter, static_cast<float>(mode));
        h.source.freq = 1000; // enough samples per cycle for the mean magnitude of 2/pi
        h.source.amplitude = std::sqrt(2.0) * dbToAmp(-18);
        h.render(1.5);
        // The needle settles on the mean magnitude of the output sine, 2/pi of its peak.
        const double scale = mode == 1 ? 7.943283 : 2.5118864;
        const double expected =
            20 * std::log10(2 / std::numbers::pi * h.source.amplitude * 1.1107 * scale);
        reading[mode - 1] = h.get(kVu);
        EXPECT_NEAR(reading[mode - 1], expected, 0.1) << "mode " << mode;
        EXPECT_EQ(h.get(kGainReduction), 0.0f);
    }
    EXPECT_NEAR(reading[0] - reading[1], 10.0, 0.02);
}

// In Compression the needle shows the gain; AUTO GAIN makes up about as much as is taken away.
TEST(LumivoUnit, CompressionNeedleAndAutoMakeup) {
    Hosted h;
    h.set(kAutoGain, 1);
    h.set(kThreshold, -20);
    h.set(kRatio, 3);
    // 9 dB above the threshold: -(1 - 1/3) 9 = -6 dB.
    h.source.amplitude = dbToAmp(-11);
    h.render(8);
    EXPECT_NEAR(h.get(kGainReduction), -6, 0.1);
    EXPECT_NEAR(h.get(kVu), -6, 0.15);
    EXPECT_NEAR(h.get(kAutoMakeup), 6, 0.3);
    EXPECT_EQ(h.get(kGain), 0.0f);
}

// Every factory preset by name; "Creamy Vocal" sets GAIN 9.5 with AUTO GAIN off and leaves
// METER alone; the timing modes of the presets that leave Fixed; with AUTO GAIN on, GAIN is 0.
TEST(LumivoUnit, FactoryPresetsWithTheLockPair) {
    // The table's presets up to METER, which they leave alone.
    std::vector<orv::PresetDef> presets = factoryPresets();
    for (orv::PresetDef& p : presets)
        p.values.resize(kMeter);
    Hosted h;
    orvtest::expectFactoryPresets(
        h, presets, [&] { h.set(kMeter, 2); },
        [&](const orv::PresetDef& preset) {
            const std::string_view name = preset.name;
            EXPECT_EQ(h.get(kMeter), 2.0f);
            const float timing = name == "Drum Room Tube"                            ? 1.0f
                                 : name == "Vocal Upfront" || name == "Mix Bus Warm" ? 2.0f
                                                                                     : 0.0f;
            EXPECT_EQ(h.get(kTiming), timing);
            if (name == "Creamy Vocal") {
                EXPECT_EQ(h.get(kGain), 9.5f);
                EXPECT_EQ(h.get(kAutoGain), 0.0f);
            }
            orvtest::expectLockHolds(h, kAutoGain, kGain);
        });
}

// ATTACK/RELEASE reaches the engine rounded: 1.5 is Fixed + Manual, unlike Manual.
TEST(LumivoUnit, AttackRelease15IsFixedPlusManual) {
    auto trace = [](float timing) {
        Hosted h;
        h.set(kTiming, timing);
        h.set(kThreshold, -30);
        h.set(kRelease, 0.05f);
        h.source.amplitude = 0.5;
        std::vector<float> t = h.reductionTrace(1.0);
        h.source.amplitude = 0;
        const std::vector<float> tail = h.reductionTrace(0.3);
        t.insert(t.end(), tail.begin(), tail.end());
        return t;
    };
    const std::vector<float> halfway = trace(1.5f);
    EXPECT_EQ(halfway, trace(2.0f));
    EXPECT_NE(halfway, trace(1.0f));
    EXPECT_NE(halfway, trace(0.0f));
}

// After Initialize and after Reset the meters rest: VU -20, GAIN REDUCTION 0, AUTO MAKEUP 0.
TEST(LumivoUnit, ResetPutsEveryMeterAtRest) {
    Hosted h;
    auto expectRest = [&] {
        EXPECT_EQ(h.get(kVu), -20.0f);
        EXPECT_EQ(h.get(kGainReduction), 0.0f);
        EXPECT_EQ(h.get(kAutoMakeup), 0.0f);
    };
    expectRest();
    h.set(kAutoGain, 1);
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
