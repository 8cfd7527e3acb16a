#include "framework/dsp/DelayedLoudnessMatch.h"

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

} // namespace orv
