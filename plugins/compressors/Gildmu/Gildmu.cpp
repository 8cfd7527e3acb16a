/*
 * Connects the host-facing unit to GildmuDSP. Each process() call copies one parameter snapshot
 * into GildmuParams, runs the engine in place of any signal work here, then publishes meters
 * through that snapshot. prepare() must run first, since the engine's coefficients depend on the
 * rate.
 */
#include "plugins/compressors/Gildmu/Gildmu.h"

#include "framework/dsp/MeterConversions.h"

#include <algorithm>

namespace orv {

Gildmu::Gildmu(AudioComponentInstance ci, const AudioComponentDescription& desc)
    : AudioUnitBase(ci, desc,
                    {.params = paramList(gildmu::kParams),
                     .presets = gildmu::factoryPresets(),
                     .layouts = {{1, 1}, {2, 2}},
                     .lock = gildmu::kLock}) {}

// The frame limit is ignored because the engine splits any block into fixed-size chunks, and the
// channel count arrives with each process() call.
void Gildmu::prepare(double sampleRate, unsigned /*maxFrames*/, unsigned /*channels*/) {
    dsp.prepare(static_cast<float>(sampleRate));
}

void Gildmu::reset() {
    dsp.reset();
    restMeters();
}

void Gildmu::process(const float* const* in, float* const* out, unsigned channels,
                     unsigned frames) {
    ParamSnapshot live = snapshot();
    GildmuParams p;
    p.inputGain = live.value(kInputGain);
    p.threshold = live.value(kThreshold);
    p.timeConstant = live.index(kTimeConstant);
    p.agc = live.index(kAgc);
    p.agcFilter = live.index(kAgcFilter);
    p.output = live.value(kOutput);
    p.autoGain = live.value(kAutoGain);
    p.analog = live.value(kAnalog);
    p.dryWet = live.value(kDryWet);
    p.meter = live.index(kMeter);

    dsp.process(in, out, static_cast<int>(channels), static_cast<int>(frames), p);

    // A mono stream steps the second needle with the first channel's reading.
    const float left = needleDb(dsp.needle[0].pos);
    const float right = needleDb(dsp.needle[1].pos);
    // On gain reduction the channel with more reduction wins, on output the louder one.
    const float vu =
        channels < 2 ? left : (p.meter != 0 ? std::max(left, right) : std::min(left, right));
    live.setMeter(kVu, vu);
    // The smaller linear gain is the deeper reduction: slots at 0.5 and 0.8 publish 0.5, about -6
    // dB. Both are the block's last gains.
    live.setMeter(kGainReduction, gainToDb(std::min(dsp.gain[0], dsp.gain[1])));
    live.setMeter(kAutoMakeup, dsp.autoGain.makeupDb);
    live.setMeter(kMeterLeftLat, left);
    live.setMeter(kMeterRightVert, right);
}

} // namespace orv
