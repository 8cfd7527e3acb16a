// Every effect of the suite that treats its two channels alike, opened from the built bundles:
// with the input channels swapped, the output channels come out swapped, under the default
// settings and every factory preset. A detector, a link or a stage that hears or serves one side
// only shows here.
#include "support/FourCC.h"
#include "support/StreamFormat.h"

#include <AudioToolbox/AudioToolbox.h>
#include <CoreFoundation/CoreFoundation.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <set>
#include <string>
#include <vector>

namespace {

using orvtest::fourCC;

constexpr double kRate = 48000;
constexpr UInt32 kBlock = 512;
constexpr int kBlocks = 24; // a quarter of a second

// Effects whose channels differ by design: the plate reverb's tank and the stereo delay's
// ping-pong and offsets feed the two outputs differently.
const std::set<OSType> kAsymmetric = {fourCC("Ptra"), fourCC("Echv")};

// Settings held after each preset where one part of an effect differs between the channels by
// design, so that the rest can be compared.
struct Held {
    OSType subtype;
    const char* parameter;
    float value;
};
const Held kHeld[] = {
    // The tape's hiss and crackle draw random values of their own for each channel.
    {fourCC("Rlvo"), "NOISE", 0},
    {fourCC("Rlvo"), "WOW & FLUTTER", 0},
    // Above REC LEVEL 5 the width stage adds a side signal made from the mid.
    {fourCC("Rlvo"), "REC LEVEL", 5},
    // In Lat/Vert the colour term's even order keeps its sign when the side signal changes its.
    {fourCC("Gldm"), "ANALOG", 0},
};

// A loud, bass-heavy side and a quiet, bright one, so that each side drives detectors and
// saturation differently; `swapped` exchanges them.
struct TwoSides {
    bool swapped = false;
    long position = 0;

