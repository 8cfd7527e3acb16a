// The Hexvan bundle from the build's Components folder, driven through the Audio Unit API.
#include "plugins/equalizers/Hexvan/HexvanIdentity.h"
#include "plugins/equalizers/Hexvan/HexvanParams.h"
#include "support/HostedEffect.h"
#include "support/ParameterBlob.h"

#include <AudioToolbox/AudioToolbox.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

using namespace orv::hexvan;

struct Hosted : orvtest::HostedEffect {
    explicit Hosted(UInt32 channels = 2, double rate = 48000)
        : HostedEffect(orv::hexvan::kIdentity.subtype, channels, rate) {}

    std::vector<AudioUnitParameterID> listed() const {
        UInt32 size = 0;
        Boolean writable = false;
        EXPECT_EQ(AudioUnitGetPropertyInfo(au, kAudioUnitProperty_ParameterList,
                                           kAudioUnitScope_Global, 0, &size, &writable),
                  noErr);
        std::vector<AudioUnitParameterID> ids(size / sizeof(AudioUnitParameterID));
        EXPECT_EQ(AudioUnitGetProperty(au, kAudioUnitProperty_ParameterList, kAudioUnitScope_Global,
                                       0, ids.data(), &size),
                  noErr);
        return ids;
    }
};

TEST(HexvanUnit, FreshInstanceIsTheDefaultPresetWithSatHidden) {
    Hosted h;
    AUPreset present{};
    UInt32 size = sizeof present;
    ASSERT_EQ(AudioUnitGetProperty(h.au, kAudioUnitProperty_PresentPreset, kAudioUnitScope_Global,
                                   0, &present, &size),
              noErr);
    EXPECT_EQ(present.presetNumber, 0);
    if (present.presetName) CFRelease(present.presetName);
    const auto presets = factoryPresets();
    ASSERT_EQ(presets.size(), 9u);
    for (std::size_t id = 0; id < presets[0].values.size(); ++id)
        EXPECT_EQ(h.get(static_cast<AudioUnitParameterID>(id)), presets[0].values[id]) << id;

    const auto ids = h.listed();
    EXPECT_EQ(ids.size(), 35u);
    EXPECT_EQ(std::count(ids.begin(), ids.end(), kSat), 0);
    // Hidden, SAT still takes writes and is saved.
    h.set(kSat, 7.5f);
    const auto blob = orvtest::parameterBlob(h.au);
    EXPECT_EQ(blob.size(), 4u + 33u * 8u);
    EXPECT_EQ(orvtest::blobValues(blob).at(kSat), 7.5f);
}

TEST(HexvanUnit, PresetsLeaveEditAloneAndForceOutputToZero) {
    Hosted h;
    const auto presets = factoryPresets();
    for (SInt32 n = 0; n < static_cast<SInt32>(presets.size()); ++n) {
        h.set(kAutoGain, 0);
        h.set(kOutput, 6);
        h.set(kEdit, 1);
        ASSERT_EQ(h.choosePreset(n), noErr);
        EXPECT_EQ(h.get(kEdit), 1.0f) << n;
        EXPECT_EQ(h.get(kAutoGain), 1.0f) << n;
        EXPECT_EQ(h.get(kOutput), 0.0f) << n;
        EXPECT_EQ(h.get(kSat), presets[static_cast<std::size_t>(n)].values[kSat]) << n;
    }
    // While AUTO GAIN is on, OUTPUT stays at 0.
    h.set(kOutput, 6);
    EXPECT_EQ(h.get(kOutput), 0.0f);
}

// Indexed values reach the engine rounded: LOW FREQ 2.6 is "110 Hz".
TEST(HexvanUnit, IndexedValuesRound) {
    Hosted a, b;
    for (Hosted* h : {&a, &b}) {
        h->set(kLowGain, 12);
        h->source.freq = 110;
        h->source.amplitude = 0.1;
    }
    a.set(kLowFreq, 2.6f);
    b.set(kLowFreq, 3);
    a.render(0.2);
    b.render(0.2);
    EXPECT_EQ(a.out[0], b.out[0]);
}

// AUTO MAKEUP carries the static equalizer compensation also with AUTO GAIN off; without
// compression VU and GAIN REDUCTION read 0 dB; reset puts all three at 0.
TEST(HexvanUnit, MetersAndTheirRest) {
    Hosted h;
    h.set(kAutoGain, 0);
    h.source.amplitude = 0.01; // far below the -13.2 dB threshold
    h.render(1.0);
    EXPECT_NEAR(h.get(kAutoMakeup), -1.89, 0.01); // AIR +5 dB at 20 kHz
    EXPECT_NEAR(h.get(kVu), 0.0f, 0.01);
    EXPECT_EQ(h.get(kGainReduction), 0.0f);

    h.set(kComp, 10);
    h.source.amplitude = 0.9;
    h.render(1.0);
    EXPECT_LT(h.get(kGainReduction), -10.0f);
    EXPECT_LT(h.get(kVu), -10.0f);
    ASSERT_EQ(AudioUnitReset(h.au, kAudioUnitScope_Global, 0), noErr);
    for (auto id : {kVu, kGainReduction, kAutoMakeup})
        EXPECT_EQ(h.get(id), 0.0f) << id;
}

} // namespace
