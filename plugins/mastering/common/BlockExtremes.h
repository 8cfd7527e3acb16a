// The least and the largest of a run of values as the meters take them: std::min or std::max from
// a held value, one value after another, here with four running extremes side by side. A value
// takes an extreme's place only when strictly beyond it (a NaN never does), so the result is the
// one-by-one form's whatever the order, down to the sign of a zero.
#pragma once

#include "framework/dsp/FastMath.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace orv {

namespace block_extremes {

template <bool Least, bool Magnitude>
[[gnu::always_inline]] inline float reduce(float held, const float* v, int n) {
    const auto take = [](float extreme, float x) {
        return Least ? std::min(extreme, x) : std::max(extreme, x);
    };
    int i = 0;
    if (n >= 4) {
        Float4 m = Float4{} + held;
        for (; i + 4 <= n; i += 4) {
            Float4 x = loadFloat4(v + i);
            if constexpr (Magnitude) x = fastmath::magnitude(x);
            if constexpr (Least)
                m = x < m ? x : m;
            else
                m = m < x ? x : m;
        }
        for (int lane = 0; lane < 4; ++lane)
            held = take(held, m[lane]);
    }
    for (; i < n; ++i)
        held = take(held, Magnitude ? std::fabs(v[i]) : v[i]);
    return held;
}

} // namespace block_extremes

// std::min(held, v[i]) for i = 0 .. n-1 in turn.
inline float leastOf(float held, const float* v, int n) {
    return block_extremes::reduce<true, false>(held, v, n);
}

// std::max(held, std::fabs(v[i])) for i = 0 .. n-1 in turn.
inline float largestMagnitudeOf(float held, const float* v, int n) {
    return block_extremes::reduce<false, true>(held, v, n);
}

// std::min(held, 20 log10(max(1e-9, gains[i])) * scale) for i = 0 .. n-1 in turn, for a scale
// of 0 or more: the dB of the least gain only, as the conversion never falls as the gain rises
// (FastMath.Log10NeverFallsAsItsInputRises) and a value takes the held one's place only
// when strictly below it, so that no zero's sign is in question.
inline float leastReductionDb(float held, const float* gains, int n, float scale) {
    if (n <= 0) return held;
    // The least of max(1e-9, gain), four running minima side by side: every value is a number of
    // at least 1e-9, so the order cannot matter.
    constexpr float kFloor = 1e-9f;
    Float4 m = Float4{} + std::numeric_limits<float>::infinity();
    int i = 0;
    for (; i + 4 <= n; i += 4) {
        const Float4 g = loadFloat4(gains + i);
        const Float4 x = kFloor < g ? g : Float4{} + kFloor;
        m = x < m ? x : m;
    }
    float least = std::min({m[0], m[1], m[2], m[3]});
    for (; i < n; ++i)
        least = std::min(least, std::max(kFloor, gains[i]));
    return std::min(held, 20.0f * log10Approx(least) * scale);
}

} // namespace orv
