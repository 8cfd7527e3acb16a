// The Polisque bundle from the build's Components folder, driven through the Audio Unit API.
#include "plugins/equalizers/Polisque/PolisqueIdentity.h"
#include "plugins/equalizers/Polisque/PolisqueParams.h"
#include "support/HostedEffect.h"
#include "support/ParameterBlob.h"

#include <AudioToolbox/AudioToolbox.h>

#include <gtest/gtest.h>

namespace {

using namespace orv::polisque;

struct Hosted : orvtest::HostedEffect {
    explicit Hosted(UInt32 channels = 2, double rate = 48000)
        : HostedEffect(orv::polisque::kIdentity.subtype, channels, rate) {}
};

TEST(PolisqueUnit, PresetsSetRangeBackAndStateHoldsEveryParameter) {
    Hosted h;
    h.set(kRange, 0);
    ASSERT_EQ(h.choosePreset(2), noErr); // "Silk Top"
    EXPECT_EQ(h.get(kRange), 2.0f);
    EXPECT_EQ(h.get(kHighFreq), 18.0f);
    EXPECT_EQ(orvtest::parameterBlob(h.au).size(), 4u + 15u * 8u);

    Float64 latency = 0;
    UInt32 size = sizeof latency;
    ASSERT_EQ(AudioUnitGetProperty(h.au, kAudioUnitProperty_Latency, kAudioUnitScope_Global, 0,
                                   &latency, &size),
              noErr);
    EXPECT_DOUBLE_EQ(latency, 0.002);
}

// AUTO GAIN On holds OUTPUT at 0 and the meter shows the match of a MID boost; switched off, the
// make-up decays toward 0 and reset leaves the reading alone.
TEST(PolisqueUnit, AutoMakeupFollowsTheMatch) {
    Hosted h;
    h.set(kAutoGain, 1);
    h.set(kOutput, 5);
    EXPECT_EQ(h.get(kOutput), 0.0f);
    h.set(kMidGain, 12);
    h.set(kMidQ, 0);
    h.source.freq = 1025;
    h.source.amplitude = 0.1;
    h.render(5.0);
    EXPECT_NEAR(h.get(kAutoMakeup), -12.0f * 1.012f, 0.15f);
    h.set(kAutoGain, 0);
    h.render(1.0);
    EXPECT_NEAR(h.get(kAutoMakeup), 0.0f, 0.01f);
    h.set(kAutoGain, 1);
    h.render(0.5);
    const float reading = h.get(kAutoMakeup);
    ASSERT_EQ(AudioUnitReset(h.au, kAudioUnitScope_Global, 0), noErr);
    EXPECT_EQ(h.get(kAutoMakeup), reading);
}

} // namespace
