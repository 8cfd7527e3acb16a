// The static curve of a feed-forward or feedback compressor: detector level in dB, reduction for
// the level above the threshold through a quadratic soft knee, limited to 40 dB. Written as
// selects, on a float or on every lane of a Float4 or Float8 (gainTargetsDb runs a chunk eight at a
// time).
#pragma once

#include "framework/dsp/FastMath.h"

#include <algorithm>
#include <type_traits>

namespace orv {

// Deepest gain reduction a gain computer asks for, dB.
inline constexpr float kMaxReductionDb = 40.0f;

namespace gaincomputer {

// std::max(floor, x), on a float or on every lane of a vector (a NaN x gives the floor).
template <class V> [[gnu::always_inline]] inline V atLeast(float floor, V x) {
    return fastmath::greaterOr(x, V{} + floor);
}

// std::max(a, b) on every lane, for lanes holding finite values with their sign bits clear (such
// as mean squares): read as integers their bits order as the values do, so the integer maximum
// gives the same lanes, and a chain through it waits one cycle where the floating-point maximum
// makes it wait four.
[[gnu::always_inline]] inline Float4 maxOfNonNegative(Float4 a, Float4 b) {
    const fastmath::Int4 ia = fastmath::toSigned(fastmath::bitsOf(a));
    const fastmath::Int4 ib = fastmath::toSigned(fastmath::bitsOf(b));
    return fastmath::fromBits(fastmath::toUnsigned(ia < ib ? ib : ia));
}

// The curves below on a float or on every lane of a Float4, with the same operations.
template <class T> [[gnu::always_inline]] inline T meanSquareLevelDb(T meanSquare) {
    // 10 log10(max(1e-12, 2 ms)), the doubling done in the log's exponent.
    return 10.0f * fastmath::log10<1>(atLeast(0.5f * 1e-12f, meanSquare));
}

// meanSquareLevelDb on lanes of finite mean squares with their sign bits clear: the same lanes,
// the floor taken by maxOfNonNegative.
[[gnu::always_inline]] inline Float4 nonNegativeMeanSquareLevelDb(Float4 meanSquare) {
    return 10.0f * fastmath::log10<1>(maxOfNonNegative(Float4{} + 0.5f * 1e-12f, meanSquare));
}

template <class T> [[gnu::always_inline]] inline T kneeReductionDb(T over, T slope, T knee) {
    const T above = -slope * over;
    const T hard = over > 0.0f ? above : 0.0f;
    const T q = over + 0.5f * knee;
    // The factor does not wait for the level, so a chain through the curve has no division. Not
    // used when knee is 0.
    const T inKnee = q * q * (-slope / (2.0f * knee));
    const T soft = 2.0f * over < -knee ? 0.0f : (2.0f * over > knee ? above : inKnee);
    return knee > 0.0f ? soft : hard;
}

// The knee's reduction for `over` dB above the threshold, no deeper than kMaxReductionDb.
template <class T> [[gnu::always_inline]] inline T reductionTargetDb(T over, T slope, T knee) {
    return atLeast(-kMaxReductionDb, kneeReductionDb<T>(over, slope, knee));
}

// reductionTargetDb for one value, its choices made as branches (the same values): a loop whose
// next level waits for this reduction takes the one branch the processor predicts instead of
// waiting for selects between every form.
[[gnu::always_inline]] inline float reductionTargetDbBranching(float over, float slope,
                                                               float knee) {
    const float above = -slope * over;
    float r = 0.0f;
    if (knee > 0.0f) {
        if (2.0f * over < -knee)
            r = 0.0f;
        else if (2.0f * over > knee)
            r = above;
        else {
            const float q = over + 0.5f * knee;
            r = q * q * (-slope / (2.0f * knee));
        }
    } else if (over > 0.0f) {
        r = above;
    }
    return atLeast(-kMaxReductionDb, r);
}

template <class T>
[[gnu::always_inline]] inline T gainTargetDb(T meanSquare, T threshold, T slope, T knee) {
    return reductionTargetDb<T>(meanSquareLevelDb(meanSquare) - threshold, slope, knee);
}

} // namespace gaincomputer

// DbToGainNearPrevious on every lane of a vector, each lane with its own previous power of two:
// the same operations per lane, so the same bits, with one branch for all lanes where the argument
// leaves its range or a power changes, so that a loop whose next gains wait for these waits for
// neither the argument's hold nor the power.
struct DbToGainLanesNearPrevious {
    Float4 power{};

    [[gnu::always_inline]] PowerScaled<Float4> operator()(Float4 db) {
        const Float4 y = db * 0.115129255f;
        const fastmath::Int4 inRange = (y > -87.0f) & (y < 88.0f);
        Float4 x = y;
        if (__builtin_expect((inRange[0] & inRange[1] & inRange[2] & inRange[3]) == 0, 0))
            x = fastmath::expArgument(y);
        const Float4 n = fastmath::expPower(x);
        PowerScaled<Float4> g = fastmath::expSeries(x, power);
        const fastmath::Int4 moved =
            fastmath::toSigned(fastmath::bitsOf(n)) != fastmath::toSigned(fastmath::bitsOf(power));
        if (__builtin_expect((moved[0] | moved[1] | moved[2] | moved[3]) != 0, 0)) {
            power = n;
            g = fastmath::expSeries(x, n);
        }
        return g;
    }
};

// Level in dB of a mean square, read as twice the mean square so that a sine reads its peak
// level. Floored at 1e-12 (-120 dB).
inline float meanSquareLevelDb(float meanSquare) {
    return gaincomputer::meanSquareLevelDb(meanSquare);
}

// Reduction in dB (<= 0) for `over` dB above the threshold: -slope * over above the knee, 0 below
// it, and -slope * (over + knee / 2)^2 / (2 knee) inside a knee of width `knee` dB centred on the
// threshold. A knee of 0 is hard: reduction starts above the threshold.
inline float kneeReductionDb(float over, float slope, float knee) {
    return gaincomputer::kneeReductionDb(over, slope, knee);
}

// Target gain state in dB for a detector's mean square: the level through the knee curve, no
// deeper than kMaxReductionDb.
inline float gainTargetDb(float meanSquare, float threshold, float slope, float knee) {
    return gaincomputer::gainTargetDb(meanSquare, threshold, slope, knee);
}

// out[i] = gainTargetDb(meanSquare[i], threshold[i], slope[i], knee[i]) for i < len, eight at a
// time; the second form has one knee for the chunk. `out` may be `meanSquare`. Every value goes
// through the same operations as gainTargetDb's, with no fused multiply-add in any build.
void gainTargetsDb(const float* meanSquare, const float* threshold, const float* slope,
                   const float* knee, float* out, int len);
void gainTargetsDb(const float* meanSquare, const float* threshold, const float* slope, float knee,
                   float* out, int len);

} // namespace orv
