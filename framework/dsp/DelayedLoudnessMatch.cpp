#include "framework/dsp/DelayedLoudnessMatch.h"

#include "framework/dsp/SimdClones.h"

#include <algorithm>

namespace orv {

void DelayedLoudnessMatch::prepare(double rate) {
    refWeighting.design(rate);
    outWeighting.design(rate);
    autoGain.set(rate, LoudnessAutoGain::kCompressorAverageSeconds);
    reset();
}

void DelayedLoudnessMatch::reset() {
    for (auto& d : dry)
        d.fill(0.0f);
    index = 0;
    refWeighting.reset();
    outWeighting.reset();
    pending.fill(0.0f);
    fed = 0;
    autoGain.reset();
}

ORV_SIMD_CLONES void DelayedLoudnessMatch::gains(const float* const* reference,
                                                 const float* const* output, int n, int len,
                                                 bool autoOn, float outputDb, float* gain) {
    // A mono run leaves the second lanes' states as they were.
    const KWeightingPair heldRef = refWeighting, heldOut = outWeighting;
    float refPower[kMaxBlock], outPower[kMaxBlock], gateAmp[kMaxBlock];
    KWeightingLanes weighting;
    weighting.load(refWeighting, outWeighting);
    const int channels = std::min(n, kMaxChannels);
    for (int i = 0; i < len; ++i) {
        Double2 r{reference[0][i], n > 1 ? reference[1][i] : 0.0f};
        Double2 o{output[0][i], n > 1 ? output[1][i] : 0.0f};
        weighting.process(r, o);
        refPower[i] = squareSum(r, channels);
        outPower[i] = squareSum(o, channels);
    }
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

} // namespace orv
