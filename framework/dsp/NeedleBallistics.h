#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <type_traits>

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

// a * b rounded on its own: a scalar product is never fused with the sum it feeds, also inside
// loops built to fuse multiply-adds, so that a needle stepped there moves as anywhere else. (The
// vector lanes of stepNeedles are stepped only where nothing fuses.)
template <class T> [[gnu::always_inline]] inline T unfusedProduct(T a, T b) {
    T p = a * b;
#if defined(__SSE__)
    if constexpr (std::is_floating_point_v<T>) __asm__("" : "+x"(p));
#elif defined(__aarch64__)
    if constexpr (std::is_floating_point_v<T>) __asm__("" : "+w"(p));
#endif
    return p;
}

// One step of a needle as a linear map on s = (pos, vel), s' = M s + u t, and two steps,
// s'' = M^2 s + M u t0 + u t1, whose chain from one state to the next is one multiply and two adds
// instead of two steps' worth; in double, or on every lane of a vector of doubles (one needle a
// lane, the same operations).
template <class T> struct NeedleStepMapOf {
    // M = [[m00, m01], [m10, m11]], u = (u0, u1); M^2 = [[q00, q01], [q10, q11]], M u = (w0, w1).
    T m00, m01, m10, m11, u0, u1;
    T q00, q01, q10, q11, w0, w1;

    // From a needle's time step, damping and spring.
    [[gnu::always_inline]] void set(T dt, T c, T k) {
        auto mul = [](T x, T y) __attribute__((always_inline)) {
            return unfusedProduct(x, y);
        };
        const T a = 1.0 - mul(c, dt);
        const T b = mul(k, dt);
        m00 = 1.0 - mul(b, dt), m01 = mul(a, dt), m10 = -b, m11 = a;
        u0 = mul(b, dt), u1 = b;
        q00 = mul(m00, m00) + mul(m01, m10), q01 = mul(m00, m01) + mul(m01, m11);
        q10 = mul(m10, m00) + mul(m11, m10), q11 = mul(m10, m01) + mul(m11, m11);
        w0 = mul(m00, u0) + mul(m01, u1), w1 = mul(m10, u0) + mul(m11, u1);
    }

    // Two steps, toward t0 and then t1.
    [[gnu::always_inline]] void two(T& p, T& v, T t0, T t1) const {
        const T np = unfusedProduct(q00, p) + unfusedProduct(q01, v) +
                     (unfusedProduct(w0, t0) + unfusedProduct(u0, t1));
        const T nv = unfusedProduct(q10, p) + unfusedProduct(q11, v) +
                     (unfusedProduct(w1, t0) + unfusedProduct(u1, t1));
        p = np;
        v = nv;
    }
    // One step toward t.
    [[gnu::always_inline]] void one(T& p, T& v, T t) const {
        const T np = unfusedProduct(m00, p) + unfusedProduct(m01, v) + unfusedProduct(u0, t);
        const T nv = unfusedProduct(m10, p) + unfusedProduct(m11, v) + unfusedProduct(u1, t);
        p = np;
        v = nv;
    }
};

// A needle stepped toward one gain at a time from inside another loop, with stepNeedle's motion
// over the same gains: two steps at once from the first gain on, and a last odd gain alone when
// the run ends.
class NeedleRun {
public:
    explicit NeedleRun(const NeedleBallistics& needle) : p(needle.pos), v(needle.vel) {
        map.set(needle.dt, needle.c, needle.k);
    }
    // Gain i of the run, i counted from 0 (so its parity is its last bit).
    [[gnu::always_inline]] void take(int i, float gain) {
        if (i < 0) __builtin_unreachable();
        if (i % 2 == 1)
            map.two(p, v, held, gain);
        else
            held = gain;
    }
    // The last odd gain of a run of `len`, and the state back into the needle.
    void finish(NeedleBallistics& needle, int len) {
        if (len % 2 == 1) map.one(p, v, held);
        needle.pos = static_cast<float>(p);
        needle.vel = static_cast<float>(v);
    }

private:
    NeedleStepMapOf<double> map;
    double p, v;
    float held = 0.0f;
};

// Steps a needle over `len` samples: toward gains[i] (a gain-reduction needle resting at 1), or,
// with `showOutput`, toward the largest magnitude of the `channels` outputs times `scale` (then
// `gains` may be null).
//
// The same motion as len calls of step(), two samples at a time through NeedleStepMapOf. The state
// is held in double inside the call; the result departs from step()'s by the rounding of the
// float steps (a few units in the last place).
inline void stepNeedle(NeedleBallistics& needle, const float* gains, const float* const* out,
                       int channels, int len, bool showOutput, float scale) {
    NeedleStepMapOf<double> map;
    map.set(needle.dt, needle.c, needle.k);
    double p = needle.pos, v = needle.vel;
    // Each kind of target in a loop of its own, so that neither loop asks which it is.
    auto run = [&](auto target) __attribute__((always_inline)) {
        int i = 0;
        for (; i + 1 < len; i += 2)
            map.two(p, v, target(i), target(i + 1));
        if (i < len) map.one(p, v, target(i));
    };
    if (showOutput)
        run([&](int i) {
            float peak = 0.0f;
            for (int c = 0; c < channels; ++c)
                peak = std::max(peak, std::fabs(out[c][i]));
            return peak * scale;
        });
    else
        run([&](int i) { return gains[i]; });
    needle.pos = static_cast<float>(p);
    needle.vel = static_cast<float>(v);
}

// Steps up to four needles over `len` samples toward their gains (needle n toward gains[n][i])
// in the lanes of one vector of doubles: each moves exactly as through stepNeedle.
template <std::size_t N>
inline void stepNeedles(const std::array<NeedleBallistics*, N>& needles,
                        const std::array<const float*, N>& gains, int len) {
    static_assert(N <= 4);
    using Lanes = double __attribute__((vector_size(32)));
    Lanes dt{}, c{}, k{}, p{}, v{};
    for (std::size_t n = 0; n < N; ++n) {
        dt[n] = needles[n]->dt;
        c[n] = needles[n]->c;
        k[n] = needles[n]->k;
        p[n] = needles[n]->pos;
        v[n] = needles[n]->vel;
    }
    NeedleStepMapOf<Lanes> map;
    map.set(dt, c, k);
    // Always inlined, like the map's steps: no vector of doubles crosses a call.
    auto targets = [&](int i) __attribute__((always_inline)) {
        Lanes t{};
        for (std::size_t n = 0; n < N; ++n)
            t[n] = gains[n][i];
        return t;
    };
    int i = 0;
    for (; i + 1 < len; i += 2)
        map.two(p, v, targets(i), targets(i + 1));
    if (i < len) map.one(p, v, targets(i));
    for (std::size_t n = 0; n < N; ++n) {
        needles[n]->pos = static_cast<float>(p[n]);
        needles[n]->vel = static_cast<float>(v[n]);
    }
}

} // namespace orv
