// The TestGain bundle, found on disk through the component search path and driven
// only through the Audio Unit API: its exported factory, parameters, presets,
// rendering, state and the missing panel.
#include "TestUnits.h"

#include <cmath>

using namespace orvtest;

namespace {

// The search goes by type, subtype and manufacturer; the zero flags and mask put no further
// condition on it.
const AudioComponentDescription kGainDesc{kEffect, fourCC("Tgan"), kManufacturer, 0, 0};

// Opens one TestGain unit and disposes of it at the end of the test. The constructor uses EXPECT
// because ASSERT returns from its function, which a constructor does not allow; au stays null on
// failure.
struct GainInstance {
    AudioUnit au = nullptr;
    GainInstance() {
        AudioComponent c = AudioComponentFindNext(nullptr, &kGainDesc);
        EXPECT_NE(c, nullptr);
        if (c) {
            EXPECT_EQ(AudioComponentInstanceNew(c, &au), noErr);
        }
    }
    ~GainInstance() {
        if (au) AudioComponentInstanceDispose(au);
    }
};

TEST(GainBundle, IsFoundUnderItsRegisteredName) {
    AudioComponent c = AudioComponentFindNext(nullptr, &kGainDesc);
    ASSERT_NE(c, nullptr);
    CFStringRef name = nullptr;
    ASSERT_EQ(AudioComponentCopyName(c, &name), noErr);
    EXPECT_STREQ(CFStringGetCStringPtr(name, kCFStringEncodingUTF8), "QUORVEL REVUZ: TESTGAIN");
    CFRelease(name);
}

// Preset 1 is expected to set -6.0206 dB, a factor of 0.5. The constant input of 0.5 should then
// come out as 0.25, and the meter should read 20 * log10(0.25), about -12.04 dB.
TEST(GainBundle, RendersItsGainAndMetersThePeak) {
    GainInstance g;
    ASSERT_NE(g.au, nullptr);
    ASSERT_EQ(setFormats(g.au, 48000, 1), noErr);
    Source src;
    // A constant signal makes every sample equal, so one sample is enough to check the gain and
    // the peak is known in advance.
    src.useConstant = true;
    src.constant = 0.5f;
    ASSERT_EQ(connectSource(g.au, src), noErr);
    ASSERT_EQ(AudioUnitInitialize(g.au), noErr);

    AUPreset half{1, nullptr};
    ASSERT_EQ(AudioUnitSetProperty(g.au, kAudioUnitProperty_PresentPreset, kAudioUnitScope_Global,
                                   0, &half, sizeof half),
              noErr);
    Buffers out(1, 64);
    ASSERT_EQ(renderOnce(g.au, out.list, 64), noErr);
    const double gain = std::pow(10.0, -6.0206 / 20.0);
    EXPECT_NEAR(out.data[0][10], 0.5 * gain, 1e-6);
    Float32 peak = 0;
    // Parameter 1 is the peak meter, read after the render because that is what fills it.
    ASSERT_EQ(AudioUnitGetParameter(g.au, 1, kAudioUnitScope_Global, 0, &peak), noErr);
    EXPECT_NEAR(peak, 20.0 * std::log10(0.5 * gain), 1e-4);
}

TEST(GainBundle, StateMovesBetweenInstancesAndThereIsNoPanel) {
    GainInstance a, b;
    // 7.25 has an exact float form, so the value can be compared for equality after its trip
    // through the state.
    ASSERT_EQ(AudioUnitSetParameter(a.au, 0, kAudioUnitScope_Global, 0, 7.25f, 0), noErr);
    CFPropertyListRef state = nullptr;
    UInt32 size = sizeof state;
    ASSERT_EQ(AudioUnitGetProperty(a.au, kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0,
                                   &state, &size),
              noErr);
    ASSERT_EQ(AudioUnitSetProperty(b.au, kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0,
                                   &state, sizeof state),
              noErr);
    CFRelease(state);
    Float32 v = 0;
    ASSERT_EQ(AudioUnitGetParameter(b.au, 0, kAudioUnitScope_Global, 0, &v), noErr);
    EXPECT_EQ(v, 7.25f);

    AudioUnitCocoaViewInfo view{};
    // size still holds the length used for the state, so it is set again for the larger structure.
    size = sizeof view;
    EXPECT_EQ(AudioUnitGetProperty(a.au, kAudioUnitProperty_CocoaUI, kAudioUnitScope_Global, 0,
                                   &view, &size),
              kAudioUnitErr_InvalidProperty);
}

} // namespace
