// Loudness-matched make-up for the engines that run on the 96-tap-per-phase FIR oversampler: the
// reference is the input delayed by the oversampler's latency, so that it lines up with the
// processed output. Per channel a 96-sample dry delay and K-weighting of reference and output;
// the summed squares feed one LoudnessAutoGain, gated on the square root of the reference sum.
// At most two channels; nothing allocates.
#pragma once

#include "framework/dsp/FastMath.h"
#include "framework/dsp/FirOversampler.h"
#include "framework/dsp/KWeightingFilter.h"
#include "framework/dsp/LoudnessAutoGain.h"

#include <array>
#include <cmath>

namespace orv {

struct DelayedLoudnessMatch {
    // The oversampler of the engines on this path, and its latency in base-rate samples.
    using Oversampler = FirOversamplerT<96, 945, 900>;
    static constexpr int kDelay = Oversampler::kTapsPerPhase;
    static constexpr int kMaxChannels = 2;

    // The latency an engine on this path reports, in seconds.
    static double latencySeconds(double rate) { return kDelay / rate; }

    // Weighting and gain coefficients for the base rate; clears all state.
    void prepare(double rate);
    void reset();

    // The input of channel c delayed by kDelay samples; stores x in its place. The shared position
    // moves on in finish().
    float delayed(int c, float x) {
        const float d = dry[c][index];
        dry[c][index] = x;
        return d;
    }

    // Adds one channel's K-weighted reference (the delayed input) and output to the sums.
    void feed(int c, float reference, float output) {
        const float r = refWeighting[c].process(reference);
        const float o = outWeighting[c].process(output);
        refSum += r * r;
        outSum += o * o;
    }

    // After every channel of a sample: measures, slews the make-up and returns the linear gain to
    // apply (make-up, plus outputDb while auto gain is off).
    float finish(bool autoOn, float outputDb) {
        autoGain.measure(outSum, refSum, std::sqrt(refSum));
        refSum = outSum = 0.0f;
        if (++index == kDelay) index = 0;
        const float makeup = autoGain.update(autoOn);
        return dbToGainApprox(autoOn ? makeup : makeup + outputDb);
    }

    float makeupDb() const { return autoGain.makeupDb; }

    std::array<std::array<float, kDelay>, kMaxChannels> dry{};
    int index = 0;
    std::array<KWeightingFilter, kMaxChannels> refWeighting{};
    std::array<KWeightingFilter, kMaxChannels> outWeighting{};
    LoudnessAutoGain autoGain{};
    float refSum = 0.0f;
    float outSum = 0.0f;
};

} // namespace orv
