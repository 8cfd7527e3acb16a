// A host's beat-and-tempo callback for the space effects' tests: it answers a set tempo or a
// failure and counts its calls.
#pragma once

#include <AudioToolbox/AudioToolbox.h>

namespace spacetest {

struct FakeTempoHost {
    OSStatus status = noErr;
    Float64 tempo = 120;
    int calls = 0;

    static OSStatus beatAndTempo(void* user, Float64* beat, Float64* tempo) {
        auto* host = static_cast<FakeTempoHost*>(user);
        ++host->calls;
        if (beat) *beat = 0;
        if (tempo) *tempo = host->tempo;
        return host->status;
    }

    // Hands the callback to the unit through its host-callbacks property.
    OSStatus offerTo(AudioUnit au) {
        HostCallbackInfo info{};
        info.hostUserData = this;
        info.beatAndTempoProc = &FakeTempoHost::beatAndTempo;
        return AudioUnitSetProperty(au, kAudioUnitProperty_HostCallbacks, kAudioUnitScope_Global, 0,
                                    &info, sizeof info);
    }
};

inline double tailTime(AudioUnit au) {
    Float64 t = -1;
    UInt32 size = sizeof t;
    AudioUnitGetProperty(au, kAudioUnitProperty_TailTime, kAudioUnitScope_Global, 0, &t, &size);
    return t;
}

} // namespace spacetest
