// The rack's built-in chain presets and the module-id table they name their modules by. A chain
// names everything by text (module by upper-case product name, factory preset, parameter display
// name, value text), so it works with any build of a module that keeps those names.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace orv::rack {

struct ModuleSetting {
    const char* module;                                      // upper-case product name
    const char* preset;                                      // factory preset name, or null
    std::vector<std::pair<const char*, const char*>> params; // display name, value text; in order
};

struct ChainPreset {
    const char* group; // "MASTERING", "DRUMS", "VOCAL", "BASS", "GUITAR" or "SYNTH"
    const char* name;
    float inGain;                       // dB, INPUT
    float outGain;                      // dB, OUTPUT
    std::vector<ModuleSetting> modules; // slot 1 first
};

struct ModuleId {
    const char* name;
    std::uint32_t subtype;
};

// The table, built once on first use, for the life of the process.
const std::vector<ChainPreset>& chainPresets();
const std::vector<ModuleId>& moduleIds();

// The module-id row whose name equals `module` exactly, or null.
const ModuleId* findModuleId(const char* module);

// Whether the rack switches the module's AUTO GAIN on after applying `setting`: unless the setting
// names AUTO GAIN itself, and never for the plate reverb and the stereo delay.
bool autoGainRuleApplies(const ModuleSetting& setting);

// A chain preset's factory preset name: "Group: Name", the group's first letter kept and the
// rest lower-cased.
std::string chainPresetName(const ChainPreset& preset);

} // namespace orv::rack
