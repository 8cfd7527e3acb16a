/*
 * Reads a hosted unit's presets and parameters through Audio Unit properties and turns preset
 * texts into parameter values. readModuleParams takes a copy of the parameter list, which
 * findParam, valueStringIndex and valueForText then search without calling the unit again. Texts
 * from the unit come through nameText and wanted texts through cutUtf8, so that a long name is
 * compared in its shortened form on both sides.
 */
#include "rack/ModuleParams.h"
#include "rack/RackText.h"

#include <cstdlib>

namespace orv::rack {

namespace {

// The caller owns the array and releases it. It can be null after a successful read too, so
// callers test the pointer.
CFArrayRef copyFactoryPresets(AudioUnit unit) {
    CFArrayRef presets = nullptr;
    UInt32 size = sizeof presets;
    if (AudioUnitGetProperty(unit, kAudioUnitProperty_FactoryPresets, kAudioUnitScope_Global, 0,
                             &presets, &size) != noErr)
        return nullptr;
    return presets;
}

const AUPreset* presetAt(CFArrayRef presets, CFIndex i) {
    return static_cast<const AUPreset*>(CFArrayGetValueAtIndex(presets, i));
}

std::vector<std::string> readValueStrings(AudioUnit unit, AudioUnitParameterID id) {
    std::vector<std::string> out;
    CFArrayRef strings = nullptr;
    UInt32 size = sizeof strings;
    if (AudioUnitGetProperty(unit, kAudioUnitProperty_ParameterValueStrings, kAudioUnitScope_Global,
                             id, &strings, &size) != noErr ||
        !strings)
        return out;
    for (CFIndex i = 0; i < CFArrayGetCount(strings); ++i) {
        CFTypeRef s = CFArrayGetValueAtIndex(strings, i);
        // An entry that is no string still takes a place as an empty text, because valueForText
        // adds the entry's position to the minimum.
        out.push_back(s && CFGetTypeID(s) == CFStringGetTypeID()
                          ? nameText(static_cast<CFStringRef>(s))
                          : std::string());
    }
    CFRelease(strings);
    return out;
}

} // namespace

std::vector<std::string> factoryPresetNames(AudioUnit unit) {
    std::vector<std::string> names;
    if (CFArrayRef presets = copyFactoryPresets(unit)) {
        for (CFIndex i = 0; i < CFArrayGetCount(presets); ++i)
            names.push_back(nameText(presetAt(presets, i)->presetName));
        CFRelease(presets);
    }
    return names;
}

bool applyFactoryPreset(AudioUnit unit, const std::string& name) {
    CFArrayRef presets = copyFactoryPresets(unit);
    if (!presets) return false;
    bool applied = false;
    for (CFIndex i = 0; i < CFArrayGetCount(presets) && !applied; ++i) {
        // Copying the struct does not retain its name, which belongs to the array, so the array is
        // released only after the property has been set.
        const AUPreset preset = *presetAt(presets, i);
        if (nameText(preset.presetName) != cutUtf8(name)) continue;
        AudioUnitSetProperty(unit, kAudioUnitProperty_PresentPreset, kAudioUnitScope_Global, 0,
                             &preset, sizeof preset);
        applied = true;
    }
    CFRelease(presets);
    return applied;
}

std::vector<ModuleParam> readModuleParams(AudioUnit unit) {
    std::vector<ModuleParam> params;
    UInt32 size = 0;
    if (AudioUnitGetPropertyInfo(unit, kAudioUnitProperty_ParameterList, kAudioUnitScope_Global, 0,
                                 &size, nullptr) != noErr)
        return params;
    std::vector<AudioUnitParameterID> ids(size / sizeof(AudioUnitParameterID));
    if (!ids.empty() && AudioUnitGetProperty(unit, kAudioUnitProperty_ParameterList,
                                             kAudioUnitScope_Global, 0, ids.data(), &size) != noErr)
        return params;
    // The second read reports how many bytes it wrote. Shrinking to that count keeps unfilled zero
    // entries from being taken for parameter 0.
    ids.resize(size / sizeof(AudioUnitParameterID));
    for (AudioUnitParameterID id : ids) {
        AudioUnitParameterInfo info{};
        UInt32 infoSize = sizeof info;
        if (AudioUnitGetProperty(unit, kAudioUnitProperty_ParameterInfo, kAudioUnitScope_Global, id,
                                 &info, &infoSize) != noErr)
            continue;
        ModuleParam p;
        p.id = id;
        p.name = nameText(info.cfNameString);
        // With this flag the unit passes ownership of the name to the caller. It is released only
        // after nameText has made its own text.
        if (info.cfNameString && (info.flags & kAudioUnitParameterFlag_CFNameRelease))
            CFRelease(info.cfNameString);
        p.minValue = info.minValue;
        p.maxValue = info.maxValue;
        p.valueStrings = readValueStrings(unit, id);
        params.push_back(std::move(p));
    }
    return params;
}

const ModuleParam* findParam(const std::vector<ModuleParam>& params, const std::string& name) {
    const std::string wanted = cutUtf8(name);
    for (const ModuleParam& p : params)
        if (p.name == wanted) return &p;
    return nullptr;
}

int valueStringIndex(const ModuleParam& param, const std::string& text) {
    const std::string wanted = cutUtf8(text);
    int index = -1;
    // Runs on after a match so that the last one wins: "On" in {"Off", "On", "On"} gives 2.
    for (std::size_t i = 0; i < param.valueStrings.size(); ++i)
        if (param.valueStrings[i] == wanted) index = static_cast<int>(i);
    return index;
}

float valueForText(const ModuleParam& param, const std::string& text) {
    const int index = valueStringIndex(param, text);
    // Value strings step by one from the minimum: with a minimum of 1 and the strings {"A", "B",
    // "C"}, "C" gives 1 + 2 = 3.
    if (index >= 0) return param.minValue + static_cast<float>(index);
    // strtof reads the leading number and ignores what follows: "-12.5 dB" gives -12.5.
    return std::strtof(text.c_str(), nullptr);
}

} // namespace orv::rack
