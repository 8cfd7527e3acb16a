#pragma once

#include <algorithm>
#include <cmath>

namespace orv {

// Rational approximation of tanh, exact +-1 at the +-3 clamp (continuous there).
inline float RationalTanh(float u) {
    u = std::clamp(u, -3.0f, 3.0f);
    const float u2 = u * u;
    return u * (27.0f + u2) / (27.0f + 9.0f * u2);
}

// RationalTanh on every lane of a float vector, in place, with the same operations as on a float:
// each lane gets the float form's result bit for bit, and a loop over a chunk runs without
// branches. (In and out by reference, so that no wide vector crosses a call.)
template <class V> [[gnu::always_inline]] inline void rationalTanhLanes(V& u) {
    u = u < -3.0f ? V{} - 3.0f : (3.0f < u ? V{} + 3.0f : u);
    const V u2 = u * u;
    u = u * (27.0f + u2) / (27.0f + 9.0f * u2);
}

// Pass-through up to the threshold t, a tanh knee of width w above it; the
// output magnitude approaches t + w.
inline float KneeClip(float x, float t, float w) {
    const float m = std::fabs(x);
    if (m <= t) return x;
    return std::copysign(t + w * std::tanh((m - t) / w), x);
}

} // namespace orv
