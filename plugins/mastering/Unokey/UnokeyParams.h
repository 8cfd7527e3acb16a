// The one-knob mastering chain's parameters, each fact typed once: the ids, the table (ranges,
// defaults, value strings, meters, the hidden RELEASE MAX that is saved but read by nothing), the
// factory presets and the plain record the engine reads once per render call.
#pragma once

#include "framework/au/ParamSnapshot.h"
#include "framework/au/Types.h"

namespace orv {

namespace unokey {

enum Param : unsigned {
    kAir,
    kFocus,
    kBassPunch,
    kPush,
    kVolume,
    kWidth,
    kTransient,
    kOutput,
    kAuto,
    kReleaseMax,
    kTrAttack,
    kTrRelease,
    kFocusFreq,
    kPushGr,
    kLimitGr,
    kAutoVolume,
    kVu,
    kParamCount
};

inline constexpr auto kDb = kAudioUnitParameterUnit_Decibels;
inline constexpr auto kMs = kAudioUnitParameterUnit_Milliseconds;

// clang-format off
inline const ParamTable<kParamCount> kParams = {{
    {.name = "AIR", .minValue = -12, .maxValue = 12, .defaultValue = 0, .unit = kDb},
    {.name = "FOCUS", .minValue = -12, .maxValue = 12, .defaultValue = 0, .unit = kDb},
    {.name = "BASS PUNCH", .minValue = -12, .maxValue = 12, .defaultValue = 0, .unit = kDb},
    {.name = "PUSH", .minValue = 0, .maxValue = 30, .defaultValue = 0, .unit = kDb},
    {.name = "VOLUME", .minValue = 0, .maxValue = 15, .defaultValue = 0, .unit = kDb},
    {.name = "WIDTH", .minValue = -5, .maxValue = 5, .defaultValue = 0, .unit = kDb},
    {.name = "TRANSIENT", .minValue = -10, .maxValue = 10, .defaultValue = 0,
     .unit = kAudioUnitParameterUnit_Generic},
    {.name = "OUTPUT", .minValue = -12, .maxValue = 12, .defaultValue = 0, .unit = kDb},
    {.name = "AUTO -14 LUFS", .minValue = 0, .maxValue = 1, .defaultValue = 0,
     .unit = kAudioUnitParameterUnit_Indexed, .valueStrings = {"Off", "On"}},
    // Hidden: saved, restored and set by presets, read by nothing.
    {.name = "RELEASE MAX", .minValue = 50, .maxValue = 1000, .defaultValue = 500, .unit = kMs,
     .hidden = true},
    {.name = "TR ATTACK", .minValue = 1, .maxValue = 30, .defaultValue = 20, .unit = kMs},
    {.name = "TR RELEASE", .minValue = 5, .maxValue = 300, .defaultValue = 40, .unit = kMs},
    {.name = "FOCUS FREQ", .minValue = 300, .maxValue = 5000, .defaultValue = 1000,
     .unit = kAudioUnitParameterUnit_Hertz},
    // Meters; each rests at its default.
    {.name = "PUSH GR", .minValue = -40, .maxValue = 0, .defaultValue = 0, .unit = kDb, .meter = true},
    {.name = "LIMIT GR", .minValue = -40, .maxValue = 0, .defaultValue = 0, .unit = kDb, .meter = true},
    {.name = "AUTO VOLUME", .minValue = 0, .maxValue = 15, .defaultValue = 0, .unit = kDb,
     .meter = true},
    {.name = "VU", .minValue = -20, .maxValue = 3, .defaultValue = -20, .unit = kDb, .meter = true},
}};
// clang-format on

// Presets set AIR .. FOCUS FREQ.
inline constexpr std::size_t kPresetValues = kFocusFreq + 1;

// clang-format off
inline std::vector<PresetDef> factoryPresets() {
    //                                   AIR FOCUS BASS PUSH VOLUME WIDTH TRANSIENT OUTPUT AUTO
    //                                   RELEASE MAX TR ATTACK TR RELEASE FOCUS FREQ
    return {
        presetOf<kPresetValues>("Default",         {0,    0,    0, 0,  0, 0, 0, 0, 0, 500, 20, 40, 1000}),
        presetOf<kPresetValues>("Gentle Master",   {1.5f, 0.5f, 1, 6,  3, 0, 0, 0, 0, 500, 20, 40, 1000}),
        presetOf<kPresetValues>("Loud & Clean",    {2,    1,    1, 10, 6, 1, 0, 0, 0, 500, 20, 40, 1000}),
        presetOf<kPresetValues>("Punchy Drums",    {1,    1,    3, 8,  3, 0, 5, 0, 0, 500, 20, 40, 1000}),
        presetOf<kPresetValues>("Vocal Forward",   {2,    2,    0, 6,  3, 0, 0, 0, 0, 500, 20, 40, 1000}),
        presetOf<kPresetValues>("Bright & Wide",   {4,    0,    0, 4,  3, 2, 0, 0, 0, 500, 20, 40, 1000}),
        presetOf<kPresetValues>("Dense Bus",       {0,    0,    1, 18, 2, 0, 2, 0, 0, 500, 20, 40, 1000}),
        presetOf<kPresetValues>("Streaming Ready", {1,    0.5f, 1, 10, 5, 1, 1, 0, 0, 500, 20, 40, 1000}),
    };
}
// clang-format on

} // namespace unokey

// The record the unit fills once per render call; the engine clamps every field to the table's
// ranges. Defaults are the table's.
struct UnokeyParams {
    float air = paramDefault(unokey::kParams, unokey::kAir);             // dB
    float focus = paramDefault(unokey::kParams, unokey::kFocus);         // dB
    float bassPunch = paramDefault(unokey::kParams, unokey::kBassPunch); // dB
    float push = paramDefault(unokey::kParams, unokey::kPush);           // dB of density drive
    float volume = paramDefault(unokey::kParams, unokey::kVolume);       // dB
    float width = paramDefault(unokey::kParams, unokey::kWidth); // dB of side gain above 150 Hz
    float transient = paramDefault(unokey::kParams, unokey::kTransient); // -10 .. 10
    float output = paramDefault(unokey::kParams, unokey::kOutput);       // dB
    float autoOn =
        paramDefault(unokey::kParams, unokey::kAuto); // automatic volume at 0.5 and above
    float trAttack = paramDefault(unokey::kParams, unokey::kTrAttack);   // ms
    float trRelease = paramDefault(unokey::kParams, unokey::kTrRelease); // ms
    float focusFreq = paramDefault(unokey::kParams, unokey::kFocusFreq); // Hz
};

} // namespace orv
