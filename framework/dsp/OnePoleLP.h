#pragma once

#include <algorithm>
#include <cmath>
#include <numbers>

namespace orv {

// Trapezoidal (zero-delay) one-pole low-pass. Used for band splits, sidechain
// filters and top-end roll-offs.
struct OnePoleLP {
    float state = 0.0f; // integrator state
    float coef = 0.0f;  // G = g / (1 + g), g = tan(pi * fc / rate)

    // The cut-off is held at or below 0.49 * rate so the tangent stays finite.
    void set(double fc, double rate) {
        const double g = std::tan(std::numbers::pi * std::min(fc, 0.49 * rate) / rate);
        coef = static_cast<float>(g / (1.0 + g));
    }

    float process(float x) {
        const float v = (x - state) * coef;
        const float y = state + v;
        state = y + v;
        return y;
    }

    void reset() { state = 0.0f; }
};

} // namespace orv
