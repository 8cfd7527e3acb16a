#include "framework/dsp/Oversampled2x.h"

#include "framework/dsp/ActiveCascade.h"
#include "framework/dsp/SimdClones.h"

#include <bit>

namespace orv {

namespace {

using fastmath::Int4;

// The lanes of a {reference, reference, output, output} frame that count towards the powers of
// `channels` channels: the first channel's with at least one, the second's with two or more.
Int4 liveLanes(int channels) {
    const std::int32_t first = channels > 0 ? -1 : 0, second = channels > 1 ? -1 : 0;
    return Int4{first, second, first, second};
}

// The powers of a weighted frame w, {reference, output}: each live lane squared in float, the
// two channels' squares added; a dead lane adds +0, which leaves a square as it is, so the same
// bits as squareSum().
[[gnu::always_inline]] inline Float2 framePowers(Float4 w, Int4 live) {
    const Float4 squares = std::bit_cast<Float4>(std::bit_cast<Int4>(w * w) & live);
    return __builtin_shufflevector(squares, squares, 0, 2) +
           __builtin_shufflevector(squares, squares, 1, 3);
}

// The two floats at p, loaded as one double so that they stay out of the integer registers.
[[gnu::always_inline]] inline double floatPair(const float* p) {
    double pair;
    __builtin_memcpy(&pair, p, sizeof pair);
    return pair;
}

} // namespace

template <class Frame>
[[gnu::always_inline]] inline void
Oversampled2x::weightedGains(Frame&& frame, int len, int channels, bool autoOn, float inputDb,
                             float levelOutDb, float* gains) {
    std::array<float, kSpan2x> pRef, pOut, amplitude;
    KWeightingLanes weighting;
    weighting.load(kwRef, kwOut);
    const Int4 live = liveLanes(channels);
    lanes::runTwoSkewed<Float4>(weighting, len, frame, [&](int n, Float4 w) {
        const Float2 p = framePowers(w, live);
        pRef[n] = p[0];
        pOut[n] = p[1];
    });
    weighting.store(kwRef, kwOut);
    sqrts(pRef.data(), amplitude.data(), len);
    autoGain.measureChunk(pOut.data(), pRef.data(), amplitude.data(), len, autoOn, gains);
    const float offsetDb = autoOn ? -inputDb : levelOutDb;
    for (int n = 0; n < len; ++n)
        gains[n] += offsetDb;
    dbToGainsApprox(gains, gains, len);
}

ORV_SIMD_CLONES void Oversampled2x::outputGains(const Double2* reference, const Double2* output,
                                                int len, int channels, bool autoOn, float inputDb,
                                                float levelOutDb, float* gains) {
    weightedGains(
        [&](int n) __attribute__((always_inline)) {
            return __builtin_convertvector(
                __builtin_shufflevector(reference[n], output[n], 0, 1, 2, 3), Float4);
        },
        len, channels, autoOn, inputDb, levelOutDb, gains);
}

ORV_SIMD_CLONES void Oversampled2x::outputGains(const float* reference, const float* output,
                                                int len, int channels, bool autoOn, float inputDb,
                                                float levelOutDb, float* gains) {
    weightedGains(
        [&](int n) __attribute__((always_inline)) {
            return std::bit_cast<Float4>(
                Double2{floatPair(reference + 2 * n), floatPair(output + 2 * n)});
        },
        len, channels, autoOn, inputDb, levelOutDb, gains);
}

} // namespace orv
