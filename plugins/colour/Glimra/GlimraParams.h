// The tube air enhancer's parameters, each fact typed once: the ids, the table (ranges, defaults,
// value strings, meters), the AUTO GAIN / LEVEL OUT lock pair, the factory presets, the band
// frequencies and the plain record the engine reads once per render call. The unit, the panel,
// the engine and the tests read them from here.
#pragma once

#include "framework/au/ParamSnapshot.h"
#include "framework/au/Types.h"

#include <array>

namespace orv {

namespace glimra {

enum Param : unsigned {
    kLowDrive,
    kMidDrive,
    kHighDrive,
    kLowFreq,
    kMidFreq,
    kHighFreq,
    kLevelIn,
    kLevelOut,
    kMix,
    kAutoGain,
    kSaturation,
    kAutoMakeup,
    kParamCount
};

inline constexpr auto kGeneric = kAudioUnitParameterUnit_Generic;
inline constexpr auto kDb = kAudioUnitParameterUnit_Decibels;
inline constexpr auto kIndexed = kAudioUnitParameterUnit_Indexed;
inline constexpr auto kPercent = kAudioUnitParameterUnit_Percent;

// clang-format off
inline const ParamTable<kParamCount> kParams = {{
    {.name = "LOW DRIVE", .minValue = 0, .maxValue = 10, .defaultValue = 5, .unit = kGeneric},
    {.name = "MID DRIVE", .minValue = 0, .maxValue = 10, .defaultValue = 5, .unit = kGeneric},
    {.name = "HIGH DRIVE", .minValue = 0, .maxValue = 10, .defaultValue = 5, .unit = kGeneric},
    {.name = "LOW FREQ", .minValue = 0, .maxValue = 3, .defaultValue = 1, .unit = kIndexed,
     .valueStrings = {"5 kHz", "6 kHz", "7 kHz", "8 kHz"}},
    {.name = "MID FREQ", .minValue = 0, .maxValue = 3, .defaultValue = 1, .unit = kIndexed,
     .valueStrings = {"9 kHz", "10 kHz", "11 kHz", "12 kHz"}},
    {.name = "HIGH FREQ", .minValue = 0, .maxValue = 3, .defaultValue = 3, .unit = kIndexed,
     .valueStrings = {"13 kHz", "14 kHz", "15 kHz", "16 kHz"}},
    {.name = "LEVEL IN", .minValue = -12, .maxValue = 12, .defaultValue = 12, .unit = kDb},
    {.name = "LEVEL OUT", .minValue = -12, .maxValue = 12, .defaultValue = 0, .unit = kDb},
    {.name = "MIX", .minValue = 0, .maxValue = 100, .defaultValue = 60, .unit = kPercent},
    {.name = "AUTO GAIN", .minValue = 0, .maxValue = 1, .defaultValue = 1, .unit = kIndexed,
     .valueStrings = {"Off", "On"}},
    // Meters; each rests at its default.
    {.name = "SATURATION", .minValue = -20, .maxValue = 3, .defaultValue = -20, .unit = kDb,
     .meter = true},
    {.name = "AUTO MAKEUP", .minValue = -40, .maxValue = 40, .defaultValue = 0, .unit = kDb,
     .meter = true},
}};
// clang-format on

inline constexpr LockPair kLock{.locked = kLevelOut, .lock = kAutoGain};

// The three air bands, in chain order.
inline constexpr int kBands = 3;
inline constexpr std::array<const char*, kBands> kBandNames = {"LOW", "MID", "HIGH"};
// Each band's four turnover frequencies in kHz: band b at FREQ position i uses entry 4 b + i.
inline constexpr int kFreqPositions = 4;
inline constexpr std::array<int, kBands* kFreqPositions> kBandKhz = {5,  6,  7,  8,  9,  10,
                                                                     11, 12, 13, 14, 15, 16};
// The DRIVE and FREQ parameters of band b.
inline constexpr Param driveParam(int band) {
    return static_cast<Param>(kLowDrive + band);
}
inline constexpr Param freqParam(int band) {
    return static_cast<Param>(kLowFreq + band);
}

// Presets set LOW DRIVE .. AUTO GAIN; the meters keep their values.
inline constexpr std::size_t kPresetValues = kAutoGain + 1;

// clang-format off
inline std::vector<PresetDef> factoryPresets() {
    //                                                LOW MID HIGH  LF MF HF  IN OUT MIX AUTO
    return {
        presetOf<kPresetValues>("Default",           {5, 5, 5,     1, 1, 3,  12, 0, 60,  1}),
        presetOf<kPresetValues>("Silk Air",          {0, 3, 4,     2, 1, 1,  0,  0, 100, 1}),
        presetOf<kPresetValues>("Vocal Presence",    {4, 3, 2,     2, 1, 1,  0,  0, 100, 1}),
        presetOf<kPresetValues>("Upper Sheen",       {6, 4, 0,     1, 1, 1,  0,  0, 100, 1}),
        presetOf<kPresetValues>("Hats & Air",        {0, 4, 7,     2, 2, 1,  0,  0, 100, 1}),
        presetOf<kPresetValues>("Full Air",          {5, 6, 6,     2, 1, 1,  0,  0, 100, 1}),
        presetOf<kPresetValues>("Gentle Top",        {0, 2, 2,     2, 1, 2,  0,  0, 100, 1}),
        presetOf<kPresetValues>("Air Max",           {8, 8, 8,     1, 1, 1,  0,  0, 100, 1}),
    };
}
// clang-format on

} // namespace glimra

// The record the unit fills once per render call. FREQ positions arrive as integers, the others
// as the live values; the engine clamps every field itself. Defaults are the table's.
struct GlimraParams {
    float lowDrive = paramDefault(glimra::kParams, glimra::kLowDrive);    // 0..10
    float midDrive = paramDefault(glimra::kParams, glimra::kMidDrive);    // 0..10
    float highDrive = paramDefault(glimra::kParams, glimra::kHighDrive);  // 0..10
    int lowFreq = paramDefaultIndex(glimra::kParams, glimra::kLowFreq);   // 5..8 kHz
    int midFreq = paramDefaultIndex(glimra::kParams, glimra::kMidFreq);   // 9..12 kHz
    int highFreq = paramDefaultIndex(glimra::kParams, glimra::kHighFreq); // 13..16 kHz
    float levelIn = paramDefault(glimra::kParams, glimra::kLevelIn);      // dB
    float levelOut = paramDefault(glimra::kParams, glimra::kLevelOut);    // dB
    float mix = paramDefault(glimra::kParams, glimra::kMix);              // percent
    float autoGain = paramDefault(glimra::kParams, glimra::kAutoGain);    // on at 0.5 and above
};

} // namespace orv
