// An effect of the suite opened from the built bundles through the Audio Unit API and rendering
// stereo at 48 kHz from a signal of the test's own, and the look-ups the suite-wide tests share.
#pragma once

#include "support/FourCC.h"
#include "support/RenderRace.h"
#include "support/StreamFormat.h"

#include <AudioToolbox/AudioToolbox.h>
#include <CoreFoundation/CoreFoundation.h>

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace suitetest {

// Finds the maker's effect components through the system's component registry and runs one of them
// offline, block by block. The look-ups list the components and give their subtype and name, while
// OpenEffect owns one instance. Its constructor sets the formats and the input callback and then
// initializes the unit. After that, each render call makes the unit pull its input from the test's
// signal function and appends the result to the caller's vectors. A running frame position joins
// the two sides: pull advances it, and the next render uses it as its time stamp.
constexpr double kRate = 48000;

// Every effect bundle of the maker found on the component path, the rack left out.
inline std::vector<AudioComponent> effects() {
    // A subtype of 0 matches any subtype, so only the type and the manufacturer narrow the search.
    AudioComponentDescription any{kAudioUnitType_Effect, 0, orvtest::fourCC("Qvrl"), 0, 0};
    std::vector<AudioComponent> found;
    // Passing the previous component continues the search after it; null starts it from the
    // beginning.
    for (AudioComponent c = AudioComponentFindNext(nullptr, &any); c;
         c = AudioComponentFindNext(c, &any)) {
        AudioComponentDescription d{};
        AudioComponentGetDescription(c, &d);
        if (d.componentSubType != orvtest::fourCC("Qrak")) found.push_back(c);
    }
    return found;
}

inline OSType subtypeOf(AudioComponent c) {
    AudioComponentDescription d{};
    AudioComponentGetDescription(c, &d);
    return d.componentSubType;
}

inline std::string nameOf(AudioComponent c) {
    CFStringRef name = nullptr;
    AudioComponentCopyName(c, &name);
    // The "?" stays as the result when the component gives no name.
    char text[256] = "?";
    if (name) {
        CFStringGetCString(name, text, sizeof text, kCFStringEncodingUTF8);
        // The Copy call hands over ownership of the string, so it is released here.
        CFRelease(name);
    }
    return text;
}

// One opened, initialized stereo instance pulling signal(channel, frame).
class OpenEffect {
public:
    using Signal = std::function<double(int, long)>;

    OpenEffect(AudioComponent component, Signal signal) : signal(std::move(signal)) {
        EXPECT_EQ(AudioComponentInstanceNew(component, &au), noErr);
        // With no instance, au stays null: the failure is already recorded, and the destructor has
        // nothing to dispose.
        if (!au) return;
        EXPECT_EQ(orvtest::setFormats(au, kRate, 2), noErr);
        // The unit keeps this address for its callbacks, so the object must stay where it is;
        // hence the deleted copies below.
        AURenderCallbackStruct cb{&OpenEffect::pull, this};
        EXPECT_EQ(AudioUnitSetProperty(au, kAudioUnitProperty_SetRenderCallback,
                                       kAudioUnitScope_Input, 0, &cb, sizeof cb),
                  noErr);
        EXPECT_EQ(AudioUnitInitialize(au), noErr);
    }
    ~OpenEffect() {
        if (au) AudioComponentInstanceDispose(au);
    }
    OpenEffect(const OpenEffect&) = delete;
    OpenEffect& operator=(const OpenEffect&) = delete;

    int presetCount() const { return static_cast<int>(orvtest::race::factoryPresetCount(au)); }
    void choosePreset(int number) {
        AUPreset p{number, nullptr};
        EXPECT_EQ(AudioUnitSetProperty(au, kAudioUnitProperty_PresentPreset, kAudioUnitScope_Global,
                                       0, &p, sizeof p),
                  noErr);
    }

    // Sets the parameter of that name; false when the effect has none.
    bool set(const char* name, float value) {
        // True means the name was found; a value the unit refuses shows as a test failure instead.
        for (const auto& p : orvtest::race::parameters(au))
            if (std::string(p.info.name) == name) {
                EXPECT_EQ(AudioUnitSetParameter(au, p.id, kAudioUnitScope_Global, 0, value, 0),
                          noErr);
                return true;
            }
        return false;
    }

    // Renders `frames` (at most 512) frames and appends both output channels to `out`.
    void render(UInt32 frames, std::array<std::vector<float>, 2>& out) {
        std::array<std::array<float, 512>, 2> block{};
        // AudioBufferList declares room for one buffer only, so the storage adds space for the
        // second channel.
        std::array<std::uint8_t, sizeof(AudioBufferList) + 2 * sizeof(AudioBuffer)> storage{};
        auto* list = reinterpret_cast<AudioBufferList*>(storage.data());
        list->mNumberBuffers = 2;
        // One mono float buffer per channel: 48 frames make 192 bytes each.
        for (UInt32 c = 0; c < 2; ++c)
            list->mBuffers[c] = {1, frames * static_cast<UInt32>(sizeof(float)), block[c].data()};
        AudioUnitRenderActionFlags flags = 0;
        AudioTimeStamp ts{};
        ts.mSampleTime = static_cast<double>(position);
        ts.mFlags = kAudioTimeStampSampleTimeValid;
        EXPECT_EQ(AudioUnitRender(au, &flags, &ts, 0, frames, list), noErr);
        for (int c = 0; c < 2; ++c) {
            // A unit may point mData at memory of its own, so the samples are read through the
            // list and not from block.
            const auto* d = static_cast<const float*>(list->mBuffers[c].mData);
            out[c].insert(out[c].end(), d, d + frames);
        }
    }

    AudioUnit au = nullptr;

private:
    static OSStatus pull(void* refCon, AudioUnitRenderActionFlags*, const AudioTimeStamp*, UInt32,
                         UInt32 frames, AudioBufferList* io) {
        auto* self = static_cast<OpenEffect*>(refCon);
        for (UInt32 c = 0; c < io->mNumberBuffers && c < 2; ++c) {
            auto* d = static_cast<float*>(io->mBuffers[c].mData);
            for (UInt32 i = 0; i < frames; ++i)
                d[i] = static_cast<float>(self->signal(static_cast<int>(c), self->position + i));
        }
        // Advanced only after both channels are filled, so they read the same frame numbers: after
        // a pull of 512 frames from 0, the next starts at 512.
        self->position += frames;
        return noErr;
    }

    Signal signal;
    long position = 0;
};

} // namespace suitetest
