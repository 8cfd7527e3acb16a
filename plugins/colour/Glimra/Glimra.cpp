/*
 * Connects the audio unit framework to the DSP. Each render copies the parameter values into a
 * GlimraParams, runs the DSP with it and then publishes two meter readings.
 */
#include "plugins/colour/Glimra/Glimra.h"

namespace orv {

Glimra::Glimra(AudioComponentInstance ci, const AudioComponentDescription& desc)
    : AudioUnitBase(ci, desc,
                    {.params = paramList(glimra::kParams),
                     .presets = glimra::factoryPresets(),
                     .layouts = {{1, 1}, {2, 2}},
                     .lock = glimra::kLock}) {}

// The limits go unused because the DSP splits each run into chunks itself and takes the channel
// count per call.
void Glimra::prepare(double sampleRate, unsigned /*maxFrames*/, unsigned /*channels*/) {
    dsp.prepare(static_cast<float>(sampleRate));
}

void Glimra::reset() {
    dsp.reset();
    restMeters();
}

void Glimra::process(const float* const* in, float* const* out, unsigned channels,
                     unsigned frames) {
    ParamSnapshot live = snapshot();
    GlimraParams p;
    p.lowDrive = live.value(kLowDrive);
    p.midDrive = live.value(kMidDrive);
    p.highDrive = live.value(kHighDrive);
    p.lowFreq = live.index(kLowFreq);
    p.midFreq = live.index(kMidFreq);
    p.highFreq = live.index(kHighFreq);
    p.levelIn = live.value(kLevelIn);
    p.levelOut = live.value(kLevelOut);
    p.mix = live.value(kMix);
    p.autoGain = live.value(kAutoGain);

    dsp.process(in, out, static_cast<int>(channels), static_cast<int>(frames), p);

    // Read after the run, so that the saturation meter shows the needle where this block left it.
    live.setMeter(kSaturation, dsp.saturationDb());
    live.setMeter(kAutoMakeup, dsp.makeupDb());
}

} // namespace orv
