/*
 * Turns a span of reference and output samples at twice the host rate into linear output gains.
 * The two outputGains() forms differ only in how they gather a sample's four lanes;
 * weightedGains() does the rest for both. Filter and matcher states carry over from call to call,
 * so spans must come in signal order.
 */
#include "framework/dsp/Oversampled2x.h"

#include "framework/dsp/ActiveCascade.h"
#include "framework/dsp/SimdClones.h"

#include <bit>

namespace orv {

namespace {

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
    // Scratch for one span: a len above kSpan2x would write past these arrays.
    std::array<float, kSpan2x> pRef, pOut, amplitude;
    KWeightingLanes weighting;
    weighting.load(kwRef, kwOut);
    const FramePowers powers(channels);
    lanes::runTwoSkewed<Float4>(weighting, len, frame, [&](int n, Float4 w) {
        const Float2 p = powers(w);
        pRef[n] = p[0];
        pOut[n] = p[1];
    });
    weighting.store(kwRef, kwOut);
    sqrts(pRef.data(), amplitude.data(), len);
    autoGain.measureChunk(pOut.data(), pRef.data(), amplitude.data(), len, autoOn, gains);
    // With auto gain on, a make-up of -2 dB and inputDb of 6 give -8 dB, a gain of about 0.4.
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
            // Reference in lanes 0 and 1, output in 2 and 3: weightedGains() reads the powers back
            // in that order.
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
            // Both channels are loaded even when channels is 1, so each buffer must hold 2 * len
            // floats.
            return std::bit_cast<Float4>(
                Double2{floatPair(reference + 2 * n), floatPair(output + 2 * n)});
        },
        len, channels, autoOn, inputDb, levelOutDb, gains);
}

} // namespace orv
