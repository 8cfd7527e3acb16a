// The stream format every unit of the suite takes: 32-bit float, non-interleaved, at `rate`
// with `channels` channels, and setting it on a unit's input and output.
#pragma once

#include "framework/au/StreamFormat.h"

#include <AudioToolbox/AudioToolbox.h>

namespace orvtest {

inline AudioStreamBasicDescription floatFormat(double rate, UInt32 channels) {
    return orv::canonicalFormat(rate, channels);
}

inline OSStatus setStreamFormat(AudioUnit au, AudioUnitScope scope,
                                const AudioStreamBasicDescription& f, AudioUnitElement el = 0) {
    return AudioUnitSetProperty(au, kAudioUnitProperty_StreamFormat, scope, el, &f, sizeof f);
}

inline OSStatus setFormats(AudioUnit au, double rate, UInt32 channels) {
    if (OSStatus e = setStreamFormat(au, kAudioUnitScope_Input, floatFormat(rate, channels)))
        return e;
    return setStreamFormat(au, kAudioUnitScope_Output, floatFormat(rate, channels));
}

} // namespace orvtest
