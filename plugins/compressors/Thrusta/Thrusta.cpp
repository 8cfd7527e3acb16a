/*
 * Connects the compressor engine to the audio unit base, which receives the parameter table,
 * presets, layouts and lock pair at construction. Each render call copies one parameter snapshot
 * into a plain record, runs the engine with it, then publishes meters from the engine's state. The
 * engine needs prepare before process, as its coefficients depend on the sample rate.
 */
#include "plugins/compressors/Thrusta/Thrusta.h"

#include "framework/dsp/MeterConversions.h"

#include <algorithm>

namespace orv {

Thrusta::Thrusta(AudioComponentInstance ci, const AudioComponentDescription& desc)
    : AudioUnitBase(ci, desc,
                    {.params = paramList(thrusta::kParams),
                     .presets = thrusta::factoryPresets(),
                     .layouts = {{1, 1}, {2, 2}},
                     .lock = thrusta::kLock}) {}

void Thrusta::prepare(double sampleRate, unsigned /*maxFrames*/, unsigned /*channels*/) {
    // Ends in the engine's own reset; the frame limit goes unused because the engine works in
    // fixed-size chunks.
    dsp.prepare(static_cast<float>(sampleRate));
}

void Thrusta::reset() {
    dsp.reset();
    restMeters();
}

void Thrusta::process(const float* const* in, float* const* out, unsigned channels,
                      unsigned frames) {
    ParamSnapshot live = snapshot();
    ThrustaParams p;
    p.threshold = live.value(kThreshold);
    // Stepped controls travel as table positions, which the engine clamps: position 1 picks ratio
    // 2.0.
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

    // Read after the engine has run, so the meters show the block's end; reductions of -3 and -6
    // dB report -6.
    live.setMeter(kVu, needleDb(dsp.needle.pos));
    // A mono stream leaves the second channel's gain state at 0.
    live.setMeter(kGainReduction, std::min(dsp.grDb[0], dsp.grDb[1]));
    live.setMeter(kAutoMakeup, dsp.autoGain.makeupDb);
}

} // namespace orv
