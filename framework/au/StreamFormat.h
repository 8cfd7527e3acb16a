// The one stream format the units accept, and its validation.
#pragma once

#include <AudioToolbox/AudioToolbox.h>

namespace orv {

inline constexpr double kMinSampleRate = 8000.0;
inline constexpr double kMaxSampleRate = 768000.0;
inline constexpr UInt32 kMaxFormatChannels = 8;

// 32-bit float, packed, non-interleaved linear PCM.
inline AudioStreamBasicDescription canonicalFormat(double sampleRate, UInt32 channels) {
    AudioStreamBasicDescription f{};
    f.mSampleRate = sampleRate;
    f.mFormatID = kAudioFormatLinearPCM;
    f.mFormatFlags = kAudioFormatFlagsAudioUnitCanonical;
    f.mBytesPerPacket = 4;
    f.mFramesPerPacket = 1;
    f.mBytesPerFrame = 4;
    f.mChannelsPerFrame = channels;
    f.mBitsPerChannel = 32;
    return f;
}

// True for 32-bit float non-interleaved linear PCM with 1 to 8 channels at 8 kHz
// to 768 kHz. Packing flags and the bytes per packet are not examined.
inline bool isSupportedFormat(const AudioStreamBasicDescription& f) {
    constexpr AudioFormatFlags kRequired =
        kAudioFormatFlagIsFloat | kAudioFormatFlagIsNonInterleaved;
    return f.mFormatID == kAudioFormatLinearPCM && f.mFramesPerPacket == 1 &&
           f.mBytesPerFrame == 4 && f.mBitsPerChannel == 32 &&
           (f.mFormatFlags & kRequired) == kRequired && f.mChannelsPerFrame >= 1 &&
           f.mChannelsPerFrame <= kMaxFormatChannels && f.mSampleRate >= kMinSampleRate &&
           f.mSampleRate <= kMaxSampleRate;
}

} // namespace orv
