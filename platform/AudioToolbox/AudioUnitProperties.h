// Audio Unit property ids and the records exchanged through properties:
// channel layouts, parameter info and units, presets, connections, render
// callbacks, host callbacks and the Cocoa view record.
#pragma once

#include <AudioToolbox/AUComponent.h>

extern "C" {

// Host and plug-in can be built separately and agree on a property only through its number, so an
// existing value must not change.
enum : AudioUnitPropertyID {
    kAudioUnitProperty_ClassInfo = 0,
    kAudioUnitProperty_MakeConnection = 1,
    kAudioUnitProperty_SampleRate = 2,
    kAudioUnitProperty_ParameterList = 3,
    kAudioUnitProperty_ParameterInfo = 4,
    kAudioUnitProperty_StreamFormat = 8,
    kAudioUnitProperty_ElementCount = 11,
    kAudioUnitProperty_Latency = 12,
    kAudioUnitProperty_SupportedNumChannels = 13,
    kAudioUnitProperty_MaximumFramesPerSlice = 14,
    kAudioUnitProperty_ParameterValueStrings = 16,
    kAudioUnitProperty_TailTime = 20,
    kAudioUnitProperty_BypassEffect = 21,
    kAudioUnitProperty_LastRenderError = 22,
    kAudioUnitProperty_SetRenderCallback = 23,
    kAudioUnitProperty_FactoryPresets = 24,
    kAudioUnitProperty_HostCallbacks = 27,
    kAudioUnitProperty_InPlaceProcessing = 29,
    kAudioUnitProperty_ElementName = 30,
    kAudioUnitProperty_CocoaUI = 31,
    kAudioUnitProperty_PresentPreset = 36,
    kAudioUnitProperty_OfflineRender = 37,
    kAudioUnitProperty_PresentationLatency = 40,
    kAudioUnitProperty_ShouldAllocateBuffer = 51,
};

// One supported layout; -1 means any count.
struct AUChannelInfo {
    // Signed so that -1 fits. The pair {1, 2} means one channel in and two out.
    SInt16 inChannels;
    SInt16 outChannels;
};

// Names the source unit and an input number only; the destination is the unit on which the
// property is set.
struct AudioUnitConnection {
    AudioUnit sourceAudioUnit;
    UInt32 sourceOutputNumber;
    UInt32 destInputNumber;
};

struct AURenderCallbackStruct {
    // Called with inputProcRefCon as its inRefCon, so the two fields are set together and the data
    // behind the pointer must outlive the registration.
    AURenderCallback inputProc;
    void* inputProcRefCon;
};

// A preset number and name; negative numbers are user presets.
struct AUPreset {
    SInt32 presetNumber;
    CFStringRef presetName;
};

typedef UInt32 AudioUnitParameterUnit;
enum : AudioUnitParameterUnit {
    kAudioUnitParameterUnit_Generic = 0,
    kAudioUnitParameterUnit_Indexed = 1,
    kAudioUnitParameterUnit_Boolean = 2,
    kAudioUnitParameterUnit_Percent = 3,
    kAudioUnitParameterUnit_Seconds = 4,
    kAudioUnitParameterUnit_SampleFrames = 5,
    kAudioUnitParameterUnit_Phase = 6,
    kAudioUnitParameterUnit_Rate = 7,
    kAudioUnitParameterUnit_Hertz = 8,
    kAudioUnitParameterUnit_Cents = 9,
    kAudioUnitParameterUnit_RelativeSemiTones = 10,
    kAudioUnitParameterUnit_MIDINoteNumber = 11,
    kAudioUnitParameterUnit_MIDIController = 12,
    kAudioUnitParameterUnit_Decibels = 13,
    kAudioUnitParameterUnit_LinearGain = 14,
    kAudioUnitParameterUnit_Degrees = 15,
    kAudioUnitParameterUnit_EqualPowerCrossfade = 16,
    kAudioUnitParameterUnit_MixerFaderCurve1 = 17,
    kAudioUnitParameterUnit_Pan = 18,
    kAudioUnitParameterUnit_Meters = 19,
    kAudioUnitParameterUnit_AbsoluteCents = 20,
    kAudioUnitParameterUnit_Octaves = 21,
    kAudioUnitParameterUnit_BPM = 22,
    kAudioUnitParameterUnit_Beats = 23,
    kAudioUnitParameterUnit_Milliseconds = 24,
    kAudioUnitParameterUnit_Ratio = 25,
    kAudioUnitParameterUnit_CustomUnit = 26,
};

typedef UInt32 AudioUnitParameterOptions;
enum : AudioUnitParameterOptions {
    // Hands cfNameString over to the reader of the info, who releases it after use.
    kAudioUnitParameterFlag_CFNameRelease = 1u << 4,
    kAudioUnitParameterFlag_OmitFromPresets = 1u << 13,
    kAudioUnitParameterFlag_PlotHistory = 1u << 14,
    kAudioUnitParameterFlag_MeterReadOnly = 1u << 15,
    // Display kinds 1 to 5 are a number in bits 16 to 18, not separate flags, so mask first and
    // then compare the result with one kind. Testing DisplaySquareRoot (1) with & alone would also
    // match DisplayCubed (3) and DisplayExponential (5), which have bit 16 set too. Logarithmic
    // has its own bit 22, which the mask adds: 0x70000 | 0x400000 = 0x470000.
    kAudioUnitParameterFlag_DisplayMask = (7u << 16) | (1u << 22),
    kAudioUnitParameterFlag_DisplaySquareRoot = 1u << 16,
    kAudioUnitParameterFlag_DisplaySquared = 2u << 16,
    kAudioUnitParameterFlag_DisplayCubed = 3u << 16,
    kAudioUnitParameterFlag_DisplayCubeRoot = 4u << 16,
    kAudioUnitParameterFlag_DisplayExponential = 5u << 16,
    kAudioUnitParameterFlag_HasClump = 1u << 20,
    kAudioUnitParameterFlag_ValuesHaveStrings = 1u << 21,
    kAudioUnitParameterFlag_DisplayLogarithmic = 1u << 22,
    kAudioUnitParameterFlag_IsHighResolution = 1u << 23,
    kAudioUnitParameterFlag_NonRealTime = 1u << 24,
    kAudioUnitParameterFlag_CanRamp = 1u << 25,
    kAudioUnitParameterFlag_ExpertMode = 1u << 26,
    kAudioUnitParameterFlag_HasCFNameString = 1u << 27,
    kAudioUnitParameterFlag_IsGlobalMeta = 1u << 28,
    kAudioUnitParameterFlag_IsElementMeta = 1u << 29,
    kAudioUnitParameterFlag_IsReadable = 1u << 30,
    kAudioUnitParameterFlag_IsWritable = 1u << 31,
};

enum : UInt32 {
    kAudioUnitClumpID_System = 0,
};

struct AudioUnitParameterInfo {
    // Holds at most 51 bytes and a terminator. A longer name goes in cfNameString, with
    // kAudioUnitParameterFlag_HasCFNameString set.
    char name[52];
    // Names the unit of measure when unit is kAudioUnitParameterUnit_CustomUnit.
    CFStringRef unitName;
    // Counts only with kAudioUnitParameterFlag_HasClump set; 0 alone does not mean no clump, as it
    // is also kAudioUnitClumpID_System.
    UInt32 clumpID;
    CFStringRef cfNameString;
    AudioUnitParameterUnit unit;
    AudioUnitParameterValue minValue;
    AudioUnitParameterValue maxValue;
    AudioUnitParameterValue defaultValue;
    AudioUnitParameterOptions flags;
};

// Identifies one parameter of one unit (listener registrations and events).
struct AudioUnitParameter {
    AudioUnit mAudioUnit;
    // The ID comes before scope and element here, while AudioUnitParameterEvent puts it after
    // them. All are UInt32, so a brace list in the wrong order still compiles.
    AudioUnitParameterID mParameterID;
    AudioUnitScope mScope;
    AudioUnitElement mElement;
};

// Identifies one property of one unit.
struct AudioUnitProperty {
    AudioUnit mAudioUnit;
    AudioUnitPropertyID mPropertyID;
    AudioUnitScope mScope;
    AudioUnitElement mElement;
};

// The host's musical-context callbacks, set through kAudioUnitProperty_HostCallbacks.
typedef OSStatus (*HostCallback_GetBeatAndTempo)(void* inHostUserData, Float64* outCurrentBeat,
                                                 Float64* outCurrentTempo);
typedef OSStatus (*HostCallback_GetMusicalTimeLocation)(void* inHostUserData,
                                                        UInt32* outDeltaSampleOffsetToNextBeat,
                                                        Float32* outTimeSig_Numerator,
                                                        UInt32* outTimeSig_Denominator,
                                                        Float64* outCurrentMeasureDownBeat);
typedef OSStatus (*HostCallback_GetTransportState)(void* inHostUserData, Boolean* outIsPlaying,
                                                   Boolean* outTransportStateChanged,
                                                   Float64* outCurrentSampleInTimeLine,
                                                   Boolean* outIsCycling,
                                                   Float64* outCycleStartBeat,
                                                   Float64* outCycleEndBeat);
// outIsRecording sits ahead of outTransportStateChanged, so the arguments do not line up with
// HostCallback_GetTransportState and one function cannot serve both types.
typedef OSStatus (*HostCallback_GetTransportState2)(
    void* inHostUserData, Boolean* outIsPlaying, Boolean* outIsRecording,
    Boolean* outTransportStateChanged, Float64* outCurrentSampleInTimeLine, Boolean* outIsCycling,
    Float64* outCycleStartBeat, Float64* outCycleEndBeat);

struct HostCallbackInfo {
    // Passed as inHostUserData to all four procedures, so they share one context.
    void* hostUserData;
    HostCallback_GetBeatAndTempo beatAndTempoProc;
    HostCallback_GetMusicalTimeLocation musicalTimeLocationProc;
    HostCallback_GetTransportState transportStateProc;
    HostCallback_GetTransportState2 transportStateProc2;
};

// Where the unit's panel comes from: the bundle that holds the view factory
// and the factory's class name.
struct AudioUnitCocoaViewInfo {
    CFURLRef mCocoaAUViewBundleLocation;
    // Declared with one entry, but a unit may offer more; the byte size of the property gives the
    // count as (size - 8) / 8, so 16 bytes hold one class name and 24 hold two.
    CFStringRef mCocoaAUViewClass[1];
};

} // extern "C"

// Property calls pass these records as raw bytes with a size, so both sides need the same layout.
// The totals that include pointers assume 8-byte ones.
static_assert(sizeof(AUChannelInfo) == 4);
static_assert(sizeof(AudioUnitConnection) == 16);
static_assert(sizeof(AURenderCallbackStruct) == 16);
static_assert(sizeof(AUPreset) == 16);
// The name takes 52 bytes and 4 of padding, unitName 8, clumpID 4 and 4 of padding, cfNameString
// 8, the five 4-byte fields 20, and 4 pad the end: 56 + 8 + 8 + 8 + 20 + 4 = 104.
static_assert(sizeof(AudioUnitParameterInfo) == 104);
static_assert(sizeof(HostCallbackInfo) == 40);
static_assert(sizeof(AudioUnitCocoaViewInfo) == 16);
// The terms are 0x40000000, 0x8000 and 0x08000000. Adding them gives the same as | because no two
// share a bit.
static_assert(kAudioUnitParameterFlag_IsReadable + kAudioUnitParameterFlag_MeterReadOnly +
                  kAudioUnitParameterFlag_HasCFNameString ==
              0x48008000u);
