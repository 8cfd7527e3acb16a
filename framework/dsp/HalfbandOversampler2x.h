#pragma once

#include <algorithm>
#include <array>
#include <utility>

#include "framework/dsp/FastMath.h"

namespace orv {

// 2x polyphase IIR half-band interpolator and decimator: two branches of six
// first-order allpass sections each. One object serves one channel; call up()
// and down() once each per base-rate sample.
//
// Seen from the base rate the up/down pair is the linear filter
// 0.5 * (A(z)^2 + z^-1 B(z)^2), with A and B the two allpass chains.
class HalfbandOversampler2x {
public:
    static constexpr int kSections = 6;
    static constexpr std::array<float, kSections> kCoefsA = {
        0.036681503f, 0.27463177f, 0.561099f, 0.76974183f, 0.8922608f, 0.96209455f};
    static constexpr std::array<float, kSections> kCoefsB = {0.13654763f, 0.42313862f, 0.67754006f,
                                                             0.83988965f, 0.931542f,   0.9878164f};

    // Chains A and B of first-order allpass sections y = c * (x - y1) + x1, side by side in lanes
    // 0 and 1 of one vector (lanes 2 and 3 stay 0), each lane the same operations as the chain
    // alone. The input of section i + 1 is the output of section i, so its previous input x1 is
    // section i's previous output: a chain keeps only its own previous input (x1 of section 0)
    // and each section's previous output.
    using Lanes = float __attribute__((vector_size(16)));
    struct Chains {
        Lanes x1{};
        std::array<Lanes, kSections> y1{};

        Lanes process(Lanes x) {
            Lanes previousIn = x1;
            x1 = x;
            for (int i = 0; i < kSections; ++i) {
                const Lanes c = {kCoefsA[i], kCoefsB[i], 0.0f, 0.0f};
                const Lanes previousOut = y1[i];
                const Lanes y = c * (x - previousOut) + previousIn;
                y1[i] = y;
                previousIn = previousOut;
                x = y;
            }
            return x;
        }

        void reset() {
            x1 = Lanes{};
            y1.fill(Lanes{});
        }
    };

    // One step of chains of sections in the lanes of V: section k, for each k with live(k), from
    // the last output of section k - 1 (of section 0: input(x) gives its input, x1 keeps its
    // previous one) and the one before it, as Chains::process has it. Moving: each section's last
    // output becomes its one-before-last and the new one its last. Not moving: the new output is
    // written over the one-before-last, and the caller swaps the two arrays' roles for the next
    // step, so that no state moves.
    template <bool kMoving, class V, class Live, class Input>
    [[gnu::always_inline]] static void
    stepSections(const std::array<V, kSections>& c, V& x1, std::array<V, kSections>& last,
                 std::array<V, kSections>& before, Live live, Input input) {
        auto put = [&](int k, const V& v) __attribute__((always_inline)) {
            if constexpr (kMoving) {
                before[k] = last[k];
                last[k] = v;
            } else
                before[k] = v;
        };
#pragma GCC unroll 8
        for (int k = kSections - 1; k >= 1; --k)
            if (live(k)) put(k, c[k] * (last[k - 1] - last[k]) + before[k - 1]);
        if (live(0)) {
            V x;
            input(x);
            const V v = c[0] * (x - last[0]) + x1;
            x1 = x;
            put(0, v);
        }
    }

