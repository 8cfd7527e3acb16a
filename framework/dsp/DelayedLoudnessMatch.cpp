/*
 * Sets up and clears the matcher's state, and gives its block gain run one out-of-line body.
 */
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
    // Drops channels fed without a finish(), so they cannot count towards the next sample.
    fed = 0;
    autoGain.reset();
}

ORV_SIMD_CLONES void DelayedLoudnessMatch::gains(const float* const* reference,
                                                 const float* const* output, int n, int len,
                                                 bool autoOn, float outputDb, float* gain) {
    // gainsBeside() is force-inlined, so its loops are built under this function's attributes.
    gainsBeside(reference, output, n, len, autoOn, outputDb, gain, [](int) {});
}

} // namespace orv
