#pragma once

#include <algorithm>
#include <cmath>

namespace orv {

// Mass-spring model of a moving-coil meter needle, stepped once per sample (semi-implicit Euler)
// so that its overshoot and fall do not depend on the host or the panel's frame rate. The unit
// reads `pos` in dB through needleDb (MeterConversions.h).
struct NeedleBallistics {
    // 13.5 rad/s with damping ratio 0.81: slightly under-damped.
    static constexpr float kSpring = 182.25f;
    static constexpr float kDamping = 21.87f;

    float pos = 0.0f;
    float vel = 0.0f;
    float k = kSpring;
    float c = kDamping;
    float dt = 0.0f;

    // Constants for stepping at rate; the needle comes to rest at 0.
    void set(double rate, float spring = kSpring, float damping = kDamping) {
        k = spring;
        c = damping;
        dt = static_cast<float>(1.0 / rate);
        reset();
    }

    void reset() { pos = vel = 0.0f; }

    void step(float target) {
        vel += ((target - pos) * k - c * vel) * dt;
        pos += vel * dt;
    }
};

// Output-level needles are driven by the largest output magnitude times kNeedlePeakToVu times the
// metering mode's scale, so that a sine at -18 dBFS RMS (or -8, -10) reads 0 dB.
inline constexpr float kNeedlePeakToVu = 1.1107f;
inline constexpr float kNeedleScale18Db = 7.943283f;
inline constexpr float kNeedleScale8Db = 2.5118864f;
inline constexpr float kNeedleScale10Db = 3.1622777f;

// Steps a needle over `len` samples: toward gains[i] (a gain-reduction needle resting at 1), or,
// with `showOutput`, toward the largest magnitude of the `channels` outputs times `scale` (then
// `gains` may be null).
inline void stepNeedle(NeedleBallistics& needle, const float* gains, const float* const* out,
                       int channels, int len, bool showOutput, float scale) {
    NeedleBallistics local = needle;
    for (int i = 0; i < len; ++i) {
        if (!showOutput) {
            local.step(gains[i]);
            continue;
        }
        float peak = 0.0f;
        for (int c = 0; c < channels; ++c)
            peak = std::max(peak, std::fabs(out[c][i]));
        local.step(peak * scale);
    }
    needle = local;
}

} // namespace orv