    // Sections of chains in the lanes of V (x1: each chain's previous input, y1: each section's
    // previous output, c: each section's coefficients) over n inputs, in(i, x) setting input i
    // and out(i, y) taking output i (by reference, so that no vector crosses a call). Skewed: at
    // step t section k works on input t - k, so the sections' recurrences, which do not wait on
    // each other, overlap instead of running one after another within a sample. Each section does
    // the operations of Chains::process in the same order, so outputs and states are the same bits.
    // Inlined, so that it takes the vector width of the function that calls it.
    template <class V, class In, class Out>
    [[gnu::always_inline]] static void runSkewed(V& x1, std::array<V, kSections>& y1,
                                                 const std::array<V, kSections>& c, int n, In in,
                                                 Out out) {
        constexpr int S = kSections;
        // y[k], yPrev[k]: the last and the one-before-last output of section k; section 0's
        // previous input in x1.
        std::array<V, S> y = y1, yPrev = y1;
        // Sections lo to hi at step t (only at the ends of the run do some sections wait). Every
        // section's code is laid out, so that the states stay in registers.
        auto partialStep = [&](int t, int lo, int hi) __attribute__((always_inline)) {
            auto live = [=](int k) __attribute__((always_inline)) {
                return k >= lo && k <= hi;
            };
            auto input = [&](V & x) __attribute__((always_inline)) {
                in(t, x);
            };
            stepSections<true>(c, x1, y, yPrev, live, input);
            if (hi == S - 1) out(t - (S - 1), y[S - 1]);
        };
        int t = 0;
        for (; t < std::min(S - 1, n + S - 1); ++t)
            partialStep(t, std::max(0, t - n + 1), t);
        if (t < n) {
            // Every section busy, two steps at a time: the first writes each section's new output
            // over its one-before-last, the second the other way round.
            std::array<V, S> p = y, q = yPrev;
            V p1 = x1;
            auto all = [](int) __attribute__((always_inline)) {
                return true;
            };
            auto step = [&](int t, std::array<V, S>& last, std::array<V, S>& before)
                __attribute__((always_inline)) {
                // The input first: its loads lead the step.
                V x;
                in(t, x);
                auto input = [&](V & v) __attribute__((always_inline)) {
                    v = x;
                };
                stepSections<false>(c, p1, last, before, all, input);
                out(t - (S - 1), before[S - 1]);
            };
            for (; t + 1 < n; t += 2) {
                step(t, p, q);
                step(t + 1, q, p);
            }
            if (t < n) {
                step(t, p, q);
                std::swap(p, q);
                ++t;
            }
            y = p;
            yPrev = q;
            x1 = p1;
        }
        for (; t < n + S - 1; ++t)
            partialStep(t, std::max(0, t - n + 1), std::min(S - 1, t));
        y1 = y;
    }

    // One base-rate sample in, the two 2x samples out, earlier one first.
    std::pair<float, float> up(float x) {
        const Lanes y = upChains.process(Lanes{x, x, 0.0f, 0.0f});
        return {y[0], y[1]};
    }

    // One 2x pair in, one base-rate sample out.
    float down(float s0, float s1) {
        const Lanes y = downChains.process(Lanes{s0, held, 0.0f, 0.0f});
        held = s1;
        return 0.5f * (y[0] + y[1]);
    }

    // n up() calls: x[i] in, its two 2x samples out in out[2i] and out[2i + 1] (out[] and x[]
    // apart).
    void upBlock(const float* x, float* out, int n) {
        runSkewed(
            upChains.x1, upChains.y1, chainCoefs(), n,
            [x](int i, Lanes& v) {
                v = Lanes{x[i], x[i], 0.0f, 0.0f};
            },
            [out](int i, const Lanes& y) {
                out[2 * i] = y[0];
                out[2 * i + 1] = y[1];
            });
    }

    // n down() calls: the 2x pairs in[2i], in[2i + 1] in, y[i] out (y[] and in[] apart).
    void downBlock(const float* in, float* y, int n) {
        const float heldIn = held;
        runSkewed(
            downChains.x1, downChains.y1, chainCoefs(), n,
            [in, heldIn](int i, Lanes& v) {
                v = Lanes{in[2 * i], i > 0 ? in[2 * i - 1] : heldIn, 0.0f, 0.0f};
            },
            [y](int i, const Lanes& v) { y[i] = 0.5f * (v[0] + v[1]); });
        if (n > 0) held = in[2 * n - 1];
    }

    // upBlock() of two objects (two channels) at once, l's chains in lanes 0 and 1, r's in 2 and 3.
    static void upBlock(HalfbandOversampler2x& l, HalfbandOversampler2x& r, const float* xl,
                        const float* xr, float* outl, float* outr, int n) {
        Paired up(l.upChains, r.upChains);
        runSkewed(
            up.x1, up.y1, pairCoefs(), n,
            [xl, xr](int i, Lanes& v) {
                const Lanes x = {xl[i], xr[i], 0.0f, 0.0f};
                v = __builtin_shufflevector(x, x, 0, 0, 1, 1);
            },
            // Each channel's two samples lie side by side in the lanes and in memory: one store.
            [outl, outr](int i, const Lanes& y) {
                storeFloats(outl + 2 * i, __builtin_shufflevector(y, y, 0, 1));
                storeFloats(outr + 2 * i, __builtin_shufflevector(y, y, 2, 3));
            });
        up.store(l.upChains, r.upChains);
    }

