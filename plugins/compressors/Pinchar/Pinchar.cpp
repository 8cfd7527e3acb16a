/*
 * Connects the Pinchar engine to the audio unit framework. Each render call copies the live
 * parameters into a PincharParams record, runs the engine on it and then publishes the engine's
 * meter state.
 */
#include "plugins/compressors/Pinchar/Pinchar.h"

#include "framework/dsp/MeterConversions.h"

namespace orv {

Pinchar::Pinchar(AudioComponentInstance ci, const AudioComponentDescription& desc)
    : AudioUnitBase(ci, desc,
                    {.params = paramList(pinchar::kParams),
                     .presets = pinchar::factoryPresets(),
                     .layouts = {{1, 1}, {2, 2}},
                     .lock = pinchar::kLock}) {}

// The frame limit is not needed, since the engine splits any block into fixed-size chunks.
void Pinchar::prepare(double sampleRate, unsigned /*maxFrames*/, unsigned /*channels*/) {
    dsp.prepare(static_cast<float>(sampleRate));
}

void Pinchar::reset() {
    dsp.reset();
    restMeters();
}

void Pinchar::process(const float* const* in, float* const* out, unsigned channels,
                      unsigned frames) {
    ParamSnapshot live = snapshot();
    PincharParams p;
    p.input = live.value(kInput);
    p.output = live.value(kOutput);
    p.attack = live.value(kAttack);
    p.release = live.value(kRelease);
    // RATIO and METER are read as integer positions, because the engine selects by them.
    p.ratio = live.index(kRatio);
    p.autoGain = live.value(kAutoGain);
    p.analog = live.value(kAnalog);
    p.mix = live.value(kMix);
    p.meter = live.index(kMeter);

    dsp.process(in, out, static_cast<int>(channels), static_cast<int>(frames), p);

    // Has to follow dsp.process(), so that the meters show this block's state.
    live.setMeter(kVu, needleDb(dsp.needle.pos));
    live.setMeter(kGainReduction, dsp.grDb);
    live.setMeter(kAutoMakeup, dsp.autoGain.makeupDb);
}

} // namespace orv
