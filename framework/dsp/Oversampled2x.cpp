#include "framework/dsp/Oversampled2x.h"

#include "framework/dsp/SimdClones.h"

namespace orv {

ORV_SIMD_CLONES void Oversampled2x::outputGains(const Double2* reference, const Double2* output,
                                                int len, int channels, bool autoOn, float inputDb,
                                                float levelOutDb, float* gains) {
    std::array<float, kChunk2x> pRef, pOut, amplitude;
    KWeightingLanes weighting;
    weighting.load(kwRef, kwOut);
    for (int n = 0; n < len; ++n) {
        Double2 r = reference[n], o = output[n];
        weighting.process(r, o);
        pRef[n] = squareSum(r, channels);
        pOut[n] = squareSum(o, channels);
    }
    weighting.store(kwRef, kwOut);
    sqrts(pRef.data(), amplitude.data(), len);
    autoGain.measureChunk(pOut.data(), pRef.data(), amplitude.data(), len, autoOn, gains);
    const float offsetDb = autoOn ? -inputDb : levelOutDb;
    for (int n = 0; n < len; ++n)
        gains[n] += offsetDb;
    dbToGainsApprox(gains, gains, len);
}

} // namespace orv
