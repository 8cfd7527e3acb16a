// The Platura bundle from the build's Components folder, driven through the Audio Unit API.
#include "plugins/space/FakeTempoHost.h"
#include "plugins/space/Platura/PlaturaIdentity.h"
#include "plugins/space/Platura/PlaturaParams.h"
#include "support/HostedEffect.h"

#include <AudioToolbox/AudioToolbox.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using namespace orv::platura;
using spacetest::FakeTempoHost;

namespace {

// Each test loads the effect by its subtype, acts as its host and checks what comes back:
// properties, parameter values and rendered samples. Settings go in through set or choosePreset.
// Where a result depends on audio or on the host's tempo, a render comes before the read-back. No
// instance is shared between tests, so stored settings and meter readings cannot carry over.
struct Hosted : orvtest::HostedEffect {
    explicit Hosted(UInt32 channels = 2) : HostedEffect(kIdentity.subtype, channels) {}
};

// T must be the property's exact type, since its size is passed as the buffer size. A failed call
// is recorded with EXPECT_EQ, because ASSERT_EQ cannot be used in a function that returns a value;
// the test then goes on with whatever value holds, zero if nothing was written.
template <class T> T property(AudioUnit au, AudioUnitPropertyID id) {
    T value{};
    UInt32 size = sizeof value;
    EXPECT_EQ(AudioUnitGetProperty(au, id, kAudioUnitScope_Global, 0, &value, &size), noErr);
    return value;
}

TEST(PlaturaUnit, ListsVisibleParametersAndPresetsWithNoLatency) {
    Hosted h;
    UInt32 size = 0;
    ASSERT_EQ(AudioUnitGetPropertyInfo(h.au, kAudioUnitProperty_ParameterList,
                                       kAudioUnitScope_Global, 0, &size, nullptr),
              noErr);
    // The size is in bytes, so 17 parameters arrive as 68.
    std::vector<AudioUnitParameterID> ids(size / sizeof(AudioUnitParameterID));
    ASSERT_EQ(AudioUnitGetProperty(h.au, kAudioUnitProperty_ParameterList, kAudioUnitScope_Global,
                                   0, ids.data(), &size),
              noErr);
    ASSERT_EQ(ids.size(), 17u);
    for (AudioUnitParameterID id :
         {kBuild, kSurroundInOut, kSurround, kBuildSync, kBuildNote, kBuildTime})
        EXPECT_EQ(std::count(ids.begin(), ids.end(), id), 0) << id;
    CFArrayRef presets = property<CFArrayRef>(h.au, kAudioUnitProperty_FactoryPresets);
    EXPECT_EQ(CFArrayGetCount(presets), 19);
    // The array from this property belongs to the caller.
    CFRelease(presets);
    EXPECT_EQ(property<Float64>(h.au, kAudioUnitProperty_Latency), 0.0);
    // With the defaults this is 0.02 + 2.64 + 0.2 = 2.86 s.
    EXPECT_NEAR(spacetest::tailTime(h.au), 0.02 + 1.2 * 2.2 + 0.2, 1e-6); // DECAY is a float
}

// The pre-delay as the engine gets it, shown by PRE-DELAY TIME, and the tail that follows it.
TEST(PlaturaUnit, SyncedPreDelayFollowsTheHostTempo) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // An eighth at 120 BPM is half of a 500 ms beat, 250 ms. A half note at 40 BPM would last 3000
    // ms and is held at 2000. The failing call offers 60 BPM, which would give 500 ms, so the
    // expected 250 shows the fallback to 120.
    struct Case {
        const char* what;
        float sync, note;
        OSStatus status;
        double tempo;
        double ms;
    } const cases[] = {
        {"free", 0, 8, noErr, 60, 20},
        {"1/8 at 120", 1, 8, noErr, 120, 250},
        {"1/2 at 60", 1, 13, noErr, 60, 2000},
        {"1/2 at 40 held", 1, 13, noErr, 40, 2000},
        {"7.6 is 1/8", 1, 7.6f, noErr, 120, 250},
        {"failure", 1, 8, -1, 60, 250},
        {"zero", 1, 8, noErr, 0, 250},
        {"NaN", 1, 8, noErr, nan, 250},
        {"infinity", 1, 8, noErr, inf, 250},
        {"negative", 1, 5, noErr, -30, 125},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Hosted h;
        FakeTempoHost host{.status = c.status, .tempo = c.tempo};
        ASSERT_EQ(host.offerTo(h.au), noErr);
        h.set(kPreDelaySync, c.sync);
        h.set(kPreDelayNote, c.note);
        h.render(0.05);
        EXPECT_NEAR(h.get(kPreDelayTime), c.ms, 1e-3);
        EXPECT_NEAR(spacetest::tailTime(h.au), c.ms / 1000 + 1.2 * 2.2 + 0.2, 1e-6);
        // The free case must not ask the host at all; a synced one must, even if the answer is
        // unusable.
        EXPECT_EQ(host.calls > 0, c.sync >= 0.5f);
    }
}

// Presets set everything but FREEZE; AUTO GAIN holds OUTPUT at 0.
TEST(PlaturaUnit, PresetsKeepFreezeAndTheLockPairHoldsOutput) {
    Hosted h;
    h.set(kFreeze, 1);
    for (SInt32 i : {0, 7, 10, 18}) {
        ASSERT_EQ(h.choosePreset(i), noErr);
        EXPECT_EQ(h.get(kFreeze), 1.0f) << i;
    }
    // The loop ended on preset 18; preset 10 has a nonzero OUTPUT, so the lock's pull to 0 shows.
    ASSERT_EQ(h.choosePreset(10), noErr);
    EXPECT_EQ(h.get(kOutput), -1.5f);
    EXPECT_EQ(h.get(kDecay), 40.0f);
    h.set(kAutoGain, 1);
    EXPECT_EQ(h.get(kOutput), 0.0f);
    h.set(kOutput, 6);
    EXPECT_EQ(h.get(kOutput), 0.0f);
}

// The legacy entries are stored and saved but change nothing audible; the meters keep their
// readings through a reset.
TEST(PlaturaUnit, HiddenParametersChangeNothingAndMetersSurviveReset) {
    Hosted plain, legacy;
    for (AudioUnitParameterID id : {kBuild, kSurroundInOut, kSurround, kBuildSync, kBuildNote})
        legacy.set(id, kParams[id].maxValue);
    plain.source.amplitude = legacy.source.amplitude = 0.3;
    plain.render(0.5);
    legacy.render(0.5);
    EXPECT_EQ(plain.out[0], legacy.out[0]);
    EXPECT_EQ(plain.out[1], legacy.out[1]);
    EXPECT_EQ(legacy.get(kBuildTime), 0.0f);

    const float tail = plain.get(kTail), input = plain.get(kInput);
    // Both meters must have left -72, or a reset to that value would pass unnoticed below.
    EXPECT_GT(tail, -72.0f);
    EXPECT_GT(input, -72.0f);
    ASSERT_EQ(AudioUnitReset(plain.au, kAudioUnitScope_Global, 0), noErr);
    EXPECT_EQ(plain.get(kTail), tail);
    EXPECT_EQ(plain.get(kInput), input);
}

} // namespace
