// What a unit reports about itself through its properties: parameters with their
// value strings, factory and present presets, latency, tail and channel layouts.
#pragma once

#include <AudioToolbox/AudioToolbox.h>

#include <optional>
#include <string>
#include <vector>

namespace quorvel {

struct ParamInfo {
    AudioUnitParameterID id = 0;
    std::string name;
    float minValue = 0, maxValue = 0, defaultValue = 0;
    float value = 0; // the live value when the tables were read
    AudioUnitParameterUnit unit = kAudioUnitParameterUnit_Generic;
    std::optional<std::string> unitName;
    std::optional<std::vector<std::string>> valueStrings;
    UInt32 flags = 0;

    bool meter() const { return (flags & kAudioUnitParameterFlag_MeterReadOnly) != 0; }
    bool writable() const { return (flags & kAudioUnitParameterFlag_IsWritable) != 0 && !meter(); }
};

struct PresetInfo {
    SInt32 number = -1;
    std::string name;
};

// The parameters of the unit's parameter list, in list order. Throws RunError when the
// list or a parameter's info cannot be read.
std::vector<ParamInfo> readParameters(AudioUnit au);
// The ids of the parameter list, or the status of the failing call.
OSStatus readParameterList(AudioUnit au, std::vector<AudioUnitParameterID>& ids);
// One parameter's info and value strings; the status of the failing call, or 0.
OSStatus readParameter(AudioUnit au, AudioUnitParameterID id, ParamInfo& info);

// Empty when the unit has none. Throws RunError when the property fails otherwise.
std::vector<PresetInfo> readFactoryPresets(AudioUnit au);
// Throws RunError when the property cannot be read.
PresetInfo readPresentPreset(AudioUnit au);
// Makes factory preset `preset` present; the unit's status.
OSStatus selectPreset(AudioUnit au, const PresetInfo& preset);

double readLatency(AudioUnit au);
double readTail(AudioUnit au);
std::vector<AUChannelInfo> readChannelLayouts(AudioUnit au);

// Reads a fixed-size global property; the unit's status.
template <typename T> OSStatus getGlobal(AudioUnit au, AudioUnitPropertyID id, T& value) {
    UInt32 size = sizeof(T);
    return AudioUnitGetProperty(au, id, kAudioUnitScope_Global, 0, &value, &size);
}

// Text for a parameter unit ("dB", "Hz", ...); the custom unit name when set.
std::string unitLabel(const ParamInfo& p);

} // namespace quorvel
