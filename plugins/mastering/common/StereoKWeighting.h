// The K-weighting of the mastering engines' loudness meters: one or two channels in the two lanes
// of one pair of sections, each lane the same bits as a channel's own filter. With one channel
// the second lane's states stay as they were. KWeightedRun runs it and the mean square over a
// run of frames.
#pragma once

#include "framework/dsp/BiquadPair.h"

#include <algorithm>
#include <cstdint>

namespace orv {

class StereoKWeighting {
public:
    void design(double rate) { pair.design(rate); }
    void reset() { pair.reset(); }
    // The pair's states, for a look from outside.
    const KWeightingPair& states() const { return pair; }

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

// The weighting and the mean square of a run of len frames of n (0 .. 2) channels, frame by
// frame: each frame's two sections, then the mean square of its squares. The two sections and the
// mean square run a frame apart: each step() takes the next frame's first section beside the
// second section of the frame before and the square of the one before that, each on values the
// step before left, so that no frame's long path through all three holds a loop up; each keeps its
// frames' order, and so its bits. frame(i) gives frame i's lanes (0 where a channel is missing);
// took(i, meanSquare) is handed the mean square after frame i. The run keeps the states while it
// runs, so that the stores of a loop it shares cannot reach them; finish() hands them back.
template <class Frame, class Took> class KWeightedRun {
public:
    KWeightedRun(const StereoKWeighting& weighting, double meanSquare, double coef, int len, int n,
                 Frame frame, Took took)
        : filter(weighting), before(weighting), ms(meanSquare), coef(coef), len(len), n(n),
          frame(frame), took(took) {
        // The first two frames in: the pipeline full.
        if (len >= 1) first = firstSection(0);
        if (len >= 2) {
            second = filter.section(1, first);
            first = firstSection(1);
        }
        next = std::min(len, 2);
    }

    // Frames whose step() is still to come.
    int remaining() const { return len - next; }

    // The next frame in (at most remaining() times).
    [[gnu::always_inline]] void step() {
        const Double2 nextFirst = firstSection(next);
        const Double2 nextSecond = filter.section(1, first);
        mean(next - 2, second);
        first = nextFirst;
        second = nextSecond;
        ++next;
    }

    // The frames left, then the pipeline emptied; the states back, the lanes of missing channels
    // as they were before the run.
    [[gnu::always_inline]] void finish(StereoKWeighting& weighting, double& meanSquare) {
        while (remaining() > 0)
            step();
        if (len >= 2) mean(len - 2, second);
        if (len >= 1) mean(len - 1, filter.section(1, first));
        filter.keepMissing(before, n);
        weighting = filter;
        meanSquare = ms;
    }

private:
    [[gnu::always_inline]] Double2 firstSection(int i) { return filter.section(0, frame(i)); }

    [[gnu::always_inline]] void mean(int i, Double2 w) {
        ms += (StereoKWeighting::sumOfSquares(w, n) - ms) * coef;
        took(i, ms);
    }

    StereoKWeighting filter;
    StereoKWeighting before;
    double ms;
    double coef;
    int len;
    int n;
    Frame frame;
    Took took;
    Double2 first{}, second{};
    int next = 0;
};

} // namespace orv
