// The Arcmu bundle from the build's Components folder, driven through the Audio Unit API.
#include "plugins/compressors/Arcmu/ArcmuIdentity.h"
#include "plugins/compressors/Arcmu/ArcmuParams.h"
#include "support/FactoryPresets.h"
#include "support/HostedEffect.h"

#include <AudioToolbox/AudioToolbox.h>

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string_view>
#include <vector>

namespace {

using namespace orv::arcmu;

double dbToAmp(double db) {
    return std::pow(10.0, db / 20.0);
}

// One Arcmu instance opened through the component registry, with no make-up and no colour.
struct Hosted : orvtest::HostedEffect {
    explicit Hosted(UInt32 channels = 2) : HostedEffect(kIdentity.subtype, channels, 48000) {
        set(kAutoGain, 0);
        set(kAnalog, 0);
        source.freq = 1000; // enough samples per cycle for the mean magnitude of 2/pi
    }
};

} // namespace

// The output needles take the output peak times 1.1107 and +18 dB (Output +4) or +8 dB (Output
// +10): the same tone reads 10 dB lower on Output +10, and OUTPUT VU always reads the +18 dB
// scale. A METER value of 1.5 selects Output +10, 1.4 Output +4. Without reduction the
// gain-reduction needle settles at 0 dB.
TEST(ArcmuUnit, MeterModesAndNeedles) {
    struct Case {
        float meter;
        double scale;
    } const cases[] = {{1, 7.943283}, {1.4f, 7.943283}, {2, 2.5118864}, {1.5f, 2.5118864}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.meter);
        Hosted h;
        h.set(kThreshold, 0);
        h.set(kMeter, k.meter);
        h.source.amplitude = std::sqrt(2.0) * dbToAmp(-18);
        h.render(1.5);
        // A needle settles on the mean magnitude of the output sine, 2/pi of its peak.
        const double meanMagnitude = 2 / std::numbers::pi * h.source.amplitude * 1.1107;
        EXPECT_NEAR(h.get(kVu), 20 * std::log10(meanMagnitude * k.scale), 0.1);
        EXPECT_NEAR(h.get(kOutputVu), 20 * std::log10(meanMagnitude * 7.943283), 0.1);
        EXPECT_EQ(h.get(kGainReduction), 0.0f);
        EXPECT_NEAR(h.get(kGrMeter), 0.0, 0.01);
    }
}

// On Gain Reduction the main needle and GR METER show the deepest gain change, which GAIN
// REDUCTION reads directly; AUTO GAIN makes up about as much as is taken away.
TEST(ArcmuUnit, GainReductionMetersAndAutoMakeup) {
    Hosted h;
    h.set(kAutoGain, 1);
    h.set(kThreshold, -30);
    h.set(kRatio, 20);
    h.set(kSoftKnee, 0);
    // 10 dB over: -(1 - 1/20) 10 = -9.5 dB.
    h.source.amplitude = dbToAmp(-20);
    h.render(6);
    EXPECT_NEAR(h.get(kGainReduction), -9.5, 0.1);
    // The needle rests on the mean of the slightly rippling gain.
    EXPECT_NEAR(h.get(kVu), -9.5, 0.3);
    EXPECT_NEAR(h.get(kGrMeter), h.get(kVu), 1e-6);
    EXPECT_NEAR(h.get(kAutoMakeup), 9.5, 0.5);
    EXPECT_EQ(h.get(kMakeup), 0.0f);
}

// Every factory preset by name and value, METER never applied ("Vari Glow" stores 1 there);
// "Vari Glow" sets MAKEUP 8 with AUTO GAIN off; with AUTO GAIN on ("Default") MAKEUP stays 0.
TEST(ArcmuUnit, FactoryPresetsWithTheLockPair) {
    std::vector<orv::PresetDef> presets = factoryPresets();
    for (orv::PresetDef& p : presets)
        p.values.resize(kMeter);
    Hosted h;
    orvtest::expectFactoryPresets(
        h, presets, [&] { h.set(kMeter, 2); },
        [&](const orv::PresetDef& preset) {
            const std::string_view name = preset.name;
            EXPECT_EQ(h.get(kMeter), 2.0f);
            if (name == "Vari Glow") {
                EXPECT_EQ(h.get(kMakeup), 8.0f);
                EXPECT_EQ(h.get(kAutoGain), 0.0f);
            }
            if (name == "Default") {
                EXPECT_EQ(h.get(kAutoGain), 1.0f);
            }
            orvtest::expectLockHolds(h, kAutoGain, kMakeup);
        });
}

// After Initialize and after Reset the meters rest: VU and OUTPUT VU -20, the others 0.
TEST(ArcmuUnit, ResetPutsEveryMeterAtRest) {
    Hosted h;
    auto expectRest = [&] {
        EXPECT_EQ(h.get(kVu), -20.0f);
        EXPECT_EQ(h.get(kGainReduction), 0.0f);
        EXPECT_EQ(h.get(kAutoMakeup), 0.0f);
        EXPECT_EQ(h.get(kGrMeter), 0.0f);
        EXPECT_EQ(h.get(kOutputVu), -20.0f);
    };
    expectRest();
    h.set(kAutoGain, 1);
    h.set(kMeter, 1);
    h.set(kThreshold, -30);
    h.source.amplitude = 0.5;
    h.render(1);
    EXPECT_GT(h.get(kVu), -20.0f);
    EXPECT_LT(h.get(kGainReduction), -5.0f);
    EXPECT_LT(h.get(kGrMeter), -3.0f);
    EXPECT_GT(h.get(kAutoMakeup), 1.0f);
    EXPECT_GT(h.get(kOutputVu), -20.0f);
    ASSERT_EQ(AudioUnitReset(h.au, kAudioUnitScope_Global, 0), noErr);
    expectRest();
}

// A mono instance runs one channel; its gain reduction reads from that channel alone.
TEST(ArcmuUnit, MonoCompresses) {
    Hosted h(1);
    h.set(kThreshold, -30);
    h.set(kRatio, 20);
    h.set(kSoftKnee, 0);
    h.source.amplitude = dbToAmp(-20);
    h.render(3);
    EXPECT_NEAR(h.get(kGainReduction), -9.5, 0.1);
}
