// The density and clean limiter's parameters, each fact typed once: the ids, the table (ranges,
// defaults, value strings, meters, the four hidden parameters that are saved but read by nothing),
// the factory presets and the plain record the engine reads once per block. Unokey's density
// stage fills the same record.
#pragma once

#include "framework/au/ParamSnapshot.h"
#include "framework/au/Types.h"

#include <cstdint>

namespace orv {

namespace ceilra {

enum Param : unsigned {
    kThreshold,
    kDensityCeiling,
    kDensityRelease,
    kLink,
    kDensityMode,
    kDensityOn,
    kPush,
    kCeiling,
    kRelease,
    kTruePeak,
    kCleanOn,
    kCleanLink,
    kLookAhead,
    kDensityMix,
    kAuto,
    kDensityGr,
    kCleanGr,
    kOutL,
    kOutR,
    kPeakL,
    kPeakR,
    kLufs,
    kPushApplied,
    kParamCount
};

inline constexpr auto kDb = kAudioUnitParameterUnit_Decibels;
inline constexpr auto kGeneric = kAudioUnitParameterUnit_Generic;
inline constexpr auto kIndexed = kAudioUnitParameterUnit_Indexed;
inline constexpr auto kPercent = kAudioUnitParameterUnit_Percent;

// clang-format off
inline const ParamTable<kParamCount> kParams = {{
    {.name = "THRESHOLD", .minValue = 0, .maxValue = 30, .defaultValue = 0, .unit = kDb},
    {.name = "DENSITY CEILING", .minValue = -12, .maxValue = 0, .defaultValue = 0, .unit = kDb},
    {.name = "DENSITY RELEASE", .minValue = 0.5f, .maxValue = 2, .defaultValue = 1, .unit = kGeneric},
    {.name = "LINK", .minValue = 0, .maxValue = 1, .defaultValue = 0, .unit = kIndexed,
     .valueStrings = {"Stereo", "Dual"}},
    {.name = "DENSITY MODE", .minValue = 0, .maxValue = 1, .defaultValue = 0, .unit = kIndexed,
     .valueStrings = {"Slow", "Fast"}},
    {.name = "DENSITY ON", .minValue = 0, .maxValue = 1, .defaultValue = 1, .unit = kIndexed,
     .valueStrings = {"Off", "On"}},
    {.name = "PUSH", .minValue = 0, .maxValue = 15, .defaultValue = 0, .unit = kDb},
    {.name = "CEILING", .minValue = -3, .maxValue = 0, .defaultValue = -0.1f, .unit = kDb},
    // Hidden: saved, restored and set by presets; the limiter's look-ahead and detector are fixed.
    {.name = "RELEASE", .minValue = 0, .maxValue = 5, .defaultValue = 0, .unit = kIndexed,
     .valueStrings = {"Auto", "10 ms", "30 ms", "100 ms", "300 ms", "1 s"}, .hidden = true},
    {.name = "TRUE PEAK", .minValue = 0, .maxValue = 1, .defaultValue = 1, .unit = kIndexed,
     .valueStrings = {"Off", "On"}, .hidden = true},
    {.name = "CLEAN ON", .minValue = 0, .maxValue = 1, .defaultValue = 1, .unit = kIndexed,
     .valueStrings = {"Off", "On"}},
    {.name = "CLEAN LINK", .minValue = 0, .maxValue = 100, .defaultValue = 0, .unit = kPercent,
     .hidden = true},
    {.name = "LOOK-AHEAD", .minValue = 0, .maxValue = 2, .defaultValue = 1, .unit = kIndexed,
     .valueStrings = {"1 ms", "3 ms", "5 ms"}, .hidden = true},
    {.name = "DENSITY MIX", .minValue = 0, .maxValue = 100, .defaultValue = 100, .unit = kPercent},
    {.name = "AUTO -14 LUFS", .minValue = 0, .maxValue = 1, .defaultValue = 0, .unit = kIndexed,
     .valueStrings = {"Off", "On"}},
    // Meters; each rests at its default.
    {.name = "DENSITY GR", .minValue = -40, .maxValue = 0, .defaultValue = 0, .unit = kDb, .meter = true},
    {.name = "CLEAN GR", .minValue = -40, .maxValue = 0, .defaultValue = 0, .unit = kDb, .meter = true},
    {.name = "OUT L", .minValue = -60, .maxValue = 6, .defaultValue = -60, .unit = kDb, .meter = true},
    {.name = "OUT R", .minValue = -60, .maxValue = 6, .defaultValue = -60, .unit = kDb, .meter = true},
    {.name = "PEAK L", .minValue = -60, .maxValue = 6, .defaultValue = -60, .unit = kDb, .meter = true},
    {.name = "PEAK R", .minValue = -60, .maxValue = 6, .defaultValue = -60, .unit = kDb, .meter = true},
    {.name = "LUFS", .minValue = -70, .maxValue = 0, .defaultValue = -70, .unit = kGeneric, .meter = true},
    {.name = "PUSH APPLIED", .minValue = 0, .maxValue = 15, .defaultValue = 0, .unit = kDb,
     .meter = true},
}};
// clang-format on

// Presets set THRESHOLD .. AUTO -14 LUFS.
inline constexpr std::size_t kPresetValues = kAuto + 1;

// clang-format off
inline std::vector<PresetDef> factoryPresets() {
    //                                    THRESHOLD D.CEILING D.RELEASE LINK MODE D.ON PUSH CEILING
    //                                    RELEASE TRUE PEAK CLEAN ON CLEAN LINK LOOK-AHEAD MIX AUTO
    return {
        presetOf<kPresetValues>("Default",          {0,  0,  1, 0, 0, 1, 0, -0.1f, 0, 1, 1, 0, 1, 100, 0}),
        presetOf<kPresetValues>("Dense Bus",        {24, 0,  1, 0, 0, 1, 0, -0.1f, 0, 1, 1, 0, 1, 100, 0}),
        presetOf<kPresetValues>("Heavy Press",      {30, 0,  1, 0, 0, 1, 0, -0.1f, 0, 1, 1, 0, 1, 100, 0}),
        presetOf<kPresetValues>("Punchy Drums",     {12, 0,  1, 0, 1, 1, 0, -0.1f, 0, 1, 1, 0, 1, 100, 0}),
        presetOf<kPresetValues>("Clean Master",     {0,  0,  1, 0, 0, 0, 4, -0.1f, 0, 1, 1, 0, 2, 100, 0}),
        presetOf<kPresetValues>("Dense + Clean",    {18, -3, 1, 0, 0, 1, 3, -0.1f, 0, 1, 1, 0, 1, 100, 0}),
        presetOf<kPresetValues>("Streaming -14",    {12, -3, 1, 0, 0, 1, 0, -1,    0, 1, 1, 0, 1, 100, 1}),
        presetOf<kPresetValues>("Parallel Density", {24, 0,  1, 0, 0, 1, 0, -0.1f, 0, 1, 1, 0, 1, 50,  0}),
    };
}
// clang-format on

} // namespace ceilra

// The record the engine reads once per block. The engine clamps every field itself; defaults are
// the engine's own (a drive of 6 dB, a ceiling of -1 dB).
struct CeilraParams {
    float threshold = -6.0f;     // dB; the density drive is minus this, 0 .. 30 dB
    float densityCeiling = 0.0f; // dB, output trim of the density stage, -12 .. 0
    float densityRelease = 1.0f; // release multiplier, 0.5 .. 2
    std::int32_t link = 0;       // 0: both channels take the larger reduction; else each its own
    std::int32_t mode = 0;       // 1: fast release base; anything else: slow
    float densityOn = 1.0f;      // density stage in at 0.5 and above
    float mix = 100.0f;          // percent of the saturated signal
    float push = 0.0f;           // dB into the clean limiter, 0 .. 15
    float ceiling = -1.0f;       // dBFS, -3 .. 0
    float cleanOn = 1.0f;        // clean stage in at 0.5 and above
    float autoOn = 0.0f;         // automatic push toward -14 LUFS at 0.5 and above
};

} // namespace orv
