// The six-band character equalizer's parameters, each fact typed once: the ids, the table
// (ranges, defaults, value strings, meters), the AUTO GAIN / OUTPUT lock pair, the factory presets
// and the plain record the engine reads once per render call. The unit, the panel, the engine and
// the tests read them from here.
#pragma once

#include "framework/au/ParamSnapshot.h"
#include "framework/au/Types.h"

#include <algorithm>
#include <array>

namespace orv {

namespace hexvan {

// One equalizer set's eleven parameters, in table order from its HPF.
enum SetParam : unsigned {
    kSetHpf,
    kSetLowGain,
    kSetLowFreq,
    kSetLowMidGain,
    kSetLowMidFreq,
    kSetHighMidGain,
    kSetHighMidFreq,
    kSetHighGain,
    kSetHighFreq,
    kSetAirGain,
    kSetAirFreq,
    kSetParams
};

enum Param : unsigned {
    kHpf,
    kLowGain,
    kLowFreq,
    kLowMidGain,
    kLowMidFreq,
    kHighMidGain,
    kHighMidFreq,
    kHighGain,
    kHighFreq,
    kAirGain,
    kAirFreq,
    kVoice,
    kMode,
    kSat,
    kComp,
    kOutput,
    kAutoGain,
    kAnalog,
    kLowMidQ,
    kHighMidQ,
    kMix,
    kSideHpf,
    kEdit = kSideHpf + kSetParams,
    kVu,
    kGainReduction,
    kAutoMakeup,
    kParamCount
};

// The first parameter of the main and of the side set.
inline constexpr unsigned kSetBase[2] = {kHpf, kSideHpf};

inline constexpr auto kDb = kAudioUnitParameterUnit_Decibels;
inline constexpr auto kIndexed = kAudioUnitParameterUnit_Indexed;
inline constexpr auto kPercent = kAudioUnitParameterUnit_Percent;
inline constexpr auto kGeneric = kAudioUnitParameterUnit_Generic;

// The eleven definitions of one set under the given names; the side set's AIR rests at 0 dB.
// clang-format off
inline std::array<ParamDef, kSetParams> eqSetParams(const std::array<const char*, kSetParams>& names,
                                                    bool main) {
    return {{
        {.name = names[kSetHpf], .minValue = 0, .maxValue = 4, .defaultValue = 0, .unit = kIndexed,
         .valueStrings = {"Off", "50 Hz", "80 Hz", "160 Hz", "300 Hz"}},
        {.name = names[kSetLowGain], .minValue = -16, .maxValue = 16, .defaultValue = 0, .unit = kDb},
        {.name = names[kSetLowFreq], .minValue = 0, .maxValue = 4, .defaultValue = 2, .unit = kIndexed,
         .valueStrings = {"15 Hz", "35 Hz", "60 Hz", "110 Hz", "220 Hz"}},
        {.name = names[kSetLowMidGain], .minValue = -16, .maxValue = 16, .defaultValue = 0, .unit = kDb},
        {.name = names[kSetLowMidFreq], .minValue = 0, .maxValue = 4, .defaultValue = 1, .unit = kIndexed,
         .valueStrings = {"200 Hz", "400 Hz", "800 Hz", "1.5 kHz", "3 kHz"}},
        {.name = names[kSetHighMidGain], .minValue = -16, .maxValue = 16, .defaultValue = 0, .unit = kDb},
        {.name = names[kSetHighMidFreq], .minValue = 0, .maxValue = 4, .defaultValue = 2, .unit = kIndexed,
         .valueStrings = {"1.5 kHz", "3 kHz", "5 kHz", "7 kHz", "10 kHz"}},
        {.name = names[kSetHighGain], .minValue = -16, .maxValue = 16, .defaultValue = 0, .unit = kDb},
        {.name = names[kSetHighFreq], .minValue = 0, .maxValue = 3, .defaultValue = 2, .unit = kIndexed,
         .valueStrings = {"8 kHz", "10 kHz", "12 kHz", "16 kHz"}},
        {.name = names[kSetAirGain], .minValue = 0, .maxValue = 15, .defaultValue = main ? 5.0f : 0.0f,
         .unit = kDb},
        {.name = names[kSetAirFreq], .minValue = 0, .maxValue = 4, .defaultValue = 3, .unit = kIndexed,
         .valueStrings = {"2.5 kHz", "5 kHz", "10 kHz", "20 kHz", "40 kHz"}},
    }};
}

inline ParamTable<kParamCount> makeParams() {
    const auto main = eqSetParams({"HPF", "LOW GAIN", "LOW FREQ", "LOW MID GAIN", "LOW MID FREQ",
                                   "HIGH MID GAIN", "HIGH MID FREQ", "HIGH GAIN", "HIGH FREQ",
                                   "AIR GAIN", "AIR FREQ"}, true);
    const auto side = eqSetParams({"SIDE HPF", "SIDE LOW GAIN", "SIDE LOW FREQ", "SIDE LOW MID GAIN",
                                   "SIDE LOW MID FREQ", "SIDE HIGH MID GAIN", "SIDE HIGH MID FREQ",
                                   "SIDE HIGH GAIN", "SIDE HIGH FREQ", "SIDE AIR GAIN",
                                   "SIDE AIR FREQ"}, false);
    const std::vector<const char*> qSteps = {"Auto", "0.5", "1.0", "2.0", "4.0"};
    const std::array<ParamDef, kSideHpf - kVoice> middle = {{
        {.name = "VOICE", .minValue = 0, .maxValue = 1, .defaultValue = 1, .unit = kIndexed,
         .valueStrings = {"Brit", "Punch"}},
        {.name = "MODE", .minValue = 0, .maxValue = 1, .defaultValue = 0, .unit = kIndexed,
         .valueStrings = {"L/R", "M/S"}},
        // Saved and set by the presets, read by nothing.
        {.name = "SAT", .minValue = 0, .maxValue = 10, .defaultValue = 0, .unit = kGeneric,
         .hidden = true},
        {.name = "COMP", .minValue = 0, .maxValue = 10, .defaultValue = 3, .unit = kGeneric},
        {.name = "OUTPUT", .minValue = -12, .maxValue = 12, .defaultValue = 0, .unit = kDb},
        {.name = "AUTO GAIN", .minValue = 0, .maxValue = 1, .defaultValue = 1, .unit = kIndexed,
         .valueStrings = {"Off", "On"}},
        {.name = "ANALOG", .minValue = 0, .maxValue = 100, .defaultValue = 0, .unit = kPercent},
        {.name = "LOW MID Q", .minValue = 0, .maxValue = 4, .defaultValue = 0, .unit = kIndexed,
         .valueStrings = qSteps},
        {.name = "HIGH MID Q", .minValue = 0, .maxValue = 4, .defaultValue = 0, .unit = kIndexed,
         .valueStrings = qSteps},
        {.name = "MIX", .minValue = 0, .maxValue = 100, .defaultValue = 100, .unit = kPercent},
    }};
    const std::array<ParamDef, kParamCount - kEdit> tail = {{
        // Which set the panel edits; the engine never reads it.
        {.name = "EDIT", .minValue = 0, .maxValue = 1, .defaultValue = 0, .unit = kIndexed,
         .valueStrings = {"Mid", "Side"}, .excludeFromPresets = true},
        // Meters; each rests at its default.
        {.name = "VU", .minValue = -20, .maxValue = 3, .defaultValue = 0, .unit = kDb, .meter = true},
        {.name = "GAIN REDUCTION", .minValue = -40, .maxValue = 0, .defaultValue = 0, .unit = kDb,
         .meter = true},
        {.name = "AUTO MAKEUP", .minValue = -40, .maxValue = 40, .defaultValue = 0, .unit = kDb,
         .meter = true},
    }};
    ParamTable<kParamCount> table;
    auto* at = table.begin();
    at = std::copy(main.begin(), main.end(), at);
    at = std::copy(middle.begin(), middle.end(), at);
    at = std::copy(side.begin(), side.end(), at);
    std::copy(tail.begin(), tail.end(), at);
    return table;
}
// clang-format on

inline const ParamTable<kParamCount> kParams = makeParams();

inline constexpr LockPair kLock{.locked = kOutput, .lock = kAutoGain};

// Presets set the main set, VOICE .. MIX and the side set (ids 0 .. 31).
inline constexpr std::size_t kPresetValues = kEdit;

using SetValues = std::array<float, kSetParams>;

// The side set of most presets: everything flat, the frequencies at their defaults.
inline constexpr SetValues kFlat = {0, 0, 2, 0, 1, 0, 2, 0, 2, 0, 3};

// One preset: OUTPUT 0, AUTO GAIN On, both Q selectors Auto and MIX 100 in every one.
inline PresetDef preset(const char* name, const SetValues& eq, float voice, float mode, float sat,
                        float comp, const SetValues& side, float analog) {
    float v[kPresetValues] = {};
    for (unsigned i = 0; i < kSetParams; ++i) {
        v[kHpf + i] = eq[i];
        v[kSideHpf + i] = side[i];
    }
    v[kVoice] = voice;
    v[kMode] = mode;
    v[kSat] = sat;
    v[kComp] = comp;
    v[kOutput] = 0;
    v[kAutoGain] = 1;
    v[kAnalog] = analog;
    v[kLowMidQ] = 0;
    v[kHighMidQ] = 0;
    v[kMix] = 100;
    return presetOf<kPresetValues>(name, v);
}

// clang-format off
inline std::vector<PresetDef> factoryPresets() {
    //      main set: HPF, LOW GAIN, LOW FREQ, LOW MID GAIN, LOW MID FREQ, HIGH MID GAIN,
    //      HIGH MID FREQ, HIGH GAIN, HIGH FREQ, AIR GAIN, AIR FREQ; VOICE MODE SAT COMP
    return {
        preset("Default",           {0, 0, 2, 0, 1, 0, 2, 0, 2, 5, 3},          1, 0, 0, 3, kFlat, 0),
        preset("ORV Classic",       {0, 6, 2, 0, 1, 0, 2, 2, 0, 5, 3},          1, 0, 0, 5, kFlat, 60),
        preset("Vocal Presence",    {2, 0, 2, -2, 1, 2.5f, 1, 0, 2, 4, 3},      0, 0, 3, 4, kFlat, 60),
        preset("Drum Bus Punch",    {0, 3, 2, -2.5f, 1, 2, 2, 1.5f, 1, 0, 3},   1, 0, 4, 5, kFlat, 60),
        preset("Mix Bus Air",       {0, 1, 1, 0, 1, 0, 2, 0, 2, 3, 4},          0, 0, 2, 3, kFlat, 60),
        preset("Bass Weight",       {1, 4, 3, -2, 1, 2, 0, 0, 2, 0, 3},         0, 0, 5, 4, kFlat, 60),
        preset("Acoustic Sparkle",  {2, -1.5f, 3, -2, 0, 2, 2, 0, 2, 3, 2},     1, 0, 2, 3, kFlat, 60),
        preset("M/S Master Width",  {0, 1, 2, 0, 1, -0.5f, 1, 0, 2, 1, 3},      0, 1, 1.5f, 2,
               {3, 0, 2, 0, 1, 0, 2, 2, 2, 3, 3}, 60),
        preset("Lo-Fi Dirt",        {4, 0, 2, 3, 2, 0, 2, -6, 0, 0, 3},         1, 0, 9, 7, kFlat, 60),
    };
}
// clang-format on

} // namespace hexvan

// One equalizer set: HPF position, the gains (dB) and frequency positions of LOW, LOW MID,
// HIGH MID, HIGH and AIR. Defaults are those of the set whose first parameter is `base`.
struct EqSet {
    explicit EqSet(unsigned base = hexvan::kHpf) {
        using namespace hexvan;
        hpf = paramDefaultIndex(kParams, base + kSetHpf);
        const unsigned gains[5] = {kSetLowGain, kSetLowMidGain, kSetHighMidGain, kSetHighGain,
                                   kSetAirGain};
        for (int b = 0; b < 5; ++b) {
            gain[b] = paramDefault(kParams, base + gains[b]);
            freq[b] = paramDefaultIndex(kParams, base + gains[b] + 1);
        }
    }

