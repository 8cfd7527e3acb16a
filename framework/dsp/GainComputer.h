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
// the floor taken by maxOfNonNegative. The log's exact product of the exponent and log10(2)'s
// high part is worked out beside its polynomial and added to it rather than fused with the sum:
// the same value, one step shorter for a chain through the level.
[[gnu::always_inline]] inline Float4 nonNegativeMeanSquareLevelDb(Float4 meanSquare) {
    const auto s = fastmath::log10Split<1>(maxOfNonNegative(Float4{} + 0.5f * 1e-12f, meanSquare));
    const Float4 p = fastmath::log10Polynomial(s.t);
    const Float4 high = fastmath::opaque(s.e * fastmath::kLog10Of2High);
    return 10.0f * ((s.t * p + s.e * fastmath::kLog10Of2Low) + high);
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

// The reduction of a level `over` dB above the threshold inside a knee of width `knee`, q q factor
// with q = over + knee / 2 and the knee's factor -slope / (2 knee). Half the knee is exact, so
// adding it unfused gives the fused sum, a step sooner.
template <class T>
[[gnu::always_inline]] inline T insideKneeReductionDb(T over, float knee, T factor) {
    const T q = over + fastmath::opaque(0.5f * knee);
    return q * q * factor;
}

// kneeReductionDb for one value, its choices made as branches (the same values), with the knee's
// factor -slope / (2 knee) worked out ahead (kneeFactors): a loop whose next level waits for this
// reduction takes the one branch the processor predicts instead of waiting for selects between
// every form.
[[gnu::always_inline]] inline float kneeReductionDbBranching(float over, float slope, float knee,
                                                             float factor) {
    const float above = -slope * over;
    float r = 0.0f;
    if (knee > 0.0f) {
        if (2.0f * over < -knee)
            r = 0.0f;
        else if (2.0f * over > knee)
            r = above;
        else
            r = insideKneeReductionDb(over, knee, factor);
    } else if (over > 0.0f) {
        r = above;
    }
    return r;
}

// factor[i] = -slope[i] / (2 knee[i]) for i < len, the knee's factor of the branching form, for a
// loop that takes it from here rather than dividing per sample (a knee of 0 gives a factor that
// is never used).
inline void kneeFactors(const float* slope, const float* knee, float* factor, int len) {
    for (int i = 0; i < len; ++i)
        factor[i] = -slope[i] / (2.0f * knee[i]);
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
//
// The reduction's products of the power and ln 2's two parts are worked out when the power
// changes: the high part's is always exact, and the low part's is for the powers that are 0 or a
// power of two. An exact product subtracted unfused gives the fused difference's value, so the
// reduction then takes two subtractions where the fused form takes two multiply-adds, each a step
// longer.
struct DbToGainLanesNearPrevious {
    Float4 power{};
    Float4 high{}; // power ln2_high
    Float4 low{};  // power ln2_low, rounded
    bool lowExact = true;

    [[gnu::always_inline]] PowerScaled<Float4> operator()(Float4 db) {
        const Float4 y = db * fastmath::kDbToExp;
        const fastmath::Int4 inRange = (y > -87.0f) & (y < 88.0f);
        Float4 x = y;
        if (__builtin_expect(!fastmath::allLanes(inRange), 0)) x = fastmath::expArgument(y);
        const Float4 n = fastmath::expPower(x);
        PowerScaled<Float4> g = series(x);
        const fastmath::Int4 moved =
            fastmath::toSigned(fastmath::bitsOf(n)) != fastmath::toSigned(fastmath::bitsOf(power));
        if (__builtin_expect(fastmath::anyLane(moved), 0)) {
            setPower(n);
            g = series(x);
        }
        return g;
    }

private:
    // fastmath::expSeries(x, power) to the bit.
    [[gnu::always_inline]] PowerScaled<Float4> series(Float4 x) const {
        const Float4 f = __builtin_expect(lowExact, 1) ? (x - high) - low
                                                       : (x - high) - power * fastmath::kLn2Low;
        return fastmath::expReduced(f, power);
    }
    void setPower(Float4 n) {
        power = n;
        high = fastmath::opaque(n * fastmath::kLn2High);
        low = fastmath::opaque(n * fastmath::kLn2Low);
        const Double4 wide = widen(n) * static_cast<double>(fastmath::kLn2Low);
        const Double4 rounded = widen(low);
        lowExact = wide[0] == rounded[0] && wide[1] == rounded[1] && wide[2] == rounded[2] &&
                   wide[3] == rounded[3];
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
