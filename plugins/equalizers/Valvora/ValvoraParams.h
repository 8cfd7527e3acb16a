// The passive tube equalizer set's parameters, each fact typed once: the ids, the table (ranges,
// defaults, value strings, meters), the AUTO GAIN / OUTPUT lock pair, the factory presets and the
// plain record the engine reads once per render call. The unit, the panel, the engine and the
// tests read them from here.
#pragma once

#include "framework/au/ParamSnapshot.h"
#include "framework/au/Types.h"

#include <algorithm>
#include <cmath>

namespace orv {

namespace valvora {

enum Param : unsigned {
    kLowBoost,
    kLowAtten,
    kLowFreq,
    kHighBoost,
    kBandwidth,
    kHighFreq,
    kHighAtten,
    kAttenSel,
    kProgramIn,
    kMidPeakLow,
    kMidLowFreq,
    kMidDip,
    kDipFreq,
    kMidPeakHigh,
    kMidHighFreq,
    kMidIn,
    kLowCut,
    kHighCut,
    kFilterIn,
    kOutput,
    kAutoGain,
    kAnalog,
    kPage,
    kVuColour,
    kAutoMakeup,
    kVu,
    kParamCount
};

inline constexpr auto kDb = kAudioUnitParameterUnit_Decibels;
inline constexpr auto kIndexed = kAudioUnitParameterUnit_Indexed;
inline constexpr auto kPercent = kAudioUnitParameterUnit_Percent;
inline constexpr auto kGeneric = kAudioUnitParameterUnit_Generic;

// clang-format off
inline const ParamTable<kParamCount> kParams = {{
    {.name = "LOW BOOST", .minValue = 0, .maxValue = 10, .defaultValue = 0, .unit = kGeneric},
    {.name = "LOW ATTEN", .minValue = 0, .maxValue = 10, .defaultValue = 0, .unit = kGeneric},
    {.name = "LOW FREQ", .minValue = 0, .maxValue = 3, .defaultValue = 1, .unit = kIndexed,
     .valueStrings = {"20 Hz", "30 Hz", "60 Hz", "100 Hz"}},
    {.name = "HIGH BOOST", .minValue = 0, .maxValue = 10, .defaultValue = 0, .unit = kGeneric},
    {.name = "BANDWIDTH", .minValue = 0, .maxValue = 10, .defaultValue = 5, .unit = kGeneric},
    {.name = "HIGH FREQ", .minValue = 0, .maxValue = 6, .defaultValue = 4, .unit = kIndexed,
     .valueStrings = {"3 kHz", "4 kHz", "5 kHz", "8 kHz", "10 kHz", "12 kHz", "16 kHz"}},
    {.name = "HIGH ATTEN", .minValue = 0, .maxValue = 10, .defaultValue = 0, .unit = kGeneric},
    {.name = "ATTEN SEL", .minValue = 0, .maxValue = 2, .defaultValue = 1, .unit = kIndexed,
     .valueStrings = {"5 kHz", "10 kHz", "20 kHz"}},
    {.name = "PROGRAM EQ IN", .minValue = 0, .maxValue = 1, .defaultValue = 1, .unit = kIndexed,
     .valueStrings = {"Out", "In"}},
    {.name = "MID PEAK LOW", .minValue = 0, .maxValue = 10, .defaultValue = 0, .unit = kGeneric},
    {.name = "MID LOW FREQ", .minValue = 0, .maxValue = 4, .defaultValue = 2, .unit = kIndexed,
     .valueStrings = {"200 Hz", "300 Hz", "500 Hz", "700 Hz", "1 kHz"}},
    {.name = "MID DIP", .minValue = 0, .maxValue = 10, .defaultValue = 0, .unit = kGeneric},
    {.name = "DIP FREQ", .minValue = 0, .maxValue = 10, .defaultValue = 4, .unit = kIndexed,
     .valueStrings = {"200 Hz", "300 Hz", "500 Hz", "700 Hz", "1 kHz", "1.5 kHz", "2 kHz", "3 kHz",
                      "4 kHz", "5 kHz", "7 kHz"}},
    {.name = "MID PEAK HIGH", .minValue = 0, .maxValue = 10, .defaultValue = 0, .unit = kGeneric},
    {.name = "MID HIGH FREQ", .minValue = 0, .maxValue = 4, .defaultValue = 2, .unit = kIndexed,
     .valueStrings = {"1.5 kHz", "2 kHz", "3 kHz", "4 kHz", "5 kHz"}},
    {.name = "MID-RANGE EQ IN", .minValue = 0, .maxValue = 1, .defaultValue = 1, .unit = kIndexed,
     .valueStrings = {"Out", "In"}},
    {.name = "LOW CUT", .minValue = 0, .maxValue = 10, .defaultValue = 0, .unit = kIndexed,
     .valueStrings = {"Off", "50 Hz", "80 Hz", "100 Hz", "150 Hz", "250 Hz", "500 Hz", "750 Hz",
                      "1 kHz", "1.5 kHz", "2 kHz"}},
    {.name = "HIGH CUT", .minValue = 0, .maxValue = 10, .defaultValue = 10, .unit = kIndexed,
     .valueStrings = {"1.5 kHz", "2 kHz", "3 kHz", "4 kHz", "5 kHz", "6 kHz", "8 kHz", "10 kHz",
                      "12 kHz", "15 kHz", "Off"}},
    {.name = "FILTER IN", .minValue = 0, .maxValue = 1, .defaultValue = 1, .unit = kIndexed,
     .valueStrings = {"Out", "In"}},
    {.name = "OUTPUT", .minValue = -12, .maxValue = 12, .defaultValue = 0, .unit = kDb},
    {.name = "AUTO GAIN", .minValue = 0, .maxValue = 1, .defaultValue = 0, .unit = kIndexed,
     .valueStrings = {"Off", "On"}},
    {.name = "ANALOG", .minValue = 0, .maxValue = 100, .defaultValue = 0, .unit = kPercent},
    // Read by the panel only.
    {.name = "PAGE", .minValue = 0, .maxValue = 2, .defaultValue = 0, .unit = kIndexed,
     .valueStrings = {"Program EQ", "Mid-Range EQ", "Filter"}, .excludeFromPresets = true},
    {.name = "VU COLOUR", .minValue = 0, .maxValue = 2, .defaultValue = 1, .unit = kIndexed,
     .valueStrings = {"Black", "Red", "Blue"}, .excludeFromPresets = true},
    // Meters; reset leaves them where they are.
    {.name = "AUTO MAKEUP", .minValue = -40, .maxValue = 40, .defaultValue = 0, .unit = kDb,
     .meter = true},
    {.name = "VU", .minValue = -20, .maxValue = 3, .defaultValue = -20, .unit = kDb,
     .meter = true},
}};
// clang-format on

inline constexpr LockPair kLock{.locked = kOutput, .lock = kAutoGain};

// Presets set LOW BOOST .. ANALOG.
inline constexpr std::size_t kPresetValues = kAnalog + 1;

// clang-format off
inline std::vector<PresetDef> factoryPresets() {
    //  LOW BOOST, LOW ATTEN, LOW FREQ, HIGH BOOST, BANDWIDTH, HIGH FREQ, HIGH ATTEN, ATTEN SEL,
    //  PROGRAM EQ IN, MID PEAK LOW, MID LOW FREQ, MID DIP, DIP FREQ, MID PEAK HIGH, MID HIGH FREQ,
    //  MID-RANGE EQ IN, LOW CUT, HIGH CUT, FILTER IN, OUTPUT, AUTO GAIN, ANALOG
    return {
        presetOf<kPresetValues>("Default",        {0, 0, 1, 0, 5, 4, 0, 1, 1, 0, 2, 0, 4, 0, 2, 1, 0, 10, 1, 0, 0, 0}),
        presetOf<kPresetValues>("Kick Trick",     {6, 4, 2, 0, 5, 4, 0, 1, 1, 0, 2, 0, 4, 0, 2, 1, 0, 10, 1, 0, 0, 0}),
        presetOf<kPresetValues>("Bass Weight",    {5, 2, 1, 0, 5, 4, 0, 1, 1, 0, 2, 2, 1, 0, 2, 1, 0, 10, 1, 0, 0, 0}),
        presetOf<kPresetValues>("Air Lift",       {0, 0, 1, 4, 8, 6, 1, 2, 1, 0, 2, 0, 4, 0, 2, 1, 0, 10, 1, 0, 0, 0}),
        presetOf<kPresetValues>("Vocal Presence", {0, 0, 1, 2, 6, 4, 0, 1, 1, 0, 2, 2, 1, 3, 2, 1, 1, 10, 1, 0, 0, 0}),
        presetOf<kPresetValues>("Master Sheen",   {3, 1, 1, 2, 9, 5, 1, 2, 1, 0, 2, 0, 4, 0, 2, 1, 0, 10, 1, 0, 0, 0}),
        presetOf<kPresetValues>("Mid Scoop",      {0, 0, 1, 0, 5, 4, 0, 1, 1, 0, 2, 4, 2, 2, 2, 1, 0, 10, 1, 0, 0, 0}),
        presetOf<kPresetValues>("Telephone",      {0, 0, 1, 0, 5, 4, 0, 1, 1, 4, 4, 0, 4, 0, 2, 1, 6, 2,  1, 0, 0, 0}),
    };
}
// clang-format on

// The VU reading of a needle position: a needle at 0.9 x 10^(-18/20) reads 0 VU.
inline float vuReading(float needle) {
    return 20.0f * std::log10(std::max(std::max(needle, 1e-6f) / 0.9f, 1e-9f)) + 18.0f;
}

} // namespace valvora

// The record the unit fills once per render call. Knobs 0..10, switches on at 0.5, indexed
// controls as integer positions; the engine clamps every field itself. Defaults are the table's.
struct ValvoraParams {
    float lowBoost = paramDefault(valvora::kParams, valvora::kLowBoost);
    float lowAtten = paramDefault(valvora::kParams, valvora::kLowAtten);
    float highBoost = paramDefault(valvora::kParams, valvora::kHighBoost);
    float highAtten = paramDefault(valvora::kParams, valvora::kHighAtten);
    float bandwidth = paramDefault(valvora::kParams, valvora::kBandwidth);
    int lowFreq = paramDefaultIndex(valvora::kParams, valvora::kLowFreq);
    int highFreq = paramDefaultIndex(valvora::kParams, valvora::kHighFreq);
    int attenSel = paramDefaultIndex(valvora::kParams, valvora::kAttenSel);
    float programIn = paramDefault(valvora::kParams, valvora::kProgramIn);
    float midPeakLow = paramDefault(valvora::kParams, valvora::kMidPeakLow);
    float midDip = paramDefault(valvora::kParams, valvora::kMidDip);
    float midPeakHigh = paramDefault(valvora::kParams, valvora::kMidPeakHigh);
    int midLowFreq = paramDefaultIndex(valvora::kParams, valvora::kMidLowFreq);
    int dipFreq = paramDefaultIndex(valvora::kParams, valvora::kDipFreq);
    int midHighFreq = paramDefaultIndex(valvora::kParams, valvora::kMidHighFreq);
    float midIn = paramDefault(valvora::kParams, valvora::kMidIn);
    int lowCut = paramDefaultIndex(valvora::kParams, valvora::kLowCut);   // 0 = Off
    int highCut = paramDefaultIndex(valvora::kParams, valvora::kHighCut); // 10 = Off
    float filterIn = paramDefault(valvora::kParams, valvora::kFilterIn);
    float output = paramDefault(valvora::kParams, valvora::kOutput);     // dB
    float autoGain = paramDefault(valvora::kParams, valvora::kAutoGain); // on at 0.5 and above
    float analog = paramDefault(valvora::kParams, valvora::kAnalog);     // percent
};

} // namespace orv
