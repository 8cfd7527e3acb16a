// The Reelvo bundle from the build's Components folder, driven through the Audio Unit API.
#include "platform/AudioToolbox/FourCC.h"
#include "plugins/colour/Reelvo/ReelvoIdentity.h"
#include "plugins/colour/Reelvo/ReelvoParams.h"

#include <AudioToolbox/AudioToolbox.h>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

namespace {

using namespace orv::reelvo;
using orvtest::fourCC;

// A 1 kHz sine at -12 dBFS in every channel, pulled by the unit.
OSStatus pullSine(void* refCon, AudioUnitRenderActionFlags*, const AudioTimeStamp*, UInt32,
                  UInt32 frames, AudioBufferList* io) {
    auto* position = static_cast<long*>(refCon);
    for (UInt32 c = 0; c < io->mNumberBuffers; ++c) {
        auto* d = static_cast<float*>(io->mBuffers[c].mData);
        for (UInt32 i = 0; i < frames; ++i)
            d[i] = static_cast<float>(
                0.25 * std::sin(2 * std::numbers::pi * 1000.0 * double(*position + i) / 48000.0));
    }
    *position += frames;
    return noErr;
}

// One Reelvo instance opened through the component registry.
class Hosted {
public:
    Hosted() {
        AudioComponentDescription d{kAudioUnitType_Effect, fourCC(kIdentity.subtype),
                                    fourCC("Qvrl"), 0, 0};
        AudioComponent c = AudioComponentFindNext(nullptr, &d);
        if (!c) {
            ADD_FAILURE() << "Reelvo not found in AU_COMPONENT_PATH";
            return;
        }
        EXPECT_EQ(AudioComponentInstanceNew(c, &au), noErr);
    }
    ~Hosted() {
        if (au) AudioComponentInstanceDispose(au);
    }
    Hosted(const Hosted&) = delete;
    Hosted& operator=(const Hosted&) = delete;

    void initialize(double rate) {
        AudioStreamBasicDescription f{};
        f.mSampleRate = rate;
        f.mFormatID = kAudioFormatLinearPCM;
        f.mFormatFlags = kAudioFormatFlagsAudioUnitCanonical;
        f.mBytesPerPacket = f.mBytesPerFrame = 4;
        f.mFramesPerPacket = 1;
        f.mChannelsPerFrame = 2;
        f.mBitsPerChannel = 32;
        for (AudioUnitScope scope : {kAudioUnitScope_Input, kAudioUnitScope_Output})
            EXPECT_EQ(
                AudioUnitSetProperty(au, kAudioUnitProperty_StreamFormat, scope, 0, &f, sizeof f),
                noErr);
        AURenderCallbackStruct cb{&pullSine, &position};
        EXPECT_EQ(AudioUnitSetProperty(au, kAudioUnitProperty_SetRenderCallback,
                                       kAudioUnitScope_Input, 0, &cb, sizeof cb),
                  noErr);
        EXPECT_EQ(AudioUnitInitialize(au), noErr);
    }

    float get(AudioUnitParameterID id) const {
        AudioUnitParameterValue v = -999;
        EXPECT_EQ(AudioUnitGetParameter(au, id, kAudioUnitScope_Global, 0, &v), noErr);
        return v;
    }
    void set(AudioUnitParameterID id, float v) {
        EXPECT_EQ(AudioUnitSetParameter(au, id, kAudioUnitScope_Global, 0, v, 0), noErr);
    }
    double latency() const {
        Float64 seconds = -1;
        UInt32 size = sizeof seconds;
        EXPECT_EQ(AudioUnitGetProperty(au, kAudioUnitProperty_Latency, kAudioUnitScope_Global, 0,
                                       &seconds, &size),
                  noErr);
        return seconds;
    }