    static double side(int which, long n) {
        const double t = static_cast<double>(n) / kRate;
        if (which == 0)
            return 0.9 * std::sin(2 * std::numbers::pi * 110 * t) +
                   0.1 * std::sin(2 * std::numbers::pi * 2500 * t);
        return 0.05 * std::sin(2 * std::numbers::pi * 700 * t + 0.3);
    }
    static OSStatus pull(void* refCon, AudioUnitRenderActionFlags*, const AudioTimeStamp*, UInt32,
                         UInt32 frames, AudioBufferList* io) {
        auto* s = static_cast<TwoSides*>(refCon);
        for (UInt32 c = 0; c < io->mNumberBuffers && c < 2; ++c) {
            auto* d = static_cast<float*>(io->mBuffers[c].mData);
            for (UInt32 i = 0; i < frames; ++i)
                d[i] = static_cast<float>(side(static_cast<int>(c) ^ s->swapped, s->position + i));
        }
        s->position += frames;
        return noErr;
    }
};

std::string nameOf(AudioComponent c) {
    CFStringRef name = nullptr;
    AudioComponentCopyName(c, &name);
    char text[256] = "?";
    if (name) {
        CFStringGetCString(name, text, sizeof text, kCFStringEncodingUTF8);
        CFRelease(name);
    }
    return text;
}

void setByName(AudioUnit au, const char* name, float value) {
    UInt32 size = 0;
    ASSERT_EQ(AudioUnitGetPropertyInfo(au, kAudioUnitProperty_ParameterList, kAudioUnitScope_Global,
                                       0, &size, nullptr),
              noErr);
    std::vector<AudioUnitParameterID> ids(size / sizeof(AudioUnitParameterID));
    ASSERT_EQ(AudioUnitGetProperty(au, kAudioUnitProperty_ParameterList, kAudioUnitScope_Global, 0,
                                   ids.data(), &size),
              noErr);
    for (AudioUnitParameterID id : ids) {
        AudioUnitParameterInfo info{};
        UInt32 infoSize = sizeof info;
        AudioUnitGetProperty(au, kAudioUnitProperty_ParameterInfo, kAudioUnitScope_Global, id,
                             &info, &infoSize);
        if (std::string(info.name) == name) {
            if (info.cfNameString && (info.flags & kAudioUnitParameterFlag_CFNameRelease))
                CFRelease(info.cfNameString);
            ASSERT_EQ(AudioUnitSetParameter(au, id, kAudioUnitScope_Global, 0, value, 0), noErr);
            return;
        }
        if (info.cfNameString && (info.flags & kAudioUnitParameterFlag_CFNameRelease))
            CFRelease(info.cfNameString);
    }
    ADD_FAILURE() << "no parameter " << name;
}

int presetCount(AudioUnit au) {
    CFArrayRef presets = nullptr;
    UInt32 size = sizeof presets;
    if (AudioUnitGetProperty(au, kAudioUnitProperty_FactoryPresets, kAudioUnitScope_Global, 0,
                             &presets, &size) != noErr ||
        !presets)
        return 0;
    const auto n = static_cast<int>(CFArrayGetCount(presets));
    CFRelease(presets);
    return n;
}

// Both output channels, frame by frame, of the effect under `preset` (-1: the defaults).
std::array<std::vector<float>, 2> render(AudioComponent component, int preset, bool swapped) {
    std::array<std::vector<float>, 2> out;
    AudioUnit au = nullptr;
    EXPECT_EQ(AudioComponentInstanceNew(component, &au), noErr);
    if (!au) return out;
    TwoSides source{swapped};
    EXPECT_EQ(orvtest::setFormats(au, kRate, 2), noErr);
    AURenderCallbackStruct cb{&TwoSides::pull, &source};
    EXPECT_EQ(AudioUnitSetProperty(au, kAudioUnitProperty_SetRenderCallback, kAudioUnitScope_Input,
                                   0, &cb, sizeof cb),
              noErr);
    EXPECT_EQ(AudioUnitInitialize(au), noErr);
    if (preset >= 0) {
        AUPreset p{preset, nullptr};
        EXPECT_EQ(AudioUnitSetProperty(au, kAudioUnitProperty_PresentPreset, kAudioUnitScope_Global,
                                       0, &p, sizeof p),
                  noErr);
    }
    AudioComponentDescription d{};
    AudioComponentGetDescription(component, &d);
    for (const Held& h : kHeld)
        if (h.subtype == d.componentSubType) setByName(au, h.parameter, h.value);
    std::array<std::vector<float>, 2> block;
    for (auto& b : block)
        b.resize(kBlock);
    std::vector<std::uint8_t> storage(sizeof(AudioBufferList) + 2 * sizeof(AudioBuffer));
    auto* list = reinterpret_cast<AudioBufferList*>(storage.data());
    list->mNumberBuffers = 2;
    for (int b = 0; b < kBlocks; ++b) {
        for (UInt32 c = 0; c < 2; ++c)
            list->mBuffers[c] = {1, kBlock * sizeof(float), block[c].data()};
        AudioUnitRenderActionFlags flags = 0;
        AudioTimeStamp ts{};
        ts.mSampleTime = static_cast<double>(b) * kBlock;
        ts.mFlags = kAudioTimeStampSampleTimeValid;
        EXPECT_EQ(AudioUnitRender(au, &flags, &ts, 0, kBlock, list), noErr);
        for (int c = 0; c < 2; ++c) {
            const auto* d = static_cast<const float*>(list->mBuffers[c].mData);
            out[c].insert(out[c].end(), d, d + kBlock);
        }
    }
    AudioComponentInstanceDispose(au);
    return out;
}

TEST(ChannelSymmetry, SwappedInputChannelsSwapTheOutputChannels) {
    AudioComponentDescription any{kAudioUnitType_Effect, 0, fourCC("Qvrl"), 0, 0};
    int checked = 0;
    for (AudioComponent c = AudioComponentFindNext(nullptr, &any); c;
         c = AudioComponentFindNext(c, &any)) {
        AudioComponentDescription d{};
        AudioComponentGetDescription(c, &d);
        if (d.componentSubType == fourCC("Qrak") || kAsymmetric.count(d.componentSubType)) continue;
        AudioUnit probe = nullptr;
        ASSERT_EQ(AudioComponentInstanceNew(c, &probe), noErr);
        const int presets = presetCount(probe);
        AudioComponentInstanceDispose(probe);
        for (int preset = -1; preset < presets; ++preset) {
            SCOPED_TRACE(testing::Message() << nameOf(c) << ", preset " << preset);
            const auto straight = render(c, preset, false);
            const auto swapped = render(c, preset, true);
            ASSERT_EQ(straight[0].size(), swapped[1].size());
            double worst = 0;
            for (int ch = 0; ch < 2; ++ch)
                for (size_t i = 0; i < straight[ch].size(); ++i)
                    worst = std::max(
                        worst, std::fabs(double(straight[ch][i]) - double(swapped[1 - ch][i])));
            EXPECT_LE(worst, 1e-6);
        }
        ++checked;
    }
    EXPECT_GE(checked, 1);
}

} // namespace
