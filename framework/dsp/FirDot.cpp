#include "framework/dsp/FirDot.h"

#include "framework/dsp/SimdClones.h"

#include <type_traits>

namespace orv::fir {

namespace {

// Eight lanes: one register where the processor has 256-bit vectors, two otherwise. Values of
// this type never cross a function boundary (whose convention would differ between the two):
// the helpers below are always inlined and take them by reference.
using Vec = float __attribute__((vector_size(32)));
using Index = int __attribute__((vector_size(32)));
static_assert(kDotBlock == 16 && kLanes == 8);

#define ORV_FIR_INLINE inline __attribute__((always_inline))

ORV_FIR_INLINE void load(Vec& v, const float* p) {
    __builtin_memcpy(&v, p, sizeof(Vec));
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

// ---- Eight outputs: the outputs in the lanes, each lane the operations of the one-output form.
//
// A partial sum starts from its first product rather than from 0 + that product: the two differ
// only where the product is -0, and a zero's sign then reaches the result only where the result
// is zero, which the one-output form always gives as +0. The callers add +0 to the result last
// (normalZero), which makes those zeros +0 and changes nothing else.

// a + p, or p where it is the first product of a partial sum.
ORV_FIR_INLINE void add(Vec& a, const Vec& p, bool first) {
    a = first ? p : a + p;
}

// +0 for -0, every other value as it is.
ORV_FIR_INLINE void normalZero(Vec& v) {
    v = v + Vec{};
}

// Runs runs of coefficients c[k] (n taps each, a whole number of kDotBlock) over samples read
// through xAt and, for folded runs, rAt: tap j = p + i * kDotBlock of partial p multiplies the
// samples at xAt(p) - i * step, plus for a folded run those at rAt(p) + i * step (+ far for
// the second run). The partials go four at a time (p = l, l + 4, l + 8, l + 12), so that several
// chains of sums are in flight; t_l = s_l + s_(l + 4) is the first step of the fixed order, and
// the result (t_0 + t_2) + (t_1 + t_3) the rest of it. No centre tap yet.
template <int Runs, bool Folded, class XAt, class RAt>
ORV_FIR_INLINE void laneSums(const float* const (&c)[Runs], XAt xAt, RAt rAt, int step, int far,
                             int n, Vec (&out)[Runs]) {
    Vec t[Runs][4];
#pragma GCC unroll 4
    for (int l = 0; l < 4; ++l) {
        const float* x[4];
        const float* r[4];
        for (int g = 0; g < 4; ++g) {
            x[g] = xAt(l + 4 * g);
            r[g] = rAt(l + 4 * g);
        }
        Vec acc[Runs][4];
        // Tap j of partials l + 4 g of every run.
        auto taps = [&](int j, bool first) __attribute__((always_inline)) {
            for (int g = 0; g < 4; ++g) {
                Vec u;
                load(u, x[g]);
                for (int k = 0; k < Runs; ++k) {
                    Vec v = u;
                    if constexpr (Folded) {
                        Vec w;
                        load(w, r[g] + k * far);
                        v = u + w;
                    }
                    add(acc[k][g], v * c[k][j + 4 * g], first);
                }
            }
        };
        taps(l, true);
        for (int j = l + kDotBlock; j < n; j += kDotBlock) {
            for (int g = 0; g < 4; ++g) {
                x[g] -= step;
                r[g] += step;
            }
            taps(j, false);
        }
        for (int k = 0; k < Runs; ++k)
            t[k][l] = (acc[k][0] + acc[k][2]) + (acc[k][1] + acc[k][3]);
    }
    for (int k = 0; k < Runs; ++k)
        out[k] = (t[k][0] + t[k][2]) + (t[k][1] + t[k][3]);
}

// Plain runs over the samples up to x[0 .. 7]; x[-j] is the sample under tap j.
template <int Runs>
ORV_FIR_INLINE void dotLanes(const float* const (&c)[Runs], const float* x, int n,
                             Vec (&out)[Runs]) {
    auto at = [&](int p) { return x - p; };
    laneSums<Runs, false>(c, at, at, kDotBlock, 0, n, out);
}

// Folded runs over the samples up to x[0 .. 7], their far ends at xr (and xr + 1).
template <int Runs>
ORV_FIR_INLINE void foldedLanes(const float* const (&c)[Runs], const float* x, const float* xr,
                                int n, Vec (&out)[Runs]) {
    laneSums<Runs, true>(
        c, [&](int p) { return x - p; }, [&](int p) { return xr + p; }, kDotBlock, 1, n, out);
}

// The folded decimation filter over a factor's rows (stride apart, see DownRuns) for eight
// outputs at `at` in row 0: tap j reads row (L - j % L) % L at -(j / L) - (j % L > 0) and its
// mirror row j % L at j / L - T. L divides kDotBlock, so all taps of a partial read the same
// two rows.
template <int L>
ORV_FIR_INLINE void rowsLanes(const float* c, const float* at, int stride, int T, int n, Vec& out) {
    static_assert(kDotBlock % L == 0);
    const float* const runs[1] = {c};
    Vec sums[1];
    laneSums<1, true>(
        runs,
        [&](int p) {
            const int b = p % L;
            return at + (L - b) % L * stride - p / L - (b > 0);
        },
        [&](int p) { return at + p % L * stride - T + p / L; }, kDotBlock / L, 0, n, sums);
    out = sums[0];
}

// Lanes i < lanes of v to out[i * stride].
ORV_FIR_INLINE void storeLanes(const Vec& v, int lanes, float* out, int stride) {
    if (stride == 1 && lanes == kLanes) {
        __builtin_memcpy(out, &v, sizeof(Vec));
        return;
    }
    float t[kLanes];
    __builtin_memcpy(t, &v, sizeof(Vec));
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

// One round of interleaving: lo = a0 b0 a1 b1 a2 b2 a3 b3, hi the same from lanes 4 .. 7.
ORV_FIR_INLINE void interleave(const Vec& a, const Vec& b, Vec& lo, Vec& hi) {
    lo = __builtin_shuffle(a, b, Index{0, 8, 1, 9, 2, 10, 3, 11});
    hi = __builtin_shuffle(a, b, Index{4, 12, 5, 13, 6, 14, 7, 15});
}

// Lane i of v[k] to out[i * L + k], for L = 2, 4 or 8: log2 L rounds of interleaving v[a] with
// v[a + L / 2].
ORV_FIR_INLINE void storeInterleaved(Vec* v, int L, float* out) {
    for (int width = 2; width <= L; width *= 2) {
        Vec next[kLanes];
        for (int a = 0; a < L / 2; ++a)
            interleave(v[a], v[a + L / 2], next[2 * a], next[2 * a + 1]);
        for (int k = 0; k < L; ++k)
            v[k] = next[k];
    }
    for (int k = 0; k < L; ++k)
        __builtin_memcpy(out + k * kLanes, &v[k], sizeof(Vec));
}

// The inverse of interleave: a the even lanes of lo then hi, b the odd ones.
ORV_FIR_INLINE void deinterleave(const Vec& lo, const Vec& hi, Vec& a, Vec& b) {
    a = __builtin_shuffle(lo, hi, Index{0, 2, 4, 6, 8, 10, 12, 14});
    b = __builtin_shuffle(lo, hi, Index{1, 3, 5, 7, 9, 11, 13, 15});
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

} // namespace

ORV_SIMD_CLONES void splitRows(const float* in, int n, int factor, float* rows, int stride) {
    byFactor(
        factor, [&](auto fixed) __attribute__((always_inline)) {
            constexpr int L = decltype(fixed)::value;
            int i = 0;
            if constexpr (L > 0) {
                for (; i + kLanes <= n; i += kLanes) {
                    Vec v[L];
                    for (int k = 0; k < L; ++k)
                        load(v[k], in + i * L + k * kLanes);
                    for (int width = 2; width <= L; width *= 2) {
                        Vec next[L];
                        for (int a = 0; a < L / 2; ++a)
                            deinterleave(v[2 * a], v[2 * a + 1], next[a], next[a + L / 2]);
                        for (int k = 0; k < L; ++k)
                            v[k] = next[k];
                    }
                    for (int q = 0; q < L; ++q)
                        __builtin_memcpy(rows + q * stride + i, &v[q], sizeof(Vec));
                }
            }
            for (; i < n; ++i)
                for (int q = 0; q < factor; ++q)
                    rows[q * stride + i] = in[i * factor + q];
        });
}

ORV_SIMD_CLONES void upOne(const UpRuns& u, const float* newest, float* out) {
    const int L = u.factor;
    const int T = u.taps;
    const float* oldest = newest - T;
    const float* c = u.folded;
    const int n = u.foldedLength;
    if (L % 2 == 0) {
        float p0, p1;
        foldedOne2(c, c + n, oldest, newest, n, p0, p1);
        out[0] = u.gain * (p0 + u.centres[0] * newest[-(T / 2)]);
        out[L / 2] = u.gain * (p1 + u.centres[1] * newest[-((T - 1) / 2)]);
    } else {
        out[0] = u.gain * foldedOne(c, oldest, u.centres[0], newest[-(T / 2)], newest, n);
    }

    plainPhases(
        L, [&](int k0, int k1) __attribute__((always_inline)) {
            const float* c0 = u.plain + k0 * u.plainStride;
            if (k1 == 0) {
                out[k0] = u.gain * dotOne(c0, newest, u.plainLength);
                return;
            }
            float p0, p1;
            dotOne2(c0, u.plain + k1 * u.plainStride, newest, u.plainLength, p0, p1);
            out[k0] = u.gain * p0;
            out[k1] = u.gain * p1;
        });
}

ORV_SIMD_CLONES void upLanes(const UpRuns& u, const float* newest, int lanes, float* out) {
    byFactor(
        u.factor, [&](auto fixed) __attribute__((always_inline)) {
            constexpr int kFixed = decltype(fixed)::value;
            const int L = kFixed > 0 ? kFixed : u.factor;
            const int T = u.taps;
            const float* oldest = newest - T;
            const float* c = u.folded;
            const int n = u.foldedLength;
            // Eight whole samples' phases go out interleaved from here, others lane by lane.
            Vec phases[kFixed > 0 ? kFixed : 1];
            const bool interleave = kFixed > 0 && lanes == kLanes;
            auto put = [&](Vec & v, int k) __attribute__((always_inline)) {
                normalZero(v);
                if (interleave)
                    phases[k] = v;
                else
                    storeLanes(v, lanes, out + k, L);
            };

            Vec xc, r[2], one[1];
            if (L % 2 == 0) {
                foldedLanes<2>({c, c + n}, newest, oldest, n, r);
                load(xc, newest - (T - 1) / 2);
                r[1] = (r[1] + xc * u.centres[1]) * u.gain;
                put(r[1], L / 2);
                one[0] = r[0];
            } else {
                foldedLanes<1>({c}, newest, oldest, n, one);
            }
            load(xc, newest - T / 2);
            one[0] = (one[0] + xc * u.centres[0]) * u.gain;
            put(one[0], 0);

            plainPhases(
                L, [&](int k0, int k1) __attribute__((always_inline)) {
                    const float* c0 = u.plain + k0 * u.plainStride;
                    if (k1 == 0) {
                        dotLanes<1>({c0}, newest, u.plainLength, one);
                        one[0] = one[0] * u.gain;
                        put(one[0], k0);
                        return;
                    }
                    dotLanes<2>({c0, u.plain + k1 * u.plainStride}, newest, u.plainLength, r);
                    r[0] = r[0] * u.gain;
                    r[1] = r[1] * u.gain;
                    put(r[0], k0);
                    put(r[1], k1);
                });
            if constexpr (kFixed > 0)
                if (interleave) storeInterleaved(phases, L, out);
        });
}

ORV_SIMD_CLONES float downOne(const DownRuns& d, const float* newest) {
    return foldedOne(d.c, newest - (d.taps - 1), d.centre, newest[-(d.taps / 2)], newest, d.length);
}

ORV_SIMD_CLONES void downLanes(const DownRuns& d, const float* at, int lanes, float* out) {
    Vec r = {}, xc;
    byFactor(
        d.factor, [&](auto fixed) __attribute__((always_inline)) {
            constexpr int L = decltype(fixed)::value;
            if constexpr (L > 0) rowsLanes<L>(d.c, at, d.stride, d.taps / L, d.length, r);
        });
    load(xc, at + d.xcOff);
    r = r + xc * d.centre;
    normalZero(r);
    storeLanes(r, lanes, out, 1);
}

} // namespace orv::fir
