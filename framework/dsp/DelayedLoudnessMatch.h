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
#include "framework/dsp/FrameGather.h"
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
        delayFrom(c, index, x, dry, len);
    }

    // delayBlock() over a span of any length, for gainsPiped() over the same frames: the same
    // results as a call per block, each block's gains() moving the position on.
    void delaySpan(int c, const float* x, float* dry, int len) {
        for (int done = 0; done < len; done += kDelay)
            delayFrom(c, (index + done) % kDelay, x + done, dry + done,
                      std::min(kDelay, len - done));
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
        const HeldLanes held = holdLanes();
        // Each frame's four samples gathered ahead of the weightings' loop, then weighted, squared
        // and summed.
        const Frames frame(reference, output, n);
        Float4 frames[kMaxBlock];
        frame.gather(0, len, frames);
        const FramePowers powers(n);
        float refPower[kMaxBlock], outPower[kMaxBlock], gateAmp[kMaxBlock];
        KWeightingLanes weighting;
        weighting.load(refWeighting, outWeighting);
        lanes::runTwoSkewed<Float4>(
            weighting, len, [&](int i) { return frames[i]; },
            [&](int i, Float4 w) {
                const Float2 p = powers(w);
                refPower[i] = p[0];
                outPower[i] = p[1];
                beside(i);
            });
        storeLanes(weighting, held, n);
        sqrts(refPower, gateAmp, len);
        autoGain.measureChunk(outPower, refPower, gateAmp, len, autoOn, gain);
        toGains(gain, len, autoOn, outputDb);
        index = (index + len) % kDelay;
    }

    // gains() over a span of len frames in blocks of kPipedPart (the last one shorter), block k
    // with output level outputDb[k], in one pipeline: in round r the weightings take block r, the
    // gate and the averages block r - 1, the make-up slews over block r - 2 and beside(j) is
    // called for each j < kPipedPart, one loop over their samples, so that their recurrences
    // overlap; then apply(from, len, gain) takes block r - 2's gains. The same gains as gains()
    // block by block (each after its block's delayBlock(), or all after delaySpan()).
    static constexpr int kPipedPart = LoudnessMatchSteps::kMaxBlock;
    template <class Beside, class Apply>
    [[gnu::always_inline]] void gainsPiped(const float* const* reference,
                                           const float* const* output, int n, int len, bool autoOn,
                                           const float* outputDb, Beside&& beside, Apply&& apply) {
        constexpr int kPart = kPipedPart;
        const HeldLanes held = holdLanes();
        // Each frame's four samples gathered a block ahead of the loop that weights them.
        const Frames frame(reference, output, n);
        Float4 frames[kPart];
        auto gather = [&](int from, int count) { frame.gather(from, count, frames); };
        const FramePowers powers(n);
        KWeightingLanes weighting;
        weighting.load(refWeighting, outWeighting);
        // Each lane the lanes' own section step, the signal rounded to float between and after
        // the sections (as runTwoSkewed()); the second section one frame behind the first.
        auto section = [&weighting](int k, Float4 v) __attribute__((always_inline)) {
            return __builtin_convertvector(weighting.section(k, widen(v)), Float4);
        };
        LoudnessMatchSteps steps(autoGain, autoOn);
        // A block's powers as weighted (by the parity of its round) and its reference's roots.
        alignas(32) float refPower[2][kPart], outPower[2][kPart], gateAmp[kPart];
        alignas(32) double num[kPart], den[kPart];
        std::fill_n(num, kPart, 1.0);
        std::fill_n(den, kPart, 1.0);
        alignas(16) float target[kPart], makeup[kPart];
        Float4 ahead{};
        if (len > 0) {
            gather(0, 1);
            ahead = section(0, frames[0]);
        }
        const int parts = (len + kPart - 1) / kPart;
        auto partLen = [&](int q) {
            return q >= 0 && q < parts ? std::min(kPart, len - q * kPart) : 0;
        };
        for (int r = 0; r < parts + 2; ++r) {
            const int wLen = partLen(r), aLen = partLen(r - 1), sLen = partLen(r - 2);
            // Frames of block r after its first, and the first of the next block.
            const int ahead1 = wLen > 0 ? std::min(wLen, len - r * kPart - 1) : 0;
            gather(r * kPart + 1, ahead1);
            float* const wRef = refPower[r & 1];
            float* const wOut = outPower[r & 1];
            const float* const aRef = refPower[(r + 1) & 1];
            const float* const aOut = outPower[(r + 1) & 1];
            unsigned fresh = 0;
            // Sample j of the round; `whole` where all three stages take whole blocks and the
            // weighting reads on past this one.
            auto sample = [&](int j, auto whole) __attribute__((always_inline)) {
                if (whole || j < wLen) {
                    const Float4 w = section(1, ahead);
                    if (whole || j < ahead1) ahead = section(0, frames[j]);
                    const Float2 p = powers(w);
                    wRef[j] = p[0];
                    wOut[j] = p[1];
                }
                if (whole || j < aLen) {
                    const bool took = steps.average(aOut[j], aRef[j], gateAmp[j], num[j], den[j]);
                    fresh |= static_cast<unsigned>(took) << j;
                }
                if (whole || j < sLen) steps.step(target[j], makeup + j);
                beside(j);
            };
            if (ahead1 == kPart && aLen == kPart && sLen == kPart)
                for (int j = 0; j < kPart; ++j)
                    sample(j, std::true_type{});
            else
                for (int j = 0; j < kPart; ++j)
                    sample(j, std::false_type{});
            if (sLen > 0) {
                toGains(makeup, sLen, autoOn, outputDb[r - 2]);
                apply((r - 2) * kPart, sLen, static_cast<const float*>(makeup));
            }
            if (aLen > 0) steps.targets(num, den, fresh, target, aLen);
            if (wLen > 0) sqrts(wRef, gateAmp, wLen);
        }
        storeLanes(weighting, held, n);
        steps.store(autoGain);
        index = (index + len) % kDelay;
    }

    static constexpr int kMaxBlock = 64;
    static_assert(kMaxBlock <= kDelay);

    float makeupDb() const { return autoGain.makeupDb; }

