// A cascade of second-order sections on the two lanes of a BiquadPair, leaving out the sections
// that cannot change the signal: a section whose coefficients are the identity in both lanes (b0
// 1, the others 0) and whose four states are zero gives y = x and keeps its states at zero, so
// the cascade without it gives the same bits. A section that has just become the identity keeps
// running until its states have drained to zero (two samples). Gathered whenever the sections
// change, so that an equalizer pays only for the bands that are in use.
#pragma once

#include "framework/dsp/Biquad.h"
#include "framework/dsp/BiquadPair.h"
#include "framework/dsp/SimdClones.h"

#include <algorithm>
#include <array>
#include <bit>
#include <type_traits>
#include <utility>

// The section step's operations in their order (widen, multiply, add, subtract, narrow; no
// fused operation), for the pinned runs' written-out steps: operands in, b0 .. a2, s1, s2
// (updated), out, and the scratch registers x, y, t.
#define ORV_SECTION_STEP_ASM                                                                       \
    "vcvtps2pd %[in], %[x]\n\t"                                                                    \
    "vmulpd %[b0], %[x], %[y]\n\t"                                                                 \
    "vaddpd %[s1], %[y], %[y]\n\t"                                                                 \
    "vmulpd %[b1], %[x], %[s1]\n\t"                                                                \
    "vmulpd %[a1], %[y], %[t]\n\t"                                                                 \
    "vsubpd %[t], %[s1], %[s1]\n\t"                                                                \
    "vaddpd %[s2], %[s1], %[s1]\n\t"                                                               \
    "vmulpd %[b2], %[x], %[t]\n\t"                                                                 \
    "vmulpd %[a2], %[y], %[x]\n\t"                                                                 \
    "vsubpd %[x], %[t], %[s2]\n\t"                                                                 \
    "vcvtpd2ps %[y], %[out]"

