// The tape machine's parameters, each fact typed once: the ids, the table (ranges, defaults, value
// strings, meters), the AUTO GAIN / LEVEL OUT lock pair, the factory presets and the plain record
// the engine reads once per render call. The unit, the panel, the engine and the tests read them
// from here.
#pragma once

#include "framework/au/ParamSnapshot.h"
#include "framework/au/Types.h"

namespace orv {

namespace reelvo {

enum Param : unsigned {
    kRecLevel,
    kSpeed,
    kMachine,
    kWow,
    kNoise,
    kBias,
    kHeadBump,
    kCal,
    kReproLf,
    kReproHf,
    kMix,
    kLevelOut,
    kAutoGain,
    kTapeLevel,
    kAutoMakeup,
    kParamCount
};

inline constexpr auto kGeneric = kAudioUnitParameterUnit_Generic;
inline constexpr auto kDb = kAudioUnitParameterUnit_Decibels;
inline constexpr auto kIndexed = kAudioUnitParameterUnit_Indexed;
inline constexpr auto kPercent = kAudioUnitParameterUnit_Percent;

// clang-format off
inline const ParamTable<kParamCount> kParams = {{
    {.name = "REC LEVEL", .minValue = 0, .maxValue = 10, .defaultValue = 4.7f, .unit = kGeneric},
    {.name = "SPEED", .minValue = 0, .maxValue = 2, .defaultValue = 2, .unit = kIndexed,
     .valueStrings = {"7.5 ips", "15 ips", "30 ips"}},
    {.name = "MACHINE", .minValue = 0, .maxValue = 2, .defaultValue = 0, .unit = kIndexed,
     .valueStrings = {"Studio", "Master", "Cassette"}},
    {.name = "WOW & FLUTTER", .minValue = 0, .maxValue = 10, .defaultValue = 0, .unit = kGeneric},
    {.name = "NOISE", .minValue = 0, .maxValue = 10, .defaultValue = 1, .unit = kGeneric},
    {.name = "BIAS", .minValue = 0, .maxValue = 2, .defaultValue = 0, .unit = kIndexed,
     .valueStrings = {"Under", "Norm", "Over"}},
    {.name = "HEAD BUMP", .minValue = 0, .maxValue = 10, .defaultValue = 0, .unit = kGeneric},
    {.name = "CAL", .minValue = 0, .maxValue = 2, .defaultValue = 0, .unit = kIndexed,
     .valueStrings = {"+3", "+6", "+9"}},
    {.name = "REPRO LF", .minValue = -4, .maxValue = 4, .defaultValue = 0, .unit = kDb},
    {.name = "REPRO HF", .minValue = -8, .maxValue = 8, .defaultValue = 0, .unit = kDb},
    {.name = "MIX", .minValue = 0, .maxValue = 100, .defaultValue = 100, .unit = kPercent},
    {.name = "LEVEL OUT", .minValue = -12, .maxValue = 12, .defaultValue = 0, .unit = kDb},
    {.name = "AUTO GAIN", .minValue = 0, .maxValue = 1, .defaultValue = 0, .unit = kIndexed,
     .valueStrings = {"Off", "On"}},
    // Meters; each rests at its default.
    {.name = "TAPE LEVEL", .minValue = -20, .maxValue = 3, .defaultValue = -20, .unit = kDb,
     .meter = true},
    {.name = "AUTO MAKEUP", .minValue = -40, .maxValue = 40, .defaultValue = 0, .unit = kDb,
     .meter = true},
}};
// clang-format on

inline constexpr LockPair kLock{.locked = kLevelOut, .lock = kAutoGain};

// Presets set REC LEVEL .. AUTO GAIN; the meters keep their values.
inline constexpr std::size_t kPresetValues = kAutoGain + 1;

// clang-format off
inline std::vector<PresetDef> factoryPresets() {
    //                                  REC  SPEED MACHINE WOW NOISE BIAS BUMP CAL  LF    HF    MIX LEVEL AUTO
    return {
        presetOf<kPresetValues>("Default",         {4.7f, 2, 0, 0, 1, 0, 0, 0, 0,     0,     100, 0, 0}),
        presetOf<kPresetValues>("Warm Drums",      {6.5f, 1, 0, 1, 1, 0, 6, 1, 1,     -4,    100, 0, 1}),
        presetOf<kPresetValues>("Mix Bus Glue",    {5,    2, 0, 1, 1, 1, 3, 0, 0,     -3.5f, 100, 0, 1}),
        presetOf<kPresetValues>("Mastering Gloss", {4.5f, 2, 1, 0, 0, 2, 2, 0, 0,     -3,    100, 0, 1}),
        presetOf<kPresetValues>("Vocal Warmth",    {5.5f, 2, 0, 1, 1, 1, 2, 0, -0.5f, -3.5f, 100, 0, 1}),
        presetOf<kPresetValues>("Bass Thump",      {6,    1, 0, 1, 1, 1, 9, 1, 1.5f,  -4,    100, 0, 1}),
        presetOf<kPresetValues>("Lo-Fi Cassette",  {7,    0, 2, 7, 6, 0, 4, 2, 0,     -4,    100, 0, 1}),
        presetOf<kPresetValues>("Hot Tape Smash",  {9,    1, 0, 2, 2, 0, 6, 2, 0,     -4,    80,  0, 1}),
    };
}
// clang-format on

} // namespace reelvo

// The record the unit fills once per render call. Indexed controls arrive as integer positions,
// the others as the live values; the engine clamps every field itself. Defaults are the table's.
struct ReelvoParams {
    float rec = paramDefault(reelvo::kParams, reelvo::kRecLevel);       // 0..10
    int speed = paramDefaultIndex(reelvo::kParams, reelvo::kSpeed);     // 7.5, 15, 30 ips
    int machine = paramDefaultIndex(reelvo::kParams, reelvo::kMachine); // Studio, Master, Cassette
    float wow = paramDefault(reelvo::kParams, reelvo::kWow);            // 0..10
    float noise = paramDefault(reelvo::kParams, reelvo::kNoise);        // 0..10
    int bias = paramDefaultIndex(reelvo::kParams, reelvo::kBias);       // Under, Norm, Over
    float bump = paramDefault(reelvo::kParams, reelvo::kHeadBump);      // 0..10
    int cal = paramDefaultIndex(reelvo::kParams, reelvo::kCal);         // +3, +6, +9
    float reproLf = paramDefault(reelvo::kParams, reelvo::kReproLf);    // dB
    float reproHf = paramDefault(reelvo::kParams, reelvo::kReproHf);    // dB
    float mix = paramDefault(reelvo::kParams, reelvo::kMix);            // percent
    float levelOut = paramDefault(reelvo::kParams, reelvo::kLevelOut);  // dB
    float autoGain = paramDefault(reelvo::kParams, reelvo::kAutoGain);  // on at 0.5 and above
};

} // namespace orv
