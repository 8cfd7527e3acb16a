// The punch bus compressor's parameters, each fact typed once: the ids, the table (ranges,
// defaults, value strings, meters), the AUTO GAIN / OUTPUT lock pair, the factory presets and the
// plain record the engine reads once per render call. The unit, the panel, the engine and the
// tests read them from here.
#pragma once

#include "framework/au/ParamSnapshot.h"
#include "framework/au/Types.h"

namespace orv {

namespace thrusta {

enum Param : unsigned {
    kThreshold,
    kRatio,
    kAttack,
    kRelease,
    kKnee,
    kThrust,
    kType,
    kOutput,
    kAutoGain,
    kLink,
    kAnalog,
    kMix,
    kMeter,
    kVu,
    kGainReduction,
    kAutoMakeup,
    kParamCount
};

inline constexpr auto kDb = kAudioUnitParameterUnit_Decibels;
inline constexpr auto kIndexed = kAudioUnitParameterUnit_Indexed;
inline constexpr auto kPercent = kAudioUnitParameterUnit_Percent;

// clang-format off
inline const ParamTable<kParamCount> kParams = {{
    {.name = "THRESHOLD", .minValue = -40, .maxValue = 0, .defaultValue = -16, .unit = kDb},
    {.name = "RATIO", .minValue = 0, .maxValue = 6, .defaultValue = 3, .unit = kIndexed,
     .valueStrings = {"1.5:1", "2:1", "3:1", "4:1", "6:1", "10:1", "Inf:1"}},
    {.name = "ATTACK", .minValue = 0, .maxValue = 6, .defaultValue = 5, .unit = kIndexed,
     .valueStrings = {"0.03 ms", "0.1 ms", "0.3 ms", "1 ms", "3 ms", "10 ms", "30 ms"}},
    {.name = "RELEASE", .minValue = 0, .maxValue = 5, .defaultValue = 2, .unit = kIndexed,
     .valueStrings = {"0.05 s", "0.1 s", "0.2 s", "0.5 s", "1 s", "2 s"}},
    {.name = "KNEE", .minValue = 0, .maxValue = 2, .defaultValue = 1, .unit = kIndexed,
     .valueStrings = {"Hard", "Med", "Soft"}},
    {.name = "THRUST", .minValue = 0, .maxValue = 2, .defaultValue = 1, .unit = kIndexed,
     .valueStrings = {"Norm", "Med", "Loud"}},
    {.name = "TYPE", .minValue = 0, .maxValue = 1, .defaultValue = 0, .unit = kIndexed,
     .valueStrings = {"New (feed-forward)", "Old (feedback)"}},
    {.name = "OUTPUT", .minValue = -24, .maxValue = 24, .defaultValue = 0, .unit = kDb},
    {.name = "AUTO GAIN", .minValue = 0, .maxValue = 1, .defaultValue = 1, .unit = kIndexed,
     .valueStrings = {"Off", "On"}},
    {.name = "L/R LINK", .minValue = 0, .maxValue = 100, .defaultValue = 100, .unit = kPercent},
    {.name = "ANALOG", .minValue = 0, .maxValue = 100, .defaultValue = 50, .unit = kPercent},
    {.name = "MIX", .minValue = 0, .maxValue = 100, .defaultValue = 100, .unit = kPercent},
    {.name = "METER", .minValue = 0, .maxValue = 2, .defaultValue = 0, .unit = kIndexed,
     .valueStrings = {"Gain Reduction", "Output +4", "Output +10"}, .excludeFromPresets = true},
    // Meters; each rests at its default.
    {.name = "VU", .minValue = -20, .maxValue = 3, .defaultValue = -20, .unit = kDb, .meter = true},
    {.name = "GAIN REDUCTION", .minValue = -40, .maxValue = 0, .defaultValue = 0, .unit = kDb,
     .meter = true},
    {.name = "AUTO MAKEUP", .minValue = -40, .maxValue = 40, .defaultValue = 0, .unit = kDb,
     .meter = true},
}};
// clang-format on

inline constexpr LockPair kLock{.locked = kOutput, .lock = kAutoGain};

// Presets set THRESHOLD .. METER (METER itself is left alone).
inline constexpr std::size_t kPresetValues = kMeter + 1;

// clang-format off
inline std::vector<PresetDef> factoryPresets() {
    //                                 THRESHOLD RATIO ATTACK RELEASE KNEE THRUST TYPE OUTPUT
    //                                 AUTO GAIN L/R LINK ANALOG MIX METER
    return {
        presetOf<kPresetValues>("Default",        {-16, 3, 5, 2, 1, 1, 0, 0,     1, 100, 50, 100, 0}),
        presetOf<kPresetValues>("Drum Bus Punch", {-22, 3, 5, 1, 0, 2, 0, 7,     0, 100, 60, 100, 0}),
        presetOf<kPresetValues>("Mix Bus Glue",   {-14, 1, 6, 2, 2, 1, 1, 2.5f,  0, 100, 50, 100, 0}),
        presetOf<kPresetValues>("Snare Snap",     {-24, 4, 4, 0, 0, 2, 0, 9.5f,  0, 100, 60, 100, 0}),
        presetOf<kPresetValues>("Vocal Forward",  {-22, 2, 3, 2, 1, 0, 1, 9.5f,  0, 100, 45, 100, 0}),
        presetOf<kPresetValues>("Bass Tight",     {-20, 3, 5, 2, 1, 1, 0, 7.5f,  0, 100, 55, 100, 0}),
        presetOf<kPresetValues>("Room Slam",      {-30, 6, 0, 0, 0, 2, 0, 17.5f, 0, 100, 70, 50,  0}),
        presetOf<kPresetValues>("Gentle Master",  {-10, 0, 6, 3, 2, 1, 1, 1,     0, 100, 30, 100, 0}),
    };
}
// clang-format on

} // namespace thrusta

// The record the unit fills once per render call. Indexed controls arrive as integer positions,
// the others as the live values; the engine clamps every field itself. Defaults are the table's.
struct ThrustaParams {
    float threshold = paramDefault(thrusta::kParams, thrusta::kThreshold); // dB
    int ratio = paramDefaultIndex(thrusta::kParams, thrusta::kRatio);
    int attack = paramDefaultIndex(thrusta::kParams, thrusta::kAttack);
    int release = paramDefaultIndex(thrusta::kParams, thrusta::kRelease);
    int knee = paramDefaultIndex(thrusta::kParams, thrusta::kKnee);
    int thrust = paramDefaultIndex(thrusta::kParams, thrusta::kThrust);
    int type = paramDefaultIndex(thrusta::kParams, thrusta::kType);  // 0 feed-forward, 1 feedback
    float output = paramDefault(thrusta::kParams, thrusta::kOutput); // dB
    float autoGain = paramDefault(thrusta::kParams, thrusta::kAutoGain); // on at 0.5 and above
    float link = paramDefault(thrusta::kParams, thrusta::kLink);         // percent
    float analog = paramDefault(thrusta::kParams, thrusta::kAnalog);     // percent
    float mix = paramDefault(thrusta::kParams, thrusta::kMix);           // percent
    int meter = paramDefaultIndex(thrusta::kParams, thrusta::kMeter);    // gain reduction, +4, +10
};

} // namespace orv
