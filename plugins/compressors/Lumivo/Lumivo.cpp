/*
 * Connects the audio unit's render calls to the Lumivo engine. Each call copies one parameter
 * snapshot into a plain record, runs the engine over the block and publishes needle, gain
 * reduction and automatic make-up as meters. A reset clears the engine and puts the meters back to
 * rest together.
 */
#include "plugins/compressors/Lumivo/Lumivo.h"

#include "framework/dsp/MeterConversions.h"

namespace orv {

Lumivo::Lumivo(AudioComponentInstance ci, const AudioComponentDescription& desc)
    : AudioUnitBase(ci, desc,
                    {.params = paramList(lumivo::kParams),
                     .presets = lumivo::factoryPresets(),
                     .layouts = {{1, 1}, {2, 2}},
                     .lock = lumivo::kLock}) {}

void Lumivo::prepare(double sampleRate, unsigned /*maxFrames*/, unsigned /*channels*/) {
    dsp.prepare(static_cast<float>(sampleRate));
}

void Lumivo::reset() {
    dsp.reset();
    restMeters();
}

void Lumivo::process(const float* const* in, float* const* out, unsigned channels,
                     unsigned frames) {
    ParamSnapshot live = snapshot();
    LumivoParams p;
    p.threshold = live.value(kThreshold);
    p.ratio = live.value(kRatio);
    p.attack = live.value(kAttack);
    p.release = live.value(kRelease);
    // TIMING and METER are read as integer positions; RATIO, ATTACK and RELEASE are passed on as
    // live values.
    p.timing = live.index(kTiming);
    p.gain = live.value(kGain);
    p.autoGain = live.value(kAutoGain);
    p.analog = live.value(kAnalog);
    p.mix = live.value(kMix);
    p.meter = live.index(kMeter);

    dsp.process(in, out, static_cast<int>(channels), static_cast<int>(frames), p);

    // Must follow the engine call, or the meters would lag by one block.
    live.setMeter(kVu, needleDb(dsp.needle.pos));
    live.setMeter(kGainReduction, dsp.grDb);
    live.setMeter(kAutoMakeup, dsp.autoGain.makeupDb);
}

} // namespace orv
