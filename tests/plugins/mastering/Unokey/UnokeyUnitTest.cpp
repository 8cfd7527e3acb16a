// The Unokey bundle from the build's Components folder, driven through the Audio Unit API.
#include "plugins/mastering/Unokey/UnokeyIdentity.h"
#include "plugins/mastering/Unokey/UnokeyParams.h"
#include "support/HostedEffect.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

using namespace orv::unokey;
using orvtest::HostedEffect;

namespace {

struct Unokey : HostedEffect {
    explicit Unokey(UInt32 channels = 2, double rate = 48000)
        : HostedEffect(kIdentity.subtype, channels, rate) {}

    void play(double db, double seconds) {
        source.amplitude = std::pow(10.0, db / 20);
        render(seconds);
    }
};

} // namespace

// "Default" passes the input delayed by exactly the latency it reports.
TEST(UnokeyUnit, DefaultIsTheReportedDelay) {
    for (auto [rate, latency] : {std::pair{44100.0, 444}, std::pair{48000.0, 468}}) {
        Unokey unit(2, rate);
        EXPECT_NEAR(unit.latencySamples(), latency, 1e-9);
        unit.play(-20, 0.3);
        const long end = unit.source.position;
        for (int i = 0; i < static_cast<int>(HostedEffect::kBlock); ++i) {
            const long n = end - HostedEffect::kBlock + i - latency;
            const double x = std::pow(10.0, -1.0) *
                             std::sin(2 * std::numbers::pi * 1000 * static_cast<double>(n) / rate);
            ASSERT_NEAR(unit.out[0][i], static_cast<float>(x), 1e-6) << rate << " " << i;
        }
    }
    UInt32 size = 0;
    Unokey unit;
    ASSERT_EQ(AudioUnitGetPropertyInfo(unit.au, kAudioUnitProperty_ParameterList,
                                       kAudioUnitScope_Global, 0, &size, nullptr),
              noErr);
    EXPECT_EQ(size / sizeof(AudioUnitParameterID), 16u);
}

TEST(UnokeyUnit, MetersPublishTheEngine) {
    Unokey unit;
    unit.set(kVolume, 5);
    unit.play(-20, 1.5);
    // VU = 20 log10(2 A / pi / 0.9) + 9 for the sine at the output (+5 dB of VOLUME).
    const double a = std::pow(10.0, -15.0 / 20);
    EXPECT_NEAR(unit.get(kVu), 20 * std::log10(2 * a / std::numbers::pi / 0.9) + 9, 0.05);
    EXPECT_EQ(unit.get(kAutoVolume), 5.0f); // AUTO off shows VOLUME
    unit.set(kVolume, 15);
    unit.set(kOutput, 12);
    unit.play(0, 0.5);
    EXPECT_EQ(unit.get(kVu), 0.0f); // clamped at 0, not +3

    // LIMIT GR shows the block's deepest reduction and returns toward 0 in silence.
    const float held = unit.get(kLimitGr);
    ASSERT_LT(held, -6.0f);
    unit.play(-300, 0.05);
    const float releasing = unit.get(kLimitGr);
    EXPECT_GT(releasing, held);
    EXPECT_LT(releasing, -1.0f);
    unit.play(-300, 3.0);
    EXPECT_GT(unit.get(kLimitGr), -0.1f);
}

TEST(UnokeyUnit, ReleaseMaxChangesNothing) {
    const auto output = [](float releaseMax) {
        Unokey unit;
        EXPECT_EQ(unit.choosePreset(3), noErr); // Punchy Drums
        unit.set(kReleaseMax, releaseMax);
        unit.play(-6, 0.3);
        return unit.out[0];
    };
    EXPECT_EQ(output(50), output(500));
}
