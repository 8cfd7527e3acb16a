// The plate reverb's parameters, each fact typed once: the ids, the table (ranges, defaults, value
// strings, meters, the six hidden legacy entries), the AUTO GAIN / OUTPUT lock pair, the note
// lengths of the synced pre-delay, the factory presets and the plain record the engine reads once
// per render call. The unit, the panel, the engine and the tests read them from here.
#pragma once

#include "framework/au/ParamSnapshot.h"
#include "framework/au/Types.h"

#include <array>

namespace orv {

namespace platura {

enum Param : unsigned {
    kPreDelay,
    kDecay,
    kDamp,
    kLowCut,
    kHighCut,
    kWidth,
    kMix,
    kOutput,
    kAutoGain,
    kMod,
    kPreDelaySync,
    kPreDelayNote,
    kBuild,
    kFreeze,
    kSurroundInOut,
    kSurround,
    kBuildSync,
    kBuildNote,
    kAutoMakeup,
    kTail,
    kInput,
    kPreDelayTime,
    kBuildTime,
    kParamCount
};

inline constexpr auto kDb = kAudioUnitParameterUnit_Decibels;
inline constexpr auto kHz = kAudioUnitParameterUnit_Hertz;
inline constexpr auto kIndexed = kAudioUnitParameterUnit_Indexed;
inline constexpr auto kMs = kAudioUnitParameterUnit_Milliseconds;
inline constexpr auto kPercent = kAudioUnitParameterUnit_Percent;
inline constexpr auto kSeconds = kAudioUnitParameterUnit_Seconds;

// clang-format off
inline const ParamTable<kParamCount> kParams = {{
    {.name = "PRE-DELAY", .minValue = 0, .maxValue = 250, .defaultValue = 20, .unit = kMs},
    {.name = "DECAY", .minValue = 0.4f, .maxValue = 60, .defaultValue = 2.2f, .unit = kSeconds},
    {.name = "DAMP", .minValue = 0, .maxValue = 100, .defaultValue = 40, .unit = kPercent},
    {.name = "LOW CUT", .minValue = 20, .maxValue = 1000, .defaultValue = 120, .unit = kHz},
    {.name = "HIGH CUT", .minValue = 1000, .maxValue = 20000, .defaultValue = 9000, .unit = kHz},
    {.name = "WIDTH", .minValue = 0, .maxValue = 150, .defaultValue = 100, .unit = kPercent},
    {.name = "MIX", .minValue = 0, .maxValue = 100, .defaultValue = 30, .unit = kPercent},
    {.name = "OUTPUT", .minValue = -12, .maxValue = 12, .defaultValue = 0, .unit = kDb},
    {.name = "AUTO GAIN", .minValue = 0, .maxValue = 1, .defaultValue = 0, .unit = kIndexed,
     .valueStrings = {"Off", "On"}},
    {.name = "MOD", .minValue = 0, .maxValue = 100, .defaultValue = 50, .unit = kPercent},
    {.name = "PRE-DELAY SYNC", .minValue = 0, .maxValue = 1, .defaultValue = 0, .unit = kIndexed,
     .valueStrings = {"Free", "Sync"}},
    {.name = "PRE-DELAY NOTE", .minValue = 0, .maxValue = 13, .defaultValue = 5, .unit = kIndexed,
     .valueStrings = {"1/64", "1/32T", "1/32", "1/16T", "1/32D", "1/16", "1/8T", "1/16D", "1/8",
                      "1/4T", "1/8D", "1/4", "1/4D", "1/2"}},
    // Legacy entries: kept in place, saved and set by presets, read by nothing.
    {.name = "BUILD", .minValue = 0, .maxValue = 1000, .defaultValue = 0, .unit = kMs,
     .hidden = true},
    {.name = "FREEZE", .minValue = 0, .maxValue = 1, .defaultValue = 0, .unit = kIndexed,
     .valueStrings = {"Off", "On"}, .excludeFromPresets = true},
    {.name = "SURROUND IN/OUT", .minValue = 0, .maxValue = 1, .defaultValue = 0, .unit = kIndexed,
     .valueStrings = {"Out", "In"}, .hidden = true},
    {.name = "SURROUND", .minValue = 0, .maxValue = 6, .defaultValue = 0, .hidden = true},
    {.name = "BUILD SYNC", .minValue = 0, .maxValue = 1, .defaultValue = 0, .unit = kIndexed,
     .valueStrings = {"Free", "Sync"}, .hidden = true},
    {.name = "BUILD NOTE", .minValue = 0, .maxValue = 13, .defaultValue = 8, .unit = kIndexed,
     .hidden = true},
    // Meters; they keep their last readings on reset.
    {.name = "AUTO MAKEUP", .minValue = -40, .maxValue = 40, .defaultValue = 0, .unit = kDb,
     .meter = true},
    {.name = "TAIL", .minValue = -72, .maxValue = 6, .defaultValue = -72, .unit = kDb,
     .meter = true},
    {.name = "INPUT", .minValue = -72, .maxValue = 6, .defaultValue = -72, .unit = kDb,
     .meter = true},
    {.name = "PRE-DELAY TIME", .minValue = 0, .maxValue = 2000, .defaultValue = 20, .unit = kMs,
     .meter = true},
    {.name = "BUILD TIME", .minValue = 0, .maxValue = 2000, .defaultValue = 0, .unit = kMs,
     .meter = true, .hidden = true},
}};
// clang-format on

inline constexpr LockPair kLock{.locked = kOutput, .lock = kAutoGain};

// Length of each PRE-DELAY NOTE position in quarter-note beats.
inline constexpr std::array<float, 14> kNoteBeats = {
    1.0f / 16, 1.0f / 12, 1.0f / 8, 1.0f / 6, 3.0f / 16, 1.0f / 4, 1.0f / 3,
    3.0f / 8,  1.0f / 2,  2.0f / 3, 3.0f / 4, 1.0f,      3.0f / 2, 2.0f};

// The longest pre-delay the engine runs, in ms (a synced note at a slow tempo may ask for more).
inline constexpr double kMaxPreDelayMs = 2000.0;

// Presets set PRE-DELAY .. BUILD NOTE (FREEZE is listed but never applied).
inline constexpr std::size_t kPresetValues = kBuildNote + 1;

// clang-format off
inline std::vector<PresetDef> factoryPresets() {
    // PRE-DELAY DECAY DAMP LOW CUT HIGH CUT WIDTH MIX OUTPUT AUTO GAIN MOD SYNC NOTE,
    // then BUILD FREEZE SURROUND IN/OUT SURROUND BUILD SYNC BUILD NOTE
    return {
        presetOf<kPresetValues>("Default",         {20, 2.2f, 40, 120, 9000, 100, 30, 0, 0, 50, 0, 5, 0, 0, 0, 0, 0, 8}),
        presetOf<kPresetValues>("Vocal Plate",     {45, 1.8f, 35, 180, 8000, 100, 25, 0, 0, 45, 0, 5, 0, 0, 0, 0, 0, 8}),
        presetOf<kPresetValues>("Snare Plate",     {10, 1.4f, 30, 220, 11000, 110, 35, 0, 0, 40, 0, 5, 0, 0, 0, 0, 0, 8}),
        presetOf<kPresetValues>("Bright Plate",    {15, 2.6f, 10, 150, 16000, 100, 25, 0, 0, 50, 0, 5, 0, 0, 0, 0, 0, 8}),
        presetOf<kPresetValues>("Dark Plate",      {25, 3, 70, 90, 5000, 100, 30, 0, 0, 60, 0, 5, 0, 0, 0, 0, 0, 8}),
        presetOf<kPresetValues>("Small Plate",     {0, 0.7f, 30, 250, 12000, 80, 25, 0, 0, 30, 0, 5, 0, 0, 0, 0, 0, 8}),
        presetOf<kPresetValues>("Long Plate",      {30, 6, 45, 120, 8000, 120, 35, 0, 0, 60, 0, 5, 0, 0, 0, 0, 0, 8}),
        presetOf<kPresetValues>("Sync Eighth",     {20, 2.8f, 45, 150, 8000, 100, 30, 0, 0, 50, 1, 8, 0, 0, 0, 0, 0, 8}),
        presetOf<kPresetValues>("Pad Plate",       {40, 8, 50, 150, 7000, 130, 40, 0, 0, 70, 0, 5, 0, 0, 0, 0, 0, 8}),
        presetOf<kPresetValues>("Wide Wash",       {60, 9, 50, 160, 7000, 150, 45, -0.5f, 0, 80, 0, 5, 0, 0, 0, 0, 0, 8}),
        presetOf<kPresetValues>("Endless Plate",   {30, 40, 55, 150, 6500, 130, 40, -1.5f, 0, 80, 0, 5, 0, 0, 0, 0, 0, 8}),
        presetOf<kPresetValues>("Cathedral Vocal", {60, 6.5f, 55, 180, 7500, 120, 28, 0, 0, 60, 0, 5, 0, 0, 0, 0, 0, 8}),
        presetOf<kPresetValues>("Choir Nave",      {45, 8, 60, 150, 7000, 135, 35, 0, 0, 70, 0, 5, 0, 0, 0, 0, 0, 8}),
        presetOf<kPresetValues>("Stone Cathedral", {80, 10, 50, 130, 8000, 140, 35, 0, 0, 65, 0, 5, 0, 0, 0, 0, 0, 8}),
        presetOf<kPresetValues>("Chapel Choir",    {30, 4.5f, 50, 160, 8500, 115, 30, 0, 0, 55, 0, 5, 0, 0, 0, 0, 0, 8}),
        presetOf<kPresetValues>("Cloister Voice",  {40, 5.5f, 58, 220, 7000, 110, 25, 0, 0, 50, 0, 5, 0, 0, 0, 0, 0, 8}),
        presetOf<kPresetValues>("Vesper Halo",     {70, 9, 45, 200, 9500, 130, 32, 0, 0, 80, 0, 5, 0, 0, 0, 0, 0, 8}),
        presetOf<kPresetValues>("Basilica Air",    {100, 12, 40, 170, 11000, 145, 30, 0, 0, 70, 0, 5, 0, 0, 0, 0, 0, 8}),
        presetOf<kPresetValues>("Gothic Dome",     {90, 14, 65, 140, 6000, 140, 40, 0, 0, 75, 0, 5, 0, 0, 0, 0, 0, 8}),
    };
}
// clang-format on

} // namespace platura

// The record the unit fills once per render call: live values, the pre-delay already resolved
// from the free time or the synced note; the engine clamps every field itself.
struct PlaturaParams {
    float preDelayMs = paramDefault(platura::kParams, platura::kPreDelay);
    float decay = paramDefault(platura::kParams, platura::kDecay);       // s
    float damp = paramDefault(platura::kParams, platura::kDamp);         // percent
    float lowCut = paramDefault(platura::kParams, platura::kLowCut);     // Hz
    float highCut = paramDefault(platura::kParams, platura::kHighCut);   // Hz
    float width = paramDefault(platura::kParams, platura::kWidth);       // percent
    float mix = paramDefault(platura::kParams, platura::kMix);           // percent
    float output = paramDefault(platura::kParams, platura::kOutput);     // dB
    float autoGain = paramDefault(platura::kParams, platura::kAutoGain); // on at 0.5 and above
    float mod = paramDefault(platura::kParams, platura::kMod);           // percent
    float freeze = paramDefault(platura::kParams, platura::kFreeze);     // on at 0.5 and above
};

} // namespace orv