private:
    // A block run's frames, each as four samples: the references' two channels, then the
    // outputs'; 0 for a missing second channel.
    struct Frames {
        Frames(const float* const* reference, const float* const* output, int n)
            : ref0(reference[0]), ref1(n > 1 ? reference[1] : nullptr), out0(output[0]),
              out1(n > 1 ? output[1] : nullptr) {}
        // Frames from .. from + count - 1 into to[0] .. to[count - 1].
        [[gnu::always_inline]] void gather(int from, int count, Float4* to) const {
            gatherFrames(ref0 + from, ref1 ? ref1 + from : nullptr, out0 + from,
                         out1 ? out1 + from : nullptr, count, to);
        }
        const float* ref0;
        const float* ref1;
        const float* out0;
        const float* out1;
    };

    // The weightings' states as a block run found them, for a mono run to leave the second
    // lanes' as they were.
    struct HeldLanes {
        KWeightingPair ref, out;
    };

    [[gnu::always_inline]] HeldLanes holdLanes() const { return {refWeighting, outWeighting}; }

    // Stores the lanes back after a run over n channels.
    [[gnu::always_inline]] void storeLanes(const KWeightingLanes& lanes, const HeldLanes& held,
                                           int n) {
        lanes.store(refWeighting, outWeighting);
        if (n < 2) {
            refWeighting.keepLane(1, held.ref);
            outWeighting.keepLane(1, held.out);
        }
    }

    // A block's make-up in dB to linear gains in place, outputDb added while auto gain is off.
    [[gnu::always_inline]] static void toGains(float* gain, int len, bool autoOn, float outputDb) {
        if (!autoOn)
            for (int i = 0; i < len; ++i)
                gain[i] += outputDb;
        dbToGainsApprox(gain, gain, len);
    }

    // delayBlock() with the ring's slots taken from `at` on.
    void delayFrom(int c, int at, const float* x, float* dry, int len) {
        // A block is no longer than the delay, so it takes each slot at most once: up to the end of
        // the ring, then from its start.
        float* ring = this->dry[c].data();
        const int first = std::min(len, kDelay - at);
        std::copy_n(ring + at, first, dry);
        std::copy_n(x, first, ring + at);
        std::copy_n(ring, len - first, dry + first);
        std::copy_n(x + first, len - first, ring);
    }

public:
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
