#include "framework/dsp/FirDot.h"

#include "framework/dsp/SimdClones.h"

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
// Partials l and l + 4 go side by side (with l + 8 and l + 12), so that several chains of sums
// are in flight; t_l = s_l + s_(l + 4) is the first step of the fixed order, and the result
// (t_0 + t_2) + (t_1 + t_3) the rest of it. Blocks: the run's length over kDotBlock where it is
// known when built (the loops then unroll), else 0 and the length is n.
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

// Two plain runs over the samples up to x[0 .. 7]; x[-j] is the sample under tap j.
template <int Blocks>
ORV_FIR_INLINE void dotLanes2(const float* c0, const float* c1, const float* x, int n, Vec& out0,
                              Vec& out1) {
    Vec t0[4], t1[4];
    for (int l = 0; l < 4; ++l) {
        Vec a0 = {}, b0 = {}, e0 = {}, f0 = {}, a1 = {}, b1 = {}, e1 = {}, f1 = {};
        for (int j = l; j < (Blocks > 0 ? Blocks * kDotBlock : n); j += kDotBlock) {
            Vec u;
            load(u, x - j);
            add(a0, u * c0[j], j == l);
            add(a1, u * c1[j], j == l);
            load(u, x - j - 4);
            add(e0, u * c0[j + 4], j == l);
            add(e1, u * c1[j + 4], j == l);
            load(u, x - j - 8);
            add(b0, u * c0[j + 8], j == l);
            add(b1, u * c1[j + 8], j == l);
            load(u, x - j - 12);
            add(f0, u * c0[j + 12], j == l);
            add(f1, u * c1[j + 12], j == l);
        }
        t0[l] = (a0 + b0) + (e0 + f0);
        t1[l] = (a1 + b1) + (e1 + f1);
    }
    out0 = (t0[0] + t0[2]) + (t0[1] + t0[3]);
    out1 = (t1[0] + t1[2]) + (t1[1] + t1[3]);
}

// One plain run.
template <int Blocks>
ORV_FIR_INLINE void dotLanes(const float* c, const float* x, int n, Vec& out) {
    Vec t[4];
    for (int l = 0; l < 4; ++l) {
        Vec a = {}, b = {}, e = {}, f = {};
        for (int j = l; j < (Blocks > 0 ? Blocks * kDotBlock : n); j += kDotBlock) {
            Vec u;
            load(u, x - j);
            add(a, u * c[j], j == l);
            load(u, x - j - 4);
            add(e, u * c[j + 4], j == l);
            load(u, x - j - 8);
            add(b, u * c[j + 8], j == l);
            load(u, x - j - 12);
            add(f, u * c[j + 12], j == l);
        }
        t[l] = (a + b) + (e + f);
    }
    out = (t[0] + t[2]) + (t[1] + t[3]);
}

// Two folded runs over the samples up to x[0 .. 7], their far ends at xr and xr + 1. No centre
// tap yet.
template <int Blocks>
ORV_FIR_INLINE void foldedLanes2(const float* c0, const float* c1, const float* x, const float* xr,
                                 int n, Vec& out0, Vec& out1) {
    Vec t0[4], t1[4];
    for (int l = 0; l < 4; ++l) {
        Vec a0 = {}, b0 = {}, e0 = {}, f0 = {}, a1 = {}, b1 = {}, e1 = {}, f1 = {};
        for (int j = l; j < (Blocks > 0 ? Blocks * kDotBlock : n); j += kDotBlock) {
            Vec u, r;
            load(u, x - j);
            load(r, xr + j);
            add(a0, (u + r) * c0[j], j == l);
            load(r, xr + j + 1);
            add(a1, (u + r) * c1[j], j == l);
            load(u, x - j - 4);
            load(r, xr + j + 4);
            add(e0, (u + r) * c0[j + 4], j == l);
            load(r, xr + j + 5);
            add(e1, (u + r) * c1[j + 4], j == l);
            load(u, x - j - 8);
            load(r, xr + j + 8);
            add(b0, (u + r) * c0[j + 8], j == l);
            load(r, xr + j + 9);
            add(b1, (u + r) * c1[j + 8], j == l);
            load(u, x - j - 12);
            load(r, xr + j + 12);
            add(f0, (u + r) * c0[j + 12], j == l);
            load(r, xr + j + 13);
            add(f1, (u + r) * c1[j + 12], j == l);
        }
        t0[l] = (a0 + b0) + (e0 + f0);
        t1[l] = (a1 + b1) + (e1 + f1);
    }
    out0 = (t0[0] + t0[2]) + (t0[1] + t0[3]);
    out1 = (t1[0] + t1[2]) + (t1[1] + t1[3]);
}

