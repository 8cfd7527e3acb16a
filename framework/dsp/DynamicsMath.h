// Small conversions shared by the dynamics engines: one-pole coefficients from time constants and
// percent controls as fractions.
#pragma once

#include <algorithm>
#include <cmath>

namespace orv {

// 1 - exp(-1 / (seconds * rate)), in double so that long time constants keep their precision.
inline float onePoleCoef(double seconds, double rate) {
    return static_cast<float>(-std::expm1(-1.0 / (seconds * rate)));
}

// A percent control as a fraction: negatives count as 0, 100 and above as exactly 1.
inline float percentFraction(float percent) {
    const float x = std::max(0.0f, percent);
    return x < 100.0f ? 0.01f * x : 1.0f;
}

} // namespace orv
