#include "Settings.h"

#include "Args.h"
#include "Errors.h"

#include <algorithm>
#include <cctype>
#include <sstream>

namespace quorvel {

namespace {

bool equalIgnoringCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
               return std::tolower(x) == std::tolower(y);
           });
}

const ParamInfo* findParam(const std::vector<ParamInfo>& params, const std::string& name) {
    for (const auto& p : params)
        if (p.name == name) return &p;
    for (const auto& p : params)
        if (equalIgnoringCase(p.name, name)) return &p;
    return nullptr;
}

std::string number(float v) {
    std::ostringstream s;
    s << v;
    return s.str();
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
    const auto eq = argument.find('=');
    if (eq == std::string::npos || eq == 0)
        throw UsageError("--set needs NAME=VALUE, not \"" + argument + "\"");
    const std::string name = argument.substr(0, eq);
    const std::string text = argument.substr(eq + 1);
    const ParamInfo* p = findParam(params, name);
    if (!p) {
        std::string names;
        for (const auto& q : params)
            if (q.writable()) names += (names.empty() ? "" : ", ") + q.name;
        throw InputError("the plug-in has no parameter named \"" + name +
                         "\" (parameters: " + names + ")");
    }
    if (!p->writable()) throw InputError(p->name + " is a meter and cannot be set");

    if (p->valueStrings) {
        const auto& strings = *p->valueStrings;
        auto it = std::find(strings.begin(), strings.end(), text);
        if (it != strings.end())
            return {*p, p->minValue + static_cast<float>(it - strings.begin())};
    }
    double value = 0;
    if (!parseNumber(text, value)) {
        std::string hint;
        if (p->valueStrings) {
            for (const auto& s : *p->valueStrings)
                hint += (hint.empty() ? "" : ", ") + ("\"" + s + "\"");
            hint = " (one of " + hint + ", or a number)";
        }
        throw InputError("\"" + text + "\" is not a value of " + p->name + hint);
    }
    if (value < p->minValue || value > p->maxValue)
        throw InputError(p->name + " takes values from " + number(p->minValue) + " to " +
                         number(p->maxValue) + ", not " + text);
    return {*p, static_cast<float>(value)};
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

    if (presetName) {
        if (OSStatus err = selectPreset(au, preset))
            throw RunError(withStatus("the plug-in refuses preset \"" + preset.name + "\"", err));
    }
    for (const auto& s : resolved) {
        if (OSStatus err =
                AudioUnitSetParameter(au, s.param.id, kAudioUnitScope_Global, 0, s.value, 0))
            throw RunError(withStatus("the plug-in refuses " + s.param.name, err));
    }
}

} // namespace quorvel
