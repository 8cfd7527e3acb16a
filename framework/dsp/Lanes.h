// Up to four copies of the per-sample blocks (half-band pair, DC blocker, one-pole low-pass, tube
// stage, conditioning saturation) run side by side in the four lanes of one SIMD vector, e.g. the
// wet and dry paths of two channels. A lane block gathers the states of up to four block objects,
// runs them with the same operations in the same order as the objects' own process calls (so the
// results are identical), and scatters the states back. A null object is a lane that starts from
// zeros and is not written back.
#pragma once

#include "framework/dsp/DcBlocker.h"
#include "framework/dsp/FastMath.h"
#include "framework/dsp/HalfbandOversampler2x.h"
#include "framework/dsp/OnePoleLP.h"
#include "framework/dsp/TubeStage.h"

#include <array>
#include <cstdint>
#include <utility>

// Lambdas handed to the lane blocks' loops, inlined into each build of the loop.
#define ORV_LANES_INLINE __attribute__((always_inline))

namespace orv::lanes {

inline constexpr int kLanes = 4;
using Vec = Float4;
using Mask = std::int32_t __attribute__((vector_size(16)));

template <class T> using Objects = std::array<T*, kLanes>;

inline Vec splat(float v) {
    return Vec{v, v, v, v};
}

// Lane by lane: m ? a : b (m all ones or all zeros per lane).
inline Vec select(Mask m, Vec a, Vec b) {
    return m ? a : b;
}

// Gathers field `f` of the objects into a vector (0 for null objects), and scatters it back.
template <class T, class F> Vec gather(const Objects<T>& objs, F f) {
    Vec v = splat(0.0f);
    for (int l = 0; l < kLanes; ++l)
        if (objs[l]) v[l] = f(*objs[l]);
    return v;
}
template <class T, class F> void scatter(const Objects<T>& objs, Vec v, F f) {
    for (int l = 0; l < kLanes; ++l)
        if (objs[l]) f(*objs[l]) = v[l];
}

// Lane by lane: u < lo ? lo : (hi < u ? hi : u), std::clamp's result (a NaN passes), as one
// minimum and one maximum where the processor has them (the order of the operands keeps the
// result).
inline Vec clamp(Vec u, float lo, float hi) {
    return fastmath::greaterOr(splat(lo), fastmath::lessOr(splat(hi), u));
}

// RationalTanh on every lane.
inline Vec rationalTanh(Vec u) {
    u = clamp(u, -3.0f, 3.0f);
    const Vec u2 = u * u;
    return u * (27.0f + u2) / (27.0f + 9.0f * u2);
}

// TubeStage::process on every lane.
inline Vec tube(const TubeStage& t, Vec x) {
    const Vec u = x / t.drive + t.bias;
    return t.drive * t.norm * (rationalTanh(u) - t.rtBias);
}

// The half-band pair on four lanes. Its two all-pass chains (A and B) are independent, so they
// run side by side in one vector of eight lanes (A in lanes 0-3, B in 4-7): one 256-bit register
// where the processor has them, two 128-bit ones otherwise, the same operations on every lane.
struct HalfbandLanes {
    using Oversampler = HalfbandOversampler2x;
    static constexpr int kSections = Oversampler::kSections;
    using Vec8 = float __attribute__((vector_size(32)));

    struct Chains {
        Vec8 x1; // each chain's previous input
        std::array<Vec8, kSections> y1;
    };

    Chains upAB, downAB;
    Vec held;

    void load(const Objects<Oversampler>& objs) {
        for (auto [lanes, chains] : pairs())
            for (int l = 0; l < kLanes; ++l) {
                Oversampler* o = objs[l];
                (this->*lanes).x1[l] = o ? (o->*chains).x1[0] : 0.0f;
                (this->*lanes).x1[kLanes + l] = o ? (o->*chains).x1[1] : 0.0f;
                for (int i = 0; i < kSections; ++i) {
                    (this->*lanes).y1[i][l] = o ? (o->*chains).y1[i][0] : 0.0f;
                    (this->*lanes).y1[i][kLanes + l] = o ? (o->*chains).y1[i][1] : 0.0f;
                }
            }
        held = gather(objs, [](Oversampler& o) { return o.held; });
    }

