// Loudness-matched make-up for the engines that run on the 96-tap-per-phase FIR oversampler: the
// reference is the input delayed by the oversampler's latency, so that it lines up with the
// processed output. Per channel a 96-sample dry delay and K-weighting of reference and output (the
// two channels' weightings side by side in the lanes of a vector); the summed squares feed one
// LoudnessAutoGain, gated on the square root of the reference sum. At most two channels; nothing
// allocates.
#pragma once

#include "framework/dsp/ActiveCascade.h"
#include "framework/dsp/BiquadPair.h"
#include "framework/dsp/FastMath.h"
#include "framework/dsp/FirOversampler.h"
#include "framework/dsp/LoudnessAutoGain.h"

#include <algorithm>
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

    // One channel's reference (the delayed input) and output, K-weighted in finish().
    void feed(int c, float reference, float output) {
        pending[c] = reference;
        pending[kMaxChannels + c] = output;
        fed = c + 1 > fed ? c + 1 : fed;
    }

    // After every channel of a sample: weights the fed channels (the others' filters hold),
    // measures, slews the make-up and returns the linear gain to apply (make-up, plus outputDb
    // while auto gain is off).
    float finish(bool autoOn, float outputDb) {
        const KWeightingPair heldRef = refWeighting, heldOut = outWeighting;
        const Double2 r = refWeighting.process(Double2{pending[0], pending[1]});
        const Double2 o = outWeighting.process(Double2{pending[2], pending[3]});
        if (fed < 2) {
            refWeighting.keepLane(1, heldRef);
            outWeighting.keepLane(1, heldOut);
        }
        const float refSum = squareSum(r, fed);
        const float outSum = squareSum(o, fed);
        fed = 0;
        autoGain.measure(outSum, refSum, std::sqrt(refSum));
        if (++index == kDelay) index = 0;
        const float makeup = autoGain.update(autoOn);
        return dbToGainApprox(autoOn ? makeup : makeup + outputDb);
    }

    // The block form of delayed(): dry[i] is channel c's input kDelay samples before x[i], for
    // i < len (at most kMaxBlock); stores the inputs in their place. Call it for every channel,
    // then gains() for the same samples, which moves the shared position on.
    void delayBlock(int c, const float* x, float* dry, int len) {
        // A block is shorter than the delay, so it takes each slot at most once: up to the end of
        // the ring, then from its start.
        float* ring = this->dry[c].data();
        const int first = std::min(len, kDelay - index);
        std::copy_n(ring + index, first, dry);
        std::copy_n(x, first, ring + index);
        std::copy_n(ring, len - first, dry + first);
        std::copy_n(x + first, len - first, ring);
    }

    // The block form of feed() and finish(): for i < len (at most kMaxBlock), the references and
    // outputs of n channels in, gain[i] as finish() would return it after sample i. The same
    // results as the calls sample by sample.
    void gains(const float* const* reference, const float* const* output, int n, int len,
               bool autoOn, float outputDb, float* gain);

    // gains(), calling beside(i) once for each i < len, in order, in the weightings' loop: a
    // recurrence of the caller's own there overlaps theirs.
    template <class Beside>
    [[gnu::always_inline]] void gainsBeside(const float* const* reference,
                                            const float* const* output, int n, int len, bool autoOn,
                                            float outputDb, float* gain, Beside&& beside) {
        // A mono run leaves the second lanes' states as they were.
        const KWeightingPair heldRef = refWeighting, heldOut = outWeighting;
        // Each frame's four samples (the references' two channels, then the outputs'; 0 for a
        // missing second channel) gathered ahead of the weightings' loop, then weighted, squared
        // and summed.
        Float4 frames[kMaxBlock];
        const float* ref1 = n > 1 ? reference[1] : nullptr;
        const float* out1 = n > 1 ? output[1] : nullptr;
        for (int i = 0; i < len; ++i)
            frames[i] =
                Float4{reference[0][i], ref1 ? ref1[i] : 0.0f, output[0][i], out1 ? out1[i] : 0.0f};
        const int channels = std::min(n, kMaxChannels);
        float refPower[kMaxBlock], outPower[kMaxBlock], gateAmp[kMaxBlock];
        KWeightingLanes weighting;
        weighting.load(refWeighting, outWeighting);
        lanes::runTwoSkewed<Float4>(
            weighting, len, [&](int i) { return frames[i]; },
            [&](int i, Float4 w) {
                refPower[i] = squareSum(Float2{w[0], w[1]}, channels);
                outPower[i] = squareSum(Float2{w[2], w[3]}, channels);
                beside(i);
            });
        weighting.store(refWeighting, outWeighting);
        if (n < 2) {
            refWeighting.keepLane(1, heldRef);
            outWeighting.keepLane(1, heldOut);
        }
        sqrts(refPower, gateAmp, len);
        autoGain.measureChunk(outPower, refPower, gateAmp, len, autoOn, gain);
        if (!autoOn)
            for (int i = 0; i < len; ++i)
                gain[i] += outputDb;
        dbToGainsApprox(gain, gain, len);
        index = (index + len) % kDelay;
    }

    static constexpr int kMaxBlock = 64;
    static_assert(kMaxBlock <= kDelay);

    float makeupDb() const { return autoGain.makeupDb; }

    std::array<std::array<float, kDelay>, kMaxChannels> dry{};
    int index = 0;
    // The references' and the outputs' weightings, channels 0 and 1 in the lanes.
    KWeightingPair refWeighting{};
    KWeightingPair outWeighting{};
    std::array<float, 2 * kMaxChannels> pending{};
    int fed = 0; // channels fed since the last finish()
    LoudnessAutoGain autoGain{};
};

} // namespace orv
