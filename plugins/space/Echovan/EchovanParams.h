// The stereo delay's parameters, each fact typed once: the ids, the table (ranges, defaults, value
// strings, meters), the AUTO GAIN / OUTPUT lock pair, the note lengths of the synced time, the
// factory presets and the plain record the engine reads once per render call. The unit, the
// panel, the engine and the tests read them from here.
#pragma once

#include "framework/au/ParamSnapshot.h"
#include "framework/au/Types.h"

#include <array>

namespace orv {

namespace echovan {

enum Param : unsigned {
    kTime,
    kSync,
    kNote,
    kFeedback,
    kMode,
    kOffset,
    kDuck,
    kLowCut,
    kHighCut,
    kWidth,
    kMix,
    kOutput,
    kAutoGain,
    kMod,
    kFreeze,
    kAutoMakeup,
    kEcho,
    kInput,
    kTimeL,
    kTimeR,
    kDuckGr,
    kTempo,
    kParamCount
};

inline constexpr auto kBpm = kAudioUnitParameterUnit_BPM;
inline constexpr auto kDb = kAudioUnitParameterUnit_Decibels;
inline constexpr auto kHz = kAudioUnitParameterUnit_Hertz;
inline constexpr auto kIndexed = kAudioUnitParameterUnit_Indexed;
inline constexpr auto kMs = kAudioUnitParameterUnit_Milliseconds;
inline constexpr auto kPercent = kAudioUnitParameterUnit_Percent;

// clang-format off
// A resolved delay time (before OFFSET) is held to this range, in ms.
inline constexpr double kMinTimeMs = 1.0;
inline constexpr double kMaxTimeMs = 4000.0;
// Either line's time, OFFSET included, is held below this, in ms: the TIME L/R meters' top and
// the longest delay the engine's lines are made for.
inline constexpr double kMaxLineTimeMs = 4100.0;

inline const ParamTable<kParamCount> kParams = {{
    {.name = "TIME", .minValue = 1, .maxValue = 2000, .defaultValue = 375, .unit = kMs},
    {.name = "SYNC", .minValue = 0, .maxValue = 1, .defaultValue = 1, .unit = kIndexed,
     .valueStrings = {"Free", "Sync"}},
    {.name = "NOTE", .minValue = 0, .maxValue = 16, .defaultValue = 10, .unit = kIndexed,
     .valueStrings = {"1/64", "1/32T", "1/32", "1/16T", "1/32D", "1/16", "1/8T", "1/16D", "1/8",
                      "1/4T", "1/8D", "1/4", "1/2T", "1/4D", "1/2", "1/2D", "1/1"}},
    {.name = "FEEDBACK", .minValue = 0, .maxValue = 100, .defaultValue = 75, .unit = kPercent},
    {.name = "MODE", .minValue = 0, .maxValue = 1, .defaultValue = 1, .unit = kIndexed,
     .valueStrings = {"Stereo", "Ping-Pong"}},
    {.name = "OFFSET", .minValue = -50, .maxValue = 50, .defaultValue = 0, .unit = kMs},
    {.name = "DUCK", .minValue = 0, .maxValue = 100, .defaultValue = 20, .unit = kPercent},
    {.name = "LOW CUT", .minValue = 20, .maxValue = 1000, .defaultValue = 200, .unit = kHz},
    {.name = "HIGH CUT", .minValue = 1000, .maxValue = 20000, .defaultValue = 3500, .unit = kHz},
    {.name = "WIDTH", .minValue = 0, .maxValue = 150, .defaultValue = 120, .unit = kPercent},
    {.name = "MIX", .minValue = 0, .maxValue = 100, .defaultValue = 35, .unit = kPercent},
    {.name = "OUTPUT", .minValue = -12, .maxValue = 12, .defaultValue = 0, .unit = kDb},
    {.name = "AUTO GAIN", .minValue = 0, .maxValue = 1, .defaultValue = 0, .unit = kIndexed,
     .valueStrings = {"Off", "On"}},
    {.name = "MOD", .minValue = 0, .maxValue = 100, .defaultValue = 20, .unit = kPercent},
    {.name = "FREEZE", .minValue = 0, .maxValue = 1, .defaultValue = 0, .unit = kIndexed,
     .valueStrings = {"Off", "On"}, .excludeFromPresets = true},
    // Meters; they keep their last readings on reset.
    {.name = "AUTO MAKEUP", .minValue = -40, .maxValue = 40, .defaultValue = 0, .unit = kDb,
     .meter = true},
    {.name = "ECHO", .minValue = -72, .maxValue = 6, .defaultValue = -72, .unit = kDb,
     .meter = true},
    {.name = "INPUT", .minValue = -72, .maxValue = 6, .defaultValue = -72, .unit = kDb,
     .meter = true},
    {.name = "TIME L", .minValue = 0, .maxValue = kMaxLineTimeMs, .defaultValue = 375, .unit = kMs,
     .meter = true},
    {.name = "TIME R", .minValue = 0, .maxValue = kMaxLineTimeMs, .defaultValue = 375, .unit = kMs,
     .meter = true},
    {.name = "DUCK GR", .minValue = -24, .maxValue = 0, .defaultValue = 0, .unit = kDb,
     .meter = true},
    {.name = "TEMPO", .minValue = 0, .maxValue = 999, .defaultValue = 120, .unit = kBpm,
     .meter = true},
}};
// clang-format on

inline constexpr LockPair kLock{.locked = kOutput, .lock = kAutoGain};

// Length of each NOTE position in quarter-note beats.
inline constexpr std::array<float, 17> kNoteBeats = {
    1.0f / 16, 1.0f / 12, 1.0f / 8, 1.0f / 6, 3.0f / 16, 1.0f / 4, 1.0f / 3, 3.0f / 8, 1.0f / 2,
    2.0f / 3,  3.0f / 4,  1.0f,     4.0f / 3, 3.0f / 2,  2.0f,     3.0f,     4.0f};

// Presets set TIME .. MOD; FREEZE and the meters are left alone.
inline constexpr std::size_t kPresetValues = kMod + 1;

// clang-format off
inline std::vector<PresetDef> factoryPresets() {
    // TIME SYNC NOTE FEEDBACK MODE OFFSET DUCK LOW CUT HIGH CUT WIDTH MIX OUTPUT AUTO GAIN MOD
    return {
        presetOf<kPresetValues>("Default",          {375, 1, 10, 75, 1, 0, 20, 200, 3500, 120, 35, 0, 0, 20}),
        presetOf<kPresetValues>("Quarter Stereo",   {500, 1, 11, 35, 0, 0, 0, 120, 8000, 100, 25, 0, 0, 0}),
        presetOf<kPresetValues>("Eighth Ping-Pong", {250, 1, 8, 45, 1, 0, 0, 150, 7000, 110, 30, 0, 0, 0}),
        presetOf<kPresetValues>("Vocal Throw",      {375, 1, 10, 30, 1, 0, 60, 250, 6500, 100, 30, 0, 0, 10}),
        presetOf<kPresetValues>("Slapback",         {95, 0, 10, 8, 0, 12, 0, 120, 9000, 80, 25, 0, 0, 0}),
        presetOf<kPresetValues>("Wide Doubler",     {18, 0, 10, 0, 0, 14, 0, 100, 14000, 150, 35, 0, 0, 25}),
        presetOf<kPresetValues>("Triplet Bounce",   {333, 1, 9, 50, 1, 0, 30, 200, 7500, 120, 30, 0, 0, 0}),
        presetOf<kPresetValues>("Dub Echo",         {375, 1, 10, 75, 1, 0, 20, 300, 3500, 120, 35, 0, 0, 20}),
        presetOf<kPresetValues>("Long Wash",        {1000, 1, 14, 70, 1, 20, 40, 200, 5000, 140, 35, 0, 0, 35}),
        presetOf<kPresetValues>("Clean Tap",        {300, 0, 10, 25, 0, 0, 0, 20, 20000, 100, 25, 0, 0, 0}),
    };
}
// clang-format on

} // namespace echovan

// The record the unit fills once per render call: live values, the two times already resolved;
// the engine clamps every field itself.
struct EchovanParams {
    float timeLMs = paramDefault(echovan::kParams, echovan::kTimeL);
    float timeRMs = paramDefault(echovan::kParams, echovan::kTimeR);
    float feedback = paramDefault(echovan::kParams, echovan::kFeedback); // percent
    float lowCut = paramDefault(echovan::kParams, echovan::kLowCut);     // Hz
    float highCut = paramDefault(echovan::kParams, echovan::kHighCut);   // Hz
    float width = paramDefault(echovan::kParams, echovan::kWidth);       // percent
    float mix = paramDefault(echovan::kParams, echovan::kMix);           // percent
    float output = paramDefault(echovan::kParams, echovan::kOutput);     // dB
    float autoGain = paramDefault(echovan::kParams, echovan::kAutoGain); // on at 0.5 and above
    float mod = paramDefault(echovan::kParams, echovan::kMod);           // percent
    float duck = paramDefault(echovan::kParams, echovan::kDuck);         // percent
    float freeze = paramDefault(echovan::kParams, echovan::kFreeze);     // on at 0.5 and above
    int pingPong = paramDefaultIndex(echovan::kParams, echovan::kMode);  // 1 ping-pong, 0 stereo
};

} // namespace orv
