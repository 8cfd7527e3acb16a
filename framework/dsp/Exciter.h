#pragma once

#include "framework/dsp/FastMath.h"

#include <algorithm>
#include <cmath>

namespace orv {

// Level-dependent harmonic adder for one channel and band: returns the amount
// to add to the band's output. Quiet material gets about k * hp; as the band's
// own envelope rises above the reference level the addition is compressed,
// and L bounds it.
struct Exciter {
    float env = 0.0f;     // peak follower of |hp|
    float ms = 0.0f;      // mean square of the reference signal
    float attack = 0.0f;  // 1.5 ms
    float release = 0.0f; // 80 ms
    float msCoef = 0.0f;  // 300 ms

    // rate is the rate the exciter runs at.
    void set(double rate) {
        attack = static_cast<float>(1.0 - std::exp(-1.0 / (0.0015 * rate)));
        release = static_cast<float>(1.0 - std::exp(-1.0 / (0.08 * rate)));
        msCoef = static_cast<float>(1.0 - std::exp(-1.0 / (0.3 * rate)));
    }

    // k: excess gain (linear gain - 1); level: the use's linear reference factor.
    float process(float hp, float reference, float k, float level) {
        track(hp, reference);
        return added(hp, env, std::sqrt(ms), k, level);
    }

    // The followers (mean square of the reference, envelope of hp) taking in one sample; alone,
    // they keep running while a use adds nothing.
    void track(float hp, float reference) {
        follow(env, ms, hp, reference, attack, release, msCoef);
    }

    // The followers' law for one sample, on floats or on the lanes of a vector of them (each lane
    // its own followers).
    template <class T>
    [[gnu::always_inline]] static void follow(T& env, T& ms, T hp, T reference, T attack, T release,
                                              T msCoef) {
        ms += (reference * reference - ms) * msCoef;
        const T e = magnitude(hp);
        env += (e - env) * (env < e ? attack : release);
    }

    // What process() adds for hp with the followers at env and sqrt(ms) = rms. A pure function
    // without branches or library calls, so that a use can track a run of samples first and then
    // compute their additions in one vectorised loop.
    static float added(float hp, float env, float rms, float k, float level) {
        const float ref = std::max(0.00003f, level * rms);
        const float L = 1.4f * k * ref + 1e-9f;
        return L * tanhApprox(k * hp / (1.0f + powApprox(env / ref, 0.7f)) / L);
    }

    void reset() {
        env = 0.0f;
        ms = 0.0f;
    }

private:
    static float magnitude(float x) { return std::fabs(x); }
    [[gnu::always_inline]] static Float8 magnitude(Float8 x) {
        return fastmath::fromBits(fastmath::bitsOf(x) & 0x7FFFFFFFu);
    }
};

} // namespace orv
