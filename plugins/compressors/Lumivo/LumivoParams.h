// The opto tube compressor's parameters, each fact typed once: the ids, the table (ranges,
// defaults, value strings, meters), the AUTO GAIN / GAIN lock pair, the factory presets and the
// plain record the engine reads once per render call. The unit, the panel, the engine and the
// tests read them from here.
#pragma once

#include "framework/au/ParamSnapshot.h"
#include "framework/au/Types.h"

#include <algorithm>

namespace orv {

namespace lumivo {

enum Param : unsigned {
    kThreshold,
    kRatio,
    kAttack,
    kRelease,
    kTiming,
    kGain,
    kAutoGain,
    kAnalog,
    kMix,
    kMeter,
    kVu,
    kGainReduction,
    kAutoMakeup,
    kParamCount
};

// Positions of ATTACK/RELEASE.
enum Timing : int { kFixed, kManual, kFixedManual };

inline constexpr auto kDb = kAudioUnitParameterUnit_Decibels;
inline constexpr auto kIndexed = kAudioUnitParameterUnit_Indexed;
inline constexpr auto kPercent = kAudioUnitParameterUnit_Percent;

// clang-format off
inline const ParamTable<kParamCount> kParams = {{
    {.name = "THRESHOLD", .minValue = -40, .maxValue = 0, .defaultValue = -20, .unit = kDb},
    {.name = "RATIO", .minValue = 2, .maxValue = 10, .defaultValue = 3,
     .unit = kAudioUnitParameterUnit_Ratio},
    {.name = "ATTACK", .minValue = 0.5f, .maxValue = 300, .defaultValue = 30,
     .unit = kAudioUnitParameterUnit_Milliseconds},
    {.name = "RELEASE", .minValue = 0.05f, .maxValue = 10, .defaultValue = 0.8f,
     .unit = kAudioUnitParameterUnit_Seconds},
    {.name = "ATTACK/RELEASE", .minValue = 0, .maxValue = 2, .defaultValue = 0, .unit = kIndexed,
     .valueStrings = {"Fixed", "Manual", "Fixed + Manual"}},
    {.name = "GAIN", .minValue = -10, .maxValue = 30, .defaultValue = 0, .unit = kDb},
    {.name = "AUTO GAIN", .minValue = 0, .maxValue = 1, .defaultValue = 1, .unit = kIndexed,
     .valueStrings = {"Off", "On"}},
    {.name = "ANALOG", .minValue = 0, .maxValue = 100, .defaultValue = 50, .unit = kPercent},
    {.name = "MIX", .minValue = 0, .maxValue = 100, .defaultValue = 100, .unit = kPercent},
    {.name = "METER", .minValue = 0, .maxValue = 2, .defaultValue = 0, .unit = kIndexed,
     .valueStrings = {"Compression", "Output +4", "Output +10"}, .excludeFromPresets = true},
    // Meters; each rests at its default.
    {.name = "VU", .minValue = -20, .maxValue = 3, .defaultValue = -20, .unit = kDb, .meter = true},
    {.name = "GAIN REDUCTION", .minValue = -40, .maxValue = 0, .defaultValue = 0, .unit = kDb,
     .meter = true},
    {.name = "AUTO MAKEUP", .minValue = -40, .maxValue = 40, .defaultValue = 0, .unit = kDb,
     .meter = true},
}};
// clang-format on

inline constexpr LockPair kLock{.locked = kGain, .lock = kAutoGain};

// Presets set THRESHOLD .. METER (METER itself is left alone).
inline constexpr std::size_t kPresetValues = kMeter + 1;

// clang-format off
inline std::vector<PresetDef> factoryPresets() {
    //                                  THRESHOLD RATIO ATTACK RELEASE ATTACK/RELEASE GAIN
    //                                  AUTO GAIN ANALOG MIX METER
    return {
        presetOf<kPresetValues>("Default",         {-20, 3, 30, 0.8f,  0, 0,     1, 50,  100, 0}),
        presetOf<kPresetValues>("Creamy Vocal",    {-24, 3, 20, 0.6f,  0, 9.5f,  0, 55,  100, 0}),
        presetOf<kPresetValues>("Vocal Upfront",   {-28, 4, 10, 0.3f,  2, 14,    0, 60,  100, 0}),
        presetOf<kPresetValues>("Bass Smooth",     {-22, 4, 30, 0.8f,  0, 9,     0, 60,  100, 0}),
        presetOf<kPresetValues>("Acoustic Gentle", {-18, 2, 40, 1,     0, 4.5f,  0, 45,  100, 0}),
        presetOf<kPresetValues>("Drum Room Tube",  {-30, 8, 5,  0.15f, 1, 17.5f, 0, 75,  60,  0}),
        presetOf<kPresetValues>("Mix Bus Warm",    {-14, 2, 50, 1.5f,  2, 3,     0, 50,  100, 0}),
        presetOf<kPresetValues>("Hot Tube Push",   {-20, 3, 30, 0.8f,  0, 7,     0, 100, 100, 0}),
    };
}
// clang-format on

// A parameter's default as the engine reads it: the value, or the position of an indexed one.

// A continuous control held to its parameter's range.
inline float inRange(Param id, float v) {
    return std::clamp(v, kParams[id].minValue, kParams[id].maxValue);
}

} // namespace lumivo

// The record the unit fills once per render call. Indexed controls arrive as integer positions,
// the others as the live values; the engine clamps every field itself. Defaults are the table's.
struct LumivoParams {
    float threshold = paramDefault(lumivo::kParams, lumivo::kThreshold); // dB
    float ratio = paramDefault(lumivo::kParams, lumivo::kRatio);
    float attack = paramDefault(lumivo::kParams, lumivo::kAttack);     // ms
    float release = paramDefault(lumivo::kParams, lumivo::kRelease);   // s, the 90 % time
    int timing = paramDefaultIndex(lumivo::kParams, lumivo::kTiming);  // lumivo::Timing
    float gain = paramDefault(lumivo::kParams, lumivo::kGain);         // dB
    float autoGain = paramDefault(lumivo::kParams, lumivo::kAutoGain); // on at 0.5 and above
    float analog = paramDefault(lumivo::kParams, lumivo::kAnalog);     // percent
    float mix = paramDefault(lumivo::kParams, lumivo::kMix);           // percent
    int meter = paramDefaultIndex(lumivo::kParams, lumivo::kMeter); // compression, output +4, +10
};

} // namespace orv
