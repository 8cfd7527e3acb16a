/*
 * Each render call takes one parameter snapshot, copies it into a plain record, lets the engine
 * process the block, then publishes the engine's readings through that same snapshot. The gain
 * reduction minima and block peaks are cleared here once they have been read, so the next block
 * starts afresh; clearing them earlier would lose the readings. The held peaks are left alone.
 */
#include "plugins/mastering/Ceilra/Ceilra.h"

#include "framework/dsp/MeterConversions.h"

#include <algorithm>
#include <cmath>

namespace orv {

Ceilra::Ceilra(AudioComponentInstance ci, const AudioComponentDescription& desc)
    : AudioUnitBase(ci, desc,
                    {.params = paramList(ceilra::kParams),
                     .presets = ceilra::factoryPresets(),
                     .layouts = {{1, 1}, {2, 2}}}) {}

void Ceilra::prepare(double rate, unsigned /*maxFrames*/, unsigned /*channels*/) {
    sampleRate = rate;
    dsp.prepare(static_cast<float>(rate));
}

// The meters keep their readings; DENSITY GR keeps its release.
void Ceilra::reset() {
    dsp.reset();
}

double Ceilra::latencySeconds() const {
    return static_cast<double>(dsp.latency()) / dsp.sampleRate;
}

void Ceilra::process(const float* const* in, float* const* out, unsigned channels,
                     unsigned frames) {
    ParamSnapshot live = snapshot();
    CeilraParams p;
    // THRESHOLD is stored as a positive drive, so a knob value of 6 reaches the engine as -6.
    p.threshold = -live.value(kThreshold);
    p.densityCeiling = live.value(kDensityCeiling);
    p.densityRelease = live.value(kDensityRelease);
    p.link = live.index(kLink);
    p.mode = live.index(kDensityMode);
    p.densityOn = live.value(kDensityOn);
    p.mix = live.value(kDensityMix);
    p.push = live.value(kPush);
    p.ceiling = live.value(kCeiling);
    p.cleanOn = live.value(kCleanOn);
    p.autoOn = live.value(kAuto);

    dsp.process(in, out, static_cast<int>(channels), static_cast<int>(frames), p);

    const float densityGr = dsp.densityGrMin;
    dsp.densityGrMin = 0.0f;
    // A lower value is a deeper reduction and is shown at once.
    if (densityGr < densityGrShown) {
        densityGrShown = densityGr;
    } else {
        // One-pole release with a 0.3 s time constant. Scaling by block length keeps the speed
        // independent of the buffer size: 512 frames at 48 kHz close about 3.5% of the gap.
        const double release =
            1.0 - std::exp(-static_cast<double>(frames) / (0.3 * std::max(sampleRate, 1.0)));
        densityGrShown += (densityGr - densityGrShown) * static_cast<float>(release);
    }
    live.setMeter(kDensityGr, densityGrShown);
    live.setMeter(kCleanGr, dsp.cleanGrMin);
    dsp.cleanGrMin = 0.0f;

    // A mono stream shows its one channel on both sides.
    const int right = channels >= 2 ? 1 : 0;
    live.setMeter(kOutL, needleDb(dsp.blockPeak[0]));
    live.setMeter(kOutR, needleDb(dsp.blockPeak[right]));
    dsp.blockPeak = {};
    live.setMeter(kPeakL, needleDb(dsp.peakHold[0]));
    live.setMeter(kPeakR, needleDb(dsp.peakHold[right]));
    live.setMeter(kLufs, static_cast<float>(dsp.lufs()));
    live.setMeter(kPushApplied, dsp.autoPush);
}

} // namespace orv
