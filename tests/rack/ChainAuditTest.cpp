// Every name the chain presets use, checked against the effects this build made: opened from the
// components folder as the rack opens them. An effect that is not built yet is skipped and named
// in the output; every built one must carry each name a chain gives it.
#include "framework/ui/CFText.h"
#include "rack/ChainPresets.h"
#include "rack/ModuleParams.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>

namespace {

using namespace orv::rack;

// A value text is a value string or a whole number inside the range.
bool validValue(const ModuleParam& p, const std::string& text) {
    // Value strings are tried before numbers, so a text that names one passes whatever the numeric
    // range says. With the strings "1" to "5" over the range 0 to 4, "5" is accepted as the fifth
    // string.
    if (valueStringIndex(p, text) >= 0) return true;
    char* end = nullptr;
    const float v = std::strtof(text.c_str(), &end);
    // The whole text must be used up, so "42.5 dB" fails here. An empty text also leaves end on
    // the terminator, which is why emptiness is tested separately. Both range ends are allowed.
    return !text.empty() && end && *end == '\0' && v >= p.minValue && v <= p.maxValue;
}

// Uses only non-fatal checks, so one run reports each wrong name in a setting instead of stopping
// at the first.
void auditSetting(const ChainPreset& chain, const ModuleSetting& setting,
                  const std::vector<std::string>& presets, const std::vector<ModuleParam>& params) {
    const std::string where = chainPresetName(chain) + ", " + setting.module;
    if (setting.preset) {
        bool found = false;
        for (const std::string& p : presets)
            found = found || p == setting.preset;
        EXPECT_TRUE(found) << where << ": no factory preset \"" << setting.preset << "\"";
    }
    for (const auto& [name, text] : setting.params) {
        const ModuleParam* p = findParam(params, name);
        if (!p) {
            ADD_FAILURE() << where << ": no parameter \"" << name << "\"";
            // Without a parameter there is no range or value string to check the text against, and
            // p must not be dereferenced below.
            continue;
        }
        EXPECT_TRUE(validValue(*p, text))
            << where << ": \"" << name << "\" cannot take \"" << text << "\"";
    }
    const ModuleParam* autoGain = findParam(params, "AUTO GAIN");
    if (autoGainRuleApplies(setting) && autoGain) {
        // The list is compared in full and in order, so {"On", "Off"} fails as well as a missing
        // "On". An effect with no AUTO GAIN at all passes.
        EXPECT_EQ(autoGain->valueStrings, (std::vector<std::string>{"Off", "On"}))
            << where << ": AUTO GAIN cannot be switched \"On\" by name";
    }
}

TEST(ChainAudit, EveryBuiltEffectCarriesTheNamesItsChainsUse) {
    std::vector<std::string> skipped;
    for (const ModuleId& id : moduleIds()) {
        const AudioComponentDescription d{kAudioUnitType_Effect, id.subtype, 0x5176726c, 0, 0};
        AudioComponent component = AudioComponentFindNext(nullptr, &d);
        if (!component) {
            skipped.push_back(id.name);
            continue;
        }
        CFStringRef registered = nullptr;
        AudioComponentCopyName(component, &registered);
        const std::string full = orv::ui::cfText(registered);
        // The copied name belongs to the caller. CFRelease must not be given null, which is what
        // registered still holds if the copy failed.
        if (registered) CFRelease(registered);
        // Cuts at the first colon followed by a blank: "MAKER: NAME" leaves "NAME". A name without
        // that pair is compared whole.
        const auto colon = full.find(": ");
        EXPECT_EQ(colon == std::string::npos ? full : full.substr(colon + 2), id.name)
            << "registered as \"" << full << "\"";

        AudioUnit unit = nullptr;
        ASSERT_EQ(AudioComponentInstanceNew(component, &unit), noErr) << id.name;
        // Read once per effect and shared by all chain slots that use it; the unit is needed only
        // until the audit loop ends.
        const std::vector<std::string> presets = factoryPresetNames(unit);
        const std::vector<ModuleParam> params = readModuleParams(unit);
        int uses = 0;
        for (const ChainPreset& chain : chainPresets())
            for (const ModuleSetting& setting : chain.modules)
                if (std::string(setting.module) == id.name) {
                    auditSetting(chain, setting, presets, params);
                    ++uses;
                }
        std::cout << "audited " << id.name << " in " << uses << " chain slots\n";
        AudioComponentInstanceDispose(unit);
    }
    // A run with few effects built still passes, so the output has to show what was not audited.
    for (const std::string& name : skipped)
        std::cout << "not built, skipped: " << name << "\n";
}

TEST(ChainAudit, EveryChainNamesKnownModules) {
    for (const ChainPreset& chain : chainPresets()) {
        EXPECT_GE(chain.modules.size(), 2u) << chain.name;
        EXPECT_LE(chain.modules.size(), 6u) << chain.name;
        for (const ModuleSetting& setting : chain.modules)
            EXPECT_NE(findModuleId(setting.module), nullptr) << chain.name;
    }
}

} // namespace
