/*
 * Hands the optical leveler's parameter table, presets, channel layouts and lock pair to the base
 * unit, then drives the engine. Each render copies one parameter snapshot into a plain record and
 * runs the engine with it. The meters are published last, from the state the engine is left in.
 */
#include "plugins/compressors/Cellume/Cellume.h"

#include "framework/dsp/MeterConversions.h"

namespace orv {

Cellume::Cellume(AudioComponentInstance ci, const AudioComponentDescription& desc)
    : AudioUnitBase(ci, desc,
                    {.params = paramList(cellume::kParams),
                     .presets = cellume::factoryPresets(),
                     .layouts = {{1, 1}, {2, 2}},
                     .lock = cellume::kLock}) {}

void Cellume::prepare(double sampleRate, unsigned /*maxFrames*/, unsigned /*channels*/) {
    dsp.prepare(static_cast<float>(sampleRate));
}

void Cellume::reset() {
    dsp.reset();
    restMeters();
}

void Cellume::process(const float* const* in, float* const* out, unsigned channels,
                      unsigned frames) {
    ParamSnapshot live = snapshot();
    CellumeParams p;
    p.peakReduction = live.value(kPeakReduction);
    p.gain = live.value(kGain);
    p.limit = live.value(kLimit);
    p.hfEmphasis = live.value(kHfEmphasis);
    p.analog = live.value(kAnalog);
    p.mix = live.value(kMix);
    p.meter = live.index(kMeter);
    p.autoGain = live.value(kAutoGain);

    dsp.process(in, out, static_cast<int>(channels), static_cast<int>(frames), p);

    // These read the engine's state after the whole block, so they show its last values: a cell
    // gain of 1 reads 0 dB.
    live.setMeter(kVu, needleDb(dsp.needle.pos));
    live.setMeter(kGainReduction, gainToDb(dsp.cell.gain));
    live.setMeter(kAutoMakeup, dsp.autoGain.makeupDb);
}

} // namespace orv
