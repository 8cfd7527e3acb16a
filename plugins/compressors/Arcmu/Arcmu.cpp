/*
 * Joins the audio unit framework to the compressor engine. Each render call copies one snapshot of
 * the parameters into a plain record, runs the engine over the block and publishes the engine's
 * resulting state as meter values, so no signal processing happens here.
 */
#include "plugins/compressors/Arcmu/Arcmu.h"

#include "framework/dsp/MeterConversions.h"

#include <algorithm>

namespace orv {

Arcmu::Arcmu(AudioComponentInstance ci, const AudioComponentDescription& desc)
    : AudioUnitBase(ci, desc,
                    {.params = paramList(arcmu::kParams),
                     .presets = arcmu::factoryPresets(),
                     .layouts = {{1, 1}, {2, 2}},
                     .lock = arcmu::kLock}) {}

void Arcmu::prepare(double sampleRate, unsigned /*maxFrames*/, unsigned /*channels*/) {
    dsp.prepare(static_cast<float>(sampleRate));
}

void Arcmu::reset() {
    dsp.reset();
    // Without this the meters would keep the last block's values until the next render.
    restMeters();
}

void Arcmu::process(const float* const* in, float* const* out, unsigned channels, unsigned frames) {
    ParamSnapshot live = snapshot();
    ArcmuParams p;
    p.threshold = live.value(kThreshold);
    p.peakCrest = live.value(kPeakCrest);
    p.ratio = live.value(kRatio);
    p.softKnee = live.value(kSoftKnee);
    p.attackMs = live.value(kAttack);
    p.releasePeakMs = live.value(kReleasePeak);
    p.releaseRmsMs = live.value(kReleaseRms);
    p.stereoSens = live.value(kStereoSens);
    // Stepped controls are read as integer positions, which the engine uses as table indices after
    // clamping them.
    p.scLowCut = live.index(kScLowCut);
    p.makeup = live.value(kMakeup);
    p.autoGain = live.value(kAutoGain);
    p.analog = live.value(kAnalog);
    p.mix = live.value(kMix);
    p.meter = live.index(kMeter);

    dsp.process(in, out, static_cast<int>(channels), static_cast<int>(frames), p);

    // A mono stream leaves the second channel's gain change at 0 dB.
    live.setMeter(kVu, needleDb(dsp.needle.pos));
    // Reduction is negative, so the minimum is the deeper channel: -3 and -5 dB publish -5.
    live.setMeter(kGainReduction, std::min(dsp.gainDb[0], channels > 1 ? dsp.gainDb[1] : 0.0f));
    live.setMeter(kAutoMakeup, dsp.autoGain.makeupDb);
    live.setMeter(kGrMeter, needleDb(dsp.grNeedle.pos));
    live.setMeter(kOutputVu, needleDb(dsp.outNeedle.pos));
}

} // namespace orv
