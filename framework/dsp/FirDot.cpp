#include "framework/dsp/FirDot.h"

#include "framework/dsp/SimdClones.h"

namespace orv::fir {

namespace {

// Eight lanes: one register where the processor has 256-bit vectors, two otherwise. Values of
// this type never cross a function boundary (whose convention would differ between the two).
using Vec = float __attribute__((vector_size(32)));
static_assert(kDotBlock == 8);

#define ORV_FIR_LOAD(v, p) __builtin_memcpy(&(v), (p), sizeof(Vec))

// Each half of the lanes of a and b summed lane by lane: q(a) to lanes 0-3, q(b) to lanes 4-7,
// q(s)[r] = s[r] + s[r + 4].
#define ORV_FIR_HALVES(a, b)                                                                       \
    (__builtin_shufflevector(a, b, 0, 1, 2, 3, 8, 9, 10, 11) +                                     \
     __builtin_shufflevector(a, b, 4, 5, 6, 7, 12, 13, 14, 15))

// Neighbouring lanes summed, within each group of four: lanes 0, 1 from a's 0-3, 2, 3 from b's
// 0-3, 4, 5 from a's 4-7 and 6, 7 from b's 4-7.
#define ORV_FIR_PAIRS(a, b)                                                                        \
    (__builtin_shufflevector(a, b, 0, 2, 8, 10, 4, 6, 12, 14) +                                    \
     __builtin_shufflevector(a, b, 1, 3, 9, 11, 5, 7, 13, 15))

} // namespace

// Eight outputs' sums of products: coefficients from c0 + o * cs, samples from x0 + o * xs
// (one of cs and xs a literal 0, so that the shared run is loaded once), to the partial sums
// a0 .. a7.
#define ORV_FIR_MAC(a, k, c0, cs, x0, xs, m)                                                       \
    do {                                                                                           \
        Vec cv_, v_;                                                                               \
        ORV_FIR_LOAD(cv_, (c0) + (k) * (cs) + (m));                                                \
        ORV_FIR_LOAD(v_, (x0) + (k) * (xs) + (m));                                                 \
        a += cv_ * v_;                                                                             \
    } while (false)

#define ORV_FIR_EIGHT(c0, cs, x0, xs, n)                                                           \
    for (int m = 0; m < (n); m += kDotBlock) {                                                     \
        ORV_FIR_MAC(a0, 0, c0, cs, x0, xs, m);                                                     \
        ORV_FIR_MAC(a1, 1, c0, cs, x0, xs, m);                                                     \
        ORV_FIR_MAC(a2, 2, c0, cs, x0, xs, m);                                                     \
        ORV_FIR_MAC(a3, 3, c0, cs, x0, xs, m);                                                     \
        ORV_FIR_MAC(a4, 4, c0, cs, x0, xs, m);                                                     \
        ORV_FIR_MAC(a5, 5, c0, cs, x0, xs, m);                                                     \
        ORV_FIR_MAC(a6, 6, c0, cs, x0, xs, m);                                                     \
        ORV_FIR_MAC(a7, 7, c0, cs, x0, xs, m);                                                     \
    }

// One sum: ((s0 + s4) + (s1 + s5)) + ((s2 + s6) + (s3 + s7)) of its partials s. Eight at once:
// the same additions on all eight, lane by lane.
ORV_FMA_CLONES void dots(const Runs& runs, const float* x, int stride, int count, float* out,
                         int outStride) {
    const int n = runs.n;
    const int cStride = runs.cStride;
    int o = 0;
    for (; o + 8 <= count; o += 8) {
        const float* const co = runs.c + o * cStride;
        const float* const xo = x + o * stride;
        Vec a0 = {}, a1 = {}, a2 = {}, a3 = {}, a4 = {}, a5 = {}, a6 = {}, a7 = {};
        if (cStride == 0) {
            ORV_FIR_EIGHT(co, 0, xo, stride, n)
        } else {
            ORV_FIR_EIGHT(co, cStride, xo, 0, n)
        }
        // Sums of 0, 2, 1, 3 in lanes 0-3 and of 4, 6, 5, 7 in lanes 4-7 ...
        const Vec h0 = ORV_FIR_PAIRS(ORV_FIR_HALVES(a0, a1), ORV_FIR_HALVES(a2, a3));
        const Vec h1 = ORV_FIR_PAIRS(ORV_FIR_HALVES(a4, a5), ORV_FIR_HALVES(a6, a7));
        // ... then of 0, 2, 4, 6, 1, 3, 5, 7.
        const Vec t = ORV_FIR_PAIRS(h0, h1);
        const Vec y = __builtin_shufflevector(t, t, 0, 4, 1, 5, 2, 6, 3, 7);
        if (outStride == 1) {
            __builtin_memcpy(out + o, &y, sizeof y);
        } else {
            for (int l = 0; l < 8; ++l)
                out[(o + l) * outStride] = y[l];
        }
    }
    for (; o < count; ++o) {
        const float* const co = runs.c + o * cStride;
        const float* const xo = x + o * stride;
        Vec a = {};
        for (int m = 0; m < n; m += kDotBlock) {
            Vec cv, v;
            ORV_FIR_LOAD(cv, co + m);
            ORV_FIR_LOAD(v, xo + m);
            a += cv * v;
        }
        const float q0 = a[0] + a[4], q1 = a[1] + a[5], q2 = a[2] + a[6], q3 = a[3] + a[7];
        out[o * outStride] = (q0 + q1) + (q2 + q3);
    }
}

} // namespace orv::fir
