// Value types a unit class uses to describe itself to the Audio Unit base.
#pragma once

#include <AudioToolbox/AudioToolbox.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace orv {

// One parameter; its id is its index in the unit's table.
struct ParamDef {
    const char* name = ""; // UTF-8 display name; must outlive the unit
    float minValue = 0.0f; // every stored value is clamped to [minValue, maxValue]
    float maxValue = 1.0f;
    float defaultValue = 0.0f; // initial value; replaces a non-finite host write
    AudioUnitParameterUnit unit = kAudioUnitParameterUnit_Generic;
    std::vector<const char*> valueStrings{}; // names of the positions of an indexed parameter
    bool meter = false;                      // read-only output written by process()
    const char* unitName = nullptr;          // custom unit label
    bool excludeFromPresets = false;         // factory presets leave it unchanged
    bool hidden = false;                     // not listed to the host, still readable and saved
};

// A value held to a parameter's range, as engines clamp the fields of their records.
inline float clampToRange(const ParamDef& def, float value) {
    return value < def.minValue ? def.minValue : (value > def.maxValue ? def.maxValue : value);
}

// One factory preset: values in parameter-id order. A shorter list leaves the
// remaining parameters untouched; values beyond the parameter count are ignored.
struct PresetDef {
    const char* name = "";
    std::vector<float> values;
};

// An effect's parameter table, indexed by parameter id, written in id order.
template <std::size_t Count> using ParamTable = std::array<ParamDef, Count>;

// A factory preset whose value list must cover exactly the first `Count` parameters, so that a
// parameter added to the table cannot shift the presets' values unnoticed:
//   presetOf<kPresetValues>("Drum Bus", {-22, 3, 5, ...})
template <std::size_t Count, std::size_t N>
PresetDef presetOf(const char* name, const float (&values)[N]) {
    static_assert(N == Count, "a factory preset lists one value per preset parameter");
    return PresetDef{name, std::vector<float>(values, values + N)};
}

// While `lock` is on (>= 0.5), `locked` is held at 0. -1: no such parameter.
struct LockPair {
    std::int32_t locked = -1;
    std::int32_t lock = -1;
};

// What a unit class tells the base about itself.
struct UnitDescription {
    std::vector<ParamDef> params;
    std::vector<PresetDef> presets;
    std::vector<AUChannelInfo> layouts;
    LockPair lock{};
};

// The parameter table of a unit description, from an effect's ParamTable.
template <std::size_t Count> std::vector<ParamDef> paramList(const ParamTable<Count>& table) {
    return std::vector<ParamDef>(table.begin(), table.end());
}

// A MIDI event queued for the next render of an instrument.
struct MIDIEvent {
    std::uint32_t sampleOffset = 0;
    std::uint8_t status = 0;
    std::uint8_t data1 = 0; // 7 bits
    std::uint8_t data2 = 0; // 7 bits
};

// Global, read-only, 8 bytes: uint32 render counter, then uint32 bypass flag (0 or 1).
inline constexpr AudioUnitPropertyID kRenderStatusProperty = 64000;

// Layout of the render-status property.
struct RenderStatus {
    std::uint32_t renderCount;
    std::uint32_t bypassed;
};
static_assert(sizeof(RenderStatus) == 8);

} // namespace orv
