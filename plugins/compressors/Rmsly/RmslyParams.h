// The RMS compressor-limiter's parameters, each fact typed once: the ids, the table (ranges,
// defaults, value strings, meters), the AUTO GAIN / OUTPUT GAIN lock pair, the factory presets and
// the plain record the engine reads once per render call.
#pragma once

#include "framework/au/ParamSnapshot.h"
#include "framework/au/Types.h"

namespace orv {

namespace rmsly {

enum Param : unsigned {
    kThreshold,
    kCompression,
    kOutputGain,
    kOverEasy,
    kAutoGain,
    kAnalog,
    kMix,
    kMeter,
    kVu,
    kGainReduction,
    kAutoMakeup,
    kAboveThreshold,
    kParamCount
};

inline constexpr auto kDb = kAudioUnitParameterUnit_Decibels;
inline constexpr auto kRatio = kAudioUnitParameterUnit_Ratio;
inline constexpr auto kIndexed = kAudioUnitParameterUnit_Indexed;
inline constexpr auto kPercent = kAudioUnitParameterUnit_Percent;

// COMPRESSION from which the compressor limits (slope 1).
inline constexpr float kLimitingFrom = 59.5f;

// clang-format off
inline const ParamTable<kParamCount> kParams = {{
    {.name = "THRESHOLD", .minValue = -40, .maxValue = 0, .defaultValue = -16, .unit = kDb},
    {.name = "COMPRESSION", .minValue = 1, .maxValue = 60, .defaultValue = 4, .unit = kRatio},
    {.name = "OUTPUT GAIN", .minValue = -20, .maxValue = 20, .defaultValue = 0, .unit = kDb},
    {.name = "OVEREASY", .minValue = 0, .maxValue = 1, .defaultValue = 1, .unit = kIndexed,
     .valueStrings = {"Off", "On"}},
    {.name = "AUTO GAIN", .minValue = 0, .maxValue = 1, .defaultValue = 1, .unit = kIndexed,
     .valueStrings = {"Off", "On"}},
    {.name = "ANALOG", .minValue = 0, .maxValue = 100, .defaultValue = 40, .unit = kPercent},
    {.name = "MIX", .minValue = 0, .maxValue = 100, .defaultValue = 100, .unit = kPercent},
    {.name = "METER", .minValue = 0, .maxValue = 2, .defaultValue = 0, .unit = kIndexed,
     .valueStrings = {"Gain Change", "Output", "Input"}, .excludeFromPresets = true},
    // Meters; each rests at its default.
    {.name = "VU", .minValue = -20, .maxValue = 3, .defaultValue = -20, .unit = kDb, .meter = true},
    {.name = "GAIN REDUCTION", .minValue = -50, .maxValue = 0, .defaultValue = 0, .unit = kDb,
     .meter = true},
    {.name = "AUTO MAKEUP", .minValue = -40, .maxValue = 40, .defaultValue = 0, .unit = kDb,
     .meter = true},
    {.name = "ABOVE THRESHOLD", .minValue = -30, .maxValue = 30, .defaultValue = -30, .unit = kDb,
     .meter = true},
}};
// clang-format on

inline constexpr LockPair kLock{.locked = kOutputGain, .lock = kAutoGain};

// Presets set THRESHOLD .. METER (METER itself is left alone).
inline constexpr std::size_t kPresetValues = kMeter + 1;

// clang-format off
inline std::vector<PresetDef> factoryPresets() {
    //                               THRESHOLD COMPRESSION OUTPUT GAIN OVEREASY AUTO GAIN ANALOG MIX METER
    return {
        presetOf<kPresetValues>("Default",      {-16, 4,    0,    1, 1, 40, 100, 0}),
        presetOf<kPresetValues>("Kick Snap",    {-22, 4,    7,    0, 0, 45, 100, 0}),
        presetOf<kPresetValues>("Snare Crack",  {-24, 6,    9,    0, 0, 50, 100, 0}),
        presetOf<kPresetValues>("Bass Even",    {-22, 3,    6,    1, 0, 40, 100, 0}),
        presetOf<kPresetValues>("Vocal Level",  {-26, 2.5f, 7.5f, 1, 0, 35, 100, 0}),
        presetOf<kPresetValues>("Drum Smash",   {-30, 60,   17,   0, 0, 60, 50,  0}),
        presetOf<kPresetValues>("Guitar Thick", {-20, 3,    5,    1, 0, 65, 100, 0}),
        presetOf<kPresetValues>("Master Touch", {-12, 1.5f, 0.5f, 1, 0, 25, 100, 0}),
    };
}
// clang-format on

} // namespace rmsly

// The record the unit fills once per render call: the live values, METER as its position; the
// engine clamps every field itself. Defaults are the table's.
struct RmslyParams {
    float threshold = paramDefault(rmsly::kParams, rmsly::kThreshold);     // dB
    float compression = paramDefault(rmsly::kParams, rmsly::kCompression); // ratio
    float outputGain = paramDefault(rmsly::kParams, rmsly::kOutputGain);   // dB
    float overEasy = paramDefault(rmsly::kParams, rmsly::kOverEasy);       // on at 0.5 and above
    float autoGain = paramDefault(rmsly::kParams, rmsly::kAutoGain);       // on at 0.5 and above
    float analog = paramDefault(rmsly::kParams, rmsly::kAnalog);           // percent
    float mix = paramDefault(rmsly::kParams, rmsly::kMix);                 // percent
    int meter = paramDefaultIndex(rmsly::kParams, rmsly::kMeter); // gain change, output, input
};

} // namespace orv
