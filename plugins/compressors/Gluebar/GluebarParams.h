// The stereo bus compressor's parameters, each fact typed once: the ids, the table (ranges,
// defaults, value strings, meters), the AUTO GAIN / MAKEUP lock pair, the factory presets and the
// plain record the engine reads once per render call.
#pragma once

#include "framework/au/ParamSnapshot.h"
#include "framework/au/Types.h"

namespace orv {

namespace gluebar {

enum Param : unsigned {
    kThreshold,
    kMakeup,
    kRatio,
    kAttack,
    kRelease,
    kScHpf,
    kAutoGain,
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
    {.name = "THRESHOLD", .minValue = -40, .maxValue = 0, .defaultValue = -18, .unit = kDb},
    {.name = "MAKEUP", .minValue = -10, .maxValue = 20, .defaultValue = 0, .unit = kDb},
    {.name = "RATIO", .minValue = 0, .maxValue = 2, .defaultValue = 1, .unit = kIndexed,
     .valueStrings = {"2:1", "4:1", "10:1"}},
    {.name = "ATTACK", .minValue = 0, .maxValue = 5, .defaultValue = 5, .unit = kIndexed,
     .valueStrings = {"0.1 ms", "0.3 ms", "1 ms", "3 ms", "10 ms", "30 ms"}},
    {.name = "RELEASE", .minValue = 0, .maxValue = 4, .defaultValue = 4, .unit = kIndexed,
     .valueStrings = {"0.1 s", "0.3 s", "0.6 s", "1.2 s", "Auto"}},
    {.name = "SC HPF", .minValue = 0, .maxValue = 4, .defaultValue = 0, .unit = kIndexed,
     .valueStrings = {"Off", "60 Hz", "90 Hz", "150 Hz", "250 Hz"}},
    {.name = "AUTO GAIN", .minValue = 0, .maxValue = 1, .defaultValue = 1, .unit = kIndexed,
     .valueStrings = {"Off", "On"}},
    {.name = "ANALOG", .minValue = 0, .maxValue = 100, .defaultValue = 30, .unit = kPercent},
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

inline constexpr LockPair kLock{.locked = kMakeup, .lock = kAutoGain};

// Presets set THRESHOLD .. METER (METER itself is left alone).
inline constexpr std::size_t kPresetValues = kMeter + 1;

// clang-format off
inline std::vector<PresetDef> factoryPresets() {
    //                                 THRESHOLD MAKEUP RATIO ATTACK RELEASE SC HPF AUTO GAIN
    //                                 ANALOG MIX METER
    return {
        presetOf<kPresetValues>("Default",        {-18, 0,     1, 5, 4, 0, 1, 30, 100, 0}),
        presetOf<kPresetValues>("Mix Glue",       {-16, 3,     0, 4, 4, 2, 0, 50, 100, 0}),
        presetOf<kPresetValues>("Drum Bus Punch", {-22, 10,    1, 3, 1, 1, 0, 40, 100, 0}),
        presetOf<kPresetValues>("Parallel Smash", {-30, 18.5f, 2, 0, 0, 0, 0, 50, 40,  0}),
        presetOf<kPresetValues>("Master Gentle",  {-12, 1,     0, 5, 4, 2, 0, 20, 100, 0}),
        presetOf<kPresetValues>("Pump It",        {-28, 16.5f, 2, 2, 0, 0, 0, 60, 100, 0}),
        presetOf<kPresetValues>("Hot Console",    {-20, 7.5f,  1, 4, 4, 1, 0, 90, 100, 0}),
    };
}
// clang-format on

// A parameter's default as the engine reads it: the value, or the position of an indexed one.

} // namespace gluebar

// The record the unit fills once per render call. Indexed controls arrive as integer positions,
// the others as the live values; the engine clamps every field itself. Defaults are the table's.
struct GluebarParams {
    float threshold = paramDefault(gluebar::kParams, gluebar::kThreshold); // dB
    int ratio = paramDefaultIndex(gluebar::kParams, gluebar::kRatio);      // 2:1, 4:1, 10:1
    int attack = paramDefaultIndex(gluebar::kParams, gluebar::kAttack);
    int release = paramDefaultIndex(gluebar::kParams, gluebar::kRelease); // 0.1 s .. 1.2 s, Auto
    int scHpf = paramDefaultIndex(gluebar::kParams, gluebar::kScHpf);     // Off, 60 .. 250 Hz
    float makeup = paramDefault(gluebar::kParams, gluebar::kMakeup);      // dB
    float autoGain = paramDefault(gluebar::kParams, gluebar::kAutoGain);  // on at 0.5 and above
    float analog = paramDefault(gluebar::kParams, gluebar::kAnalog);      // percent
    float mix = paramDefault(gluebar::kParams, gluebar::kMix);            // percent
    int meter =
        paramDefaultIndex(gluebar::kParams, gluebar::kMeter); // gain reduction, output +4, +10
};

} // namespace orv
