// Second-order low-pass, high-pass and allpass sections in the classic cookbook form (bilinear
// transform with the corner pre-warped through sin and cos of w0 = 2 pi f / rate), in double.
#pragma once

#include "framework/dsp/Biquad.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace orv::cookbook {

// Corners are held to this fraction of the rate: at or above Nyquist the bilinear design puts a
// pole outside the unit circle (a2 > 1).
inline constexpr double kMaxCornerRatio = 0.49;

struct Corner {
    double cosW;
    double alpha;
};

inline Corner corner(double hz, double q, double rate) {
    const double w0 = 2.0 * std::numbers::pi * std::min(hz, kMaxCornerRatio * rate) / rate;
    return {std::cos(w0), std::sin(w0) / (2.0 * q)};
}

inline Biquad lowPass(double hz, double q, double rate) {
    const auto [c, alpha] = corner(hz, q, rate);
    const double n = 1.0 + alpha;
    return {(1.0 - c) / 2.0 / n, (1.0 - c) / n, (1.0 - c) / 2.0 / n, -2.0 * c / n,
            (1.0 - alpha) / n};
}

inline Biquad highPass(double hz, double q, double rate) {
    const auto [c, alpha] = corner(hz, q, rate);
    const double n = 1.0 + alpha;
    return {(1.0 + c) / 2.0 / n, -(1.0 + c) / n, (1.0 + c) / 2.0 / n, -2.0 * c / n,
            (1.0 - alpha) / n};
}

inline Biquad allPass(double hz, double q, double rate) {
    const auto [c, alpha] = corner(hz, q, rate);
    const double n = 1.0 + alpha;
    return {(1.0 - alpha) / n, -2.0 * c / n, 1.0, -2.0 * c / n, (1.0 - alpha) / n};
}

} // namespace orv::cookbook
