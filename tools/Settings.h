// What a user asks of a unit on the command line: a factory preset by name and
// parameter values as "NAME=VALUE", checked against the unit's tables before use.
#pragma once

#include "UnitTables.h"

#include <string>
#include <vector>

namespace quorvel {

struct ParamSetting {
    ParamInfo param;
    float value = 0;
};

// The factory preset named exactly `name`. Throws InputError naming the presets there are.
PresetInfo findPreset(const std::vector<PresetInfo>& presets, const std::string& name);

// Resolves "NAME=VALUE": NAME is a parameter name (exact, else ignoring case); VALUE as
// readValue (ValueInput.h) reads it. Throws UsageError for a malformed argument and
// InputError for an unknown name, a meter or an unusable value.
ParamSetting resolveSetting(const std::string& argument, const std::vector<ParamInfo>& params);

// Applies a preset and then the settings to the unit; throws RunError when it refuses.
void applyPresetAndSettings(AudioUnit au, const std::vector<PresetInfo>& presets,
                            const std::vector<ParamInfo>& params, const std::string* presetName,
                            const std::vector<std::string>& settings);

} // namespace quorvel
