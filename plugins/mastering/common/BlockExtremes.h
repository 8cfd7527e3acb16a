// The least and the largest of a run of values as the meters take them: std::min or std::max from
// a held value, one value after another, here with four running extremes side by side. A value
// takes an extreme's place only when strictly beyond it (a NaN never does), so the result is the
// one-by-one form's whatever the order, down to the sign of a zero.
#pragma once

#include "framework/dsp/FastMath.h"

#include <algorithm>
#include <cmath>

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

} // namespace orv