    int hpf = 0;        // 0 = Off
    float gain[5] = {}; // dB
    int freq[5] = {};   // positions
};

// The record the unit fills once per render call. Indexed controls arrive as integer positions,
// the others as the live values; the engine clamps every field itself. Defaults are the table's.
struct HexvanParams {
    EqSet main;
    EqSet side{hexvan::kSideHpf};                                         // used only in M/S
    int voice = paramDefaultIndex(hexvan::kParams, hexvan::kVoice);       // 0 Brit, 1 Punch
    int mode = paramDefaultIndex(hexvan::kParams, hexvan::kMode);         // 0 L/R, 1 M/S
    float comp = paramDefault(hexvan::kParams, hexvan::kComp);            // 0..10
    float output = paramDefault(hexvan::kParams, hexvan::kOutput);        // dB
    float autoGain = paramDefault(hexvan::kParams, hexvan::kAutoGain);    // on at 0.5 and above
    float analog = paramDefault(hexvan::kParams, hexvan::kAnalog);        // percent
    int lowMidQ = paramDefaultIndex(hexvan::kParams, hexvan::kLowMidQ);   // 0 = Auto
    int highMidQ = paramDefaultIndex(hexvan::kParams, hexvan::kHighMidQ); // 0 = Auto
    float mix = paramDefault(hexvan::kParams, hexvan::kMix);              // percent
};

} // namespace orv
