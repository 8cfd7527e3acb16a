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
        const T e = fastmath::magnitude(hp);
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

    // added() for eight values at a time, each lane's result that of added() to the bit. The
    // tanh's two forms are computed only where a lane needs them: its series for arguments below
    // 0.4, its exponential form for the others.
    [[gnu::always_inline]] static Float8 added(Float8 hp, Float8 env, Float8 rms, float k,
                                               float level) {
        return addedWith(hp, compression(env, rms, level), rms, k, level);
    }

    // The additions for a run of n values: out[i] = added(hp[i], env[i], sqrt(ms[i]), k, level),
    // the roots taken in place in ms, eight additions at a time and the rest one by one. `out`
    // may be `hp`. Each block's compression terms are worked out in a loop of their own before
    // its additions: the two loops' chains are shorter than the whole, so more of them overlap.
    [[gnu::always_inline]] static void addedRun(const float* hp, const float* env, float* ms,
                                                float* out, int n, float k, float level) {
        sqrts(ms, ms, n);
        constexpr int kBlock = 128;
        float power[kBlock];
        int i = 0;
        while (i + 8 <= n) {
            const int end = i + std::min(kBlock, (n - i) / 8 * 8);
            // Four groups of eight at a time: their chains are independent, so a build that
            // schedules instructions can interleave them.
            int j = i;
            for (; j + 32 <= end; j += 32) {
                Float8 group[4];
                for (int g = 0; g < 4; ++g)
                    group[g] = compression(loadFloats<Float8>(env + j + 8 * g),
                                           loadFloats<Float8>(ms + j + 8 * g), level);
                for (int g = 0; g < 4; ++g)
                    storeFloats(power + (j - i) + 8 * g, group[g]);
            }
            for (; j < end; j += 8)
                storeFloats(power + (j - i), compression(loadFloats<Float8>(env + j),
                                                         loadFloats<Float8>(ms + j), level));
            for (j = i; j < end; j += 8)
                storeFloats(out + j, addedWith(loadFloats<Float8>(hp + j),
                                               loadFloats<Float8>(power + (j - i)),
                                               loadFloats<Float8>(ms + j), k, level));
            i = end;
        }
        for (; i < n; ++i)
            out[i] = added(hp[i], env[i], ms[i], k, level);
    }

    void reset() {
        env = 0.0f;
        ms = 0.0f;
    }

private:
    // max(0.00003, level rms) of eight values: the level the additions are compressed above.
    [[gnu::always_inline]] static Float8 referenceOf(Float8 rms, float level) {
        const Float8 scaled = level * rms;
        return 0.00003f < scaled ? scaled : 0.00003f;
    }
    // The compression term of added(), powApprox(env / ref, 0.7), of eight values.
    [[gnu::always_inline]] static Float8 compression(Float8 env, Float8 rms, float level) {
        return powApprox(env / referenceOf(rms, level), 0.7f);
    }
    // added() of eight values given their compression terms.
    [[gnu::always_inline]] static Float8 addedWith(Float8 hp, Float8 power, Float8 rms, float k,
                                                   float level) {
        const Float8 ref = referenceOf(rms, level);
        const Float8 L = 1.4f * k * ref + 1e-9f;
        const Float8 x = k * hp / (1.0f + power) / L;
        return L * tanhApprox(x);
    }
};

} // namespace orv
