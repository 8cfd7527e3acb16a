// The rack's factory presets: "Empty Rack", then one per chain preset, and applying them.
#include "rack/RackPresets.h"
#include "rack/ChainPresets.h"
#include "rack/ModuleCatalogue.h"
#include "rack/ModuleParams.h"
#include "rack/Rack.h"

#include <cstring>
#include <string>

namespace orv::rack {

namespace {

using Guard = std::lock_guard<std::recursive_mutex>;

// The preset names live for the process: the presets point at their texts.
const std::vector<std::string>& presetNames() {
    // Element 0 is "Empty Rack" and element i + 1 names chain i; rackFactoryPresets and
    // factoryPresetApplied both depend on that offset of one.
    static const std::vector<std::string> names = [] {
        std::vector<std::string> n{"Empty Rack"};
        for (const ChainPreset& chain : chainPresets())
            n.push_back(chainPresetName(chain));
        return n;
    }();
    return names;
}

// Each pair is a parameter name and a value text. The unit's parameters are read once, before
// anything is set, and a name the module lacks is skipped while the remaining pairs still apply.
void applyPairs(AudioUnit unit, const std::vector<std::pair<const char*, const char*>>& pairs,
                bool valueStringsOnly) {
    if (pairs.empty()) return;
    const std::vector<ModuleParam> params = readModuleParams(unit);
    for (const auto& [name, text] : pairs) {
        const ModuleParam* p = findParam(params, name);
        if (!p) continue;
        // The AUTO GAIN rule means the position named "On", never the number a text may read as.
        if (valueStringsOnly && valueStringIndex(*p, text) < 0) continue;
        AudioUnitSetParameter(unit, p->id, kAudioUnitScope_Global, 0, valueForText(*p, text), 0);
    }
}

} // namespace

std::vector<PresetDef> rackFactoryPresets() {
    std::vector<PresetDef> presets;
    const auto& names = presetNames();
    // Both gains start at 0 and the eight switches at 1; the chain presets below differ only in
    // the two gains.
    presets.push_back({names[0].c_str(), {0, 0, 1, 1, 1, 1, 1, 1, 1, 1}});
    const auto& chains = chainPresets();
    for (std::size_t i = 0; i < chains.size(); ++i)
        presets.push_back(
            {names[i + 1].c_str(), {chains[i].inGain, chains[i].outGain, 1, 1, 1, 1, 1, 1, 1, 1}});
    return presets;
}

// Preset 0 clears the rack and preset n applies chain n - 1. With 3 chains, index 3 applies chain
// 2 and index 4 does nothing.
void Rack::factoryPresetApplied(unsigned long index) {
    if (index == 0) {
        {
            // The block ends before announceLatency, so this function's hold on chainMutex is
            // released first; applyChain keeps the same order.
            Guard guard(chainMutex);
            for (int s = 0; s < kSlotCount; ++s)
                clearLocked(s);
        }
        announceLatency();
    } else if (index - 1 < chainPresets().size()) {
        applyChain(chainPresets()[index - 1]);
    }
}

void Rack::applyChain(const ChainPreset& preset) {
    {
        Guard guard(chainMutex);
        for (int s = 0; s < kSlotCount; ++s) {
            // A slot beyond the preset's list, or a module name findModuleId does not know, gives
            // null, and the slot is cleared rather than left with its earlier module.
            const ModuleId* id = static_cast<std::size_t>(s) < preset.modules.size()
                                     ? findModuleId(preset.modules[s].module)
                                     : nullptr;
            if (!id) {
                clearLocked(s);
                continue;
            }
            const ModuleSetting& setting = preset.modules[s];
            const AudioComponentDescription d{kAudioUnitType_Effect, id->subtype, kMaker, 0, 0};
            if (!loadLocked(s, d, setting.module, nullptr)) continue;
            AudioUnit unit = units[s].load();
            // AUTO GAIN comes last so that it wins over the factory preset and the listed
            // parameters.
            applySettings(unit, setting);
            if (autoGainRuleApplies(setting)) applyPairs(unit, {{"AUTO GAIN", "On"}}, true);
        }
        refreshLatencyLocked();
        // Views compare this counter in syncModule to notice that the chain changed.
        generation.fetch_add(1);
    }
    announceLatency();
}

// The factory preset goes first because it would otherwise overwrite the individual parameters.
void Rack::applySettings(AudioUnit unit, const ModuleSetting& setting) {
    if (setting.preset) applyFactoryPreset(unit, setting.preset);
    applyPairs(unit, setting.params, false);
}

} // namespace orv::rack
