// The Ceilra bundle from the build's Components folder, driven through the Audio Unit API.
#include "plugins/mastering/Ceilra/CeilraIdentity.h"
#include "plugins/mastering/common/CeilraParams.h"
#include "support/HostedEffect.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

using namespace orv::ceilra;
using orvtest::HostedEffect;

namespace {

struct Ceilra : HostedEffect {
    explicit Ceilra(UInt32 channels = 2, double rate = 48000)
        : HostedEffect(kIdentity.subtype, channels, rate) {}

    // The last slice of `seconds` of a sine at `db` dBFS.
    std::vector<float> play(double db, double seconds, double freq = 1000) {
        source.amplitude = std::pow(10.0, db / 20);
        source.freq = freq;
        render(seconds);
        return out[0];
    }
};

} // namespace

TEST(CeilraUnit, ListsNineteenParametersAndReportsItsLatency) {
    Ceilra unit;
    UInt32 size = 0;
    ASSERT_EQ(AudioUnitGetPropertyInfo(unit.au, kAudioUnitProperty_ParameterList,
                                       kAudioUnitScope_Global, 0, &size, nullptr),
              noErr);
    EXPECT_EQ(size / sizeof(AudioUnitParameterID), 19u);
    EXPECT_NEAR(unit.latencySamples(), 265, 1e-9);
    Ceilra at44(2, 44100);
    EXPECT_NEAR(at44.latencySamples(), 247, 1e-9);
}

// Stepped values arrive rounded: 0.5 selects the upper position, 0.49 the lower.
TEST(CeilraUnit, IndexedParametersRoundAtOneHalf) {
    const auto output = [](float mode) {
        Ceilra unit(1);
        unit.set(kThreshold, 24);
        unit.set(kDensityMode, mode);
        unit.play(0, 0.1, 50);
        return unit.play(-12, 0.05, 50);
    };
    EXPECT_EQ(output(0.5f), output(1.0f));
    EXPECT_EQ(output(0.49f), output(0.0f));
    EXPECT_NE(output(0.0f), output(1.0f));
}

TEST(CeilraUnit, HiddenParametersChangeNothing) {
    const auto output = [](bool changed) {
        Ceilra unit;
        EXPECT_EQ(unit.choosePreset(5), noErr); // Dense + Clean
        if (changed) {
            unit.set(kRelease, 4);
            unit.set(kTruePeak, 0);
            unit.set(kCleanLink, 70);
            unit.set(kLookAhead, 2);
        }
        unit.play(-3, 0.3);
        return std::vector<float>{unit.get(kDensityGr), unit.get(kCleanGr), unit.get(kLufs),
                                  unit.out[0][100], unit.out[1][300]};
    };
    EXPECT_EQ(output(true), output(false));
}

TEST(CeilraUnit, MetersReadTheEngine) {
    Ceilra unit;
    unit.set(kThreshold, 24);
    unit.play(0, 1.0);
    EXPECT_NEAR(unit.get(kDensityGr), -23.9, 0.1);

    // Loudness of a -20 dBFS stereo sine through the K-weighting; peaks of the block.
    Ceilra quiet;
    quiet.set(kDensityOn, 0);
    quiet.set(kCleanOn, 0);
    quiet.play(-20, 5.0);
    EXPECT_NEAR(quiet.get(kLufs), -20.26, 0.03);
    EXPECT_NEAR(quiet.get(kOutL), -20.0, 0.05);
    EXPECT_NEAR(quiet.get(kPeakR), -20.0, 0.05);
    EXPECT_EQ(quiet.get(kPushApplied), 0.0f);
    // Silence: block peaks drop at once, holds fall over 1.5 s.
    quiet.play(-200, 0.2);
    EXPECT_EQ(quiet.get(kOutL), -60.0f);
    EXPECT_LT(quiet.get(kPeakL), -20.0f);
    EXPECT_GT(quiet.get(kPeakL), -60.0f);

    Ceilra mono(1);
    mono.play(-6, 0.3);
    EXPECT_EQ(mono.get(kOutR), mono.get(kOutL));
    EXPECT_EQ(mono.get(kPeakR), mono.get(kPeakL));
}
