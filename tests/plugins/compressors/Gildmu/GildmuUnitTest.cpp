// The Gildmu bundle from the build's Components folder, driven through the Audio Unit API.
#include "plugins/compressors/Gildmu/GildmuIdentity.h"
#include "plugins/compressors/Gildmu/GildmuParams.h"

#include "GildmuTestLaws.h"
#include "support/FactoryPresets.h"
#include "support/HostedEffect.h"

#include <AudioToolbox/AudioToolbox.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>

using namespace gildmutest;
using namespace orv::gildmu;

namespace {

// One Gildmu instance opened through the component registry, with a clean tube stage and no
// automatic make-up.
struct Hosted : orvtest::HostedEffect {
    explicit Hosted(UInt32 channels = 2) : HostedEffect(kIdentity.subtype, channels) {
        set(kAutoGain, 0);
        set(kAnalog, 0);
    }
};

// Where an output-level needle settles for a sine of peak `amplitude`: its mean magnitude (2/pi of
// the peak) times 1.1107, 18 dB up, so that -18 dBFS RMS reads 0 dB; held within -20..+3 dB.
double outputReading(double amplitude) {
    const double db = 20 * std::log10(2 / std::numbers::pi * amplitude * 1.1107 * dbToAmp(18));
    return std::clamp(db, -20.0, 3.0);
}

} // namespace

// The three needles and GAIN REDUCTION per METER position, AGC mode and layout. On "Gain
// Reduction" each needle shows its channel's gain and VU the deeper one; on "Output" each shows
// its channel's level and VU the louder one; a mono stream mirrors the first needle.
TEST(GildmuUnit, MetersFollowModeAndChannels) {
    const double none = 0, silent = -20;
    const double reduced = settledReduction(4); // a peak four times the threshold
    const double level = outputReading(std::sqrt(2.0) * dbToAmp(-18));
    const struct {
        const char* what;
        UInt32 channels;
        float meter, agc;
        double peakOverThreshold; // the input peak against the threshold (dB); 0: none
        bool firstChannelOnly;
        double vu, left, right, gainReduction;
    } cases[] = {
        {"GR, no reduction", 2, 0, 0, -6, false, none, none, none, none},
        {"GR, Lat/Vert, identical channels", 2, 0, 1, 20 * std::log10(4.0), false, reduced, reduced,
         none, reduced},
        {"GR, Left/Right linked", 2, 0, 0, 20 * std::log10(4.0), true, reduced, reduced, reduced,
         reduced},
        {"GR, mono", 1, 0, 1, 20 * std::log10(4.0), false, reduced, reduced, reduced, reduced},
        {"Output, left only", 2, 1, 0, 0, true, level, level, silent, none},
        {"Output, mono", 1, 1, 0, 0, false, level, level, level, none},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        Hosted h(k.channels);
        h.set(kMeter, k.meter);
        h.set(kAgc, k.agc);
        h.source.firstChannelOnly = k.firstChannelOnly;
        if (k.meter == 0) {
            // A sine of peak 0.5 with the threshold placed for the excess asked.
            h.source.amplitude = 0.5;
            h.set(kThreshold, static_cast<float>(20 * std::log10(0.5) - k.peakOverThreshold));
        } else {
            h.set(kThreshold, 0);
            h.source.amplitude = std::sqrt(2.0) * dbToAmp(-18);
        }
        h.render(1.5);
        EXPECT_NEAR(h.get(kVu), k.vu, 0.15);
        EXPECT_NEAR(h.get(kMeterLeftLat), k.left, 0.15);
        EXPECT_NEAR(h.get(kMeterRightVert), k.right, 0.15);
        EXPECT_NEAR(h.get(kGainReduction), k.gainReduction, 0.15);
        if (k.channels == 1) {
            EXPECT_EQ(h.get(kMeterRightVert), h.get(kMeterLeftLat));
        }
    }
}

// Every factory preset by name and value, leaving METER as the user set it; "Default" turns
// AUTO GAIN on, which holds OUTPUT at 0; with AUTO GAIN on a write of 6 dB to OUTPUT stores 0.
TEST(GildmuUnit, FactoryPresetsWithTheLockPair) {
    Hosted h;
    // clang-format off
    const std::vector<orv::PresetDef> presets = {
        // INPUT GAIN, THRESHOLD, TIME CONSTANT, AGC, AGC FILTER, OUTPUT, AUTO GAIN, ANALOG, DRY/WET
        {"Default",            {0,  -8,  1, 1, 0, 0,     1, 60,  100}},
        {"Mix Glue",           {0,  -16, 4, 0, 1, 4,     0, 55,  100}},
        {"Vocal Gold",         {2,  -24, 1, 0, 0, 8,     0, 65,  100}},
        {"Drum Bus Thick",     {3,  -26, 0, 0, 1, 7,     0, 75,  100}},
        {"Mastering Lat/Vert", {0,  -12, 5, 1, 1, 1.5f,  0, 45,  100}},
        {"Bass Tube",          {2,  -22, 2, 0, 0, 7,     0, 70,  100}},
        {"Slow Glue",          {0,  -18, 3, 0, 2, 3.5f,  0, 60,  100}},
        {"Tube Drive",         {10, -6,  1, 0, 0, -5.5f, 0, 100, 100}},
    };
    // clang-format on
    orvtest::expectFactoryPresets(
        h, presets,
        [&] {
            h.set(kAutoGain, 0);
            h.set(kOutput, -3);
            h.set(kMeter, 1);
        },
        [&](const orv::PresetDef&) {
            EXPECT_EQ(h.get(kMeter), 1.0f);
            orvtest::expectLockHolds(h, kAutoGain, kOutput);
        });
}

// After Initialize and after Reset: VU -20, the channel needles 0 dB, GAIN REDUCTION and AUTO
// MAKEUP 0, until the next render.
TEST(GildmuUnit, ResetRestsTheMeters) {
    Hosted h;
    auto expectRest = [&] {
        EXPECT_EQ(h.get(kVu), -20.0f);
        EXPECT_EQ(h.get(kGainReduction), 0.0f);
        EXPECT_EQ(h.get(kAutoMakeup), 0.0f);
        EXPECT_EQ(h.get(kMeterLeftLat), 0.0f);
        EXPECT_EQ(h.get(kMeterRightVert), 0.0f);
    };
    expectRest();
    h.set(kAutoGain, 1);
    h.set(kThreshold, -30);
    h.source.amplitude = 0.5;
    h.render(1);
    EXPECT_GT(h.get(kVu), -20.0f);
    EXPECT_LT(h.get(kGainReduction), -5.0f);
    EXPECT_GT(h.get(kAutoMakeup), 1.0f);
    EXPECT_LT(h.get(kMeterLeftLat), -5.0f);
    ASSERT_EQ(AudioUnitReset(h.au, kAudioUnitScope_Global, 0), noErr);
    expectRest();
}
