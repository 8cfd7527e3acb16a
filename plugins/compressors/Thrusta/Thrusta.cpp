#include "plugins/compressors/Thrusta/Thrusta.h"

#include "framework/au/ParamSnapshot.h"
#include "framework/dsp/MeterConversions.h"

#include <algorithm>

namespace orv {

namespace {

std::vector<ParamDef> parameterTable() {
    constexpr auto dB = kAudioUnitParameterUnit_Decibels;
    constexpr auto indexed = kAudioUnitParameterUnit_Indexed;
    constexpr auto percent = kAudioUnitParameterUnit_Percent;
    std::vector<ParamDef> p(Thrusta::kParamCount);
    p[Thrusta::kThreshold] = {"THRESHOLD", -40, 0, -16, dB};
    p[Thrusta::kRatio] = {"RATIO", 0,       6,
                          3,       indexed, {"1.5:1", "2:1", "3:1", "4:1", "6:1", "10:1", "Inf:1"}};
    p[Thrusta::kAttack] = {
        "ATTACK", 0,       6,
        5,        indexed, {"0.03 ms", "0.1 ms", "0.3 ms", "1 ms", "3 ms", "10 ms", "30 ms"}};
    p[Thrusta::kRelease] = {
        "RELEASE", 0, 5, 2, indexed, {"0.05 s", "0.1 s", "0.2 s", "0.5 s", "1 s", "2 s"}};
    p[Thrusta::kKnee] = {"KNEE", 0, 2, 1, indexed, {"Hard", "Med", "Soft"}};
    p[Thrusta::kThrust] = {"THRUST", 0, 2, 1, indexed, {"Norm", "Med", "Loud"}};
    p[Thrusta::kType] = {"TYPE", 0, 1, 0, indexed, {"New (feed-forward)", "Old (feedback)"}};
    p[Thrusta::kOutput] = {"OUTPUT", -24, 24, 0, dB};
    p[Thrusta::kAutoGain] = {"AUTO GAIN", 0, 1, 1, indexed, {"Off", "On"}};
    p[Thrusta::kLink] = {"L/R LINK", 0, 100, 100, percent};
    p[Thrusta::kAnalog] = {"ANALOG", 0, 100, 50, percent};
    p[Thrusta::kMix] = {"MIX", 0, 100, 100, percent};
    p[Thrusta::kMeter] = {"METER", 0, 2, 0, indexed, {"Gain Reduction", "Output +4", "Output +10"}};
    p[Thrusta::kMeter].excludeFromPresets = true;
    p[Thrusta::kVu] = {"VU", -20, 3, -20, dB};
    p[Thrusta::kVu].meter = true;
    p[Thrusta::kGainReduction] = {"GAIN REDUCTION", -40, 0, 0, dB};
    p[Thrusta::kGainReduction].meter = true;
    p[Thrusta::kAutoMakeup] = {"AUTO MAKEUP", -40, 40, 0, dB};
    p[Thrusta::kAutoMakeup].meter = true;
    return p;
}

// THRESHOLD, RATIO, ATTACK, RELEASE, KNEE, THRUST, TYPE, OUTPUT, AUTO GAIN, L/R LINK, ANALOG,
// MIX, METER (METER is left alone by presets).
std::vector<PresetDef> presetTable() {
    return {
        {"Default", {-16, 3, 5, 2, 1, 1, 0, 0, 1, 100, 50, 100, 0}},
        {"Drum Bus Punch", {-22, 3, 5, 1, 0, 2, 0, 7, 0, 100, 60, 100, 0}},
        {"Mix Bus Glue", {-14, 1, 6, 2, 2, 1, 1, 2.5f, 0, 100, 50, 100, 0}},
        {"Snare Snap", {-24, 4, 4, 0, 0, 2, 0, 9.5f, 0, 100, 60, 100, 0}},
        {"Vocal Forward", {-22, 2, 3, 2, 1, 0, 1, 9.5f, 0, 100, 45, 100, 0}},
        {"Bass Tight", {-20, 3, 5, 2, 1, 1, 0, 7.5f, 0, 100, 55, 100, 0}},
        {"Room Slam", {-30, 6, 0, 0, 0, 2, 0, 17.5f, 0, 100, 70, 50, 0}},
        {"Gentle Master", {-10, 0, 6, 3, 2, 1, 1, 1, 0, 100, 30, 100, 0}},
    };
}

} // namespace

Thrusta::Thrusta(AudioComponentInstance ci, const AudioComponentDescription& desc)
    : AudioUnitBase(ci, desc, parameterTable(), presetTable(), {{1, 1}, {2, 2}}) {
    lockedParam = kOutput;
    lockParam = kAutoGain;
}

void Thrusta::prepare(double sampleRate, unsigned /*maxFrames*/, unsigned /*channels*/) {
    dsp.prepare(static_cast<float>(sampleRate));
}

void Thrusta::reset() {
    dsp.reset();
    ParamSnapshot live(paramDefs, values);
    live.setMeter(kVu, -20.0f);
    live.setMeter(kGainReduction, 0.0f);
    live.setMeter(kAutoMakeup, 0.0f);
}

void Thrusta::process(const float* const* in, float* const* out, unsigned channels,
                      unsigned frames) {
    ParamSnapshot live(paramDefs, values);
    ThrustaParams p;
    p.threshold = live.value(kThreshold);
    p.ratio = live.index(kRatio);
    p.attack = live.index(kAttack);
    p.release = live.index(kRelease);
    p.knee = live.index(kKnee);
    p.thrust = live.index(kThrust);
    p.type = live.index(kType);
    p.output = live.value(kOutput);
    p.autoGain = live.value(kAutoGain);
    p.link = live.value(kLink);
    p.analog = live.value(kAnalog);
    p.mix = live.value(kMix);
    p.meter = live.index(kMeter);

    dsp.process(in, out, static_cast<int>(channels), static_cast<int>(frames), p);

    live.setMeter(kVu, needleDb(dsp.needle.pos));
    // A mono stream leaves the second channel's gain state at 0.
    live.setMeter(kGainReduction, std::min(dsp.grDb[0], dsp.grDb[1]));
    live.setMeter(kAutoMakeup, dsp.autoGain.makeupDb);
}

} // namespace orv
