/*
 * Connects the audio unit's render calls to the compressor engine. Each call takes one parameter
 * snapshot, copies it into a plain record, runs the engine on the whole block and then publishes
 * the engine's closing state as meters. The engine depends on the sample rate, so prepare has to
 * come before process.
 */
#include "plugins/compressors/Gluebar/Gluebar.h"

#include "framework/dsp/MeterConversions.h"

namespace orv {

Gluebar::Gluebar(AudioComponentInstance ci, const AudioComponentDescription& desc)
    : AudioUnitBase(ci, desc,
                    {.params = paramList(gluebar::kParams),
                     .presets = gluebar::factoryPresets(),
                     .layouts = {{1, 1}, {2, 2}},
                     .lock = gluebar::kLock}) {}

void Gluebar::prepare(double sampleRate, unsigned /*maxFrames*/, unsigned /*channels*/) {
    dsp.prepare(static_cast<float>(sampleRate));
}

void Gluebar::reset() {
    dsp.reset();
    restMeters();
}

void Gluebar::process(const float* const* in, float* const* out, unsigned channels,
                      unsigned frames) {
    ParamSnapshot live = snapshot();
    GluebarParams p;
    p.threshold = live.value(kThreshold);
    p.ratio = live.index(kRatio);
    p.attack = live.index(kAttack);
    p.release = live.index(kRelease);
    p.scHpf = live.index(kScHpf);
    p.makeup = live.value(kMakeup);
    p.autoGain = live.value(kAutoGain);
    p.analog = live.value(kAnalog);
    p.mix = live.value(kMix);
    p.meter = live.index(kMeter);

    dsp.process(in, out, static_cast<int>(channels), static_cast<int>(frames), p);

    // Read after the engine has run, so the meters show the state at the end of this block.
    live.setMeter(kVu, needleDb(dsp.needle.pos));
    live.setMeter(kGainReduction, dsp.grDb);
    live.setMeter(kAutoMakeup, dsp.autoGain.makeupDb);
}

} // namespace orv
