// The static curve of a feed-forward or feedback compressor: detector level in dB, reduction for
// the level above the threshold through a quadratic soft knee, limited to 40 dB. Written as
// selects, so that loops over a chunk of samples vectorise.
#pragma once

#include "framework/dsp/FastMath.h"

#include <algorithm>

namespace orv {

// Deepest gain reduction a gain computer asks for, dB.
inline constexpr float kMaxReductionDb = 40.0f;

// Level in dB of a mean square, read as twice the mean square so that a sine reads its peak
// level. Floored at 1e-12 (-120 dB).
inline float meanSquareLevelDb(float meanSquare) {
    return 10.0f * log10Approx(std::max(1e-12f, 2.0f * meanSquare));
}

// Reduction in dB (<= 0) for `over` dB above the threshold: -slope * over above the knee, 0 below
// it, and -slope * (over + knee / 2)^2 / (2 knee) inside a knee of width `knee` dB centred on the
// threshold. A knee of 0 is hard: reduction starts above the threshold.
inline float kneeReductionDb(float over, float slope, float knee) {
    const float above = -slope * over;
    const float hard = over > 0.0f ? above : 0.0f;
    const float q = over + 0.5f * knee;
    const float inKnee = -slope * q * q / (2.0f * knee); // not used when knee is 0
    const float soft = 2.0f * over < -knee ? 0.0f : (2.0f * over > knee ? above : inKnee);
    return knee > 0.0f ? soft : hard;
}

// Target gain state in dB for a detector's mean square: the level through the knee curve, no
// deeper than kMaxReductionDb.
inline float gainTargetDb(float meanSquare, float threshold, float slope, float knee) {
    return std::max(-kMaxReductionDb,
                    kneeReductionDb(meanSquareLevelDb(meanSquare) - threshold, slope, knee));
}

} // namespace orv
