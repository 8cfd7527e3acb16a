/*
 * Connects the audio unit framework to PolisqueDSP. The constructor hands over the parameter
 * table, presets, layouts and lock; prepare passes on the sample rate, and each process call
 * copies the live parameters into a plain record for the engine.
 */
#include "plugins/equalizers/Polisque/Polisque.h"

namespace orv {

Polisque::Polisque(AudioComponentInstance ci, const AudioComponentDescription& desc)
    : AudioUnitBase(ci, desc,
                    {.params = paramList(polisque::kParams),
                     .presets = polisque::factoryPresets(),
                     .layouts = {{1, 1}, {2, 2}},
                     .lock = polisque::kLock}) {}

void Polisque::prepare(double sampleRate, unsigned /*maxFrames*/, unsigned /*channels*/) {
    dsp.prepare(static_cast<float>(sampleRate));
}

void Polisque::reset() {
    dsp.reset();
}

double Polisque::latencySeconds() const {
    // The rate is the one the engine stored in prepare, so the result is meaningful only after
    // that call.
    return DelayedLoudnessMatch::latencySeconds(dsp.sampleRate());
}

void Polisque::process(const float* const* in, float* const* out, unsigned channels,
                       unsigned frames) {
    // Switches are read as integer positions through index, continuous controls through value.
    ParamSnapshot live = snapshot();
    PolisqueParams p;
    p.lowShelf = live.value(kLowShelf);
    p.highShelf = live.value(kHighShelf);
    p.lowGain = live.value(kLowGain);
    p.midGain = live.value(kMidGain);
    p.highGain = live.value(kHighGain);
    p.lowFreq = live.index(kLowFreq);
    p.midFreq = live.index(kMidFreq);
    p.highFreq = live.index(kHighFreq);
    p.lowQ = live.index(kLowQ);
    p.midQ = live.index(kMidQ);
    p.highQ = live.index(kHighQ);
    p.range = live.index(kRange);
    p.lowShift = live.value(kLowShift);
    p.output = live.value(kOutput);
    p.autoGain = live.value(kAutoGain);

    dsp.process(in, out, static_cast<int>(channels), static_cast<int>(frames), p);

    // Published after rendering, so the reading includes this block.
    live.setMeter(kAutoMakeup, dsp.makeupDb());
}

} // namespace orv
