// The Reelvo bundle from the build's Components folder, driven through the Audio Unit API.
#include "plugins/colour/Reelvo/ReelvoIdentity.h"
#include "plugins/colour/Reelvo/ReelvoParams.h"
#include "support/HostedEffect.h"

#include <AudioToolbox/AudioToolbox.h>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

namespace {

using namespace orv::reelvo;

using orvtest::HostedEffect;

// Checks what a host sees of the unit: its reported latency, the values left by its factory
// presets, and its meters at rest and after a reset. The latency read from the property is
// compared with a formula recomputed here from the sample rate alone, while parameter values are
// set and read through the hosting helper. Rendering comes between a change and a reading where
// the result could depend on processed audio.
double latencyOf(AudioUnit au) {
    // Starts at a value no real latency has, so a failed read cannot pass for a correct one.
    Float64 seconds = -1;
    UInt32 size = sizeof seconds;
    EXPECT_EQ(AudioUnitGetProperty(au, kAudioUnitProperty_Latency, kAudioUnitScope_Global, 0,
                                   &seconds, &size),
              noErr);
    return seconds;
}

// trunc(centre) / (2 fs), centre = ceil(2.1 (wow + flutter excursion)) + 8 in float.
double expectedLatency(double rate) {
    // Kept in float, because a rounding difference just before the ceil could move the result by a
    // whole sample.
    const float r2 = static_cast<float>(rate + rate);
    const float centre =
        std::ceil(2.1f * (r2 * 0.0336f / 5.6548667f + r2 * 0.0056000003f / 50.265484f)) + 8.0f;
    // At 48000 the sum is about 581.1, times 2.1 is 1220.3, rounded up to 1221, plus 8 is 1229;
    // divided by 96000 that is about 12.8 ms.
    return std::trunc(double(centre)) / double(r2);
}

TEST(ReelvoUnit, LatencyIsTheDelayCentreWhateverTheSettings) {
    {
        // Before the first Initialize: the engine's construction values.
        AudioComponentDescription d{kAudioUnitType_Effect, orvtest::fourCC(kIdentity.subtype),
                                    orvtest::fourCC("Qvrl"), 0, 0};
        AudioUnit au = nullptr;
        ASSERT_EQ(AudioComponentInstanceNew(AudioComponentFindNext(nullptr, &d), &au), noErr);
        EXPECT_DOUBLE_EQ(latencyOf(au), 64.0 / 96000.0);
        AudioComponentInstanceDispose(au);
    }
    for (double rate : {44100.0, 48000.0, 96000.0}) {
        HostedEffect h(kIdentity.subtype, 2, rate);
        EXPECT_DOUBLE_EQ(latencyOf(h.au), expectedLatency(rate)) << rate;
        for (auto [machine, speed, wow] : {std::array<float, 3>{2, 0, 10}, {1, 1, 5}}) {
            h.set(kMachine, machine);
            h.set(kSpeed, speed);
            h.set(kWow, wow);
            // Gives the new settings audio to take effect on before the latency is read again.
            h.render(0.05);
            EXPECT_DOUBLE_EQ(latencyOf(h.au), expectedLatency(rate));
        }
    }
    // Pins the helper itself to a number worked out by hand.
    EXPECT_DOUBLE_EQ(expectedLatency(48000.0), 1229.0 / 96000.0);
}

TEST(ReelvoUnit, PresetsSetTheirValuesUnderTheAutoGainLock) {
    HostedEffect h(kIdentity.subtype);
    const auto presets = factoryPresets();
    for (SInt32 n = 0; n < static_cast<SInt32>(presets.size()); ++n) {
        // Moves LEVEL OUT off its place first, unless the preset before left the lock on, so a
        // preset that fails to write it is noticed.
        h.set(kLevelOut, 5);
        ASSERT_EQ(h.choosePreset(n), noErr);
        const auto& values = presets[n].values;
        const bool autoOn = values[kAutoGain] >= 0.5f;
        // The first preset is the one with AUTO GAIN off, so both sides of the lock are covered.
        EXPECT_EQ(autoOn, n != 0) << presets[n].name;
        for (unsigned id = 0; id < values.size(); ++id)
            EXPECT_EQ(h.get(id), id == kLevelOut && autoOn ? 0.0f : values[id])
                << presets[n].name << " " << kParams[id].name;
        // While AUTO GAIN is on, LEVEL OUT stays at 0 dB.
        h.set(kLevelOut, 6);
        // With the lock on the write of 6 is dropped; with it off, the value must go through.
        EXPECT_EQ(h.get(kLevelOut), autoOn ? 0.0f : 6.0f);
    }
}

TEST(ReelvoUnit, MetersRestAfterReset) {
    HostedEffect h(kIdentity.subtype);
    h.source.amplitude = 0.25;
    // Read before any audio, so this is the value at construction.
    EXPECT_EQ(h.get(kTapeLevel), -20.0f);
    h.set(kAutoGain, 1);
    h.render(0.6);
    EXPECT_GT(h.get(kTapeLevel), -10.0f);
    EXPECT_NE(h.get(kAutoMakeup), 0.0f);
    // No audio is rendered after this, so the reset alone must bring both meters back.
    ASSERT_EQ(AudioUnitReset(h.au, kAudioUnitScope_Global, 0), noErr);
    EXPECT_EQ(h.get(kTapeLevel), -20.0f);
    EXPECT_EQ(h.get(kAutoMakeup), 0.0f);
}

} // namespace
