/*
 * Runs the soft clipper engine inside the audio unit: each render call copies a parameter snapshot
 * into a plain record, processes the block, then publishes clip and level meters through the same
 * snapshot.
 */
#include "plugins/mastering/Shavlo/Shavlo.h"

#include "framework/dsp/MeterConversions.h"

namespace orv {

Shavlo::Shavlo(AudioComponentInstance ci, const AudioComponentDescription& desc)
    : AudioUnitBase(ci, desc,
                    {.params = paramList(shavlo::kParams),
                     .presets = shavlo::factoryPresets(),
                     .layouts = {{1, 1}, {2, 2}}}) {}

void Shavlo::prepare(double sampleRate, unsigned /*maxFrames*/, unsigned /*channels*/) {
    dsp.prepare(static_cast<float>(sampleRate));
}

// The meters keep their last readings.
void Shavlo::reset() {
    dsp.reset();
}

double Shavlo::latencySeconds() const {
    // The sample count is fixed, so the time shrinks as the rate rises: 32 samples last about 0.67
    // ms at 48 kHz and 0.33 ms at 96 kHz.
    return ShavloDSP::kLatency / static_cast<double>(dsp.sampleRate);
}

void Shavlo::process(const float* const* in, float* const* out, unsigned channels,
                     unsigned frames) {
    ParamSnapshot live = snapshot();
    ShavloParams p;
    p.driveDb = live.value(kDrive);
    p.outputDb = live.value(kOutput);
    p.oversampling = live.index(kOversampling);
    p.soften = live.value(kSoften);
    p.clipGuard = live.value(kClipGuard) > 0.5f;

    dsp.process(in, out, static_cast<int>(channels), static_cast<int>(frames), p);

    live.setMeter(kClip, dsp.clipDb);
    live.setMeter(kOutL, needleDb(dsp.outPeak[0]));
    live.setMeter(kOutR, needleDb(dsp.outPeak[1]));
    // Cleared only after both sides are read, so the next block's peaks start from zero; the held
    // peaks are not cleared here.
    dsp.outPeak = {};
    live.setMeter(kPeakL, needleDb(dsp.holdPeak[0]));
    live.setMeter(kPeakR, needleDb(dsp.holdPeak[1]));
}

} // namespace orv
