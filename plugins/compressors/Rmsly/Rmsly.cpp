#include "plugins/compressors/Rmsly/Rmsly.h"

#include "framework/dsp/MeterConversions.h"

namespace orv {

Rmsly::Rmsly(AudioComponentInstance ci, const AudioComponentDescription& desc)
    : AudioUnitBase(ci, desc,
                    {.params = paramList(rmsly::kParams),
                     .presets = rmsly::factoryPresets(),
                     .layouts = {{1, 1}, {2, 2}},
                     .lock = rmsly::kLock}) {}

void Rmsly::prepare(double sampleRate, unsigned /*maxFrames*/, unsigned /*channels*/) {
    dsp.prepare(static_cast<float>(sampleRate));
}

void Rmsly::reset() {
    dsp.reset();
    restMeters();
}

void Rmsly::process(const float* const* in, float* const* out, unsigned channels, unsigned frames) {
    ParamSnapshot live = snapshot();
    RmslyParams p;
    p.threshold = live.value(kThreshold);
    p.compression = live.value(kCompression);
    p.outputGain = live.value(kOutputGain);
    p.overEasy = live.value(kOverEasy);
    p.autoGain = live.value(kAutoGain);
    p.analog = live.value(kAnalog);
    p.mix = live.value(kMix);
    p.meter = live.index(kMeter);

    dsp.process(in, out, static_cast<int>(channels), static_cast<int>(frames), p);

    live.setMeter(kVu, needleDb(dsp.displayedNeedle().pos));
    live.setMeter(kGainReduction, dsp.grDb);
    live.setMeter(kAutoMakeup, dsp.autoGain.makeupDb);
    live.setMeter(kAboveThreshold, dsp.aboveDb);
}

} // namespace orv
