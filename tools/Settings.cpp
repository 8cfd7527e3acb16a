/*
 * Turns preset names and NAME=VALUE strings into entries of the unit's tables, then applies them.
 * Lookups throw with the known names listed, so a user can correct a typing error.
 */
#include "Settings.h"

#include "Errors.h"
#include "ValueInput.h"

#include <algorithm>
#include <cctype>

namespace quorvel {

namespace {

// The exact pass runs first, so names differing only in case can each be reached. The result
// points into `params`, or is null when nothing matches.
const ParamInfo* findParam(const std::vector<ParamInfo>& params, const std::string& name) {
    for (const auto& p : params)
        if (p.name == name) return &p;
    for (const auto& p : params)
        if (equalIgnoringCase(p.name, name)) return &p;
    return nullptr;
}

} // namespace

PresetInfo findPreset(const std::vector<PresetInfo>& presets, const std::string& name) {
    for (const auto& p : presets)
        if (p.name == name) return p;
    std::string known;
    for (const auto& p : presets)
        known += (known.empty() ? "" : ", ") + ("\"" + p.name + "\"");
    throw InputError("no factory preset named \"" + name + "\"" +
                     (known.empty() ? " (the plug-in has none)" : " (presets: " + known + ")"));
}

ParamSetting resolveSetting(const std::string& argument, const std::vector<ParamInfo>& params) {
    // The first "=" splits the argument, so "A=B=C" sets A to "B=C"; an empty name is refused.
    const auto eq = argument.find('=');
    if (eq == std::string::npos || eq == 0)
        throw UsageError("--set needs NAME=VALUE, not \"" + argument + "\"");
    const std::string name = argument.substr(0, eq);
    const std::string text = argument.substr(eq + 1);
    const ParamInfo* p = findParam(params, name);
    if (!p) {
        std::string names;
        // Meters are left out of the list because they cannot be set.
        for (const auto& q : params)
            if (q.writable()) names += (names.empty() ? "" : ", ") + q.name;
        throw InputError("the plug-in has no parameter named \"" + name +
                         "\" (parameters: " + names + ")");
    }
    if (!p->writable()) throw InputError(p->name + " is a meter and cannot be set");
    return {*p, readValue(*p, text)};
}

void applyPresetAndSettings(AudioUnit au, const std::vector<PresetInfo>& presets,
                            const std::vector<ParamInfo>& params, const std::string* presetName,
                            const std::vector<std::string>& settings) {
    // Resolve everything first, so that a bad argument changes nothing.
    PresetInfo preset;
    if (presetName) preset = findPreset(presets, *presetName);
    std::vector<ParamSetting> resolved;
    for (const auto& s : settings)
        resolved.push_back(resolveSetting(s, params));

    // The preset goes before the settings, since selecting it afterwards would overwrite the
    // values they set.
    if (presetName) {
        if (OSStatus err = selectPreset(au, preset))
            throw RunError(withStatus("the plug-in refuses preset \"" + preset.name + "\"", err));
    }
    // Settings apply in the order given, so the last one wins for a repeated name. A refusal stops
    // here and leaves the preset and earlier settings in effect.
    for (const auto& s : resolved) {
        if (OSStatus err =
                AudioUnitSetParameter(au, s.param.id, kAudioUnitScope_Global, 0, s.value, 0))
            throw RunError(withStatus("the plug-in refuses " + s.param.name, err));
    }
}

} // namespace quorvel
