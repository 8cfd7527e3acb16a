// Steps of the feedback loop's chain from a level to the next gain, on the channels' lanes of one
// vector: the knee's reduction and the dB-to-gain conversion, each with the same operations per
// lane as the one-value forms, so the same bits, and a shorter way through the common cases.
#pragma once

#include "framework/dsp/FastMath.h"
#include "framework/dsp/GainComputer.h"

namespace orv::thrustalanes {

// Channels 0 and 1 of a value in lanes 0 and 1: a mono engine's lane 1 is 0, as are lanes 2 and 3.
inline Float4 channelLanes(float first, float second, int channels) {
    return Float4{first, channels == 2 ? second : 0.0f, 0.0f, 0.0f};
}

// Whether the soft knee's reduction can reach -kMaxReductionDb at any of `len` samples, with
// kneeFactors' factors: inside a knee of width k a level sits within k / 2 of the threshold, so
// q = over + k / 2 lies in [0, k] and the reduction q q f is no deeper than k k f, as every
// rounding keeps the order. A NaN bound (a width too small for its factor) counts as reaching.
inline bool kneeReachesFloor(const float* knee, const float* factor, int len) {
    int reaches = 0; // without branches, so that the compiler vectorises the pass
    for (int i = 0; i < len; ++i)
        reaches |= (knee[i] > 0.0f) & !(knee[i] * knee[i] * factor[i] >= -kMaxReductionDb);
    return reaches != 0;
}

// gaincomputer::kneeReductionDbBranching on each of the first Channels lanes of a finite `over`,
// floored at -kMaxReductionDb; the other lanes 0. One branch for all lanes picks the form where
// every channel is below the knee, inside or below it, or above it, and the lanes take it in one
// vector, so that the chain from the level does not wait for the lanes to be taken apart and put
// back together; otherwise lane by lane. Inside the knee the floor is taken only where
// `kneeFloors` (kneeReachesFloor) says it can matter. A lane below the knee among lanes inside it
// takes a factor of 0, so its reduction q q 0 is 0 as the branching form's; the lanes beyond
// Channels are multiplied by 0 and come out as zeros (of either sign; the floor keeps them).
template <int Channels>
[[gnu::always_inline]] inline Float4 kneeReductions(Float4 over, float slope, float knee,
                                                    float factor, bool kneeFloors) {
    constexpr int kChannelMask = (1 << Channels) - 1;
    auto lanes = [](float v) { return channelLanes(v, v, Channels); };
    auto floored = [](Float4 t) { return gaincomputer::atLeast(-kMaxReductionDb, t); };
    if (knee > 0.0f) {
        const Float4 twice = 2.0f * over;
        const fastmath::Int4 belowLanes = twice < -knee;
        const int below = fastmath::laneSigns(belowLanes) & kChannelMask;
        const int above = fastmath::laneSigns(twice > knee) & kChannelMask;
        if (below == kChannelMask) return Float4{};
        if (above == 0) {
            const Float4 f = fastmath::fromBits(fastmath::bitsOf(lanes(factor)) &
                                                ~fastmath::toUnsigned(belowLanes));
            const Float4 target = gaincomputer::insideKneeReductionDb(over, knee, f);
            if (__builtin_expect(kneeFloors, 0)) return floored(target);
            return target;
        }
        if (above == kChannelMask) return floored(lanes(-slope) * over);
    } else {
        const int above = fastmath::laneSigns(over > 0.0f) & kChannelMask;
        if (above == 0) return Float4{};
        if (above == kChannelMask) return floored(lanes(-slope) * over);
    }
    Float4 target{};
    for (int c = 0; c < Channels; ++c)
        target[c] = gaincomputer::kneeReductionDbBranching(over[c], slope, knee, factor);
    return floored(target);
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
        const Float4 x = fastmath::opaque(db * fastmath::kDbToExp);
        const fastmath::Int4 atUnity = fastmath::magnitude(x) <= 0.34f;
        if (__builtin_expect(fastmath::allLanes(atUnity), 1))
            return fastmath::expReduced(x, Float4{});
        return near(db);
    }
};

} // namespace orv::thrustalanes
