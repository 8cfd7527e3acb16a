// The few samples of a block over a soft clip's knee, clipped eight at a time: gather(offer) calls
// offer(v, where, over) for every sample of the block, in one pass without a branch, and those over
// the knee are kept; they go through the knee clip's tanh steps, and put(where, clipped) hands each
// one back, in the order offered.
#pragma once

#include "framework/dsp/FastMath.h"
#include "plugins/mastering/common/TanhSteps.h"

namespace orv {

// KneeClip(v, knee, width) of the samples over the knee, of at most kMost offered.
template <int kMost, class Gather, class Put>
[[gnu::always_inline]] inline void clipKneeOvers(float knee, float width, Gather&& gather,
                                                 Put&& put) {
    float value[kMost + 8];
    int at[kMost];
    int count = 0;
    gather([&](float v, int where, bool over) __attribute__((always_inline)) {
        value[count] = v;
        at[count] = where;
        count += over ? 1 : 0;
    });
    // The last eight padded with zeros.
    for (int j = count; j < count + 8; ++j)
        value[j] = 0.0f;
    for (int j = 0; j < count; j += 8)
        storeFloat8(value + j, tanh_steps::kneeClipOver(loadFloat8(value + j), knee, width));
    for (int j = 0; j < count; ++j)
        put(at[j], value[j]);
}

} // namespace orv
