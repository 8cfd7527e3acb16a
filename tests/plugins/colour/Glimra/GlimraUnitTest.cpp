// The Glimra bundle from the build's Components folder, driven through the Audio Unit API.
#include "plugins/colour/Glimra/GlimraIdentity.h"
#include "plugins/colour/Glimra/GlimraParams.h"
#include "support/FactoryPresets.h"
#include "support/HostedEffect.h"

#include <AudioToolbox/AudioToolbox.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace orv::glimra;

using orvtest::HostedEffect;

TEST(GlimraUnit, PresetsSetTheirValuesUnderTheAutoGainLock) {
    HostedEffect h(kIdentity.subtype);
    // After construction AUTO GAIN is on and holds LEVEL OUT at 0 dB.
    EXPECT_EQ(h.get(kAutoGain), 1.0f);
    h.set(kLevelOut, 6);
    EXPECT_EQ(h.get(kLevelOut), 0.0f);
    orvtest::expectFactoryPresets(
        h, factoryPresets(),
        [&] {
            h.set(kAutoGain, 0);
            h.set(kLevelOut, 5);
        },
        [&](const orv::PresetDef& preset) {
            // Every preset turns AUTO GAIN on; "Default" raises LEVEL IN by 12 dB at MIX 60 %,
            // the others run at unity and MIX 100 %.
            const bool isDefault = preset.name == std::string("Default");
            EXPECT_EQ(h.get(kAutoGain), 1.0f);
            EXPECT_EQ(h.get(kLevelIn), isDefault ? 12.0f : 0.0f);
            EXPECT_EQ(h.get(kMix), isDefault ? 60.0f : 100.0f);
            orvtest::expectLockHolds(h, kAutoGain, kLevelOut);
        });
    h.set(kAutoGain, 0);
    h.set(kLevelOut, 6);
    EXPECT_EQ(h.get(kLevelOut), 6.0f);
}

// The last rendered slice of channel 0 with LOW DRIVE 10 alone on a 7.5 kHz sine at LOW FREQ
// `lowFreq`.
std::vector<float> lowBandSlice(float lowFreq) {
    HostedEffect h(kIdentity.subtype, 1);
    h.source.amplitude = 0.3;
    h.source.freq = 7500;
    h.set(kLowDrive, 10);
    h.set(kMidDrive, 0);
    h.set(kHighDrive, 0);
    h.set(kLowFreq, lowFreq);
    h.render(0.1);
    return h.out[0];
}

TEST(GlimraUnit, FreqPositionsRoundHalfUp) {
    // 2.4 selects "7 kHz", 2.5 "8 kHz".
    const auto at7 = lowBandSlice(2), at8 = lowBandSlice(3);
    EXPECT_NE(at7, at8);
    EXPECT_EQ(lowBandSlice(2.4f), at7);
    EXPECT_EQ(lowBandSlice(2.5f), at8);
}

TEST(GlimraUnit, MetersRestAfterResetAndNoLatency) {
    HostedEffect h(kIdentity.subtype);
    EXPECT_EQ(h.latencySamples(), 0.0);
    EXPECT_EQ(h.get(kSaturation), -20.0f);
    h.source.amplitude = 0.25;
    h.source.freq = 9000;
    h.render(0.5);
    EXPECT_GT(h.get(kSaturation), -20.0f);
    EXPECT_NE(h.get(kAutoMakeup), 0.0f);
    ASSERT_EQ(AudioUnitReset(h.au, kAudioUnitScope_Global, 0), noErr);
    EXPECT_EQ(h.get(kSaturation), -20.0f);
    EXPECT_EQ(h.get(kAutoMakeup), 0.0f);
}

} // namespace
