// A sine for a unit's render pull, for the tests that drive a unit through the Audio Unit API.
#pragma once

#include <AudioToolbox/AudioToolbox.h>

#include <cmath>
#include <numbers>

namespace orvtest {

// Sine input for the unit's render pull: the same tone in every channel, or in the first only.
struct SineSource {
    double amplitude = 0;
    double freq = 1000;
    double rate = 48000;
    bool firstChannelOnly = false;
    long position = 0;

    static OSStatus pull(void* refCon, AudioUnitRenderActionFlags*, const AudioTimeStamp*, UInt32,
                         UInt32 frames, AudioBufferList* io) {
        auto* s = static_cast<SineSource*>(refCon);
        for (UInt32 c = 0; c < io->mNumberBuffers; ++c) {
            auto* d = static_cast<float*>(io->mBuffers[c].mData);
            for (UInt32 i = 0; i < frames; ++i) {
                const double v =
                    s->amplitude * std::sin(2 * std::numbers::pi * s->freq *
                                            static_cast<double>(s->position + i) / s->rate);
                d[i] = (c == 0 || !s->firstChannelOnly) ? static_cast<float>(v) : 0.0f;
            }
        }
        s->position += frames;
        return noErr;
    }
};

} // namespace orvtest
