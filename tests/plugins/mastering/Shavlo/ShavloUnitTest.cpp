// The Shavlo bundle from the build's Components folder, driven through the Audio Unit API.
#include "plugins/mastering/Shavlo/ShavloIdentity.h"
#include "plugins/mastering/Shavlo/ShavloParams.h"
#include "support/HostedEffect.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace orv::shavlo;
using orvtest::HostedEffect;

namespace {

double latencySeconds(AudioUnit au) {
    // Starts at -1, which no latency can be, so a query that writes nothing fails the comparison
    // in the caller as well.
    Float64 seconds = -1;
    UInt32 size = sizeof seconds;
    EXPECT_EQ(AudioUnitGetProperty(au, kAudioUnitProperty_Latency, kAudioUnitScope_Global, 0,
                                   &seconds, &size),
              noErr);
    return seconds;
}

} // namespace

TEST(ShavloUnit, ListsTenParametersAndReports32SamplesOfLatency) {
    AudioComponentDescription d{kAudioUnitType_Effect, orvtest::fourCC(kIdentity.subtype),
                                orvtest::fourCC("Qvrl"), 0, 0};
    AudioUnit fresh = nullptr;
    ASSERT_EQ(AudioComponentInstanceNew(AudioComponentFindNext(nullptr, &d), &fresh), noErr);
    // An instance that has not been initialized already answers, with its 32 samples counted at 48
    // kHz, about 0.67 ms.
    EXPECT_NEAR(latencySeconds(fresh), 32 / 48000.0, 1e-12); // before Initialize
    UInt32 size = 0;
    ASSERT_EQ(AudioUnitGetPropertyInfo(fresh, kAudioUnitProperty_ParameterList,
                                       kAudioUnitScope_Global, 0, &size, nullptr),
              noErr);
    // The property's size is in bytes, so dividing by the size of one ID gives the number of
    // parameters.
    EXPECT_EQ(size / sizeof(AudioUnitParameterID), 10u);
    AudioComponentInstanceDispose(fresh);

    // The latency in samples may depend on neither the rate nor the factor; 0 and 2 are the lowest
    // and highest oversampling steps.
    for (double rate : {44100.0, 96000.0})
        for (float factor : {0.0f, 2.0f}) {
            HostedEffect unit(kIdentity.subtype, 2, rate);
            unit.set(kOversampling, factor);
            unit.render(0.02);
            EXPECT_NEAR(unit.latencySamples(), 32, 1e-9) << rate << " " << factor;
        }
}

TEST(ShavloUnit, MetersSurviveResetAndMirrorMono) {
    HostedEffect unit(kIdentity.subtype, 1);
    unit.set(kDrive, 12);
    unit.source.amplitude = 1;
    unit.source.freq = 100;
    unit.render(0.2);
    const float clip = unit.get(kClip);
    EXPECT_LT(clip, -6.0f);
    EXPECT_EQ(unit.get(kOutR), unit.get(kOutL));
    EXPECT_EQ(unit.get(kPeakR), unit.get(kPeakL));
    // Nothing is rendered between the reset and the readings below, so CLIP must come back exactly
    // as it was, and the held peak must stay above its floor of -60.
    EXPECT_EQ(AudioUnitReset(unit.au, kAudioUnitScope_Global, 0), noErr);
    EXPECT_EQ(unit.get(kClip), clip);
    EXPECT_GT(unit.get(kPeakL), -60.0f);
}