    void render(int slices) {
        std::array<std::vector<float>, 2> out{std::vector<float>(512), std::vector<float>(512)};
        std::vector<std::uint8_t> storage(sizeof(AudioBufferList) + sizeof(AudioBuffer));
        auto* list = reinterpret_cast<AudioBufferList*>(storage.data());
        list->mNumberBuffers = 2;
        for (int s = 0; s < slices; ++s) {
            for (UInt32 c = 0; c < 2; ++c)
                list->mBuffers[c] = {1, 512 * sizeof(float), out[c].data()};
            AudioUnitRenderActionFlags flags = 0;
            AudioTimeStamp ts{};
            ts.mSampleTime = static_cast<double>(s) * 512;
            ts.mFlags = kAudioTimeStampSampleTimeValid;
            ASSERT_EQ(AudioUnitRender(au, &flags, &ts, 0, 512, list), noErr);
        }
    }

    AudioUnit au = nullptr;
    long position = 0;
};

// trunc(centre) / (2 fs), centre = ceil(2.1 (wow + flutter excursion)) + 8 in float.
double expectedLatency(double rate) {
    const float r2 = static_cast<float>(rate + rate);
    const float centre =
        std::ceil(2.1f * (r2 * 0.0336f / 5.6548667f + r2 * 0.0056000003f / 50.265484f)) + 8.0f;
    return std::trunc(double(centre)) / double(r2);
}

TEST(ReelvoUnit, LatencyIsTheDelayCentreWhateverTheSettings) {
    {
        Hosted h;
        EXPECT_DOUBLE_EQ(h.latency(), 64.0 / 96000.0);
    }
    for (double rate : {44100.0, 48000.0, 96000.0}) {
        Hosted h;
        h.initialize(rate);
        EXPECT_DOUBLE_EQ(h.latency(), expectedLatency(rate)) << rate;
        for (auto [machine, speed, wow] : {std::array<float, 3>{2, 0, 10}, {1, 1, 5}}) {
            h.set(kMachine, machine);
            h.set(kSpeed, speed);
            h.set(kWow, wow);
            h.render(2);
            EXPECT_DOUBLE_EQ(h.latency(), expectedLatency(rate));
        }
    }
    EXPECT_DOUBLE_EQ(expectedLatency(48000.0), 1229.0 / 96000.0);
}

TEST(ReelvoUnit, PresetsSetTheirValuesUnderTheAutoGainLock) {
    Hosted h;
    h.initialize(48000);
    const auto presets = factoryPresets();
    for (SInt32 n = 0; n < static_cast<SInt32>(presets.size()); ++n) {
        h.set(kLevelOut, 5);
        AUPreset p{n, nullptr};
        ASSERT_EQ(AudioUnitSetProperty(h.au, kAudioUnitProperty_PresentPreset,
                                       kAudioUnitScope_Global, 0, &p, sizeof p),
                  noErr);
        const auto& values = presets[n].values;
        const bool autoOn = values[kAutoGain] >= 0.5f;
        EXPECT_EQ(autoOn, n != 0) << presets[n].name;
        for (unsigned id = 0; id < values.size(); ++id)
            EXPECT_EQ(h.get(id), id == kLevelOut && autoOn ? 0.0f : values[id])
                << presets[n].name << " " << kParams[id].name;
        // While AUTO GAIN is on, LEVEL OUT stays at 0 dB.
        h.set(kLevelOut, 6);
        EXPECT_EQ(h.get(kLevelOut), autoOn ? 0.0f : 6.0f);
    }
}

TEST(ReelvoUnit, MetersRestAfterReset) {
    Hosted h;
    h.initialize(48000);
    EXPECT_EQ(h.get(kTapeLevel), -20.0f);
    h.set(kAutoGain, 1);
    h.render(60);
    EXPECT_GT(h.get(kTapeLevel), -10.0f);
    EXPECT_NE(h.get(kAutoMakeup), 0.0f);
    ASSERT_EQ(AudioUnitReset(h.au, kAudioUnitScope_Global, 0), noErr);
    EXPECT_EQ(h.get(kTapeLevel), -20.0f);
    EXPECT_EQ(h.get(kAutoMakeup), 0.0f);
}

} // namespace