// A folded run: partial l's first tap reads x at x + xOff[l] and xr at x + rOff[l], its later
// taps step back from the one and forward from the other by step. No centre tap yet.
template <int Blocks>
ORV_FIR_INLINE void foldedLanes(const float* c, const float* x, const int* xOff, const int* rOff,
                                int step, int n, Vec& out) {
    Vec t[4];
    for (int l = 0; l < 4; ++l) {
        Vec a = {}, b = {}, e = {}, f = {};
        const float* xa = x + xOff[l];
        const float* xe = x + xOff[l + 4];
        const float* xb = x + xOff[l + 8];
        const float* xf = x + xOff[l + 12];
        const float* ra = x + rOff[l];
        const float* re = x + rOff[l + 4];
        const float* rb = x + rOff[l + 8];
        const float* rf = x + rOff[l + 12];
        for (int j = l; j < (Blocks > 0 ? Blocks * kDotBlock : n); j += kDotBlock) {
            Vec u, r;
            load(u, xa);
            load(r, ra);
            add(a, (u + r) * c[j], j == l);
            load(u, xe);
            load(r, re);
            add(e, (u + r) * c[j + 4], j == l);
            load(u, xb);
            load(r, rb);
            add(b, (u + r) * c[j + 8], j == l);
            load(u, xf);
            load(r, rf);
            add(f, (u + r) * c[j + 12], j == l);
            xa -= step;
            xe -= step;
            xb -= step;
            xf -= step;
            ra += step;
            re += step;
            rb += step;
            rf += step;
        }
        t[l] = (a + b) + (e + f);
    }
    out = (t[0] + t[2]) + (t[1] + t[3]);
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

// kernel<n / kDotBlock>(...) for the lengths of the runs in use, kernel<0>(...) for the others.
// clang-format off
#define ORV_FIR_BY_LENGTH(n, kernel, ...)                                                          \
    switch ((n) / kDotBlock) {                                                                     \
    case 1: kernel<1>(__VA_ARGS__); break;                                                         \
    case 2: kernel<2>(__VA_ARGS__); break;                                                         \
    case 3: kernel<3>(__VA_ARGS__); break;                                                         \
    case 4: kernel<4>(__VA_ARGS__); break;                                                         \
    case 6: kernel<6>(__VA_ARGS__); break;                                                         \
    case 8: kernel<8>(__VA_ARGS__); break;                                                         \
    default: kernel<0>(__VA_ARGS__); break;                                                        \
    }
// clang-format on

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

ORV_SIMD_CLONES void splitRows(const float* in, int n, int L, float* rows, int stride) {
    int i = 0;
    if (L == 2 || L == 4 || L == 8) {
        for (; i + kLanes <= n; i += kLanes) {
            Vec v[kLanes];
            for (int k = 0; k < L; ++k)
                load(v[k], in + i * L + k * kLanes);
            for (int width = 2; width <= L; width *= 2) {
                Vec next[kLanes];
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
        for (int q = 0; q < L; ++q)
            rows[q * stride + i] = in[i * L + q];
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
    const int L = u.factor;
    const int T = u.taps;
    const float* oldest = newest - T;
    const float* c = u.folded;
    const int n = u.foldedLength;
    // Eight whole samples' phases go out interleaved from here, others lane by lane.
    Vec phases[kLanes];
    const bool interleave = lanes == kLanes && (L == 2 || L == 4 || L == 8);
    auto put = [&](Vec & v, int k) __attribute__((always_inline)) {
        normalZero(v);
        if (interleave)
            phases[k] = v;
        else
            storeLanes(v, lanes, out + k, L);
    };

    Vec xc, r0, r1;
    if (L % 2 == 0) {
        ORV_FIR_BY_LENGTH(n, foldedLanes2, c, c + n, newest, oldest, n, r0, r1);
        load(xc, newest - (T - 1) / 2);
        r1 = (r1 + xc * u.centres[1]) * u.gain;
        put(r1, L / 2);
    } else {
        int xOff[kDotBlock], rOff[kDotBlock];
        for (int l = 0; l < kDotBlock; ++l) {
            xOff[l] = -l;
            rOff[l] = l - T;
        }
        foldedLanes<0>(c, newest, xOff, rOff, kDotBlock, n, r0);
    }
    load(xc, newest - T / 2);
    r0 = (r0 + xc * u.centres[0]) * u.gain;
    put(r0, 0);

    plainPhases(
        L, [&](int k0, int k1) __attribute__((always_inline)) {
            const float* c0 = u.plain + k0 * u.plainStride;
            if (k1 == 0) {
                dotLanes<0>(c0, newest, u.plainLength, r0);
                r0 = r0 * u.gain;
                put(r0, k0);
                return;
            }
            ORV_FIR_BY_LENGTH(u.plainLength, dotLanes2, c0, u.plain + k1 * u.plainStride, newest,
                              u.plainLength, r0, r1);
            r0 = r0 * u.gain;
            r1 = r1 * u.gain;
            put(r0, k0);
            put(r1, k1);
        });
    if (interleave) storeInterleaved(phases, L, out);
}

ORV_SIMD_CLONES float downOne(const DownRuns& d, const float* newest) {
    return foldedOne(d.c, newest - (d.taps - 1), d.centre, newest[-(d.taps / 2)], newest, d.length);
}

ORV_SIMD_CLONES void downLanes(const DownRuns& d, const float* at, int lanes, float* out) {
    Vec r, xc;
    ORV_FIR_BY_LENGTH(d.length, foldedLanes, d.c, at, d.xOff, d.rOff, d.step, d.length, r);
    load(xc, at + d.xcOff);
    r = r + xc * d.centre;
    normalZero(r);
    storeLanes(r, lanes, out, 1);
}

} // namespace orv::fir
