// Steps of the feedback loop's chain from a level to the next gain, on the channels' lanes of one
// vector: the knee's reduction and the dB-to-gain conversion, each with the same operations per
// lane as the one-value forms, so the same bits, and a shorter way through the common cases.
#pragma once

#include "framework/dsp/FastMath.h"
#include "framework/dsp/GainComputer.h"

namespace orv::thrustalanes {

// gaincomputer::kneeReductionDbBranching on each of the first Channels lanes of `over`, floored at
// -kMaxReductionDb; the other lanes 0. Where every channel sits in the same part of the curve
// (all below the knee, all inside it or all above it), one branch picks that part and the lanes
// take it in one vector, so the chain from the level does not wait for the lanes to be taken
// apart and put back together; otherwise lane by lane. The lanes beyond Channels are multiplied
// by 0 and come out as zeros (of either sign; the floor keeps them).
template <int Channels>
[[gnu::always_inline]] inline Float4 kneeReductions(Float4 over, float slope, float knee,
                                                    float factor) {
    constexpr int kChannels = (1 << Channels) - 1;
    int below = 0, above = 0;
    if (knee > 0.0f) {
        const Float4 twice = 2.0f * over;
        below = fastmath::laneSigns(twice < -knee) & kChannels;
        above = fastmath::laneSigns(twice > knee) & kChannels;
    } else {
        above = fastmath::laneSigns(over > 0.0f) & kChannels;
        below = kChannels & ~above;
    }
    auto lanes = [](float v) { return Float4{v, Channels == 2 ? v : 0.0f, 0.0f, 0.0f}; };
    Float4 target{};
    if (below == kChannels) return target;
    if (above == kChannels) {
        target = lanes(-slope) * over;
    } else if ((below | above) == 0) {
        // Half the knee is exact, so adding it unfused gives the fused sum, a step sooner.
        const Float4 q = over + fastmath::opaque(0.5f * knee);
        target = q * q * lanes(factor);
    } else {
        for (int c = 0; c < Channels; ++c)
            target[c] = gaincomputer::kneeReductionDbBranching(over[c], slope, knee, factor);
    }
    return gaincomputer::atLeast(-kMaxReductionDb, target);
}

// DbToGainLanesNearPrevious (each lane's gain as dbToGainParts gives it, to the bit), with a
// shortcut for gains within about 3 dB of unity, whose power of two is 0: the reduced argument
// (x - 0) - 0 is then the argument x itself, so the series starts from x at once, two
// subtractions sooner. An argument within +-0.34 has the power 0 whether or not its product with
// 1/ln2 is rounded before the rounding to an integer; the others take the full conversion.
struct DbToGainLanesNearUnity {
    DbToGainLanesNearPrevious near;

    [[gnu::always_inline]] PowerScaled<Float4> operator()(Float4 db) {
        // Kept apart from the sums it feeds, as in the full conversion.
        const Float4 x = fastmath::opaque(db * 0.115129255f);
        const fastmath::Int4 atUnity = (x >= -0.34f) & (x <= 0.34f);
        if (__builtin_expect(fastmath::allLanes(atUnity), 1))
            return fastmath::expReduced(x, Float4{});
        return near(db);
    }
};

} // namespace orv::thrustalanes
