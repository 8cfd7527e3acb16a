// The FET peak limiter's parameters, each fact typed once: the ids, the table (ranges, defaults,
// value strings, meters), the AUTO GAIN / OUTPUT lock pair, the factory presets, the ATTACK and
// RELEASE knob laws (the engine and the panel's read-outs both use them) and the plain record the
// engine reads once per render call.
#pragma once

#include "framework/au/ParamSnapshot.h"
#include "framework/au/Types.h"

#include <cmath>

namespace orv {

namespace pinchar {

enum Param : unsigned {
    kInput,
    kOutput,
    kAttack,
    kRelease,
    kRatio,
    kAutoGain,
    kAnalog,
    kMix,
    kMeter,
    kVu,
    kGainReduction,
    kAutoMakeup,
    kParamCount
};

inline constexpr auto kGeneric = kAudioUnitParameterUnit_Generic;
inline constexpr auto kDb = kAudioUnitParameterUnit_Decibels;
inline constexpr auto kIndexed = kAudioUnitParameterUnit_Indexed;
inline constexpr auto kPercent = kAudioUnitParameterUnit_Percent;

// RATIO's position that over-compresses every row ("ALL").
inline constexpr int kAllRow = 4;

// clang-format off
inline const ParamTable<kParamCount> kParams = {{
    {.name = "INPUT", .minValue = -10, .maxValue = 40, .defaultValue = 0, .unit = kDb},
    {.name = "OUTPUT", .minValue = -20, .maxValue = 20, .defaultValue = 0, .unit = kDb},
    {.name = "ATTACK", .minValue = 1, .maxValue = 7, .defaultValue = 3, .unit = kGeneric},
    {.name = "RELEASE", .minValue = 1, .maxValue = 7, .defaultValue = 5, .unit = kGeneric},
    {.name = "RATIO", .minValue = 0, .maxValue = 4, .defaultValue = 0, .unit = kIndexed,
     .valueStrings = {"4:1", "8:1", "12:1", "20:1", "ALL"}},
    {.name = "AUTO GAIN", .minValue = 0, .maxValue = 1, .defaultValue = 1, .unit = kIndexed,
     .valueStrings = {"Off", "On"}},
    {.name = "ANALOG", .minValue = 0, .maxValue = 100, .defaultValue = 50, .unit = kPercent},
    {.name = "MIX", .minValue = 0, .maxValue = 100, .defaultValue = 100, .unit = kPercent},
    {.name = "METER", .minValue = 0, .maxValue = 2, .defaultValue = 0, .unit = kIndexed,
     .valueStrings = {"Gain Reduction", "Output +4", "Output +8"}, .excludeFromPresets = true},
    // Meters; each rests at its default.
    {.name = "VU", .minValue = -20, .maxValue = 3, .defaultValue = -20, .unit = kDb, .meter = true},
    {.name = "GAIN REDUCTION", .minValue = -40, .maxValue = 0, .defaultValue = 0, .unit = kDb,
     .meter = true},
    {.name = "AUTO MAKEUP", .minValue = -40, .maxValue = 40, .defaultValue = 0, .unit = kDb,
     .meter = true},
}};
// clang-format on

inline constexpr LockPair kLock{.locked = kOutput, .lock = kAutoGain};

// Presets set INPUT .. METER (METER itself is left alone).
inline constexpr std::size_t kPresetValues = kMeter + 1;

// clang-format off
inline std::vector<PresetDef> factoryPresets() {
    //                               INPUT OUTPUT ATTACK RELEASE RATIO AUTO GAIN ANALOG MIX METER
    return {
        presetOf<kPresetValues>("Default",      {0,  0,    3, 5, 0, 1, 50, 100, 0}),
        presetOf<kPresetValues>("Vocal Grab",   {12, 5.5f, 3, 6, 0, 0, 50, 100, 0}),
        presetOf<kPresetValues>("Drum Smash",   {25, 14,   6, 7, 4, 0, 70, 40,  0}),
        presetOf<kPresetValues>("Bass Control", {10, 7.5f, 2, 4, 1, 0, 50, 100, 0}),
        presetOf<kPresetValues>("Room Crush",   {30, 10,   7, 7, 4, 0, 80, 100, 0}),
        presetOf<kPresetValues>("Gentle Peak",  {5,  8,    2, 4, 0, 0, 40, 100, 0}),
        presetOf<kPresetValues>("Guitar Bite",  {15, 5,    4, 6, 2, 0, 60, 100, 0}),
    };
}
// clang-format on

// ATTACK's time constant in seconds at knob position v: 800 µs at 1 falling exponentially to
// 20 µs at 7 (and beyond).
template <class T> T attackSeconds(T v) {
    const T a = v > T(1) ? v : T(1);
    return a >= T(7) ? T(2e-5) : T(0.0008) * std::pow(T(0.025), (a - T(1)) / T(6));
}

// RELEASE's time in seconds to recover 90 % of a step at knob position v: 1.1 s at 1 falling
// exponentially to 50 ms at 7 (and beyond).
template <class T> T releaseSeconds(T v) {
    const T r = v > T(1) ? v : T(1);
    return r >= T(7) ? T(0.05) : T(1.1) * std::pow(T(1) / T(22), (r - T(1)) / T(6));
}

} // namespace pinchar

// The record the unit fills once per render call: the live values, RATIO and METER as their
// positions; the engine clamps every field itself. Defaults are the table's.
struct PincharParams {
    float input = paramDefault(pinchar::kParams, pinchar::kInput);     // dB
    float output = paramDefault(pinchar::kParams, pinchar::kOutput);   // dB
    float attack = paramDefault(pinchar::kParams, pinchar::kAttack);   // 1..7
    float release = paramDefault(pinchar::kParams, pinchar::kRelease); // 1..7
    int ratio = paramDefaultIndex(pinchar::kParams, pinchar::kRatio);  // 4:1, 8:1, 12:1, 20:1, ALL
    float autoGain = paramDefault(pinchar::kParams, pinchar::kAutoGain); // on at 0.5 and above
    float analog = paramDefault(pinchar::kParams, pinchar::kAnalog);     // percent
    float mix = paramDefault(pinchar::kParams, pinchar::kMix);           // percent
    int meter = paramDefaultIndex(pinchar::kParams, pinchar::kMeter);    // gain reduction, +4, +8
};

} // namespace orv
