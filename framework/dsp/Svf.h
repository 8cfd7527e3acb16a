#pragma once

#include <cmath>
#include <numbers>

namespace orv {

// Trapezoidal (zero-delay-feedback) state-variable filter with a fixed,
// Butterworth-like damping. One process() call updates the low-pass,
// band-pass and high-pass outputs together.
struct Svf {
    static constexpr float kDamping = 1.41422713f;

    float ic1eq = 0.0f;
    float ic2eq = 0.0f;
    float k = kDamping;
    float a1 = 0.0f;
    float a2 = 0.0f;
    float a3 = 0.0f;
    float lp = 0.0f;
    float bp = 0.0f;
    float hp = 0.0f;

    // fc must stay below rate / 2. Leaves the state alone, so cut-off changes
    // do not click.
    void set(double fc, double rate) {
        const float g = static_cast<float>(std::tan(std::numbers::pi * fc / rate));
        k = kDamping;
        a1 = 1.0f / (1.0f + g * (g + k));
        a2 = g * a1;
        a3 = g * a2;
    }

    // Takes another filter's coefficients: one design serves several states.
    void copyCoefficients(const Svf& other) {
        k = other.k;
        a1 = other.a1;
        a2 = other.a2;
        a3 = other.a3;
    }

    void process(float x) {
        const float m3 = x - ic2eq;
        const float m1 = a1 * ic1eq + a2 * m3;
        const float m2 = ic2eq + a2 * ic1eq + a3 * m3;
        ic1eq = 2.0f * m1 - ic1eq;
        ic2eq = 2.0f * m2 - ic2eq;
        lp = m2;
        bp = m1;
        hp = x - k * m1 - m2;
    }

    void reset() {
        ic1eq = ic2eq = 0.0f;
        lp = bp = hp = 0.0f;
    }
};

} // namespace orv
