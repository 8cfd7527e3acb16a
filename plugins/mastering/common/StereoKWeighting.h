// The K-weighting of the mastering engines' loudness meters: one or two channels in the two lanes
// of one pair of sections, each lane the same bits as a channel's own filter. With one channel
// the second lane's states stay as they were.
#pragma once

#include "framework/dsp/BiquadPair.h"

#include <cstdint>

namespace orv {

class StereoKWeighting {
public:
    void design(double rate) { pair.design(rate); }
    void reset() { pair.reset(); }

    // The squares of the first n (0 .. 2) channels' weighted samples, summed in double.
    double squares(float left, float right, int n) {
        if (n <= 0) return 0.0;
        if (n == 1) {
            const KWeightingPair kept = pair;
            const Double2 w = pair.process(Double2{left, 0.0});
            pair.keepLane(1, kept);
            return 0.0 + w[0] * w[0];
        }
        const Double2 w = pair.process(Double2{left, right});
        return (0.0 + w[0] * w[0]) + w[1] * w[1];
    }

    // The steps of squares() one at a time, for a run that puts them side by side from frame
    // to frame: the first (k = 0) or second (k = 1) section on a frame's lanes, rounded to float,
    // with the lanes of missing channels running on 0 ...
    [[gnu::always_inline]] Double2 section(int k, Double2 x) {
        return roundToFloat(pair.section(k, x));
    }

    // ... then the sum of the n channels' squares of the weighted lanes, as squares() sums them:
    // a missing channel's lane adds +0.0, which leaves every sum as it is ...
    [[gnu::always_inline]] static double sumOfSquares(Double2 w, int n) {
        const Double2 squared = w * w;
        using Bits = std::int64_t __attribute__((vector_size(16)));
        const Bits present = {n >= 1 ? -1 : 0, n == 2 ? -1 : 0};
        const Double2 kept = (Double2)((Bits)squared & present);
        return (0.0 + kept[0]) + kept[1];
    }

    // ... and at the end of the run, the lanes of missing channels back as they were in `was`.
    void keepMissing(const StereoKWeighting& was, int n) {
        if (n <= 0)
            pair = was.pair;
        else if (n == 1)
            pair.keepLane(1, was.pair);
    }

private:
    KWeightingPair pair;
};

} // namespace orv
