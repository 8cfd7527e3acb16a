#include "framework/dsp/FirDot.h"

#include "framework/dsp/SimdClones.h"

#include <algorithm>
#include <type_traits>
#include <utility>

namespace orv::fir {

namespace {

// Eight lanes: one register where the processor has 256-bit vectors, two otherwise; and sixteen,
// one register of a processor with 512-bit vectors. Values of these types never cross a function
// boundary (whose convention would differ between builds): the helpers below are always inlined
// and take them by reference.
using Vec = float __attribute__((vector_size(32)));
using Index = int __attribute__((vector_size(32)));
using Vec16 = float __attribute__((vector_size(64)));
static_assert(kDotBlock == 16 && kMaxLanes == 16);

template <class V> inline constexpr int kWidth = sizeof(V) / sizeof(float);

#define ORV_FIR_INLINE inline __attribute__((always_inline))

template <class V> ORV_FIR_INLINE void load(V& v, const float* p) {
    __builtin_memcpy(&v, p, sizeof(V));
}

// A vector from or to p as one load or store: copies between memory and a local array of
// vectors would otherwise be merged into one copy through the stack, whose loads wait on its
// stores.
using VecAt = float __attribute__((vector_size(32), aligned(4), may_alias));
using Vec16At = float __attribute__((vector_size(64), aligned(4), may_alias));
ORV_FIR_INLINE void loadOne(Vec& v, const float* p) {
    v = *reinterpret_cast<const VecAt*>(p);
}
ORV_FIR_INLINE void loadOne(Vec16& v, const float* p) {
    v = *reinterpret_cast<const Vec16At*>(p);
}
ORV_FIR_INLINE void store(float* p, const Vec& v) {
    *reinterpret_cast<VecAt*>(p) = v;
}
ORV_FIR_INLINE void store(float* p, const Vec16& v) {
    *reinterpret_cast<Vec16At*>(p) = v;
}

// p[0], p[-1], ..., p[-7].
ORV_FIR_INLINE void loadBack(Vec& v, const float* p) {
    Vec ahead;
    load(ahead, p - 7);
    v = __builtin_shuffle(ahead, Index{7, 6, 5, 4, 3, 2, 1, 0});
}

// The fixed order over the lanes of s = a + b, a holding partials 0 .. 7 and b partials 8 .. 15:
// ((s0 + s4) + (s2 + s6)) + ((s1 + s5) + (s3 + s7)).
ORV_FIR_INLINE float reduce(const Vec& a, const Vec& b) {
    const Vec s = a + b;
    return ((s[0] + s[4]) + (s[2] + s[6])) + ((s[1] + s[5]) + (s[3] + s[7]));
}

// ---- One output: the partial sums in the lanes ----

ORV_FIR_INLINE float dotOne(const float* c, const float* x, int n) {
    Vec a = {}, b = {};
    for (int j = 0; j < n; j += kDotBlock) {
        Vec c0, c1, x0, x1;
        load(c0, c + j);
        load(c1, c + j + 8);
        loadBack(x0, x - j);
        loadBack(x1, x - j - 8);
        a += c0 * x0;
        b += c1 * x1;
    }
    return reduce(a, b);
}

ORV_FIR_INLINE void dotOne2(const float* c0, const float* c1, const float* x, int n, float& out0,
                            float& out1) {
    Vec a0 = {}, b0 = {}, a1 = {}, b1 = {};
    for (int j = 0; j < n; j += kDotBlock) {
        Vec x0, x1, p0, p1, q0, q1;
        loadBack(x0, x - j);
        loadBack(x1, x - j - 8);
        load(p0, c0 + j);
        load(p1, c0 + j + 8);
        load(q0, c1 + j);
        load(q1, c1 + j + 8);
        a0 += p0 * x0;
        b0 += p1 * x1;
        a1 += q0 * x0;
        b1 += q1 * x1;
    }
    out0 = reduce(a0, b0);
    out1 = reduce(a1, b1);
}

// sum c[j] * (x[-j] + xr[j]), then plus centre * xc.
ORV_FIR_INLINE float foldedOne(const float* c, const float* xr, float centre, float xc,
                               const float* x, int n) {
    Vec a = {}, b = {};
    for (int j = 0; j < n; j += kDotBlock) {
        Vec c0, c1, x0, x1, r0, r1;
        load(c0, c + j);
        load(c1, c + j + 8);
        loadBack(x0, x - j);
        loadBack(x1, x - j - 8);
        load(r0, xr + j);
        load(r1, xr + j + 8);
        a += c0 * (x0 + r0);
        b += c1 * (x1 + r1);
    }
    return reduce(a, b) + centre * xc;
}

// Two folded runs over the same x, their far ends at xr and xr + 1.
ORV_FIR_INLINE void foldedOne2(const float* c0, const float* c1, const float* xr, const float* x,
                               int n, float& out0, float& out1) {
    Vec a0 = {}, b0 = {}, a1 = {}, b1 = {};
    for (int j = 0; j < n; j += kDotBlock) {
        Vec x0, x1, r0, r1, s0, s1, p0, p1, q0, q1;
        loadBack(x0, x - j);
        loadBack(x1, x - j - 8);
        load(r0, xr + j);
        load(r1, xr + j + 8);
        load(s0, xr + 1 + j);
        load(s1, xr + 1 + j + 8);
        load(p0, c0 + j);
        load(p1, c0 + j + 8);
        load(q0, c1 + j);
        load(q1, c1 + j + 8);
        a0 += p0 * (x0 + r0);
        b0 += p1 * (x1 + r1);
        a1 += q0 * (x0 + s0);
        b1 += q1 * (x1 + s1);
    }
    out0 = reduce(a0, b0);
    out1 = reduce(a1, b1);
}

// ---- Several outputs: the outputs in the lanes of V, each lane the operations of the
// one-output form.
//
// A partial sum starts from its first product rather than from 0 + that product: the two differ
// only where the product is -0, and a zero's sign then reaches the result only where the result
// is zero, which the one-output form always gives as +0. The callers add +0 to the result last
// (normalZero), which makes those zeros +0 and changes nothing else.

// a + p, or p where it is the first product of a partial sum.
template <class V> ORV_FIR_INLINE void add(V& a, const V& p, bool first) {
    a = first ? p : a + p;
}

// Pin: keeps v in its register from here on; without it, where registers are short, the compiler
// reads v from memory again at each of its uses. Only in builds with 256-bit registers, where the
// partial sums below also spread their taps to the lanes in registers.
template <bool Pin, class V> ORV_FIR_INLINE void pin(V& v) {
    if constexpr (Pin) asm("" : "+x"(v));
}

// Keeps v in a register (any of the 32 of a build with 512-bit vectors): a coefficient spread to
// the lanes once and read from there by several groups of outputs, rather than read again with
// each.
template <class V> ORV_FIR_INLINE void inRegister(V& v) {
#if defined(__x86_64__)
    asm("" : "+v"(v));
#endif
}

// c[0 .. 3] in both halves of a 256-bit vector.
using Quad = float __attribute__((vector_size(16)));
ORV_FIR_INLINE Vec fourTaps(const float* c) {
    Quad q;
    load(q, c);
    return __builtin_shufflevector(q, q, 0, 1, 2, 3, 0, 1, 2, 3);
}

// Lane g of each half of a vector from fourTaps in every lane.
ORV_FIR_INLINE Vec spread(const Vec& quad, int g) {
    switch (g) {
    case 0:
        return __builtin_shufflevector(quad, quad, 0, 0, 0, 0, 4, 4, 4, 4);
    case 1:
        return __builtin_shufflevector(quad, quad, 1, 1, 1, 1, 5, 5, 5, 5);
    case 2:
        return __builtin_shufflevector(quad, quad, 2, 2, 2, 2, 6, 6, 6, 6);
    default:
        return __builtin_shufflevector(quad, quad, 3, 3, 3, 3, 7, 7, 7, 7);
    }
}

// +0 for -0, every other value as it is.
template <class V> ORV_FIR_INLINE void normalZero(V& v) {
    v = v + V{};
}

// Runs runs of coefficients c[k] (n taps each, a whole number of kDotBlock) over samples read
// through xAt and, for folded runs, rAt: tap j = p + i * kDotBlock of partial p multiplies the
// samples at xAt(p) - i * step, plus for a folded run those at rAt(p) + i * step (+ far for
// the second run). The partials go four neighbours at a time (p = 4 l .. 4 l + 3), so that several
// chains of sums are in flight and neighbouring taps share their reads, and then sum in the fixed
// order. No centre tap yet.
//
// Groups: that many groups of outputs side by side, group h's samples kWidth<V> h places on from
// the first's, each coefficient read once for all of them (out[h] for group h).
template <class V, int Runs, bool Folded, bool Pin = false, int Groups = 1, class XAt, class RAt>
ORV_FIR_INLINE void groupSums(const float* const (&c)[Runs], XAt xAt, RAt rAt, int step, int far,
                              int n, V (&out)[Groups][Runs]) {
    static_assert(Groups == 1 || (!(Folded && Runs == 2) && !Pin));
    // s_l = partial l + partial l + 8, summed as soon as both are done: the partials go in the
    // order 0 .. 3, 8 .. 11, 4 .. 7, 12 .. 15, so that only four of them wait at a time.
    V s[Groups][Runs][8];
    V held[Groups][Runs][4];
#pragma GCC unroll 4
    for (int pass = 0; pass < 4; ++pass) {
        const int l = pass % 2 * 2 + pass / 2;
        const float* x[4];
        const float* r[4];
        for (int g = 0; g < 4; ++g) {
            x[g] = xAt(4 * l + g);
            r[g] = rAt(4 * l + g);
        }
        V acc[Groups][Runs][4];
        // Tap j (reads o past the first) of partials 4 l + g of every run.
        auto taps = [&](int j, int o, bool first) __attribute__((always_inline)) {
            if constexpr (Folded && Runs == 2 && Groups == 1) {
                // The second run's far samples of partial p are the first run's of p + 1 (see
                // foldedLanes): each is read once.
                V w;
                load(w, r[0] + o);
                pin<Pin>(w);
                for (int g = 0; g < 4; ++g) {
                    V u, next;
                    load(u, x[g] - o);
                    load(next, r[g] + far + o);
                    pin<Pin>(u);
                    pin<Pin>(next);
                    add(acc[0][0][g], (u + w) * c[0][j + g], first);
                    add(acc[0][1][g], (u + next) * c[1][j + g], first);
                    w = next;
                }
                return;
            }
            if constexpr (Groups > 1) {
                // Each coefficient in a register, spread to the lanes once for every group.
                for (int g = 0; g < 4; ++g)
                    for (int k = 0; k < Runs; ++k) {
                        V coef = c[k][j + g] - V{};
                        inRegister(coef);
                        for (int h = 0; h < Groups; ++h) {
                            V v;
                            load(v, x[g] - o + h * kWidth<V>);
                            if constexpr (Folded) {
                                V w;
                                load(w, r[g] + k * far + o + h * kWidth<V>);
                                v = v + w;
                            }
                            add(acc[h][k][g], v * coef, first);
                        }
                    }
                return;
            }
            // With Pin, each run's four taps are read in one load and spread to the lanes in
            // registers: the processor reads at most two vectors a cycle, and a read for each tap
            // would take turns with the samples' reads.
            V quad[Runs];
            if constexpr (Pin)
                for (int k = 0; k < Runs; ++k) {
                    quad[k] = fourTaps(c[k] + j);
                    pin<true>(quad[k]);
                }
            for (int g = 0; g < 4; ++g) {
                V u;
                load(u, x[g] - o);
                for (int k = 0; k < Runs; ++k) {
                    V v = u;
                    if constexpr (Folded) {
                        V w;
                        load(w, r[g] + k * far + o);
                        v = u + w;
                    }
                    if constexpr (Pin)
                        add(acc[0][k][g], v * spread(quad[k], g), first);
                    else
                        add(acc[0][k][g], v * c[k][j + g], first);
                }
            }
        };
        taps(4 * l, 0, true);
        for (int j = 4 * l + kDotBlock, o = step; j < n; j += kDotBlock, o += step)
            taps(j, o, false);
        for (int h = 0; h < Groups; ++h)
            for (int k = 0; k < Runs; ++k)
                for (int g = 0; g < 4; ++g) {
                    if (l < 2)
                        held[h][k][g] = acc[h][k][g];
                    else
                        s[h][k][4 * (l - 2) + g] = held[h][k][g] + acc[h][k][g];
                }
    }
    // t_l = s_l + s_(l + 4), then (t_0 + t_2) + (t_1 + t_3).
    for (int h = 0; h < Groups; ++h)
        for (int k = 0; k < Runs; ++k) {
            V t[4];
            for (int l = 0; l < 4; ++l)
                t[l] = s[h][k][l] + s[h][k][l + 4];
            out[h][k] = (t[0] + t[2]) + (t[1] + t[3]);
        }
}

// groupSums of one group of outputs.
template <class V, int Runs, bool Folded, bool Pin = false, class XAt, class RAt>
ORV_FIR_INLINE void laneSums(const float* const (&c)[Runs], XAt xAt, RAt rAt, int step, int far,
                             int n, V (&out)[Runs]) {
    V sums[1][Runs];
    groupSums<V, Runs, Folded, Pin>(c, xAt, rAt, step, far, n, sums);
    for (int k = 0; k < Runs; ++k)
        out[k] = sums[0][k];
}

// Plain runs over the samples from x[0] on; x[-j] is the sample under tap j.
template <class V, int Runs, bool Pin>
ORV_FIR_INLINE void dotLanes(const float* const (&c)[Runs], const float* x, int n, V (&out)[Runs]) {
    auto at = [&](int p) { return x - p; };
    laneSums<V, Runs, false, Pin>(c, at, at, kDotBlock, 0, n, out);
}

// Folded runs over the samples from x[0] on, their far ends at xr (and xr + 1).
template <class V, int Runs, bool Pin>
ORV_FIR_INLINE void foldedLanes(const float* const (&c)[Runs], const float* x, const float* xr,
                                int n, V (&out)[Runs]) {
    laneSums<V, Runs, true, Pin>(
        c, [&](int p) { return x - p; }, [&](int p) { return xr + p; }, kDotBlock, 1, n, out);
}

// foldedLanes<V, 2, Pin> for two channels at once, each channel's outputs to the bit as that
// gives them: every tap is read once for both. The partials go two neighbours at a time (p = 2 l,
// 2 l + 1), so that both channels' running sums of both runs fit in the registers.
template <class V, bool Pin>
ORV_FIR_INLINE void foldedLanesPair(const float* c0, const float* c1, const float* const (&x)[2],
                                    const float* const (&xr)[2], int n, V (&out)[2][2]) {
    V s[2][2][8];
    V held[2][2][2];
    V t[2][2][4];
#pragma GCC unroll 8
    for (int pass = 0; pass < 8; ++pass) {
        // Partials 2 m, 2 m + 1, then 2 m + 8, 2 m + 9, for m = 0, 2, 1, 3: t_l = s_l + s_(l + 4)
        // as soon as both are done.
        const int m = pass / 2 % 2 * 2 + pass / 4;
        const int l = pass % 2 * 4 + m;
        V acc[2][2][2];
        auto taps = [&](int j, int o, bool first) __attribute__((always_inline)) {
            V w[2];
            for (int ch = 0; ch < 2; ++ch) {
                load(w[ch], xr[ch] + 2 * l + o);
                pin<Pin>(w[ch]);
            }
            for (int g = 0; g < 2; ++g) {
                const float t0 = c0[j + g];
                const float t1 = c1[j + g];
                for (int ch = 0; ch < 2; ++ch) {
                    V u, next;
                    load(u, x[ch] - (2 * l + g) - o);
                    load(next, xr[ch] + 2 * l + g + 1 + o);
                    pin<Pin>(u);
                    pin<Pin>(next);
                    add(acc[ch][0][g], (u + w[ch]) * t0, first);
                    add(acc[ch][1][g], (u + next) * t1, first);
                    w[ch] = next;
                }
            }
        };
        taps(2 * l, 0, true);
        for (int j = 2 * l + kDotBlock, o = kDotBlock; j < n; j += kDotBlock, o += kDotBlock)
            taps(j, o, false);
        for (int ch = 0; ch < 2; ++ch)
            for (int k = 0; k < 2; ++k)
                for (int g = 0; g < 2; ++g) {
                    if (l < 4)
                        held[ch][k][g] = acc[ch][k][g];
                    else
                        s[ch][k][2 * m + g] = held[ch][k][g] + acc[ch][k][g];
                    if (l >= 4 && m >= 2)
                        t[ch][k][2 * (m - 2) + g] = s[ch][k][2 * (m - 2) + g] + s[ch][k][2 * m + g];
                }
    }
    for (int ch = 0; ch < 2; ++ch)
        for (int k = 0; k < 2; ++k)
            out[ch][k] = (t[ch][k][0] + t[ch][k][2]) + (t[ch][k][1] + t[ch][k][3]);
}

// The folded decimation filter over a factor's rows (stride apart, see DownRuns) for the
// outputs from `at` in row 0 on: tap j reads row (L - j % L) % L at -(j / L) - (j % L > 0) and
// its mirror row j % L at j / L - T. L divides kDotBlock, so all taps of a partial read the same
// two rows.
// Groups: that many groups of outputs, group h's from at + h kWidth<V> on, to out[h].
template <class V, int L, bool Pin, int Groups = 1>
ORV_FIR_INLINE void rowsLanes(const float* c, const float* at, int stride, int T, int n,
                              V (&out)[Groups]) {
    static_assert(kDotBlock % L == 0);
    const float* const runs[1] = {c};
    V sums[Groups][1];
    groupSums<V, 1, true, Pin, Groups>(
        runs,
        [&](int p) {
            const int b = p % L;
            return at + (L - b) % L * stride - p / L - (b > 0);
        },
        [&](int p) { return at + p % L * stride - T + p / L; }, kDotBlock / L, 0, n, sums);
    for (int h = 0; h < Groups; ++h)
        out[h] = sums[h][0];
}

// Lanes i < lanes of v to out[i * stride].
template <class V> ORV_FIR_INLINE void storeLanes(const V& v, int lanes, float* out, int stride) {
    if (stride == 1 && lanes == kWidth<V>) {
        __builtin_memcpy(out, &v, sizeof(V));
        return;
    }
    float t[kWidth<V>];
    __builtin_memcpy(t, &v, sizeof(V));
    for (int i = 0; i < lanes; ++i)
        out[i * stride] = t[i];
}

// f(std::integral_constant<int, L>) for the factors in use, where the loops over phases and rows
// then unroll, f(std::integral_constant<int, 0>) for the others.
template <class F> ORV_FIR_INLINE void byFactor(int L, F f) {
    switch (L) {
    case 2:
        f(std::integral_constant<int, 2>{});
        break;
    case 4:
        f(std::integral_constant<int, 4>{});
        break;
    case 8:
        f(std::integral_constant<int, 8>{});
        break;
    default:
        f(std::integral_constant<int, 0>{});
        break;
    }
}

// One round of interleaving: lo = a0 b0 a1 b1 ..., from the first half of the lanes, hi the same
// from the second half.
template <class V, size_t... I>
ORV_FIR_INLINE void interleave(const V& a, const V& b, V& lo, V& hi, std::index_sequence<I...>) {
    constexpr int w = kWidth<V>;
    lo = __builtin_shufflevector(a, b, (I % 2 == 0 ? I / 2 : w + I / 2)...);
    hi = __builtin_shufflevector(a, b, (I % 2 == 0 ? w / 2 + I / 2 : w + w / 2 + I / 2)...);
}

// Lane i of v[k] to out[i * L + k], for L = 2, 4 or 8: log2 L rounds of interleaving v[a] with
// v[a + L / 2].
template <class V, int L> ORV_FIR_INLINE void storeInterleaved(V (&v)[L], float* out) {
    for (int width = 2; width <= L; width *= 2) {
        V next[L];
        for (int a = 0; a < L / 2; ++a)
            interleave(v[a], v[a + L / 2], next[2 * a], next[2 * a + 1],
                       std::make_index_sequence<kWidth<V>>{});
        for (int k = 0; k < L; ++k)
            v[k] = next[k];
    }
    for (int k = 0; k < L; ++k)
        store(out + k * kWidth<V>, v[k]);
}

// The inverse of interleave: a the even lanes of lo then hi, b the odd ones.
template <class V, size_t... I>
ORV_FIR_INLINE void deinterleave(const V& lo, const V& hi, V& a, V& b, std::index_sequence<I...>) {
    a = __builtin_shufflevector(lo, hi, (2 * I)...);
    b = __builtin_shufflevector(lo, hi, (2 * I + 1)...);
}

// f(k0, k1) for the phases of factor L other than 0 and L / 2 in pairs, and f(k, 0) for the last
// one alone where their count is odd.
template <class F> ORV_FIR_INLINE void plainPhases(int L, F f) {
    int pending = 0;
    for (int k = 1; k < L; ++k) {
        if (2 * k == L) continue;
        if (pending == 0) {
            pending = k;
            continue;
        }
        f(pending, k);
        pending = 0;
    }
    if (pending != 0) f(pending, 0);
}

// The factor outputs of the sample at newest[0], phase k to out[k * phaseStride].
ORV_FIR_INLINE void upOne(const UpRuns& u, const float* newest, float* out, int phaseStride) {
    const int L = u.factor;
    const int T = u.taps;
    const float* oldest = newest - T;
    const float* c = u.folded;
    const int n = u.foldedLength;
    if (L % 2 == 0) {
        float p0, p1;
        foldedOne2(c, c + n, oldest, newest, n, p0, p1);
        out[0] = u.gain * (p0 + u.centres[0] * newest[-(T / 2)]);
        out[L / 2 * phaseStride] = u.gain * (p1 + u.centres[1] * newest[-((T - 1) / 2)]);
    } else {
        out[0] = u.gain * foldedOne(c, oldest, u.centres[0], newest[-(T / 2)], newest, n);
    }

    plainPhases(
        L, [&](int k0, int k1) __attribute__((always_inline)) {
            const float* c0 = u.plain + k0 * u.plainStride;
            if (k1 == 0) {
                out[k0 * phaseStride] = u.gain * dotOne(c0, newest, u.plainLength);
                return;
            }
            float p0, p1;
            dotOne2(c0, u.plain + k1 * u.plainStride, newest, u.plainLength, p0, p1);
            out[k0 * phaseStride] = u.gain * p0;
            out[k1 * phaseStride] = u.gain * p1;
        });
}

ORV_FIR_INLINE float downOne(const DownRuns& d, const float* newest) {
    return foldedOne(d.c, newest - (d.taps - 1), d.centre, newest[-(d.taps / 2)], newest, d.length);
}

// The factor outputs of the samples at newest[i], i < lanes (at most the width of V, and the
// width's samples readable): phase k to out[i * factor + k], or with Rows to
// out[k * phaseStride + i].
template <class V, bool Pin, bool Rows>
ORV_FIR_INLINE void upLanes(const UpRuns& u, const float* newest, int lanes, float* out,
                            int phaseStride) {
    byFactor(
        u.factor, [&](auto fixed) __attribute__((always_inline)) {
            constexpr int kFixed = decltype(fixed)::value;
            const int L = kFixed > 0 ? kFixed : u.factor;
            const int T = u.taps;
            const float* oldest = newest - T;
            const float* c = u.folded;
            const int n = u.foldedLength;
            // Without Rows, a whole group's phases go out interleaved from here, others lane by
            // lane.
            V phases[kFixed > 0 ? kFixed : 1];
            const bool interleave = !Rows && kFixed > 0 && lanes == kWidth<V>;
            auto put = [&](V & v, int k) __attribute__((always_inline)) {
                normalZero(v);
                if constexpr (Rows)
                    storeLanes(v, lanes, out + k * phaseStride, 1);
                else if (interleave)
                    phases[k] = v;
                else
                    storeLanes(v, lanes, out + k, L);
            };

            V xc, r[2], one[1];
            if (L % 2 == 0) {
                foldedLanes<V, 2, Pin>({c, c + n}, newest, oldest, n, r);
                load(xc, newest - (T - 1) / 2);
                r[1] = (r[1] + xc * u.centres[1]) * u.gain;
                put(r[1], L / 2);
                one[0] = r[0];
            } else {
                foldedLanes<V, 1, Pin>({c}, newest, oldest, n, one);
            }
            load(xc, newest - T / 2);
            one[0] = (one[0] + xc * u.centres[0]) * u.gain;
            put(one[0], 0);

            plainPhases(
                L, [&](int k0, int k1) __attribute__((always_inline)) {
                    const float* c0 = u.plain + k0 * u.plainStride;
                    if (k1 == 0) {
                        dotLanes<V, 1, Pin>({c0}, newest, u.plainLength, one);
                        one[0] = one[0] * u.gain;
                        put(one[0], k0);
                        return;
                    }
                    dotLanes<V, 2, Pin>({c0, u.plain + k1 * u.plainStride}, newest, u.plainLength,
                                        r);
                    r[0] = r[0] * u.gain;
                    r[1] = r[1] * u.gain;
                    put(r[0], k0);
                    put(r[1], k1);
                });
            if constexpr (kFixed > 0)
                if (interleave) storeInterleaved(phases, out);
        });
}

// The outputs at places at[i] of row 0, i < lanes (at most Groups times the width of V, the
// groups before the last full, and the widths' reads lying in the rows), to out[i], for a factor
// of 2, 4 or 8.
template <class V, bool Pin, int Groups = 1>
ORV_FIR_INLINE void downLanes(const DownRuns& d, const float* at, int lanes, float* out) {
    V r[Groups] = {};
    byFactor(
        d.factor, [&](auto fixed) __attribute__((always_inline)) {
            constexpr int L = decltype(fixed)::value;
            if constexpr (L > 0)
                rowsLanes<V, L, Pin, Groups>(d.c, at, d.stride, d.taps / L, d.length, r);
        });
    for (int h = 0; h < Groups; ++h) {
        V xc;
        load(xc, at + h * kWidth<V> + d.xcOff);
        r[h] = r[h] + xc * d.centre;
        normalZero(r[h]);
        storeLanes(r[h], std::min(kWidth<V>, lanes - h * kWidth<V>), out + h * kWidth<V>, 1);
    }
}

// upLanes for two channels of factor 2 at once (newest[c] and out[c] for channel c), each
// channel's outputs to the bit as upLanes gives them.
template <class V, bool Pin>
ORV_FIR_INLINE void upLanesPair(const UpRuns& u, const float* const (&newest)[2], int lanes,
                                float* const (&out)[2]) {
    const int T = u.taps;
    const float* c = u.folded;
    const int n = u.foldedLength;
    const float* const oldest[2] = {newest[0] - T, newest[1] - T};
    V r[2][2];
    foldedLanesPair<V, Pin>(c, c + n, newest, oldest, n, r);
    for (int ch = 0; ch < 2; ++ch) {
        V xc, phases[2];
        load(xc, newest[ch] - (T - 1) / 2);
        phases[1] = (r[ch][1] + xc * u.centres[1]) * u.gain;
        load(xc, newest[ch] - T / 2);
        phases[0] = (r[ch][0] + xc * u.centres[0]) * u.gain;
        normalZero(phases[0]);
        normalZero(phases[1]);
        if (lanes == kWidth<V>)
            storeInterleaved<V, 2>(phases, out[ch]);
        else
            for (int k = 0; k < 2; ++k)
                storeLanes(phases[k], lanes, out[ch] + k, 2);
    }
}

// Fewer outputs than this in a group are filtered one at a time.
constexpr int kMinLanes = 4;

// The outputs of the samples at newest[i], i < n, interleaved (see up) or with Rows in rows
// phaseStride apart (see upRows).
template <class V, bool Pin, bool Rows = false>
ORV_FIR_INLINE void upGroups(const UpRuns& u, const float* newest, int n, float* out,
                             int phaseStride = 1) {
    const int sampleStride = Rows ? 1 : u.factor;
    int i = 0;
    for (; n - i >= kMinLanes; i += kWidth<V>)
        upLanes<V, Pin, Rows>(u, newest + i, std::min(kWidth<V>, n - i), out + i * sampleStride,
                              phaseStride);
    for (; i < n; ++i)
        upOne(u, newest + i, out + i * sampleStride, phaseStride);
}

// upGroups for two channels of factor 2 at once.
template <class V, bool Pin>
ORV_FIR_INLINE void upGroupsPair(const UpRuns& u, const float* const (&newest)[2], int n,
                                 float* const (&out)[2]) {
    int i = 0;
    for (; n - i >= kMinLanes; i += kWidth<V>) {
        const float* const x[2] = {newest[0] + i, newest[1] + i};
        float* const o[2] = {out[0] + 2 * i, out[1] + 2 * i};
        upLanesPair<V, Pin>(u, x, std::min(kWidth<V>, n - i), o);
    }
    for (; i < n; ++i)
        for (int ch = 0; ch < 2; ++ch)
            upOne(u, newest[ch] + i, out[ch] + 2 * i, 1);
}

// in[i * factor + q] to rows[q * stride + i], i < n, the width of V's periods at a time.
template <class V>
ORV_FIR_INLINE void splitGroups(const float* in, int n, int factor, float* rows, int stride) {
    byFactor(
        factor, [&](auto fixed) __attribute__((always_inline)) {
            constexpr int L = decltype(fixed)::value;
            constexpr int w = kWidth<V>;
            int i = 0;
            if constexpr (L > 0) {
                for (; i + w <= n; i += w) {
                    V v[L];
                    for (int k = 0; k < L; ++k)
                        loadOne(v[k], in + i * L + k * w);
                    for (int width = 2; width <= L; width *= 2) {
                        V next[L];
                        for (int a = 0; a < L / 2; ++a)
                            deinterleave(v[2 * a], v[2 * a + 1], next[a], next[a + L / 2],
                                         std::make_index_sequence<w>{});
                        for (int k = 0; k < L; ++k)
                            v[k] = next[k];
                    }
                    for (int q = 0; q < L; ++q)
                        store(rows + q * stride + i, v[q]);
                }
            }
            for (; i < n; ++i)
                for (int q = 0; q < factor; ++q)
                    rows[q * stride + i] = in[i * factor + q];
        });
}

// The shortest folded run whose outputs go several groups at a time: below it the groups'
// setting up costs more than the coefficient reads they share.
constexpr int kGroupsFrom = 64;

// Groups: outputs filtered that many widths of V at a time while they fill them (runs of at least
// kGroupsFrom taps).
template <class V, bool Pin, int Groups = 1>
ORV_FIR_INLINE void downGroups(const DownRuns& d, float* at, const float* newest, int n,
                               float* out) {
    splitGroups<V>(newest, n, d.factor, at, d.stride);
    int i = 0;
    if (filtersInLanes(d.factor)) {
        if constexpr (Groups > 1)
            for (; n - i >= Groups * kWidth<V> && d.length >= kGroupsFrom; i += Groups * kWidth<V>)
                downLanes<V, Pin, Groups>(d, at + i, Groups * kWidth<V>, out + i);
        for (; n - i >= kMinLanes; i += kWidth<V>)
            downLanes<V, Pin>(d, at + i, std::min(kWidth<V>, n - i), out + i);
    }
    for (; i < n; ++i)
        out[i] = downOne(d, newest + i * d.factor);
}

// The outputs of periods already in the rows, for a factor of 2, 4 or 8: the groups' lanes
// past n are filtered and dropped, so that no output is left to the one-output form.
template <class V, bool Pin, int Groups = 1>
ORV_FIR_INLINE void downRowsGroups(const DownRuns& d, const float* at, int n, float* out) {
    int i = 0;
    if constexpr (Groups > 1)
        for (; n - i >= Groups * kWidth<V> && d.length >= kGroupsFrom; i += Groups * kWidth<V>)
            downLanes<V, Pin, Groups>(d, at + i, Groups * kWidth<V>, out + i);
    for (; i < n; i += kWidth<V>)
        downLanes<V, Pin>(d, at + i, std::min(kWidth<V>, n - i), out + i);
}

// Eight outputs a vector in two 128-bit registers (the build for every processor).
void upNarrow(const UpRuns& u, const float* newest, int n, float* out) {
    upGroups<Vec, false>(u, newest, n, out);
}

void downNarrow(const DownRuns& d, float* at, const float* newest, int n, float* out) {
    downGroups<Vec, false>(d, at, newest, n, out);
}

void upRowsNarrow(const UpRuns& u, const float* newest, int n, float* rows, int stride) {
    upGroups<Vec, false, true>(u, newest, n, rows, stride);
}

void downRowsNarrow(const DownRuns& d, const float* at, int n, float* out) {
    downRowsGroups<Vec, false>(d, at, n, out);
}

#if defined(__x86_64__)
// Sixteen outputs a vector on processors with 512-bit vectors, fused multiply-adds kept off so
// that every lane rounds as in the other builds.
#define ORV_FIR_WIDE __attribute__((target("avx512f"), optimize("fp-contract=off")))

ORV_FIR_WIDE void upWide(const UpRuns& u, const float* newest, int n, float* out) {
    upGroups<Vec16, false>(u, newest, n, out);
}

// Eight outputs a vector in one 256-bit register, the loaded samples pinned to registers and the
// plain phases' taps spread to the lanes in registers.
__attribute__((target("avx2"))) void upAvx2(const UpRuns& u, const float* newest, int n,
                                            float* out) {
    upGroups<Vec, true>(u, newest, n, out);
}

// Two channels of factor 2 at once, each tap read once for both.
__attribute__((target("avx2"))) void upPairAvx2(const UpRuns& u, const float* const (&newest)[2],
                                                int n, float* const (&out)[2]) {
    upGroupsPair<Vec, true>(u, newest, n, out);
}

// Two groups of sixteen outputs at a time, each coefficient read once for both.
ORV_FIR_WIDE void downWide(const DownRuns& d, float* at, const float* newest, int n, float* out) {
    downGroups<Vec16, false, 2>(d, at, newest, n, out);
}

// Eight outputs a vector in one 256-bit register, each tap spread to the lanes in registers.
__attribute__((target("avx2"))) void downAvx2(const DownRuns& d, float* at, const float* newest,
                                              int n, float* out) {
    downGroups<Vec, true>(d, at, newest, n, out);
}

ORV_FIR_WIDE void upRowsWide(const UpRuns& u, const float* newest, int n, float* rows, int stride) {
    upGroups<Vec16, false, true>(u, newest, n, rows, stride);
}

__attribute__((target("avx2"))) void upRowsAvx2(const UpRuns& u, const float* newest, int n,
                                                float* rows, int stride) {
    upGroups<Vec, true, true>(u, newest, n, rows, stride);
}

ORV_FIR_WIDE void downRowsWide(const DownRuns& d, const float* at, int n, float* out) {
    downRowsGroups<Vec16, false, 2>(d, at, n, out);
}

__attribute__((target("avx2"))) void downRowsAvx2(const DownRuns& d, const float* at, int n,
                                                  float* out) {
    downRowsGroups<Vec, true>(d, at, n, out);
}

// Read from the processor model that the run-time selection fills in (SimdClones.h), so that a
// test program forcing the baseline builds gets the eight-lane ones here too.
bool wide() {
    return __builtin_cpu_supports("avx512f");
}
bool avx2() {
    return __builtin_cpu_supports("avx2");
}
#endif

} // namespace

void up(const UpRuns& runs, const float* newest, int n, float* out) {
#if defined(__x86_64__)
    if (wide()) return upWide(runs, newest, n, out);
    if (avx2()) return upAvx2(runs, newest, n, out);
#endif
    upNarrow(runs, newest, n, out);
}

void upPair(const UpRuns& runs, const float* const (&newest)[2], int n, float* const (&out)[2]) {
#if defined(__x86_64__)
    if (runs.factor == 2 && !wide() && avx2()) return upPairAvx2(runs, newest, n, out);
#endif
    for (int ch = 0; ch < 2; ++ch)
        up(runs, newest[ch], n, out[ch]);
}

void down(const DownRuns& runs, float* at, const float* newest, int n, float* out) {
#if defined(__x86_64__)
    if (wide()) return downWide(runs, at, newest, n, out);
    if (avx2()) return downAvx2(runs, at, newest, n, out);
#endif
    downNarrow(runs, at, newest, n, out);
}

void upRows(const UpRuns& runs, const float* newest, int n, float* rows, int stride) {
#if defined(__x86_64__)
    if (wide()) return upRowsWide(runs, newest, n, rows, stride);
    if (avx2()) return upRowsAvx2(runs, newest, n, rows, stride);
#endif
    upRowsNarrow(runs, newest, n, rows, stride);
}

void downRows(const DownRuns& runs, const float* at, int n, float* out) {
#if defined(__x86_64__)
    if (wide()) return downRowsWide(runs, at, n, out);
    if (avx2()) return downRowsAvx2(runs, at, n, out);
#endif
    downRowsNarrow(runs, at, n, out);
}

// In step with downGroups: the outputs its lanes leave to downOne.
bool downReadsRing(int factor, int n) {
    if (!filtersInLanes(factor)) return true;
#if defined(__x86_64__)
    const int width = wide() ? kWidth<Vec16> : kWidth<Vec>;
#else
    const int width = kWidth<Vec>;
#endif
    return n % width != 0 && n % width < kMinLanes;
}

} // namespace orv::fir
