#include "framework/dsp/DelayedLoudnessMatch.h"

#include "framework/dsp/ActiveCascade.h"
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
    // Each frame's four samples (the references' two channels, then the outputs'; 0 for a missing
    // second channel) gathered ahead of the weightings' loop, then weighted, squared and summed.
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

} // namespace orv
