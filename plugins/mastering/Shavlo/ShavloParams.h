// The soft clipper's parameters, each fact typed once: the ids, the table (ranges, defaults,
// value strings, meters), the factory presets and the plain record the engine reads once per
// render call.
#pragma once

#include "framework/au/ParamSnapshot.h"
#include "framework/au/Types.h"

namespace orv {

namespace shavlo {

enum Param : unsigned {
    kDrive,
    kOutput,
    kOversampling,
    kClip,
    kOutL,
    kOutR,
    kPeakL,
    kPeakR,
    kSoften,
    kClipGuard,
    kParamCount
};

inline constexpr auto kDb = kAudioUnitParameterUnit_Decibels;

// clang-format off
inline const ParamTable<kParamCount> kParams = {{
    {.name = "DRIVE", .minValue = 0, .maxValue = 20, .defaultValue = 0, .unit = kDb},
    {.name = "OUTPUT", .minValue = -12, .maxValue = 12, .defaultValue = 0, .unit = kDb},
    {.name = "OVERSAMPLING", .minValue = 0, .maxValue = 2, .defaultValue = 0,
     .unit = kAudioUnitParameterUnit_Indexed, .valueStrings = {"2x", "4x", "8x"}},
    // Meters; each rests at its default.
    {.name = "CLIP", .minValue = -40, .maxValue = 0, .defaultValue = 0, .unit = kDb, .meter = true},
    {.name = "OUT L", .minValue = -60, .maxValue = 6, .defaultValue = -60, .unit = kDb, .meter = true},
    {.name = "OUT R", .minValue = -60, .maxValue = 6, .defaultValue = -60, .unit = kDb, .meter = true},
    {.name = "PEAK L", .minValue = -60, .maxValue = 6, .defaultValue = -60, .unit = kDb, .meter = true},
    {.name = "PEAK R", .minValue = -60, .maxValue = 6, .defaultValue = -60, .unit = kDb, .meter = true},
    {.name = "SOFTEN", .minValue = 0, .maxValue = 100, .defaultValue = 0,
     .unit = kAudioUnitParameterUnit_Percent},
    {.name = "CLIP GUARD", .minValue = 0, .maxValue = 1, .defaultValue = 1,
     .unit = kAudioUnitParameterUnit_Boolean},
}};
// clang-format on

// Presets list every parameter; the meters' entries are not applied.
inline constexpr std::size_t kPresetValues = kParamCount;

// clang-format off
inline std::vector<PresetDef> factoryPresets() {
    //                                   DRIVE OUTPUT OVERSAMPLING (5 meters) SOFTEN CLIP GUARD
    return {
        presetOf<kPresetValues>("Default",         {0,  0, 0, 0, 0, 0, 0, 0, 0,   1}),
        presetOf<kPresetValues>("Gentle Shave",    {3,  0, 1, 0, 0, 0, 0, 0, 30,  1}),
        presetOf<kPresetValues>("Warm Push",       {9,  0, 1, 0, 0, 0, 0, 0, 50,  1}),
        presetOf<kPresetValues>("Loud & Soft",     {12, 0, 1, 0, 0, 0, 0, 0, 70,  1}),
        presetOf<kPresetValues>("Drum Smash",      {16, 0, 1, 0, 0, 0, 0, 0, 0,   1}),
        presetOf<kPresetValues>("Full Saturation", {20, 0, 1, 0, 0, 0, 0, 0, 100, 1}),
        presetOf<kPresetValues>("Master Peaks",    {2,  0, 2, 0, 0, 0, 0, 0, 10,  1}),
        presetOf<kPresetValues>("Low Latency CPU", {6,  0, 0, 0, 0, 0, 0, 0, 25,  1}),
    };
}
// clang-format on

} // namespace shavlo

// The record the unit fills once per render call; the engine clamps every field to the table's
// ranges. Defaults are the table's.
struct ShavloParams {
    float driveDb = shavlo::kParams[shavlo::kDrive].defaultValue;
    float outputDb = shavlo::kParams[shavlo::kOutput].defaultValue;
    int oversampling = paramIndex(shavlo::kParams[shavlo::kOversampling].defaultValue); // 2x 4x 8x
    float soften = shavlo::kParams[shavlo::kSoften].defaultValue;                       // percent
    bool clipGuard = shavlo::kParams[shavlo::kClipGuard].defaultValue > 0.5f;
};

} // namespace orv
