// Core audio value types shared by the Audio Unit and Audio Component API:
// stream formats, buffer lists, time stamps and the common status codes.
#pragma once

#include <CoreFoundation/CoreFoundation.h>

#include <cstddef>
#include <cstdint>

extern "C" {

// Plain C-layout records and constants that describe audio data and the moment it belongs to. A
// stream description tells how to read sample bytes, a buffer list points at those bytes, and a
// time stamp places them on one or more clocks. Flag words qualify the records: format flags
// refine the format ID, and time stamp flags tell which clock fields hold data. The assertions at
// the end pin sizes and an offset, so a changed field or packing stops the build.
typedef uint32_t AudioFormatID;
typedef uint32_t AudioFormatFlags;

// Status codes of general use.
enum : OSStatus {
    noErr = 0,
    paramErr = -50,
    memFullErr = -108,
    kAudio_UnimplementedError = -4,
    kAudio_FileNotFoundError = -43,
    // Same values as paramErr and memFullErr, so one switch cannot have cases for both names of a
    // pair.
    kAudio_ParamError = -50,
    kAudio_MemFullError = -108,
};

enum : AudioFormatID {
    kAudioFormatLinearPCM = 0x6C70636D, // 'lpcm'
};

enum : AudioFormatFlags {
    kAudioFormatFlagIsFloat = 1u << 0,
    kAudioFormatFlagIsBigEndian = 1u << 1,
    kAudioFormatFlagIsSignedInteger = 1u << 2,
    kAudioFormatFlagIsPacked = 1u << 3,
    kAudioFormatFlagIsAlignedHigh = 1u << 4,
    kAudioFormatFlagIsNonInterleaved = 1u << 5,
    kAudioFormatFlagIsNonMixable = 1u << 6,
    kLinearPCMFormatFlagIsFloat = kAudioFormatFlagIsFloat,
    kLinearPCMFormatFlagIsBigEndian = kAudioFormatFlagIsBigEndian,
    kLinearPCMFormatFlagIsSignedInteger = kAudioFormatFlagIsSignedInteger,
    kLinearPCMFormatFlagIsPacked = kAudioFormatFlagIsPacked,
    kLinearPCMFormatFlagIsNonInterleaved = kAudioFormatFlagIsNonInterleaved,
    // Zero leaves the big-endian bit clear, which means native order on a little-endian host.
    kAudioFormatFlagsNativeEndian = 0,
    kAudioFormatFlagsNativeFloatPacked = kAudioFormatFlagIsFloat | kAudioFormatFlagIsPacked,
    // 0x29: the canonical non-interleaved 32-bit float format of Audio Units.
    kAudioFormatFlagsAudioUnitCanonical =
        kAudioFormatFlagIsFloat | kAudioFormatFlagIsPacked | kAudioFormatFlagIsNonInterleaved,
};

struct AudioStreamBasicDescription {
    Float64 mSampleRate;
    AudioFormatID mFormatID;
    AudioFormatFlags mFormatFlags;
    UInt32 mBytesPerPacket;
    UInt32 mFramesPerPacket;
    // For non-interleaved data this covers one channel only: 32-bit float gives 4 here, whatever
    // the channel count.
    UInt32 mBytesPerFrame;
    UInt32 mChannelsPerFrame;
    UInt32 mBitsPerChannel;
    UInt32 mReserved;
};

struct AudioBuffer {
    UInt32 mNumberChannels;
    UInt32 mDataByteSize;
    void* mData;
};

// A variable-length list: allocate offsetof(AudioBufferList, mBuffers) +
// n * sizeof(AudioBuffer) bytes for n buffers.
struct AudioBufferList {
    UInt32 mNumberBuffers;
    // Declared with one element but used as the start of n: two buffers need 8 + 2 * 16 = 40
    // bytes.
    AudioBuffer mBuffers[1];
};

struct SMPTETime {
    SInt16 mSubframes;
    SInt16 mSubframeDivisor;
    UInt32 mCounter;
    UInt32 mType;
    UInt32 mFlags;
    SInt16 mHours;
    SInt16 mMinutes;
    SInt16 mSeconds;
    SInt16 mFrames;
};

typedef UInt32 AudioTimeStampFlags;
enum : AudioTimeStampFlags {
    kAudioTimeStampNothingValid = 0,
    kAudioTimeStampSampleTimeValid = 1u << 0,
    kAudioTimeStampHostTimeValid = 1u << 1,
    kAudioTimeStampRateScalarValid = 1u << 2,
    kAudioTimeStampWordClockTimeValid = 1u << 3,
    kAudioTimeStampSMPTETimeValid = 1u << 4,
    kAudioTimeStampSampleHostTimeValid =
        kAudioTimeStampSampleTimeValid | kAudioTimeStampHostTimeValid,
};

// A clock field has meaning only while its bit in mFlags is set.
struct AudioTimeStamp {
    Float64 mSampleTime;
    UInt64 mHostTime;
    Float64 mRateScalar;
    UInt64 mWordClockTime;
    SMPTETime mSMPTETime;
    AudioTimeStampFlags mFlags;
    UInt32 mReserved;
};

} // extern "C"

static_assert(sizeof(AudioStreamBasicDescription) == 40);
static_assert(sizeof(AudioBuffer) == 16);
// The count takes 4 bytes; 4 more of padding align the pointer inside AudioBuffer to 8.
static_assert(offsetof(AudioBufferList, mBuffers) == 8);
static_assert(sizeof(SMPTETime) == 24);
static_assert(sizeof(AudioTimeStamp) == 64);
