// The variable-mu limiter's parameters, each fact typed once: the ids, the table (ranges,
// defaults, value strings, meters), the AUTO GAIN / OUTPUT lock pair, the factory presets and the
// plain record the engine reads once per render call.
#pragma once

#include "framework/au/ParamSnapshot.h"
#include "framework/au/Types.h"

namespace orv {

namespace gildmu {

enum Param : unsigned {
    kInputGain,
    kThreshold,
    kTimeConstant,
    kAgc,
    kAgcFilter,
    kOutput,
    kAutoGain,
    kAnalog,
    kDryWet,
    kMeter,
    kVu,
    kGainReduction,
    kAutoMakeup,
    kMeterLeftLat,
    kMeterRightVert,
    kParamCount
};

inline constexpr auto kDb = kAudioUnitParameterUnit_Decibels;
inline constexpr auto kIndexed = kAudioUnitParameterUnit_Indexed;
inline constexpr auto kPercent = kAudioUnitParameterUnit_Percent;

// clang-format off
inline const ParamTable<kParamCount> kParams = {{
    {.name = "INPUT GAIN", .minValue = -10, .maxValue = 20, .defaultValue = 0, .unit = kDb},
    {.name = "THRESHOLD", .minValue = -40, .maxValue = 0, .defaultValue = -8, .unit = kDb},
    {.name = "TIME CONSTANT", .minValue = 0, .maxValue = 5, .defaultValue = 1, .unit = kIndexed,
     .valueStrings = {"1 (0.3 s)", "2 (0.8 s)", "3 (2 s)", "4 (5 s)", "5 (auto 2/10 s)",
                      "6 (auto 0.3/10 s)"}},
    {.name = "AGC", .minValue = 0, .maxValue = 1, .defaultValue = 1, .unit = kIndexed,
     .valueStrings = {"Left/Right", "Lat/Vert"}},
    {.name = "AGC FILTER", .minValue = 0, .maxValue = 3, .defaultValue = 0, .unit = kIndexed,
     .valueStrings = {"Off", "90 Hz", "180 Hz", "Mid Range"}},
    {.name = "OUTPUT", .minValue = -20, .maxValue = 20, .defaultValue = 0, .unit = kDb},
    {.name = "AUTO GAIN", .minValue = 0, .maxValue = 1, .defaultValue = 1, .unit = kIndexed,
     .valueStrings = {"Off", "On"}},
    {.name = "ANALOG", .minValue = 0, .maxValue = 100, .defaultValue = 60, .unit = kPercent},
    {.name = "DRY/WET", .minValue = 0, .maxValue = 100, .defaultValue = 100, .unit = kPercent},
    {.name = "METER", .minValue = 0, .maxValue = 1, .defaultValue = 0, .unit = kIndexed,
     .valueStrings = {"Gain Reduction", "Output"}, .excludeFromPresets = true},
    // Meters. VU and GAIN REDUCTION rest at their defaults; the two channel needles read 0 dB
    // (a needle at 1) until the next render.
    {.name = "VU", .minValue = -20, .maxValue = 3, .defaultValue = -20, .unit = kDb, .meter = true},
    {.name = "GAIN REDUCTION", .minValue = -30, .maxValue = 0, .defaultValue = 0, .unit = kDb,
     .meter = true},
    {.name = "AUTO MAKEUP", .minValue = -40, .maxValue = 40, .defaultValue = 0, .unit = kDb,
     .meter = true},
    {.name = "METER LEFT/LAT", .minValue = -20, .maxValue = 3, .defaultValue = 0, .unit = kDb,
     .meter = true},
    {.name = "METER RIGHT/VERT", .minValue = -20, .maxValue = 3, .defaultValue = 0, .unit = kDb,
     .meter = true},
}};
// clang-format on

inline constexpr LockPair kLock{.locked = kOutput, .lock = kAutoGain};

// Presets set INPUT GAIN .. METER (METER itself is left alone).
inline constexpr std::size_t kPresetValues = kMeter + 1;

// clang-format off
inline std::vector<PresetDef> factoryPresets() {
    //                                     INPUT GAIN THRESHOLD TIME CONSTANT AGC AGC FILTER
    //                                     OUTPUT AUTO GAIN ANALOG DRY/WET METER
    return {
        presetOf<kPresetValues>("Default",            {0,  -8,  1, 1, 0, 0,     1, 60,  100, 0}),
        presetOf<kPresetValues>("Mix Glue",           {0,  -16, 4, 0, 1, 4,     0, 55,  100, 0}),
        presetOf<kPresetValues>("Vocal Gold",         {2,  -24, 1, 0, 0, 8,     0, 65,  100, 0}),
        presetOf<kPresetValues>("Drum Bus Thick",     {3,  -26, 0, 0, 1, 7,     0, 75,  100, 0}),
        presetOf<kPresetValues>("Mastering Lat/Vert", {0,  -12, 5, 1, 1, 1.5f,  0, 45,  100, 0}),
        presetOf<kPresetValues>("Bass Tube",          {2,  -22, 2, 0, 0, 7,     0, 70,  100, 0}),
        presetOf<kPresetValues>("Slow Glue",          {0,  -18, 3, 0, 2, 3.5f,  0, 60,  100, 0}),
        presetOf<kPresetValues>("Tube Drive",         {10, -6,  1, 0, 0, -5.5f, 0, 100, 100, 0}),
    };
}
// clang-format on

// A parameter's default as the engine reads it: the value, or the position of an indexed one.

} // namespace gildmu

// The record the unit fills once per render call. Indexed controls arrive as integer positions,
// the others as the live values; the engine clamps every field itself. Defaults are the table's.
struct GildmuParams {
    float inputGain = paramDefault(gildmu::kParams, gildmu::kInputGain);          // dB
    float threshold = paramDefault(gildmu::kParams, gildmu::kThreshold);          // dB
    int timeConstant = paramDefaultIndex(gildmu::kParams, gildmu::kTimeConstant); // rows 1 .. 6
    int agc =
        paramDefaultIndex(gildmu::kParams, gildmu::kAgc); // 0 Left/Right, 1 Lat/Vert (mid/side)
    int agcFilter =
        paramDefaultIndex(gildmu::kParams, gildmu::kAgcFilter);        // Off, 90, 180 Hz, Mid Range
    float output = paramDefault(gildmu::kParams, gildmu::kOutput);     // dB
    float autoGain = paramDefault(gildmu::kParams, gildmu::kAutoGain); // on at 0.5 and above
    float analog = paramDefault(gildmu::kParams, gildmu::kAnalog);     // percent
    float dryWet = paramDefault(gildmu::kParams, gildmu::kDryWet);     // percent
    int meter = paramDefaultIndex(gildmu::kParams, gildmu::kMeter);    // 0 gain reduction, 1 output
};

} // namespace orv
