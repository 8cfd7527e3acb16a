// A hosted effect's factory presets through the Audio Unit API: the names it lists, each preset
// chosen in turn against the values it must set, and the lock pair that holds a parameter at 0.
#pragma once

#include "framework/au/Types.h"
#include "support/HostedEffect.h"

#include <AudioToolbox/AudioToolbox.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace orvtest {

// The names of the unit's factory presets, in the order it lists them.
inline std::vector<std::string> factoryPresetNames(AudioUnit au) {
    std::vector<std::string> names;
    CFArrayRef list = nullptr;
    UInt32 size = sizeof list;
    EXPECT_EQ(AudioUnitGetProperty(au, kAudioUnitProperty_FactoryPresets, kAudioUnitScope_Global, 0,
                                   &list, &size),
              noErr);
    if (!list) return names;
    for (CFIndex i = 0; i < CFArrayGetCount(list); ++i) {
        const auto* preset = static_cast<const AUPreset*>(CFArrayGetValueAtIndex(list, i));
        char name[128] = {};
        CFStringGetCString(preset->presetName, name, sizeof name, kCFStringEncodingUTF8);
        names.emplace_back(name);
    }
    CFRelease(list);
    return names;
}

// The unit lists exactly `presets`, name for name. Each is chosen in turn after `disturb` has
// moved the settings away, and must set its values on the parameters from id 0 on; `afterwards`
// then checks what else the preset must or must not touch.
inline void expectFactoryPresets(HostedEffect& h, const std::vector<orv::PresetDef>& presets,
                                 const std::function<void()>& disturb,
                                 const std::function<void(const orv::PresetDef&)>& afterwards) {
    const std::vector<std::string> names = factoryPresetNames(h.au);
    ASSERT_EQ(names.size(), presets.size());
    for (std::size_t i = 0; i < presets.size(); ++i) {
        const orv::PresetDef& preset = presets[i];
        SCOPED_TRACE(preset.name);
        EXPECT_EQ(names[i], preset.name);
        disturb();
        ASSERT_EQ(h.choosePreset(static_cast<SInt32>(i)), noErr);
        for (std::size_t id = 0; id < preset.values.size(); ++id)
            EXPECT_EQ(h.get(static_cast<AudioUnitParameterID>(id)), preset.values[id])
                << "parameter " << id;
        afterwards(preset);
    }
}

// The lock pair: switching `lock` on sets `locked` to 0, and a host write to it leaves it there.
inline void expectLockHolds(HostedEffect& h, AudioUnitParameterID lock, AudioUnitParameterID locked,
                            float write = 6) {
    h.set(lock, 1);
    EXPECT_EQ(h.get(locked), 0.0f);
    h.set(locked, write);
    EXPECT_EQ(h.get(locked), 0.0f);
}

} // namespace orvtest
