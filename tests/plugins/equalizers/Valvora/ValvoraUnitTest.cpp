// The Valvora bundle from the build's Components folder, driven through the Audio Unit API.
#include "plugins/equalizers/Valvora/ValvoraIdentity.h"
#include "plugins/equalizers/Valvora/ValvoraParams.h"
#include "support/FourCC.h"
#include "support/HostedEffect.h"
#include "support/ParameterBlob.h"

#include <AudioToolbox/AudioToolbox.h>

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace orv::valvora;

struct Hosted : orvtest::HostedEffect {
    explicit Hosted(UInt32 channels = 2, double rate = 48000)
        : HostedEffect(orv::valvora::kIdentity.subtype, channels, rate) {}
};

double latency(AudioUnit au) {
    Float64 seconds = -1;
    UInt32 size = sizeof seconds;
    EXPECT_EQ(AudioUnitGetProperty(au, kAudioUnitProperty_Latency, kAudioUnitScope_Global, 0,
                                   &seconds, &size),
              noErr);
    return seconds;
}

TEST(ValvoraUnit, LatencyIsTheOversamplersNinetySixSamples) {
    AudioComponentDescription d{kAudioUnitType_Effect, orvtest::fourCC(kIdentity.subtype),
                                orvtest::fourCC("Qvrl"), 0, 0};
    AudioUnit fresh = nullptr;
    ASSERT_EQ(AudioComponentInstanceNew(AudioComponentFindNext(nullptr, &d), &fresh), noErr);
    EXPECT_DOUBLE_EQ(latency(fresh), 0.002);
    AudioComponentInstanceDispose(fresh);
    Hosted h(2, 44100);
    EXPECT_DOUBLE_EQ(latency(h.au), 96.0 / 44100.0);
}

TEST(ValvoraUnit, PresetsLeavePageAndMeterFaceAlone) {
    Hosted h;
    h.set(kPage, 2);
    h.set(kVuColour, 0);
    for (SInt32 n = 0; n < 8; ++n) {
        ASSERT_EQ(h.choosePreset(n), noErr);
        EXPECT_EQ(h.get(kPage), 2.0f) << n;
        EXPECT_EQ(h.get(kVuColour), 0.0f) << n;
    }
    EXPECT_EQ(h.get(kLowCut), 6.0f); // "Telephone"
    EXPECT_EQ(orvtest::parameterBlob(h.au).size(), 4u + 24u * 8u);
}

// The VU scale: a needle at 0.9 x 10^(-18/20) reads 0 VU, so a sine of -15 dBFS peak (mean
// rectified 2/pi of it) reads about 0; silence reads the bottom of the scale.
TEST(ValvoraUnit, VuMeterScale) {
    const double peak = std::pow(10.0, -15.0 / 20.0);
    const double expect = 20.0 * std::log10(2.0 / M_PI * peak / 0.9) + 18.0;
    Hosted h;
    h.source.amplitude = peak;
    h.render(1.5);
    EXPECT_NEAR(h.get(kVu), expect, 0.05);
    EXPECT_NEAR(expect, 0.0, 0.05);
    Hosted quiet;
    quiet.render(0.3);
    EXPECT_EQ(quiet.get(kVu), -20.0f);
}

// AUTO GAIN On holds OUTPUT at 0 and makes up a boost; reset leaves the meters where they are.
TEST(ValvoraUnit, AutoGainMakesUpABoost) {
    Hosted h;
    h.set(kAutoGain, 1);
    h.set(kOutput, 6);
    EXPECT_EQ(h.get(kOutput), 0.0f);
    h.set(kMidPeakLow, 10); // +10 dB at 500 Hz
    h.source.freq = 500;
    h.source.amplitude = 0.1;
    h.render(5.0);
    EXPECT_NEAR(h.get(kAutoMakeup), -10.0f, 0.3f);
    const float makeup = h.get(kAutoMakeup), vu = h.get(kVu);
    ASSERT_EQ(AudioUnitReset(h.au, kAudioUnitScope_Global, 0), noErr);
    EXPECT_EQ(h.get(kAutoMakeup), makeup);
    EXPECT_EQ(h.get(kVu), vu);
}

} // namespace