    void store(const Objects<Oversampler>& objs) const {
        for (auto [lanes, chains] : pairs())
            for (int l = 0; l < kLanes; ++l) {
                Oversampler* o = objs[l];
                if (!o) continue;
                (o->*chains).x1[0] = (this->*lanes).x1[l];
                (o->*chains).x1[1] = (this->*lanes).x1[kLanes + l];
                for (int i = 0; i < kSections; ++i) {
                    (o->*chains).y1[i][0] = (this->*lanes).y1[i][l];
                    (o->*chains).y1[i][1] = (this->*lanes).y1[i][kLanes + l];
                }
            }
        scatter(objs, held, [](Oversampler& o) -> float& { return o.held; });
    }

    // Lanes outside m take their states from `before`.
    void keep(Mask m, const HalfbandLanes& before) {
        using Mask8 = std::int32_t __attribute__((vector_size(32)));
        const Mask8 m8 = __builtin_shufflevector(m, m, 0, 1, 2, 3, 0, 1, 2, 3);
        for (auto chains : {&HalfbandLanes::upAB, &HalfbandLanes::downAB}) {
            (this->*chains).x1 = m8 ? (this->*chains).x1 : (before.*chains).x1;
            for (int i = 0; i < kSections; ++i)
                (this->*chains).y1[i] = m8 ? (this->*chains).y1[i] : (before.*chains).y1[i];
        }
        held = select(m, held, before.held);
    }

    std::pair<Vec, Vec> up(Vec x) {
        Vec8 v = __builtin_shufflevector(x, x, 0, 1, 2, 3, 0, 1, 2, 3);
        run(upAB, v);
        return {__builtin_shufflevector(v, v, 0, 1, 2, 3),
                __builtin_shufflevector(v, v, 4, 5, 6, 7)};
    }

    Vec down(Vec s0, Vec s1) {
        Vec8 v = __builtin_shufflevector(s0, held, 0, 1, 2, 3, 4, 5, 6, 7);
        run(downAB, v);
        held = s1;
        return 0.5f * (__builtin_shufflevector(v, v, 0, 1, 2, 3) +
                       __builtin_shufflevector(v, v, 4, 5, 6, 7));
    }

    // The interpolator's input for one up() call, and its two outputs (eight-lane values by
    // reference, so that none crosses a call).
    static void upInput(Vec x, Vec8& v) {
        v = __builtin_shufflevector(x, x, 0, 1, 2, 3, 0, 1, 2, 3);
    }
    static Vec earlier(const Vec8& y) { return __builtin_shufflevector(y, y, 0, 1, 2, 3); }
    static Vec later(const Vec8& y) { return __builtin_shufflevector(y, y, 4, 5, 6, 7); }
    // The decimator's input for one down() call (s1Before: the previous call's s1), and its
    // output.
    static void downInput(Vec s0, Vec s1Before, Vec8& v) {
        v = __builtin_shufflevector(s0, s1Before, 0, 1, 2, 3, 4, 5, 6, 7);
    }
    static Vec downOutput(const Vec8& y) { return 0.5f * (earlier(y) + later(y)); }

    // n up() calls: in(i) gives input i, out(i, s0, s1) takes its two 2x samples. Skewed, so
    // that stages the callbacks run overlap the chains.
    template <class In, class Out> [[gnu::always_inline]] void upRun(int n, In&& in, Out&& out) {
        upRunPairs(n, in,
                   [&](int i, const Vec8& y) ORV_LANES_INLINE { out(i, earlier(y), later(y)); });
    }

    // The same with out(i, y) taking both 2x samples in one eight-lane value (earlier() and
    // later() of it).
    template <class In, class Out>
    [[gnu::always_inline]] void upRunPairs(int n, In&& in, Out&& out) {
        Oversampler::runSkewed(
            upAB.x1, upAB.y1, coefs(), n,
            [&](int i, Vec8& v) ORV_LANES_INLINE { upInput(in(i), v); }, out);
    }

    // n down() calls on the 2x samples s0[i], s1[i]: out(i, y) takes output i.
    template <class Out>
    [[gnu::always_inline]] void downRun(const Vec* s0, const Vec* s1, int n, Out&& out) {
        const Vec heldIn = held;
        downRunFrom(
            n,
            [&](int i, Vec8& v)
                ORV_LANES_INLINE { downInput(s0[i], i > 0 ? s1[i - 1] : heldIn, v); },
            out, n > 0 ? s1[n - 1] : held);
    }

