#include "framework/dsp/Oversampled2x.h"

#include "framework/dsp/ActiveCascade.h"
#include "framework/dsp/SimdClones.h"

namespace orv {

template <class Frame>
[[gnu::always_inline]] inline void
Oversampled2x::weightedGains(Frame&& frame, int len, int channels, bool autoOn, float inputDb,
                             float levelOutDb, float* gains) {
    std::array<float, kChunk2x> pRef, pOut, amplitude;
    KWeightingLanes weighting;
    weighting.load(kwRef, kwOut);
    lanes::runTwoSkewed<Float4>(weighting, len, frame, [&](int n, Float4 w) {
        pRef[n] = squareSum(Float2{w[0], w[1]}, channels);
        pOut[n] = squareSum(Float2{w[2], w[3]}, channels);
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
            return __builtin_shufflevector(loadFloats<Float2>(reference + 2 * n),
                                           loadFloats<Float2>(output + 2 * n), 0, 1, 2, 3);
        },
        len, channels, autoOn, inputDb, levelOutDb, gains);
}

} // namespace orv