    // downBlock() of two objects at once, laid out as in the two-object upBlock().
    static void downBlock(HalfbandOversampler2x& l, HalfbandOversampler2x& r, const float* inl,
                          const float* inr, float* yl, float* yr, int n) {
        Paired down(l.downChains, r.downChains);
        const float heldL = l.held, heldR = r.held;
        runSkewed(
            down.x1, down.y1, pairCoefs(), n,
            // Each channel's two inputs, the odd sample before this pair and the pair's even one,
            // lie side by side in memory: one load, then the two swapped.
            [=](int i, Lanes& v) {
                Float2 a, b;
                if (i > 0) {
                    a = loadFloats<Float2>(inl + 2 * i - 1);
                    b = loadFloats<Float2>(inr + 2 * i - 1);
                } else {
                    a = Float2{heldL, inl[0]};
                    b = Float2{heldR, inr[0]};
                }
                v = __builtin_shufflevector(a, b, 1, 0, 3, 2);
            },
            // Lanes 0 and 2 take the means, each sum's addends in the order of down().
            [yl, yr](int i, const Lanes& v) {
                const Lanes sum = 0.5f * (v + __builtin_shufflevector(v, v, 1, 0, 3, 2));
                yl[i] = sum[0];
                yr[i] = sum[2];
            });
        down.store(l.downChains, r.downChains);
        if (n > 0) {
            l.held = inl[2 * n - 1];
            r.held = inr[2 * n - 1];
        }
    }

    // The two-object upBlock() and then downBlock() over the same n samples, in one run: the
    // interpolators' chains in lanes 0 to 3 of an eight-lane vector (laid out as the two-object
    // upBlock() has them) and the decimators' in lanes 4 to 7, skewed as in runSkewed() and the
    // decimators kSections steps behind, so that the two recurrences overlap. in(t, xl, xr) gives
    // input t, inPair(t, a, b) inputs t and t + 1 as {xl, xl, xr, xr} each (where the run takes
    // two at a time), out(t, yl, yr) takes output t (in a later step: out may write where in
    // reads). Each lane does the operations of Chains::process in the same order, so outputs and
    // states are the same bits. Inlined, so that it takes the vector width of the function that
    // calls it.
    template <class In, class InPair, class Out>
    [[gnu::always_inline]] static void upDownBlock(HalfbandOversampler2x& l,
                                                   HalfbandOversampler2x& r, int n, In in,
                                                   InPair inPair, Out out) {
        if (n <= 0) return;
        using V = float __attribute__((vector_size(32)));
        using Mask = int __attribute__((vector_size(32)));
        using Half = float __attribute__((vector_size(16)));
        constexpr int S = kSections;
        constexpr int kLag = S;              // decimator section 0 takes sample t - kLag at step t
        constexpr int kDepth = kLag + S - 1; // output t leaves at step t + kDepth
        auto lanes = [&](const Chains& lu, const Chains& ru, const Chains& ld, const Chains& rd,
                         auto pick) {
            return V{pick(lu)[0], pick(lu)[1], pick(ru)[0], pick(ru)[1],
                     pick(ld)[0], pick(ld)[1], pick(rd)[0], pick(rd)[1]};
        };
        const Chains &lu = l.upChains, &ru = r.upChains, &ld = l.downChains, &rd = r.downChains;
        V x1 = lanes(lu, ru, ld, rd, [](const Chains& ch) { return ch.x1; });
        std::array<V, S> y, yPrev, c;
        for (int k = 0; k < S; ++k) {
            y[k] = lanes(lu, ru, ld, rd, [k](const Chains& ch) { return ch.y1[k]; });
            c[k] = V{kCoefsA[k], kCoefsB[k], kCoefsA[k], kCoefsB[k],
                     kCoefsA[k], kCoefsB[k], kCoefsA[k], kCoefsB[k]};
        }
        yPrev = y;
        const float heldL = l.held, heldR = r.held;

        // Step t from the sections' last outputs and the ones before; masked: only the sections
        // and lanes with a sample at this step change. Unmasked, the new outputs are written over
        // the ones before, and the two arrays then swap roles.
        auto step = [&](int t, bool masked, std::array<V, S>& last, std::array<V, S>& older,
                        const Half* given = nullptr) __attribute__((always_inline)) {
            // The decimators' input: the interpolators' last outputs, chain B's one step older
            // (before the run, the held samples).
            V before = older[S - 1];
            if (masked && t == kLag) {
                before[1] = heldL;
                before[3] = heldR;
            }
            Half interp{};
            if (given)
                interp = *given;
            else if (!masked || t < n) {
                float xl = 0.0f, xr = 0.0f;
                in(t, xl, xr);
                interp = Half{xl, xl, xr, xr};
            }
            const Half decim = __builtin_shufflevector(last[S - 1], before, 0, 9, 2, 11);
            const V x = __builtin_shufflevector(interp, decim, 0, 1, 2, 3, 4, 5, 6, 7);
            // Each lane's sample at section k, compared in the lanes.
            auto on = [&](int k) {
                const Mask at = (t - k) - Mask{0, 0, 0, 0, kLag, kLag, kLag, kLag};
                return (at >= 0) & (at < n);
            };
#pragma GCC unroll 8
            for (int k = S - 1; k >= 0; --k) {
                const V input = k > 0 ? last[k - 1] : x;
                const V v = c[k] * (input - last[k]) + (k > 0 ? older[k - 1] : x1);
                if (masked) {
                    const Mask m = on(k);
                    if (k == 0) x1 = m ? x : x1;
                    older[k] = m ? last[k] : older[k];
                    last[k] = m ? v : last[k];
                } else {
                    if (k == 0) x1 = x;
                    older[k] = v;
                }
            }
            if (!masked || (t - kDepth >= 0 && t - kDepth < n)) {
                const V& y5 = masked ? last[S - 1] : older[S - 1];
                const Half v = __builtin_shufflevector(y5, y5, 4, 5, 6, 7);
                const Half sum = 0.5f * (v + __builtin_shufflevector(v, v, 1, 1, 3, 3));
                out(t - kDepth, sum[0], sum[2]);
            }
        };
        int t = 0;
        for (; t < kDepth; ++t)
            step(t, true, y, yPrev);
        for (; t + 1 < n; t += 2) {
            Half a, b;
            inPair(t, a, b);
            step(t, false, y, yPrev, &a);
            step(t + 1, false, yPrev, y, &b);
        }
        if (t < n) {
            step(t, false, y, yPrev);
            std::swap(y, yPrev);
            ++t;
        }
        for (; t < n + kDepth; ++t)
            step(t, true, y, yPrev);

        auto put = [](Chains& ch, const V& v, int at, auto member) {
            member(ch) = Lanes{v[at], v[at + 1], 0.0f, 0.0f};
        };
        auto x1Of = [](Chains& ch) -> Lanes& { return ch.x1; };
        put(l.upChains, x1, 0, x1Of);
        put(r.upChains, x1, 2, x1Of);
        put(l.downChains, x1, 4, x1Of);
        put(r.downChains, x1, 6, x1Of);
        for (int k = 0; k < S; ++k) {
            auto y1Of = [k](Chains& ch) -> Lanes& { return ch.y1[k]; };
            put(l.upChains, y[k], 0, y1Of);
            put(r.upChains, y[k], 2, y1Of);
            put(l.downChains, y[k], 4, y1Of);
            put(r.downChains, y[k], 6, y1Of);
        }
        l.held = y[S - 1][1];
        r.held = y[S - 1][3];
    }