    // n down() calls: in(i, v) sets call i's input (downInput() of its s0 and the s1 before it,
    // `held` for call 0), out(i, y) takes output i; lastS1 is the last call's s1.
    template <class In, class Out>
    [[gnu::always_inline]] void downRunFrom(int n, In&& in, Out&& out, Vec lastS1) {
        Oversampler::runSkewed(downAB.x1, downAB.y1, coefs(), n, in,
                               [&](int i, const Vec8& y)
                                   ORV_LANES_INLINE { out(i, downOutput(y)); });
        if (n > 0) held = lastS1;
    }

    // n up() calls: x[i] in, s0[i] and s1[i] out (s0 may be x).
    [[gnu::always_inline]] void upBlock(const Vec* x, Vec* s0, Vec* s1, int n) {
        upRun(
            n, [x](int i) ORV_LANES_INLINE { return x[i]; },
            [s0, s1](int i, Vec e, Vec l) ORV_LANES_INLINE {
                s0[i] = e;
                s1[i] = l;
            });
    }

    // n down() calls: s0[i], s1[i] in, y[i] out (y may be s0, not s1).
    [[gnu::always_inline]] void downBlock(const Vec* s0, const Vec* s1, Vec* y, int n) {
        downRun(s0, s1, n, [y](int i, Vec v) ORV_LANES_INLINE { y[i] = v; });
    }

    // Each section's coefficients, chain A's in the low four lanes and chain B's in the high.
    static std::array<Vec8, kSections> coefs() {
        std::array<Vec8, kSections> c;
        for (int i = 0; i < kSections; ++i) {
            const float a = Oversampler::kCoefsA[i], b = Oversampler::kCoefsB[i];
            c[i] = Vec8{a, a, a, a, b, b, b, b};
        }
        return c;
    }

    // Oversampler::Chains::process on four objects' chains at once (v in and out by reference, so
    // that no eight-lane value crosses a call).
    static void run(Chains& ch, Vec8& v) {
        Vec8 previousIn = ch.x1;
        ch.x1 = v;
        for (int i = 0; i < kSections; ++i) {
            const float a = Oversampler::kCoefsA[i], b = Oversampler::kCoefsB[i];
            const Vec8 c = {a, a, a, a, b, b, b, b};
            const Vec8 previousOut = ch.y1[i];
            const Vec8 y = c * (v - previousOut) + previousIn;
            ch.y1[i] = y;
            previousIn = previousOut;
            v = y;
        }
    }

    using ChainsOf = Oversampler::Chains Oversampler::*;
    static std::array<std::pair<Chains HalfbandLanes::*, ChainsOf>, 2> pairs() {
        return {{{&HalfbandLanes::upAB, &Oversampler::upChains},
                 {&HalfbandLanes::downAB, &Oversampler::downChains}}};
    }
};

// DC blockers sharing one pole.
struct DcBlockerLanes {
    Vec x1, y1;
    float r = 0.0f;

    void load(const Objects<DcBlocker>& objs, float pole) {
        x1 = gather(objs, [](DcBlocker& d) { return d.x1; });
        y1 = gather(objs, [](DcBlocker& d) { return d.y1; });
        r = pole;
    }
    void store(const Objects<DcBlocker>& objs) const {
        scatter(objs, x1, [](DcBlocker& d) -> float& { return d.x1; });
        scatter(objs, y1, [](DcBlocker& d) -> float& { return d.y1; });
    }
    void keep(Mask m, const DcBlockerLanes& before) {
        x1 = select(m, x1, before.x1);
        y1 = select(m, y1, before.y1);
    }
    Vec process(Vec x) {
        const Vec y = x - x1 + r * y1;
        x1 = x;
        y1 = y;
        return y;
    }
};

// One-pole low-passes sharing one coefficient (Coef float), or with one per lane (Coef Vec).
template <class Coef> struct OnePoleLPLanesOf {
    Vec state;
    Coef coef{};

    void load(const Objects<OnePoleLP>& objs, float g) {
        state = gather(objs, [](OnePoleLP& p) { return p.state; });
        coef = g;
    }
    void store(const Objects<OnePoleLP>& objs) const {
        scatter(objs, state, [](OnePoleLP& p) -> float& { return p.state; });
    }
    void keep(Mask m, const OnePoleLPLanesOf& before) { state = select(m, state, before.state); }
    Vec process(Vec x) {
        const Vec v = (x - state) * coef;
        const Vec y = state + v;
        state = y + v;
        return y;
    }
};
using OnePoleLPLanes = OnePoleLPLanesOf<float>;

} // namespace orv::lanes
