// The Pinchar bundle from the build's Components folder, driven through the Audio Unit API.
#include "plugins/compressors/Pinchar/PincharIdentity.h"
#include "plugins/compressors/Pinchar/PincharModel.h"
#include "plugins/compressors/Pinchar/PincharParams.h"
#include "support/FactoryPresets.h"
#include "support/HostedEffect.h"

#include <AudioToolbox/AudioToolbox.h>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <numbers>
#include <vector>

using namespace pinchartest;

namespace {

using namespace orv::pinchar;

struct Hosted : orvtest::HostedEffect {
    explicit Hosted(UInt32 channels = 2, double rate = 48000)
        : HostedEffect(orv::pinchar::kIdentity.subtype, channels, rate) {
        set(kAutoGain, 0);
        set(kAnalog, 0);
        set(kAttack, 7);
        set(kRelease, 1);
    }
};

} // namespace

// The GR position shows the gain; Output +8 reads 8 dB below Output +4; RATIO positions round
// (3.4 is 20:1, 3.6 ALL).
TEST(PincharUnit, MetersAndRatioRounding) {
    const struct {
        float ratio;
        int row;
    } rows[] = {{3.4f, 3}, {3.6f, 4}, {0, 0}};
    for (const auto& k : rows) {
        SCOPED_TRACE(testing::Message() << "RATIO " << k.ratio);
        Hosted h;
        h.set(kRatio, k.ratio);
        h.set(kMeter, 0);
        h.source.amplitude = dbToAmp(-6);
        h.render(1.0);
        const double gr = target(k.row, -6);
        EXPECT_NEAR(h.get(kGainReduction), gr, 0.15);
        EXPECT_NEAR(h.get(kVu), std::max(gr, -20.0), 0.3);
    }

    std::array<float, 3> vu{};
    for (int mode : {1, 2}) {
        Hosted h(1);
        h.set(kMeter, static_cast<float>(mode));
        h.source.amplitude = std::sqrt(2.0) * dbToAmp(-30);
        h.render(1.5);
        vu[mode] = h.get(kVu);
        EXPECT_EQ(h.get(kGainReduction), 0.0f);
    }
    // The needle settles on the mean magnitude of the output sine, 2/pi of its peak.
    const double reading =
        20 * std::log10(2 / std::numbers::pi * std::sqrt(2.0) * 1.1107) - 30 + 18;
    EXPECT_NEAR(vu[1], reading, 0.1);
    EXPECT_NEAR(vu[2], vu[1] - 8, 0.05);
}

// Every factory preset sets its values, leaves METER alone and obeys the lock pair.
TEST(PincharUnit, FactoryPresetsWithTheLockPair) {
    // INPUT .. MIX
    // clang-format off
    const std::vector<orv::PresetDef> presets = {
        {"Default", {0, 0, 3, 5, 0, 1, 50, 100}},
        {"Vocal Grab", {12, 5.5f, 3, 6, 0, 0, 50, 100}},
        {"Drum Smash", {25, 14, 6, 7, 4, 0, 70, 40}},
        {"Bass Control", {10, 7.5f, 2, 4, 1, 0, 50, 100}},
        {"Room Crush", {30, 10, 7, 7, 4, 0, 80, 100}},
        {"Gentle Peak", {5, 8, 2, 4, 0, 0, 40, 100}},
        {"Guitar Bite", {15, 5, 4, 6, 2, 0, 60, 100}},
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
TEST(PincharUnit, ResetPutsEveryMeterAtRest) {
    Hosted h;
    auto expectRest = [&] {
        EXPECT_EQ(h.get(kVu), -20.0f);
        EXPECT_EQ(h.get(kGainReduction), 0.0f);
        EXPECT_EQ(h.get(kAutoMakeup), 0.0f);
    };
    expectRest();
    h.set(kMeter, 1);
    h.set(kAutoGain, 1);
    h.set(kInput, 20);
    h.source.amplitude = 0.5;
    h.render(1);
    EXPECT_GT(h.get(kVu), -20.0f);
    EXPECT_LT(h.get(kGainReduction), -10.0f);
    EXPECT_GT(h.get(kAutoMakeup), 1.0f);
    ASSERT_EQ(AudioUnitReset(h.au, kAudioUnitScope_Global, 0), noErr);
    expectRest();
}