namespace orv::lanes {

// The identity section: y = x, states untouched by x.
inline bool isIdentity(const Biquad& s) {
    return s.b0 == 1.0 && s.b1 == 0.0 && s.b2 == 0.0 && s.a1 == 0.0 && s.a2 == 0.0;
}

// No section: the samples pass as they are.
struct NoSections {
    Float2 process(Float2 in) const { return in; }
};

// A stage before or after the cascade that leaves the samples as they are.
struct PassStage {
    Float2 operator()(Float2 in) const { return in; }
};

// Two sections in series in lanes (a BiquadPair<2> or KWeightingLanes, its states kept), over the
// samples in(0) .. in(len - 1), the second section one sample behind the first, so that their
// recurrences overlap; out(i, y) takes sample i's output, in order. Each lane takes the lanes' own
// section step, the signal rounded to float between and after the sections, so the same bits as
// their process().
template <class FloatV, class Sections, class In, class Out>
[[gnu::always_inline]] inline void runTwoSkewed(Sections& w, int len, In&& in, Out&& out) {
    using DoubleV = std::remove_cvref_t<decltype(w.b0[0])>;
    auto section = [&w](int k, FloatV v) __attribute__((always_inline)) {
        DoubleV x;
        if constexpr (std::is_same_v<FloatV, Float4>)
            x = widen(v);
        else
            x = __builtin_convertvector(v, DoubleV);
        return __builtin_convertvector(w.section(k, x), FloatV);
    };
    if (len <= 0) return;
    FloatV first = section(0, in(0));
    for (int i = 1; i < len; ++i) {
        const FloatV next = section(0, in(i));
        out(i - 1, section(1, first));
        first = next;
    }
    out(len - 1, section(1, first));
}

template <int N> class ActiveCascade {
public:
    // The sections of both lanes (N each) and their states, {s1, s2} per section.
    void gather(const Biquad* left, const Biquad* right, const double* stateLeft,
                const double* stateRight) {
        count = 0;
        for (int k = 0; k < N; ++k) {
            const bool idle = isIdentity(left[k]) && isIdentity(right[k]) &&
                              stateLeft[2 * k] == 0.0 && stateLeft[2 * k + 1] == 0.0 &&
                              stateRight[2 * k] == 0.0 && stateRight[2 * k + 1] == 0.0;
            if (idle) continue;
            index[count] = k;
            b0[count] = Double2{left[k].b0, right[k].b0};
            b1[count] = Double2{left[k].b1, right[k].b1};
            b2[count] = Double2{left[k].b2, right[k].b2};
            a1[count] = Double2{left[k].a1, right[k].a1};
            a2[count] = Double2{left[k].a2, right[k].a2};
            s1[count] = Double2{stateLeft[2 * k], stateRight[2 * k]};
            s2[count] = Double2{stateLeft[2 * k + 1], stateRight[2 * k + 1]};
            ++count;
        }
    }

    // Writes the states of the sections that ran back to where gather() found them.
    void scatter(double* stateLeft, double* stateRight) const {
        for (int i = 0; i < count; ++i) {
            stateLeft[2 * index[i]] = s1[i][0];
            stateLeft[2 * index[i] + 1] = s2[i][0];
            stateRight[2 * index[i]] = s1[i][1];
            stateRight[2 * index[i] + 1] = s2[i][1];
        }
    }

    int active() const { return count; }

    // Whether a gathered section is the identity still draining its states. Once they are zero a
    // new gather leaves it out, and running it on would turn a -0 sample into +0, so a caller
    // that runs many blocks through one cascade runs them one at a time, gathering again before
    // each, while this holds.
    bool draining() const {
        auto lane = [this](int i, int l) {
            return Biquad{b0[i][l], b1[i][l], b2[i][l], a1[i][l], a2[i][l]};
        };
        for (int i = 0; i < count; ++i)
            if (isIdentity(lane(i, 0)) && isIdentity(lane(i, 1))) return true;
        return false;
    }

    // The gathered sections over a block of m two-lane samples, in place. Skewed: step t runs
    // section k on sample t - k for every k, so that the sections' recurrences, independent
    // within a step, overlap, while each section still takes its samples in order; the same
    // operations per sample and lane as run(), so the same bits.
    [[gnu::always_inline]] void processBlock(Float2* io, int m) {
#if defined(ORV_SIMD_DISPATCH)
        if (count > 1) return processPinned(io, m);
#endif
        PassStage pass;
        processBlock(io, m, pass, pass);
    }

    // The same with a stage before the first section and one after the last (callables taking
    // and returning a Float2, each called once per sample in order, keeping their own states),
    // run in the same steps, so that their recurrences overlap the sections' too.
    template <class Pre, class Post>
    [[gnu::always_inline]] void processBlock(Float2* io, int m, Pre& pre, Post& post) {
        run([&](auto& chain)
                __attribute__((always_inline)) { skewed<-1>(chain, io, io, io, m, pre, post); });
    }

    // This cascade's sections over a block of m two-lane samples in place, then those of `next`
    // over their output into out, in the same skewed steps, as one cascade whose last section
    // here also hands its output to io: the same operations per sample and lane as
    // processBlock() here and then next.processBlock() reading io, so the same bits, while the
    // two chains' recurrences overlap (where the processor has 256-bit vectors, each section two
    // samples behind the one before: pinned()).
    template <int M>
    [[gnu::always_inline]] void processChained(ActiveCascade<M>& next, Float2* io, Float2* out,
                                               int m) {
        chained<0, 0>(next, io, out, m);
    }

    // body(chain) with chain.process(Float2) running the gathered sections in order (a
    // BiquadPair of their number, or NoSections); their states are kept for scatter().
    template <class Body> [[gnu::always_inline]] void run(Body&& body) { dispatch<0>(body); }

private:
    template <int> friend class ActiveCascade;

    // processChained() with Ka sections gathered here and Kb in next, found by counting up.
    template <int Ka, int Kb, int M>
    [[gnu::always_inline]] void chained(ActiveCascade<M>& next, Float2* io, Float2* out, int m) {
        if constexpr (Ka < N)
            if (count > Ka) return chained<Ka + 1, Kb>(next, io, out, m);
        if constexpr (Kb < M)
            if (next.count > Kb) return chained<Ka, Kb + 1>(next, io, out, m);
        if constexpr (Ka + Kb == 0) {
            std::copy_n(io, m, out);
        } else {
            BiquadPair<Ka + Kb> pair;
            auto place = [&pair](int k, const auto& from, int i) __attribute__((always_inline)) {
                pair.b0[k] = from.b0[i];
                pair.b1[k] = from.b1[i];
                pair.b2[k] = from.b2[i];
                pair.a1[k] = from.a1[i];
                pair.a2[k] = from.a2[i];
                pair.s1[k] = from.s1[i];
                pair.s2[k] = from.s2[i];
            };
            for (int i = 0; i < Ka; ++i)
                place(i, *this, i);
            for (int i = 0; i < Kb; ++i)
                place(Ka + i, next, i);
            // Without sections here, io keeps its samples, which are next's input. Where the
            // processor has 256-bit vectors, pinned() takes the pair (it has no stages).
            const auto run = [&] __attribute__((always_inline)) {
#if defined(ORV_SIMD_DISPATCH)
                if constexpr (Ka + Kb > 1)
                    if (__builtin_cpu_supports("avx2"))
                        return pinned<Ka + Kb, Ka - 1>(pair, io, io, out, m);
#endif
                PassStage pass;
                skewed<Ka - 1>(pair, io, io, out, m, pass, pass);
            };
            run();
            for (int i = 0; i < Ka; ++i) {
                s1[i] = pair.s1[i];
                s2[i] = pair.s2[i];
            }
            for (int i = 0; i < Kb; ++i) {
                next.s1[i] = pair.s1[Ka + i];
                next.s2[i] = pair.s2[Ka + i];
            }
        }
    }

    // The sections over io[0] .. io[m - 1] (pre applied), the last section's outputs (post
    // applied) into last and, for Tap >= 0, section Tap's outputs also into tapOut; either may be
    // io, as a sample's slot is written only once it has been read. Without sections and with
    // both stages passing, nothing is written: a caller whose last is not io copies io itself.
    template <int Tap, class Pre, class Post>
    [[gnu::always_inline]] static void skewed(NoSections&, Float2* io, Float2*, Float2* last, int m,
                                              Pre& pre, Post& post) {
        if constexpr (!std::is_same_v<Pre, PassStage> || !std::is_same_v<Post, PassStage>)
            for (int j = 0; j < m; ++j)
                last[j] = post(pre(io[j]));
    }

    template <int Tap, int K, class Pre, class Post>
    [[gnu::always_inline]] static void skewed(BiquadPair<K>& p, Float2* io, Float2* tapOut,
                                              Float2* last, int m, Pre& pre, Post& post) {
        static_assert(Tap < K);
        // In locals, so that the states stay in registers across the steps.
        Double2 b0[K], b1[K], b2[K], a1[K], a2[K], s1[K], s2[K];
        for (int k = 0; k < K; ++k) {
            b0[k] = p.b0[k];
            b1[k] = p.b1[k];
            b2[k] = p.b2[k];
            a1[k] = p.a1[k];
            a2[k] = p.a2[k];
            s1[k] = p.s1[k];
            s2[k] = p.s2[k];
        }
        Float2 carry[K] = {}; // section k's latest output
        auto step = [&](int t, auto inRange) __attribute__((always_inline)) {
#pragma GCC unroll 8
            for (int k = K - 1; k >= 0; --k) {
                const int j = t - k;
                if (!inRange(j)) continue;
                const Double2 x =
                    __builtin_convertvector(k == 0 ? pre(io[j]) : carry[k - 1], Double2);
                const Double2 y = b0[k] * x + s1[k];
                s1[k] = b1[k] * x - a1[k] * y + s2[k];
                s2[k] = b2[k] * x - a2[k] * y;
                carry[k] = __builtin_convertvector(y, Float2);
                if (k == Tap) tapOut[j] = carry[k];
            }
            if (t - (K - 1) >= 0) last[t - (K - 1)] = post(carry[K - 1]);
        };
        auto within = [m](int j) { return j >= 0 && j < m; };
        [[maybe_unused]] auto always = [](int) { return true; };
        const int lead = std::min(K - 1, m);
        int t = 0;
        for (; t < lead; ++t) // filling: the later sections have no sample yet
            step(t, within);
        if (t < m) // every section busy: two sections a vector where there are two
            t = steady<K, Tap>(b0, b1, b2, a1, a2, s1, s2, carry, io, tapOut, last, t, m, pre,
                               post);
        for (; t < m; ++t)
            step(t, always);
        for (; t < m + K - 1; ++t) // draining
            step(t, within);
        for (int k = 0; k < K; ++k) {
            p.s1[k] = s1[k];
            p.s2[k] = s2[k];
        }
    }

    // Steps t0 .. m - 1, all sections busy, sections i and i + H (H = K / 2) in the four lanes of
    // one vector (a 256-bit register where the processor has them), the odd last section alone;
    // the same operations per lane. Vector i then takes both its inputs from vector i - 1 of the
    // step before, and vector 0 from the input and vector H - 1, so that a sample's way through
    // the float rounding between sections comes back to the same vector only after H steps.
    // Returns m.
    template <int K, int Tap, class Pre, class Post>
    [[gnu::always_inline]] static int steady(Double2* b0, Double2* b1, Double2* b2, Double2* a1,
                                             Double2* a2, Double2* s1, Double2* s2, Float2* carry,
                                             Float2* io, Float2* tapOut, Float2* last, int t0,
                                             int m, Pre& pre, Post& post) {
        constexpr int H = K / 2;
        auto join = [](Double2 lo, Double2 hi) __attribute__((always_inline)) {
            return __builtin_shufflevector(lo, hi, 0, 1, 2, 3);
        };
        Double4 B0[H + 1], B1[H + 1], B2[H + 1], A1[H + 1], A2[H + 1], S1[H + 1], S2[H + 1];
        for (int i = 0; i < H; ++i) {
            B0[i] = join(b0[i], b0[i + H]);
            B1[i] = join(b1[i], b1[i + H]);
            B2[i] = join(b2[i], b2[i + H]);
            A1[i] = join(a1[i], a1[i + H]);
            A2[i] = join(a2[i], a2[i + H]);
            S1[i] = join(s1[i], s1[i + H]);
            S2[i] = join(s2[i], s2[i + H]);
        }
        // The latest outputs of sections i and i + H in one vector (the odd last section's
        // alone): vector i's next input as it is.
        Float4 C[H + 1];
        for (int i = 0; i < H; ++i)
            C[i] = __builtin_shufflevector(carry[i], carry[i + H], 0, 1, 2, 3);
        Float2 odd = carry[K - 1];
        auto low = [](Float4 v) __attribute__((always_inline)) {
            return __builtin_shufflevector(v, v, 0, 1);
        };
        auto high = [](Float4 v) __attribute__((always_inline)) {
            return __builtin_shufflevector(v, v, 2, 3);
        };
        for (int t = t0; t < m; ++t) {
            if constexpr (K % 2 == 1) {
                constexpr int k = K - 1;
                Double2 x;
                if constexpr (k == 0)
                    x = __builtin_convertvector(pre(io[t]), Double2);
                else
                    x = widenHigh(C[H - 1]);
                const Double2 y = b0[k] * x + s1[k];
                s1[k] = b1[k] * x - a1[k] * y + s2[k];
                s2[k] = b2[k] * x - a2[k] * y;
                odd = __builtin_convertvector(y, Float2);
            }
            // Every input from the step before, taken ahead of the vectors' updates (the odd
            // section's above).
            Float4 in[H + 1];
            if constexpr (H > 0) {
                in[0] = __builtin_shufflevector(pre(io[t]), low(C[H - 1]), 0, 1, 2, 3);
                for (int i = 1; i < H; ++i)
                    in[i] = C[i - 1];
            }
#pragma GCC unroll 8
            for (int i = 0; i < H; ++i) {
                const Double4 x = widen(in[i]);
                const Double4 y = B0[i] * x + S1[i];
                S1[i] = B1[i] * x - A1[i] * y + S2[i];
                S2[i] = B2[i] * x - A2[i] * y;
                C[i] = __builtin_convertvector(y, Float4);
            }
            if constexpr (Tap >= 0) {
                if constexpr (K % 2 == 1 && Tap == K - 1)
                    tapOut[t - Tap] = odd;
                else if constexpr (Tap < H)
                    tapOut[t - Tap] = low(C[Tap]);
                else
                    tapOut[t - Tap] = high(C[Tap - H]);
            }
            if constexpr (K % 2 == 1)
                last[t - (K - 1)] = post(odd);
            else
                last[t - (K - 1)] = post(high(C[H - 1]));
        }
        for (int i = 0; i < H; ++i) {
            carry[i] = low(C[i]);
            carry[i + H] = high(C[i]);
            s1[i] = __builtin_shufflevector(S1[i], S1[i], 0, 1);
            s1[i + H] = __builtin_shufflevector(S1[i], S1[i], 2, 3);
            s2[i] = __builtin_shufflevector(S2[i], S2[i], 0, 1);
            s2[i + H] = __builtin_shufflevector(S2[i], S2[i], 2, 3);
        }
        if constexpr (K % 2 == 1) carry[K - 1] = odd;
        return m;
    }

#if defined(ORV_SIMD_DISPATCH)
    // One step of a vector of sections (four lanes, or two for the odd one), written out with
    // 256-bit instructions so that the compiler keeps the states in registers and takes the
    // coefficients from memory, where left to itself it keeps coefficients and spills states
    // whose recurrences then wait on memory. The operations of sectionStep in its order, the
    // input widened to double and the output rounded to float as steady() does, so the same bits.
    template <class FloatV, class DoubleV> struct Stepped {
        FloatV out;
        DoubleV s1, s2;
    };
    template <class FloatV, class DoubleV>
    [[gnu::always_inline]] static Stepped<FloatV, DoubleV>
    pinnedStep(FloatV in, const DoubleV& b0, const DoubleV& b1, const DoubleV& b2,
               const DoubleV& a1, const DoubleV& a2, DoubleV s1, DoubleV s2) {
        DoubleV x, y, t;
        FloatV out;
        asm(ORV_SECTION_STEP_ASM
            : [out] "=x"(out), [s1] "+&x"(s1), [s2] "+&x"(s2), [x] "=&x"(x), [y] "=&x"(y),
              [t] "=&x"(t)
            : [in] "xm"(in), [b0] "xm"(b0), [b1] "xm"(b1), [b2] "xm"(b2), [a1] "xm"(a1),
              [a2] "xm"(a2));
        return {out, s1, s2};
    }

    // A pinned run's sections in locals: the pair's coefficients and states, and each section's
    // outputs of the last two steps by the step's parity (section k in step t reads section
    // k - 1's of step t - 2 before that section writes step t's).
    template <int K> struct PinnedLocals {
        Double2 b0[K], b1[K], b2[K], a1[K], a2[K], s1[K], s2[K];
        Float2 out[2][K] = {};

        [[gnu::always_inline]] explicit PinnedLocals(const BiquadPair<K>& p) {
            for (int k = 0; k < K; ++k) {
                b0[k] = p.b0[k];
                b1[k] = p.b1[k];
                b2[k] = p.b2[k];
                a1[k] = p.a1[k];
                a2[k] = p.a2[k];
                s1[k] = p.s1[k];
                s2[k] = p.s2[k];
            }
        }

        // Step t of the sections that have a sample in it (section k takes sample t - 2k), one
        // section at a time: the run's filling and draining steps.
        template <int Tap>
        [[gnu::always_inline]] void step(const Float2* io, Float2* tapOut, Float2* last, int m,
                                         int t) {
            for (int k = K - 1; k >= 0; --k) {
                const int j = t - 2 * k;
                if (j < 0 || j >= m) continue;
                const Double2 x =
                    __builtin_convertvector(k == 0 ? io[j] : out[t & 1][k - 1], Double2);
                const Float2 v = __builtin_convertvector(
                    sectionStep(b0[k], b1[k], b2[k], a1[k], a2[k], s1[k], s2[k], x), Float2);
                out[t & 1][k] = v;
                if (k == Tap) tapOut[j] = v;
                if (k == K - 1) last[j] = v;
            }
        }

        [[gnu::always_inline]] void store(BiquadPair<K>& p) const {
            for (int k = 0; k < K; ++k) {
                p.s1[k] = s1[k];
                p.s2[k] = s2[k];
            }
        }
    };

    // skewed() without stages, each section two samples behind the one before (section k runs
    // sample t - 2k in step t), so that a sample has two steps to go from one section to the
    // next: the outputs pass through memory, and the registers keep the running states. The
    // steps with every section busy take sections i and i + H (H = K / 2) in the four lanes of a
    // vector, the odd last section alone, each vector's step written out (pinnedStep); each
    // section takes its samples in order with the same operations, so the same bits.
    template <int K, int Tap>
    [[gnu::target("avx2")]] [[gnu::noinline]] static void
    pinnedRun(BiquadPair<K>& p, Float2* io, Float2* tapOut, Float2* last, int m) {
        constexpr int H = K / 2;
        constexpr int kLead = 2 * (K - 1);
        PinnedLocals<K> locals(p);
        auto& [b0, b1, b2, a1, a2, s1, s2, out] = locals;
        int t = 0;
        for (; t < std::min(kLead, m); ++t) // filling
            locals.template step<Tap>(io, tapOut, last, m, t);
        if (t < m) {
            auto join = [](Double2 lo, Double2 hi) __attribute__((always_inline)) {
                return __builtin_shufflevector(lo, hi, 0, 1, 2, 3);
            };
            auto low = [](Float4 v) __attribute__((always_inline)) {
                return __builtin_shufflevector(v, v, 0, 1);
            };
            auto high = [](Float4 v) __attribute__((always_inline)) {
                return __builtin_shufflevector(v, v, 2, 3);
            };
            Double4 B0[H], B1[H], B2[H], A1[H], A2[H], S1[H], S2[H];
            Float4 C[2][H]; // the outputs of the last two steps, by parity
            for (int i = 0; i < H; ++i) {
                B0[i] = join(b0[i], b0[i + H]);
                B1[i] = join(b1[i], b1[i + H]);
                B2[i] = join(b2[i], b2[i + H]);
                A1[i] = join(a1[i], a1[i + H]);
                A2[i] = join(a2[i], a2[i + H]);
                S1[i] = join(s1[i], s1[i + H]);
                S2[i] = join(s2[i], s2[i + H]);
                for (int q = 0; q < 2; ++q)
                    C[q][i] = __builtin_shufflevector(out[q][i], out[q][i + H], 0, 1, 2, 3);
            }
            Double2 oddS1 = s1[K - 1], oddS2 = s2[K - 1];
            Float2 odd[2] = {out[0][K - 1], out[1][K - 1]};
            // Steps by two from kLead, even, so that each knows its parity.
            auto busy = [&](int t, auto parity) __attribute__((always_inline)) {
                constexpr int q = decltype(parity)::value;
                Float4* const c = C[q];
                // Inputs from two steps before, taken ahead of this step's outputs.
                const Float4 first = __builtin_shufflevector(io[t], low(c[H - 1]), 0, 1, 2, 3);
                if constexpr (K % 2 == 1) {
                    const auto r = pinnedStep(high(c[H - 1]), b0[K - 1], b1[K - 1], b2[K - 1],
                                              a1[K - 1], a2[K - 1], oddS1, oddS2);
                    odd[q] = r.out;
                    oddS1 = r.s1;
                    oddS2 = r.s2;
                    last[t - 2 * (K - 1)] = r.out;
                }
                auto vector = [&](auto index) __attribute__((always_inline)) {
                    constexpr int i = decltype(index)::value;
                    Float4 in;
                    if constexpr (i > 0)
                        in = c[i - 1];
                    else
                        in = first;
                    const auto r = pinnedStep(in, B0[i], B1[i], B2[i], A1[i], A2[i], S1[i], S2[i]);
                    c[i] = r.out;
                    S1[i] = r.s1;
                    S2[i] = r.s2;
                    if constexpr (Tap == i) tapOut[t - 2 * Tap] = low(r.out);
                    if constexpr (Tap == i + H) tapOut[t - 2 * Tap] = high(r.out);
                    if constexpr (K % 2 == 0 && i == H - 1) last[t - 2 * (K - 1)] = high(r.out);
                };
                [&]<int... I>(std::integer_sequence<int, I...>) __attribute__((always_inline)) {
                    (vector(std::integral_constant<int, H - 1 - I>{}), ...);
                }
                (std::make_integer_sequence<int, H>{});
                if constexpr (K % 2 == 1 && Tap == K - 1) tapOut[t - 2 * Tap] = odd[q];
            };
            for (; t + 1 < m; t += 2) {
                busy(t, std::integral_constant<int, 0>{});
                busy(t + 1, std::integral_constant<int, 1>{});
            }
            if (t < m) busy(t++, std::integral_constant<int, 0>{});
            for (int i = 0; i < H; ++i) {
                s1[i] = __builtin_shufflevector(S1[i], S1[i], 0, 1);
                s1[i + H] = __builtin_shufflevector(S1[i], S1[i], 2, 3);
                s2[i] = __builtin_shufflevector(S2[i], S2[i], 0, 1);
                s2[i + H] = __builtin_shufflevector(S2[i], S2[i], 2, 3);
                for (int q = 0; q < 2; ++q) {
                    out[q][i] = low(C[q][i]);
                    out[q][i + H] = high(C[q][i]);
                }
            }
            if constexpr (K % 2 == 1) {
                s1[K - 1] = oddS1;
                s2[K - 1] = oddS2;
                out[0][K - 1] = odd[0];
                out[1][K - 1] = odd[1];
            }
        }
        for (; t < m + kLead; ++t) // draining
            locals.template step<Tap>(io, tapOut, last, m, t);
        locals.store(p);
    }
#endif

#if defined(ORV_SIMD_DISPATCH)
    // pinnedRun() for processors with 512-bit vectors and 32 vector registers: sections i,
    // i + H, i + 2H and i + 3H (H = (K + 3) / 4) in the eight lanes of one vector, the slots past
    // the last section identity sections whose outputs nothing reads, so that a step takes half
    // the vectors and every state and coefficient stays in a register. Vector i takes its inputs
    // from vector i - 1 of two steps before, vector 0 the input and vector H - 1's first three
    // sections' outputs. The operations of pinnedStep in its order on every lane, so the same
    // bits (products and sums kept apart in the steps around them too).
    template <int K, int Tap>
    [[gnu::target("avx512f,avx512vl"),
      gnu::optimize("fp-contract=off")]] [[gnu::noinline]] static void
    pinnedWideRun(BiquadPair<K>& p, Float2* io, Float2* tapOut, Float2* last, int m) {
        using Double8 = double __attribute__((vector_size(64)));
        constexpr int H = (K + 3) / 4;
        constexpr int kLead = 2 * (K - 1);
        PinnedLocals<K> locals(p);
        auto& [b0, b1, b2, a1, a2, s1, s2, out] = locals;
        int t = 0;
        for (; t < std::min(kLead, m); ++t) // filling
            locals.template step<Tap>(io, tapOut, last, m, t);
        if (t < m) {
            // Lane pair q of vector i: section i + q H, or an identity slot past the last.
            Double8 B0[H], B1[H], B2[H], A1[H], A2[H], S1[H], S2[H];
            Float8 C[2][H]; // the outputs of the last two steps, by parity
            for (int i = 0; i < H; ++i)
                for (int q = 0; q < 4; ++q) {
                    const int k = i + q * H;
                    const bool real = k < K;
                    for (int l = 0; l < 2; ++l) {
                        B0[i][2 * q + l] = real ? b0[k][l] : 1.0;
                        B1[i][2 * q + l] = real ? b1[k][l] : 0.0;
                        B2[i][2 * q + l] = real ? b2[k][l] : 0.0;
                        A1[i][2 * q + l] = real ? a1[k][l] : 0.0;
                        A2[i][2 * q + l] = real ? a2[k][l] : 0.0;
                        S1[i][2 * q + l] = real ? s1[k][l] : 0.0;
                        S2[i][2 * q + l] = real ? s2[k][l] : 0.0;
                        for (int r = 0; r < 2; ++r)
                            C[r][i][2 * q + l] = real ? out[r][k][l] : 0.0f;
                    }
                }
            auto pair = [](Float8 v, auto index) __attribute__((always_inline)) {
                constexpr int q = decltype(index)::value;
                return __builtin_shufflevector(v, v, 2 * q, 2 * q + 1);
            };
            // Steps by two from kLead, even, so that each knows its parity.
            auto busy = [&](int t, auto parity) __attribute__((always_inline)) {
                constexpr int r = decltype(parity)::value;
                Float8* const c = C[r];
                // Inputs from two steps before, taken ahead of this step's outputs.
                // The input sample in every lane pair, as one 64-bit value spread.
                const double x = std::bit_cast<double>(io[t]);
                const Float8 spread = std::bit_cast<Float8>(Double4{x, x, x, x});
                const Float8 first =
                    __builtin_shufflevector(spread, c[H - 1], 6, 7, 8, 9, 10, 11, 12, 13);
                auto vector = [&](auto index) __attribute__((always_inline)) {
                    constexpr int i = decltype(index)::value;
                    Float8 in = first;
                    if constexpr (i > 0) in = c[i - 1];
                    Double8 xd, y, tmp;
                    Float8 o;
                    asm(ORV_SECTION_STEP_ASM
                        : [out] "=v"(o), [s1] "+&v"(S1[i]), [s2] "+&v"(S2[i]), [x] "=&v"(xd),
                          [y] "=&v"(y), [t] "=&v"(tmp)
                        : [in] "v"(in), [b0] "v"(B0[i]), [b1] "v"(B1[i]), [b2] "v"(B2[i]),
                          [a1] "v"(A1[i]), [a2] "v"(A2[i]));
                    c[i] = o;
                    if constexpr (Tap >= 0 && Tap % H == i)
                        tapOut[t - 2 * Tap] = pair(o, std::integral_constant<int, Tap / H>{});
                    if constexpr ((K - 1) % H == i)
                        last[t - 2 * (K - 1)] = pair(o, std::integral_constant<int, (K - 1) / H>{});
                };
                [&]<int... I>(std::integer_sequence<int, I...>) __attribute__((always_inline)) {
                    (vector(std::integral_constant<int, H - 1 - I>{}), ...);
                }
                (std::make_integer_sequence<int, H>{});
            };
            for (; t + 1 < m; t += 2) {
                busy(t, std::integral_constant<int, 0>{});
                busy(t + 1, std::integral_constant<int, 1>{});
            }
            if (t < m) busy(t++, std::integral_constant<int, 0>{});
            for (int i = 0; i < H; ++i)
                for (int q = 0; q < 4; ++q) {
                    const int k = i + q * H;
                    if (k >= K) continue;
                    for (int l = 0; l < 2; ++l) {
                        s1[k][l] = S1[i][2 * q + l];
                        s2[k][l] = S2[i][2 * q + l];
                        for (int r = 0; r < 2; ++r)
                            out[r][k][l] = C[r][i][2 * q + l];
                    }
                }
        }
        for (; t < m + kLead; ++t) // draining
            locals.template step<Tap>(io, tapOut, last, m, t);
        locals.store(p);
    }

    // Fewest sections that pinnedWideRun() takes: with fewer, its filling and draining steps
    // (a section at a time) cost a chunk's run more than its narrower steps save.
    static constexpr int kWideFrom = 8;

    // pinnedWideRun() for kWideFrom sections or more where the processor has 512-bit vectors,
    // else pinnedRun().
    template <int K, int Tap>
    [[gnu::always_inline]] static void pinned(BiquadPair<K>& p, Float2* io, Float2* tapOut,
                                              Float2* last, int m) {
        if constexpr (K >= kWideFrom)
            if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl"))
                return pinnedWideRun<K, Tap>(p, io, tapOut, last, m);
        pinnedRun<K, Tap>(p, io, tapOut, last, m);
    }
#endif

#if defined(ORV_SIMD_DISPATCH)
    // processBlock() without stages on two sections or more, out of line: where the processor has
    // 256-bit vectors, pinned().
    [[gnu::noinline]] void processPinned(Float2* io, int m) {
        run([&](auto& chain) __attribute__((always_inline)) { pinnedOrSkewed(chain, io, m); });
    }
    static void pinnedOrSkewed(NoSections&, Float2*, int) {}
    template <int K>
    [[gnu::always_inline]] static void pinnedOrSkewed(BiquadPair<K>& p, Float2* io, int m) {
        if constexpr (K > 1)
            if (__builtin_cpu_supports("avx2")) return pinned<K, -1>(p, io, io, io, m);
        PassStage pass;
        skewed<-1>(p, io, io, io, m, pass, pass);
    }
#endif

    template <int K, class Body> [[gnu::always_inline]] void dispatch(Body& body) {
        if constexpr (K == 0) {
            if (count == 0) {
                NoSections none;
                body(none);
                return;
            }
            dispatch<1>(body);
        } else if constexpr (K <= N) {
            if (count != K) return dispatch<K + 1>(body);
            BiquadPair<K> pair;
            for (int i = 0; i < K; ++i) {
                pair.b0[i] = b0[i];
                pair.b1[i] = b1[i];
                pair.b2[i] = b2[i];
                pair.a1[i] = a1[i];
                pair.a2[i] = a2[i];
                pair.s1[i] = s1[i];
                pair.s2[i] = s2[i];
            }
            body(pair);
            for (int i = 0; i < K; ++i) {
                s1[i] = pair.s1[i];
                s2[i] = pair.s2[i];
            }
        }
    }

    // The gathered sections, both lanes side by side; only the first `count` are set (nothing
    // is cleared when a cascade is gathered).
    int count = 0;
    int index[N];
    Double2 b0[N], b1[N], b2[N], a1[N], a2[N], s1[N], s2[N];
};

} // namespace orv::lanes
