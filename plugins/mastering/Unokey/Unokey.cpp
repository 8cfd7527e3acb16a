/*
 * Connects the mastering engine to the audio unit framework. Each process() call copies one
 * parameter snapshot into the engine's record, runs the engine, then collects its gain-reduction
 * minima and publishes the meters. prepare() must come first, as it gives both the engine and the
 * meter release their rate.
 */
#include "plugins/mastering/Unokey/Unokey.h"

#include <algorithm>
#include <cmath>

namespace orv {

Unokey::Unokey(AudioComponentInstance ci, const AudioComponentDescription& desc)
    : AudioUnitBase(ci, desc,
                    {.params = paramList(unokey::kParams),
                     .presets = unokey::factoryPresets(),
                     .layouts = {{1, 1}, {2, 2}}}) {}

void Unokey::prepare(double sampleRate, unsigned /*maxFrames*/, unsigned /*channels*/) {
    outputRate = sampleRate;
    dsp.prepare(static_cast<float>(sampleRate));
}

void Unokey::reset() {
    dsp.reset();
    heldMeters = {};
}

double Unokey::latencySeconds() const {
    return dsp.latencySamples / static_cast<double>(dsp.sampleRate);
}

// The floor keeps log10 from a zero position. A needle at 0.09 reads 20 log10(0.1) + 9 = -11 dB;
// from about 0.32 up it reads 0.
float Unokey::vuDb(float needle) {
    const float db = 20.0f * std::log10(std::max(std::max(needle, 0.000001f) / 0.9f, 1e-9f)) + 9.0f;
    return std::clamp(db, -20.0f, 0.0f);
}

void Unokey::process(const float* const* in, float* const* out, unsigned channels,
                     unsigned frames) {
    ParamSnapshot live = snapshot();
    UnokeyParams p;
    p.air = live.value(kAir);
    p.focus = live.value(kFocus);
    p.bassPunch = live.value(kBassPunch);
    p.push = live.value(kPush);
    p.volume = live.value(kVolume);
    p.width = live.value(kWidth);
    p.transient = live.value(kTransient);
    p.output = live.value(kOutput);
    p.autoOn = live.value(kAuto);
    p.trAttack = live.value(kTrAttack);
    p.trRelease = live.value(kTrRelease);
    p.focusFreq = live.value(kFocusFreq);

    dsp.process(in, out, static_cast<int>(channels), static_cast<int>(frames), p);

    // Instant fall, 300 ms release toward the block's value.
    const float d = static_cast<float>(std::exp(-static_cast<double>(frames) / (0.3 * outputRate)));
    const std::array<float, 2> minima = {dsp.pushGrMin, dsp.limitGrMin};
    // The engine only lowers these minima, so they are cleared for the next block to report its
    // own.
    dsp.pushGrMin = dsp.limitGrMin = 0.0f;
    // Reductions are negative, so a lower value is deeper. From -6 with a block minimum of 0, 512
    // frames at 48 kHz give d = 0.965 and a reading of about -5.79.
    for (int i = 0; i < 2; ++i)
        heldMeters[i] =
            minima[i] < heldMeters[i] ? minima[i] : minima[i] + d * (heldMeters[i] - minima[i]);

    live.setMeter(kPushGr, heldMeters[0]);
    live.setMeter(kLimitGr, heldMeters[1]);
    live.setMeter(kAutoVolume, dsp.autoVolume);
    // VU stops at 0, below the parameter's top of +3.
    live.setMeter(kVu, vuDb(dsp.needle.pos));
}

} // namespace orv
