// The K-weighting of the mastering engines' loudness meters: one or two channels in the two lanes
// of one pair of sections, each lane the same bits as a channel's own filter. With one channel
// the second lane's states stay as they were.
#pragma once

#include "framework/dsp/BiquadPair.h"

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

private:
    KWeightingPair pair;
};

} // namespace orv