    void reset() {
        upChains.reset();
        downChains.reset();
        held = 0.0f;
    }

    // Each section's coefficients of chains A and B, as Chains::process has them.
    static std::array<Lanes, kSections> chainCoefs() {
        std::array<Lanes, kSections> c;
        for (int i = 0; i < kSections; ++i)
            c[i] = Lanes{kCoefsA[i], kCoefsB[i], 0.0f, 0.0f};
        return c;
    }

    // The chains of two objects in one vector: lanes 0 and 1 the first's, 2 and 3 the second's
    // (an object's lanes 2 and 3 stay 0).
    struct Paired {
        Lanes x1;
        std::array<Lanes, kSections> y1;

        Paired(const Chains& l, const Chains& r) {
            x1 = __builtin_shufflevector(l.x1, r.x1, 0, 1, 4, 5);
            for (int i = 0; i < kSections; ++i)
                y1[i] = __builtin_shufflevector(l.y1[i], r.y1[i], 0, 1, 4, 5);
        }
        void store(Chains& l, Chains& r) const {
            const Lanes zero{};
            l.x1 = __builtin_shufflevector(x1, zero, 0, 1, 4, 5);
            r.x1 = __builtin_shufflevector(x1, zero, 2, 3, 4, 5);
            for (int i = 0; i < kSections; ++i) {
                l.y1[i] = __builtin_shufflevector(y1[i], zero, 0, 1, 4, 5);
                r.y1[i] = __builtin_shufflevector(y1[i], zero, 2, 3, 4, 5);
            }
        }
    };
    static std::array<Lanes, kSections> pairCoefs() {
        std::array<Lanes, kSections> c;
        for (int i = 0; i < kSections; ++i)
            c[i] = Lanes{kCoefsA[i], kCoefsB[i], kCoefsA[i], kCoefsB[i]};
        return c;
    }

    Chains upChains;   // the interpolator's chains
    Chains downChains; // the decimator's chains
    float held = 0.0f; // the odd 2x sample of the previous down() call
};

} // namespace orv
