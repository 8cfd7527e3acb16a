/*
 * Connects the equalizer engine to the audio unit framework. The constructor hands over the
 * parameter table, presets, layouts and lock pair. Each render call copies the parameters into a
 * plain record, runs the engine on it and then publishes two meters, so the engine itself never
 * touches the host's parameters.
 */
#include "plugins/equalizers/Valvora/Valvora.h"

namespace orv {

Valvora::Valvora(AudioComponentInstance ci, const AudioComponentDescription& desc)
    : AudioUnitBase(ci, desc,
                    {.params = paramList(valvora::kParams),
                     .presets = valvora::factoryPresets(),
                     .layouts = {{1, 1}, {2, 2}},
                     .lock = valvora::kLock}) {}

// The frame limit is not needed, as the engine splits a call of any length into its own fixed
// chunks.
void Valvora::prepare(double sampleRate, unsigned /*maxFrames*/, unsigned /*channels*/) {
    dsp.prepare(static_cast<float>(sampleRate));
}

void Valvora::reset() {
    dsp.reset();
}

// Depends on the rate last given to prepare(): 96 samples are 2 ms at 48 kHz.
double Valvora::latencySeconds() const {
    return DelayedLoudnessMatch::latencySeconds(dsp.sampleRate());
}

void Valvora::process(const float* const* in, float* const* out, unsigned channels,
                      unsigned frames) {
    ParamSnapshot live = snapshot();
    ValvoraParams p;
    p.lowBoost = live.value(kLowBoost);
    p.lowAtten = live.value(kLowAtten);
    p.highBoost = live.value(kHighBoost);
    p.highAtten = live.value(kHighAtten);
    p.bandwidth = live.value(kBandwidth);
    p.lowFreq = live.index(kLowFreq);
    p.highFreq = live.index(kHighFreq);
    p.attenSel = live.index(kAttenSel);
    p.programIn = live.value(kProgramIn);
    p.midPeakLow = live.value(kMidPeakLow);
    p.midDip = live.value(kMidDip);
    p.midPeakHigh = live.value(kMidPeakHigh);
    p.midLowFreq = live.index(kMidLowFreq);
    p.dipFreq = live.index(kDipFreq);
    p.midHighFreq = live.index(kMidHighFreq);
    p.midIn = live.value(kMidIn);
    p.lowCut = live.index(kLowCut);
    p.highCut = live.index(kHighCut);
    p.filterIn = live.value(kFilterIn);
    p.output = live.value(kOutput);
    p.autoGain = live.value(kAutoGain);
    p.analog = live.value(kAnalog);

    dsp.process(in, out, static_cast<int>(channels), static_cast<int>(frames), p);

    // Read after the engine has run, so the meters show this call's final makeup and needle
    // position.
    live.setMeter(kAutoMakeup, dsp.makeupDb());
    live.setMeter(kVu, valvora::vuReading(dsp.needlePosition()));
}

} // namespace orv
