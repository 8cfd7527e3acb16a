#include "framework/dsp/DelayedLoudnessMatch.h"

namespace orv {

void DelayedLoudnessMatch::prepare(double rate) {
    for (int c = 0; c < kMaxChannels; ++c) {
        refWeighting[c].design(rate);
        outWeighting[c].design(rate);
    }
    autoGain.set(rate, LoudnessAutoGain::kCompressorAverageSeconds);
    reset();
}

void DelayedLoudnessMatch::reset() {
    for (auto& d : dry)
        d.fill(0.0f);
    index = 0;
    for (int c = 0; c < kMaxChannels; ++c) {
        refWeighting[c].reset();
        outWeighting[c].reset();
    }
    autoGain.reset();
    refSum = outSum = 0.0f;
}

} // namespace orv
