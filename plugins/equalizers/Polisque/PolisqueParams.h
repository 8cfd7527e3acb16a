// The three-band mastering equalizer's parameters, each fact typed once: the ids, the table
// (ranges, defaults, value strings, meter), the AUTO GAIN / OUTPUT lock pair, the band frequency
// tables the value strings name, the factory presets and the plain record the engine reads once
// per render call. The unit, the panel, the engine and the tests read them from here.
#pragma once

#include "framework/au/ParamSnapshot.h"
#include "framework/au/Types.h"

namespace orv {

namespace polisque {

enum Param : unsigned {
    kLowShelf,
    kLowGain,
    kLowFreq,
    kLowQ,
    kMidGain,
    kMidFreq,
    kMidQ,
    kHighGain,
    kHighFreq,
    kHighQ,
    kHighShelf,
    kLowShift,
    kRange,
    kOutput,
    kAutoGain,
    kAutoMakeup,
    kParamCount
};

// Nominal band frequencies by step, Hz; the value strings name them.
inline constexpr int kSteps = 24;
inline constexpr float kLowHz[kSteps] = {11, 13,  15,  18,  20,  25,  30,  36,  42,  50,  60,  71,
                                         85, 100, 120, 140, 170, 200, 240, 280, 340, 400, 450, 570};
inline constexpr float kMidHz[kSteps] = {125,  150,  180,  210,  250,  300,  350,  420,
                                         500,  600,  700,  840,  1000, 1200, 1400, 1700,
                                         2000, 2400, 2800, 3400, 4000, 4500, 5600, 6200};
inline constexpr float kHighHz[kSteps] = {3400,  3700,  4000,  4400,  4800,  5200,  5700,  6200,
                                          6800,  7400,  8100,  8800,  9500,  10000, 11000, 12000,
                                          13000, 14000, 16000, 17000, 19000, 21000, 23000, 25000};
// dB at a gain knob's end per RANGE step.
inline constexpr float kRangeDb[3] = {6.0f, 9.0f, 12.0f};

inline constexpr auto kDb = kAudioUnitParameterUnit_Decibels;
inline constexpr auto kIndexed = kAudioUnitParameterUnit_Indexed;
inline constexpr auto kGeneric = kAudioUnitParameterUnit_Generic;

// clang-format off
inline const ParamTable<kParamCount> kParams = [] {
    const std::vector<const char*> qSteps = {"1", "2", "3", "4", "5"};
    // Gains are plain -12..12; the dB they give depend on RANGE.
    const ParamDef gain = {.minValue = -12, .maxValue = 12, .defaultValue = 0, .unit = kGeneric};
    auto named = [](ParamDef d, const char* name) {
        d.name = name;
        return d;
    };
    return ParamTable<kParamCount>{{
        named(gain, "LOW SHELF"),
        named(gain, "LOW GAIN"),
        {.name = "LOW FREQ", .minValue = 0, .maxValue = 23, .defaultValue = 12, .unit = kIndexed,
         .valueStrings = {"11 Hz", "13 Hz", "15 Hz", "18 Hz", "20 Hz", "25 Hz", "30 Hz", "36 Hz",
                          "42 Hz", "50 Hz", "60 Hz", "71 Hz", "85 Hz", "100 Hz", "120 Hz", "140 Hz",
                          "170 Hz", "200 Hz", "240 Hz", "280 Hz", "340 Hz", "400 Hz", "450 Hz",
                          "570 Hz"}},
        {.name = "LOW Q", .minValue = 0, .maxValue = 4, .defaultValue = 1, .unit = kIndexed,
         .valueStrings = qSteps},
        named(gain, "MID GAIN"),
        {.name = "MID FREQ", .minValue = 0, .maxValue = 23, .defaultValue = 12, .unit = kIndexed,
         .valueStrings = {"125 Hz", "150 Hz", "180 Hz", "210 Hz", "250 Hz", "300 Hz", "350 Hz",
                          "420 Hz", "500 Hz", "600 Hz", "700 Hz", "840 Hz", "1 kHz", "1.2 kHz",
                          "1.4 kHz", "1.7 kHz", "2 kHz", "2.4 kHz", "2.8 kHz", "3.4 kHz", "4 kHz",
                          "4.5 kHz", "5.6 kHz", "6.2 kHz"}},
        {.name = "MID Q", .minValue = 0, .maxValue = 4, .defaultValue = 1, .unit = kIndexed,
         .valueStrings = qSteps},
        named(gain, "HIGH GAIN"),
        {.name = "HIGH FREQ", .minValue = 0, .maxValue = 23, .defaultValue = 12, .unit = kIndexed,
         .valueStrings = {"3.4 kHz", "3.7 kHz", "4 kHz", "4.4 kHz", "4.8 kHz", "5.2 kHz", "5.7 kHz",
                          "6.2 kHz", "6.8 kHz", "7.4 kHz", "8.1 kHz", "8.8 kHz", "9.5 kHz",
                          "10 kHz", "11 kHz", "12 kHz", "13 kHz", "14 kHz", "16 kHz", "17 kHz",
                          "19 kHz", "21 kHz", "23 kHz", "25 kHz"}},
        {.name = "HIGH Q", .minValue = 0, .maxValue = 4, .defaultValue = 1, .unit = kIndexed,
         .valueStrings = qSteps},
        named(gain, "HIGH SHELF"),
        {.name = "LOW SHIFT", .minValue = 0, .maxValue = 1, .defaultValue = 0, .unit = kIndexed,
         .valueStrings = {"Off", "On"}},
        {.name = "RANGE", .minValue = 0, .maxValue = 2, .defaultValue = 2, .unit = kIndexed,
         .valueStrings = {"6 dB", "9 dB", "12 dB"}},
        {.name = "OUTPUT", .minValue = -12, .maxValue = 12, .defaultValue = 0, .unit = kDb},
        {.name = "AUTO GAIN", .minValue = 0, .maxValue = 1, .defaultValue = 0, .unit = kIndexed,
         .valueStrings = {"Off", "On"}},
        // Meter; reset leaves it where it is.
        {.name = "AUTO MAKEUP", .minValue = -40, .maxValue = 40, .defaultValue = 0, .unit = kDb,
         .meter = true},
    }};
}();
// clang-format on

inline constexpr LockPair kLock{.locked = kOutput, .lock = kAutoGain};

// Presets set LOW SHELF .. AUTO GAIN (RANGE included).
inline constexpr std::size_t kPresetValues = kAutoGain + 1;

// clang-format off
inline std::vector<PresetDef> factoryPresets() {
    //  LOW SHELF, LOW GAIN, LOW FREQ, LOW Q, MID GAIN, MID FREQ, MID Q, HIGH GAIN, HIGH FREQ,
    //  HIGH Q, HIGH SHELF, LOW SHIFT, RANGE, OUTPUT, AUTO GAIN
    return {
        presetOf<kPresetValues>("Default",        {0, 0, 12, 1, 0, 12, 1, 0, 12, 1, 0, 0, 2, 0, 0}),
        presetOf<kPresetValues>("Air & Weight",   {2, 0, 12, 1, 0, 12, 1, 0, 12, 1, 3, 0, 2, 0, 0}),
        presetOf<kPresetValues>("Silk Top",       {0, 0, 12, 1, 0, 12, 1, 3, 18, 0, 0, 0, 2, 0, 0}),
        presetOf<kPresetValues>("Vocal Presence", {0, 0, 12, 1, 2, 19, 1, 0, 12, 1, 0, 0, 2, 0, 0}),
        presetOf<kPresetValues>("Low Mid Clean",  {0, 0, 12, 1, -2, 5, 2, 0, 12, 1, 0, 0, 2, 0, 0}),
        presetOf<kPresetValues>("Sub Tighten",    {0, -2, 6, 2, 0, 12, 1, 0, 12, 1, 0, 0, 2, 0, 0}),
        presetOf<kPresetValues>("Warm Master",    {2, -1, 18, 1, 0, 12, 1, 0, 12, 1, 1, 1, 2, 0, 0}),
        presetOf<kPresetValues>("Master Polish",  {1, 0, 12, 1, -1, 8, 1, 2, 18, 1, 1, 0, 2, 0, 0}),
    };
}
// clang-format on

} // namespace polisque

// The record the unit fills once per render call. Gains -12..12 (scaled by RANGE in the engine),
// indexed controls as integer positions; the engine clamps every field itself. Defaults are the
// table's.
struct PolisqueParams {
    float lowShelf = paramDefault(polisque::kParams, polisque::kLowShelf);
    float highShelf = paramDefault(polisque::kParams, polisque::kHighShelf);
    float lowGain = paramDefault(polisque::kParams, polisque::kLowGain);
    float midGain = paramDefault(polisque::kParams, polisque::kMidGain);
    float highGain = paramDefault(polisque::kParams, polisque::kHighGain);
    int lowFreq = paramDefaultIndex(polisque::kParams, polisque::kLowFreq);
    int midFreq = paramDefaultIndex(polisque::kParams, polisque::kMidFreq);
    int highFreq = paramDefaultIndex(polisque::kParams, polisque::kHighFreq);
    int lowQ = paramDefaultIndex(polisque::kParams, polisque::kLowQ);
    int midQ = paramDefaultIndex(polisque::kParams, polisque::kMidQ);
    int highQ = paramDefaultIndex(polisque::kParams, polisque::kHighQ);
    int range = paramDefaultIndex(polisque::kParams, polisque::kRange);
    float lowShift = paramDefault(polisque::kParams, polisque::kLowShift); // on at 0.5 and above
    float output = paramDefault(polisque::kParams, polisque::kOutput);     // dB
    float autoGain = paramDefault(polisque::kParams, polisque::kAutoGain); // on at 0.5 and above
};

} // namespace orv
