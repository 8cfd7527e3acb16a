// The optical leveling amplifier's parameters, each fact typed once: the ids, the table (ranges,
// defaults, value strings, meters), the AUTO GAIN / GAIN lock pair, the factory presets and the
// plain record the engine reads once per render call.
#pragma once

#include "framework/au/ParamSnapshot.h"
#include "framework/au/Types.h"

namespace orv {

namespace cellume {

enum Param : unsigned {
    kPeakReduction,
    kGain,
    kLimit,
    kHfEmphasis,
    kAnalog,
    kMix,
    kMeter,
    kVu,
    kGainReduction,
    kAutoGain,
    kAutoMakeup,
    kParamCount
};

inline constexpr auto kGeneric = kAudioUnitParameterUnit_Generic;
inline constexpr auto kDb = kAudioUnitParameterUnit_Decibels;
inline constexpr auto kIndexed = kAudioUnitParameterUnit_Indexed;
inline constexpr auto kPercent = kAudioUnitParameterUnit_Percent;

// clang-format off
inline const ParamTable<kParamCount> kParams = {{
    {.name = "PEAK REDUCTION", .minValue = 0, .maxValue = 100, .defaultValue = 40, .unit = kGeneric},
    {.name = "GAIN", .minValue = -20, .maxValue = 30, .defaultValue = 0, .unit = kDb},
    {.name = "COMPRESS / LIMIT", .minValue = 0, .maxValue = 1, .defaultValue = 0, .unit = kIndexed,
     .valueStrings = {"Compress", "Limit"}},
    {.name = "HF EMPHASIS", .minValue = 0, .maxValue = 100, .defaultValue = 0, .unit = kPercent},
    {.name = "ANALOG", .minValue = 0, .maxValue = 100, .defaultValue = 50, .unit = kPercent},
    {.name = "MIX", .minValue = 0, .maxValue = 100, .defaultValue = 100, .unit = kPercent},
    {.name = "METER", .minValue = 0, .maxValue = 2, .defaultValue = 0, .unit = kIndexed,
     .valueStrings = {"Gain Reduction", "Output +4", "Output +10"}, .excludeFromPresets = true},
    // Meters; each rests at its default.
    {.name = "VU", .minValue = -20, .maxValue = 3, .defaultValue = -20, .unit = kDb, .meter = true},
    {.name = "GAIN REDUCTION", .minValue = -30, .maxValue = 0, .defaultValue = 0, .unit = kDb,
     .meter = true},
    {.name = "AUTO GAIN", .minValue = 0, .maxValue = 1, .defaultValue = 1, .unit = kIndexed,
     .valueStrings = {"Off", "On"}},
    {.name = "AUTO MAKEUP", .minValue = 0, .maxValue = 30, .defaultValue = 0, .unit = kDb,
     .meter = true},
}};
// clang-format on

inline constexpr LockPair kLock{.locked = kGain, .lock = kAutoGain};

// Presets set PEAK REDUCTION .. AUTO GAIN; METER (excluded) and the two meters among them are
// never applied.
inline constexpr std::size_t kPresetValues = kAutoGain + 1;

// clang-format off
inline std::vector<PresetDef> factoryPresets() {
    //                                 PEAK RED. GAIN C/L HF ANALOG MIX METER VU GR AUTO GAIN
    return {
        presetOf<kPresetValues>("Default",        {40, 0,     0, 0,   50,  100, 0, 0, 0, 1}),
        presetOf<kPresetValues>("Smooth Vocal",   {50, 4.5f,  0, 25,  50,  100, 0, 0, 0, 0}),
        presetOf<kPresetValues>("Vocal Limit",    {60, 12.5f, 1, 30,  50,  100, 0, 0, 0, 0}),
        presetOf<kPresetValues>("Bass Leveler",   {55, 5.5f,  0, 0,   65,  100, 0, 0, 0, 0}),
        presetOf<kPresetValues>("Drum Bus Glue",  {45, 7,     1, 0,   70,  60,  0, 0, 0, 0}),
        presetOf<kPresetValues>("Gentle Mix Bus", {25, 1,     0, 0,   40,  100, 1, 0, 0, 0}),
        presetOf<kPresetValues>("HF Tamer",       {45, 4,     0, 100, 40,  100, 0, 0, 0, 0}),
        presetOf<kPresetValues>("Tube Warmth",    {15, 2.5f,  0, 0,   100, 100, 1, 0, 0, 0}),
    };
}
// clang-format on

} // namespace cellume

// The record the unit fills once per render call: the live values, METER as its position; the
// engine clamps every field itself. Defaults are the table's.
struct CellumeParams {
    float peakReduction = paramDefault(cellume::kParams, cellume::kPeakReduction);
    float gain = paramDefault(cellume::kParams, cellume::kGain);   // dB
    float limit = paramDefault(cellume::kParams, cellume::kLimit); // Limit at 0.5 and above
    float hfEmphasis = paramDefault(cellume::kParams, cellume::kHfEmphasis); // percent
    float analog = paramDefault(cellume::kParams, cellume::kAnalog);         // percent
    float mix = paramDefault(cellume::kParams, cellume::kMix);               // percent
    int meter = paramDefaultIndex(cellume::kParams, cellume::kMeter);    // gain reduction, +4, +10
    float autoGain = paramDefault(cellume::kParams, cellume::kAutoGain); // on at 0.5 and above
};

} // namespace orv
