// The variable-mu dynamics processor's parameters, each fact typed once: the ids, the table
// (ranges, defaults, value strings, meters), the AUTO GAIN / MAKEUP lock pair, the factory
// presets and the plain record the engine reads once per render call.
#pragma once

#include "framework/au/ParamSnapshot.h"
#include "framework/au/Types.h"

namespace orv {

namespace arcmu {

enum Param : unsigned {
    kThreshold,
    kPeakCrest,
    kRatio,
    kSoftKnee,
    kAttack,
    kReleasePeak,
    kReleaseRms,
    kStereoSens,
    kScLowCut,
    kMakeup,
    kAutoGain,
    kAnalog,
    kMix,
    kMeter,
    kVu,
    kGainReduction,
    kAutoMakeup,
    kGrMeter,
    kOutputVu,
    kParamCount
};

inline constexpr auto kDb = kAudioUnitParameterUnit_Decibels;
inline constexpr auto kRatioUnit = kAudioUnitParameterUnit_Ratio;
inline constexpr auto kMs = kAudioUnitParameterUnit_Milliseconds;
inline constexpr auto kPercent = kAudioUnitParameterUnit_Percent;
inline constexpr auto kIndexed = kAudioUnitParameterUnit_Indexed;

// clang-format off
inline const ParamTable<kParamCount> kParams = {{
    {.name = "THRESHOLD", .minValue = -40, .maxValue = 0, .defaultValue = -24, .unit = kDb},
    {.name = "PEAK CREST", .minValue = 0, .maxValue = 20, .defaultValue = 6, .unit = kDb},
    {.name = "RATIO", .minValue = 1, .maxValue = 20, .defaultValue = 2.5f, .unit = kRatioUnit},
    {.name = "SOFT KNEE", .minValue = 0, .maxValue = 24, .defaultValue = 12, .unit = kDb},
    {.name = "ATTACK", .minValue = 0.1f, .maxValue = 100, .defaultValue = 20, .unit = kMs},
    {.name = "RELEASE PEAK", .minValue = 5, .maxValue = 500, .defaultValue = 80, .unit = kMs},
    {.name = "RELEASE RMS", .minValue = 20, .maxValue = 2000, .defaultValue = 600, .unit = kMs},
    {.name = "STEREO SENS", .minValue = 0, .maxValue = 100, .defaultValue = 0, .unit = kPercent},
    {.name = "SC LOW CUT", .minValue = 0, .maxValue = 4, .defaultValue = 1, .unit = kIndexed,
     .valueStrings = {"Off", "40 Hz", "80 Hz", "120 Hz", "200 Hz"}},
    {.name = "MAKEUP", .minValue = -12, .maxValue = 24, .defaultValue = 0, .unit = kDb},
    {.name = "AUTO GAIN", .minValue = 0, .maxValue = 1, .defaultValue = 1, .unit = kIndexed,
     .valueStrings = {"Off", "On"}},
    {.name = "ANALOG", .minValue = 0, .maxValue = 100, .defaultValue = 85, .unit = kPercent},
    {.name = "MIX", .minValue = 0, .maxValue = 100, .defaultValue = 100, .unit = kPercent},
    {.name = "METER", .minValue = 0, .maxValue = 2, .defaultValue = 0, .unit = kIndexed,
     .valueStrings = {"Gain Reduction", "Output +4", "Output +10"}, .excludeFromPresets = true},
    // Meters; each rests at its default.
    {.name = "VU", .minValue = -20, .maxValue = 3, .defaultValue = -20, .unit = kDb, .meter = true},
    {.name = "GAIN REDUCTION", .minValue = -40, .maxValue = 0, .defaultValue = 0, .unit = kDb,
     .meter = true},
    {.name = "AUTO MAKEUP", .minValue = -40, .maxValue = 40, .defaultValue = 0, .unit = kDb,
     .meter = true},
    {.name = "GR METER", .minValue = -20, .maxValue = 0, .defaultValue = 0, .unit = kDb,
     .meter = true},
    {.name = "OUTPUT VU", .minValue = -20, .maxValue = 3, .defaultValue = -20, .unit = kDb,
     .meter = true},
}};
// clang-format on

inline constexpr LockPair kLock{.locked = kMakeup, .lock = kAutoGain};

// Presets set THRESHOLD .. METER (METER itself is left alone).
inline constexpr std::size_t kPresetValues = kMeter + 1;

// clang-format off
inline std::vector<PresetDef> factoryPresets() {
    //                                   THRESHOLD PEAK CREST RATIO SOFT KNEE ATTACK RELEASE PEAK
    //                                   RELEASE RMS STEREO SENS SC LOW CUT MAKEUP AUTO GAIN
    //                                   ANALOG MIX METER
    return {
        presetOf<kPresetValues>("Default",        {-24, 6, 2.5f, 12, 20, 80, 600, 0,  1, 0,     1, 85, 100, 0}),
        presetOf<kPresetValues>("Velvet Bus",     {-20, 6, 2,    10, 15, 60, 350, 15, 2, 4.5f,  0, 45, 100, 0}),
        presetOf<kPresetValues>("Vocal Silk",     {-26, 9, 3,    6,  5,  40, 150, 0,  2, 9.5f,  0, 40, 100, 0}),
        presetOf<kPresetValues>("Thick Drums",    {-28, 3, 4,    6,  3,  30, 120, 0,  1, 13,    0, 70, 70,  0}),
        presetOf<kPresetValues>("Bass Weight",    {-22, 6, 3,    8,  20, 80, 300, 0,  0, 7,     0, 60, 100, 0}),
        presetOf<kPresetValues>("Vari Glow",      {-24, 6, 2.5f, 12, 20, 80, 600, 0,  1, 8,     0, 85, 100, 1}),
        presetOf<kPresetValues>("Breathing Room", {-30, 4, 6,    6,  1,  25, 90,  0,  2, 15.5f, 0, 55, 50,  0}),
        presetOf<kPresetValues>("Clean Master",   {-14, 8, 1.5f, 12, 20, 60, 400, 0,  1, 1.5f,  0, 0,  100, 0}),
    };
}
// clang-format on

} // namespace arcmu

// The record the unit fills once per render call. Indexed controls arrive as integer positions,
// the others as the live values; the engine clamps every field itself. Defaults are the table's.
struct ArcmuParams {
    float threshold = paramDefault(arcmu::kParams, arcmu::kThreshold);       // dB
    float peakCrest = paramDefault(arcmu::kParams, arcmu::kPeakCrest);       // dB
    float ratio = paramDefault(arcmu::kParams, arcmu::kRatio);               // n : 1
    float softKnee = paramDefault(arcmu::kParams, arcmu::kSoftKnee);         // dB
    float attackMs = paramDefault(arcmu::kParams, arcmu::kAttack);           // ms
    float releasePeakMs = paramDefault(arcmu::kParams, arcmu::kReleasePeak); // ms, 90 % time
    float releaseRmsMs = paramDefault(arcmu::kParams, arcmu::kReleaseRms);   // ms, 90 % time
    float stereoSens = paramDefault(arcmu::kParams, arcmu::kStereoSens);     // percent
    int scLowCut = paramDefaultIndex(arcmu::kParams, arcmu::kScLowCut);      // Off, 40 .. 200 Hz
    float makeup = paramDefault(arcmu::kParams, arcmu::kMakeup);             // dB
    float autoGain = paramDefault(arcmu::kParams, arcmu::kAutoGain);         // on at 0.5 and up
    float analog = paramDefault(arcmu::kParams, arcmu::kAnalog);             // percent
    float mix = paramDefault(arcmu::kParams, arcmu::kMix);                   // percent
    int meter = paramDefaultIndex(arcmu::kParams, arcmu::kMeter); // GR, Output +4, Output +10
};

} // namespace orv
