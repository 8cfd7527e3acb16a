// One effect of the suite opened from the bundles on AU_COMPONENT_PATH by its subtype,
// initialized at `rate` with `channels` (1 or 2) channels and pulling a SineSource, driven
// through the Audio Unit API as a host drives it.
#pragma once

#include "support/FourCC.h"
#include "support/SineSource.h"
#include "support/StreamFormat.h"

#include <AudioToolbox/AudioToolbox.h>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

namespace orvtest {

// Gives tests a live unit to set, read and render. The constructor does the whole setup and
// reports trouble as non-fatal gtest failures, so a test carries on with `au` null when the
// component is not found. Parameter writes and preset choices act on that unit, and render() then
// makes it pull `source` and leaves its output in `out`. The unit holds a pointer to `source`, so
// the object must stay where it was built.
class HostedEffect {
public:
    explicit HostedEffect(const char (&subtype)[5], UInt32 channels = 2, double rate = 48000)
        : channels(channels) {
        AudioComponentDescription d{kAudioUnitType_Effect, fourCC(subtype), fourCC("Qvrl"), 0, 0};
        AudioComponent c = AudioComponentFindNext(nullptr, &d);
        if (!c) {
            ADD_FAILURE() << subtype << " not found in AU_COMPONENT_PATH";
            return;
        }
        EXPECT_EQ(AudioComponentInstanceNew(c, &au), noErr);
        if (!au) return;
        // Formats go in before AudioUnitInitialize, since an initialized unit may refuse a format
        // change.
        EXPECT_EQ(setFormats(au, rate, channels), noErr);
        source.rate = rate;
        AURenderCallbackStruct cb{&SineSource::pull, &source};
        EXPECT_EQ(AudioUnitSetProperty(au, kAudioUnitProperty_SetRenderCallback,
                                       kAudioUnitScope_Input, 0, &cb, sizeof cb),
                  noErr);
        EXPECT_EQ(AudioUnitInitialize(au), noErr);
        for (auto& b : out)
            b.resize(kBlock);
    }
    ~HostedEffect() {
        // Runs before the members are destroyed, so `source` outlives the unit that pulls from it.
        if (au) AudioComponentInstanceDispose(au);
    }
    HostedEffect(const HostedEffect&) = delete;
    HostedEffect& operator=(const HostedEffect&) = delete;

    float get(AudioUnitParameterID id) const {
        // A failed read returns -999, which stands out from a real 0.
        AudioUnitParameterValue v = -999;
        EXPECT_EQ(AudioUnitGetParameter(au, id, kAudioUnitScope_Global, 0, &v), noErr);
        return v;
    }
    void set(AudioUnitParameterID id, float v) {
        EXPECT_EQ(AudioUnitSetParameter(au, id, kAudioUnitScope_Global, 0, v, 0), noErr);
    }
    OSStatus choosePreset(SInt32 number) {
        AUPreset p{number, nullptr};
        return AudioUnitSetProperty(au, kAudioUnitProperty_PresentPreset, kAudioUnitScope_Global, 0,
                                    &p, sizeof p);
    }

    // The latency the unit reports, in samples at the source's rate.
    double latencySamples() const {
        Float64 seconds = -1;
        UInt32 size = sizeof seconds;
        EXPECT_EQ(AudioUnitGetProperty(au, kAudioUnitProperty_Latency, kAudioUnitScope_Global, 0,
                                       &seconds, &size),
                  noErr);
        return seconds * source.rate;
    }

    // Renders `seconds` of the source in 512-frame slices; `out` holds the last slice.
    void render(double seconds) {
        // Rounds to whole slices: 0.5 s at 48000 is 46.875 slices, so 47 are rendered, while less
        // than half a slice renders nothing.
        const long slices = std::lround(seconds * source.rate / kBlock);
        // AudioBufferList already contains one AudioBuffer, so this has room for both channels.
        std::vector<std::uint8_t> storage(sizeof(AudioBufferList) + 2 * sizeof(AudioBuffer));
        auto* list = reinterpret_cast<AudioBufferList*>(storage.data());
        list->mNumberBuffers = channels;
        for (long s = 0; s < slices; ++s) {
            // Refilled for each slice because a render may change the buffers' pointers and sizes.
            for (UInt32 c = 0; c < channels; ++c)
                list->mBuffers[c] = {1, kBlock * sizeof(float), out[c].data()};
            AudioUnitRenderActionFlags flags = 0;
            AudioTimeStamp ts{};
            // Sample time starts again from 0 on each call; slice 3 is at 1536.
            ts.mSampleTime = static_cast<double>(s) * kBlock;
            ts.mFlags = kAudioTimeStampSampleTimeValid;
            ASSERT_EQ(AudioUnitRender(au, &flags, &ts, 0, kBlock, list), noErr);
        }
    }

    static constexpr UInt32 kBlock = 512;
    UInt32 channels;
    AudioUnit au = nullptr;
    SineSource source;
    std::array<std::vector<float>, 2> out;
};

} // namespace orvtest
