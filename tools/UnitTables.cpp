/*
 * Asks an Audio Unit for its properties and copies the answers into plain C++ values, so that
 * callers hold no Core Foundation references. readParameters gets the ids from readParameterList
 * and then fills one ParamInfo per id through readParameter. Failures are treated in three ways:
 * the OSStatus functions return the status, the functions that return parameter tables or presets
 * throw RunError, and latency, tail and channel layouts fall back to zero or an empty list.
 * unitLabel works on a filled ParamInfo alone.
 */
#include "UnitTables.h"

#include "CFUtil.h"
#include "Errors.h"

#include <cstring>

namespace quorvel {

// Asks for the size first, then for the data: a size of 12 bytes makes room for 3 four-byte ids.
// When the second call fails, ids keeps its sized entries, so look at the status before using
// them.
OSStatus readParameterList(AudioUnit au, std::vector<AudioUnitParameterID>& ids) {
    ids.clear();
    UInt32 size = 0;
    Boolean writable = false;
    if (OSStatus err = AudioUnitGetPropertyInfo(au, kAudioUnitProperty_ParameterList,
                                                kAudioUnitScope_Global, 0, &size, &writable))
        return err;
    ids.resize(size / sizeof(AudioUnitParameterID));
    if (ids.empty()) return noErr;
    if (OSStatus err = AudioUnitGetProperty(au, kAudioUnitProperty_ParameterList,
                                            kAudioUnitScope_Global, 0, ids.data(), &size))
        return err;
    // The second call writes back how many bytes it delivered; a shorter answer cuts off the zero
    // entries that the first resize made.
    ids.resize(size / sizeof(AudioUnitParameterID));
    return noErr;
}

// The parameter id goes in the element argument for the info and the value strings. When the info
// call fails, p stays as it was; when reading the live value fails, p already holds the name,
// range, unit and flags.
OSStatus readParameter(AudioUnit au, AudioUnitParameterID id, ParamInfo& p) {
    AudioUnitParameterInfo info{};
    UInt32 size = sizeof info;
    if (OSStatus err = AudioUnitGetProperty(au, kAudioUnitProperty_ParameterInfo,
                                            kAudioUnitScope_Global, id, &info, &size))
        return err;
    p = ParamInfo{};
    p.id = id;
    // The fixed name array need not end in a zero byte when it is full, so strnlen stops at its
    // size.
    p.name = (info.flags & kAudioUnitParameterFlag_HasCFNameString) && info.cfNameString
                 ? toString(info.cfNameString)
                 : std::string(info.name, strnlen(info.name, sizeof info.name));
    p.minValue = info.minValue;
    p.maxValue = info.maxValue;
    p.defaultValue = info.defaultValue;
    p.unit = info.unit;
    p.flags = info.flags;
    if (info.unitName) p.unitName = toString(info.unitName);
    // Must follow the toString calls above, which still read these strings.
    if (info.flags & kAudioUnitParameterFlag_CFNameRelease) {
        if (info.cfNameString) CFRelease(info.cfNameString);
        if (info.unitName) CFRelease(info.unitName);
    }
    if (OSStatus err = AudioUnitGetParameter(au, id, kAudioUnitScope_Global, 0, &p.value))
        return err;

    CFArrayRef strings = nullptr;
    size = sizeof strings;
    // A parameter without value strings is normal, so a failure here leaves valueStrings unset and
    // the result is still noErr.
    if (AudioUnitGetProperty(au, kAudioUnitProperty_ParameterValueStrings, kAudioUnitScope_Global,
                             id, &strings, &size) == noErr &&
        strings) {
        auto owned = adopt(strings);
        std::vector<std::string> texts;
        for (CFIndex i = 0; i < CFArrayGetCount(strings); ++i)
            texts.push_back(toString(static_cast<CFStringRef>(CFArrayGetValueAtIndex(strings, i))));
        p.valueStrings = std::move(texts);
    }
    return noErr;
}

// One unreadable parameter ends the whole read with an exception, so a returned table has an entry
// for each listed id, with params[i] belonging to ids[i].
std::vector<ParamInfo> readParameters(AudioUnit au) {
    std::vector<AudioUnitParameterID> ids;
    if (OSStatus err = readParameterList(au, ids))
        throw RunError(withStatus("cannot read the parameter list", err));
    std::vector<ParamInfo> params(ids.size());
    for (size_t i = 0; i < ids.size(); ++i) {
        if (OSStatus err = readParameter(au, ids[i], params[i]))
            throw RunError(withStatus("cannot read parameter " + std::to_string(ids[i]), err));
    }
    return params;
}

std::vector<PresetInfo> readFactoryPresets(AudioUnit au) {
    CFArrayRef array = nullptr;
    UInt32 size = sizeof array;
    const OSStatus err = AudioUnitGetProperty(au, kAudioUnitProperty_FactoryPresets,
                                              kAudioUnitScope_Global, 0, &array, &size);
    if (err == kAudioUnitErr_InvalidProperty) return {};
    if (err != noErr) throw RunError(withStatus("cannot read the factory presets", err));
    std::vector<PresetInfo> presets;
    if (!array) return presets;
    // Owns the array until the loop is done: the AUPreset entries are pointers read out of it, and
    // their names become strings before it goes.
    auto owned = adopt(array);
    for (CFIndex i = 0; i < CFArrayGetCount(array); ++i) {
        const auto* preset = static_cast<const AUPreset*>(CFArrayGetValueAtIndex(array, i));
        if (preset) presets.push_back({preset->presetNumber, toString(preset->presetName)});
    }
    return presets;
}

PresetInfo readPresentPreset(AudioUnit au) {
    AUPreset preset{};
    if (OSStatus err = getGlobal(au, kAudioUnitProperty_PresentPreset, preset))
        throw RunError(withStatus("cannot read the present preset", err));
    PresetInfo info{preset.presetNumber, toString(preset.presetName)};
    // The property hands the caller a reference to the name, so it is released once info has its
    // own text.
    if (preset.presetName) CFRelease(preset.presetName);
    return info;
}

OSStatus selectPreset(AudioUnit au, const PresetInfo& preset) {
    // AUPreset holds a bare reference, so this owner must live until the set call returns.
    auto name = makeCFString(preset.name);
    AUPreset value{preset.number, name.get()};
    return AudioUnitSetProperty(au, kAudioUnitProperty_PresentPreset, kAudioUnitScope_Global, 0,
                                &value, sizeof value);
}

double readLatency(AudioUnit au) {
    Float64 seconds = 0;
    // A failed read looks the same to the caller as a true latency of zero.
    return getGlobal(au, kAudioUnitProperty_Latency, seconds) == noErr ? seconds : 0.0;
}

double readTail(AudioUnit au) {
    Float64 seconds = 0;
    return getGlobal(au, kAudioUnitProperty_TailTime, seconds) == noErr ? seconds : 0.0;
}

std::vector<AUChannelInfo> readChannelLayouts(AudioUnit au) {
    UInt32 size = 0;
    if (AudioUnitGetPropertyInfo(au, kAudioUnitProperty_SupportedNumChannels,
                                 kAudioUnitScope_Global, 0, &size, nullptr) != noErr)
        return {};
    std::vector<AUChannelInfo> layouts(size / sizeof(AUChannelInfo));
    if (layouts.empty()) return layouts;
    if (AudioUnitGetProperty(au, kAudioUnitProperty_SupportedNumChannels, kAudioUnitScope_Global, 0,
                             layouts.data(), &size) != noErr)
        return {};
    // As with the parameter list, the size from the second call counts, since it may be smaller
    // than the one announced.
    layouts.resize(size / sizeof(AUChannelInfo));
    return layouts;
}

// readValue strips this text from typed values, so changing a label changes which input is
// accepted. Units without a case give an empty text, and then nothing is stripped.
std::string unitLabel(const ParamInfo& p) {
    if (p.unitName && !p.unitName->empty()) return *p.unitName;
    switch (p.unit) {
    case kAudioUnitParameterUnit_Indexed:
        return "indexed";
    case kAudioUnitParameterUnit_Boolean:
        return "on/off";
    case kAudioUnitParameterUnit_Percent:
        return "%";
    case kAudioUnitParameterUnit_Seconds:
        return "s";
    case kAudioUnitParameterUnit_SampleFrames:
        return "samples";
    case kAudioUnitParameterUnit_Phase:
        return "degrees";
    case kAudioUnitParameterUnit_Rate:
        return "rate";
    case kAudioUnitParameterUnit_Hertz:
        return "Hz";
    case kAudioUnitParameterUnit_Cents:
        return "cents";
    case kAudioUnitParameterUnit_RelativeSemiTones:
        return "semitones";
    case kAudioUnitParameterUnit_MIDINoteNumber:
        return "note";
    case kAudioUnitParameterUnit_MIDIController:
        return "controller";
    case kAudioUnitParameterUnit_Decibels:
        return "dB";
    case kAudioUnitParameterUnit_LinearGain:
        return "gain";
    case kAudioUnitParameterUnit_Degrees:
        return "degrees";
    case kAudioUnitParameterUnit_Pan:
        return "pan";
    case kAudioUnitParameterUnit_Meters:
        return "m";
    case kAudioUnitParameterUnit_Octaves:
        return "octaves";
    case kAudioUnitParameterUnit_BPM:
        return "BPM";
    case kAudioUnitParameterUnit_Beats:
        return "beats";
    case kAudioUnitParameterUnit_Milliseconds:
        return "ms";
    case kAudioUnitParameterUnit_Ratio:
        return "ratio";
    default:
        return "";
    }
}

} // namespace quorvel
