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

// One sum: ((s0 + s4) + (s1 + s5)) + ((s2 + s6) + (s3 + s7)) of its partials s. Eight at once:
// the same additions on all eight, lane by lane.
ORV_FMA_CLONES void dots(const Run& run, const float* x, int stride, int count, float* out,
                         int outStride) {
    const float* const c = run.c;
    const int n = run.n;
    int o = 0;
    for (; o + 8 <= count; o += 8) {
        const float* const xo = x + o * stride;
        Vec a0 = {}, a1 = {}, a2 = {}, a3 = {}, a4 = {}, a5 = {}, a6 = {}, a7 = {};
        for (int m = 0; m < n; m += kDotBlock) {
            Vec cv, v0, v1, v2, v3, v4, v5, v6, v7;
            ORV_FIR_LOAD(cv, c + m);
            ORV_FIR_LOAD(v0, xo + m);
            ORV_FIR_LOAD(v1, xo + stride + m);
            ORV_FIR_LOAD(v2, xo + 2 * stride + m);
            ORV_FIR_LOAD(v3, xo + 3 * stride + m);
            ORV_FIR_LOAD(v4, xo + 4 * stride + m);
            ORV_FIR_LOAD(v5, xo + 5 * stride + m);
            ORV_FIR_LOAD(v6, xo + 6 * stride + m);
            ORV_FIR_LOAD(v7, xo + 7 * stride + m);
            a0 += cv * v0;
            a1 += cv * v1;
            a2 += cv * v2;
            a3 += cv * v3;
            a4 += cv * v4;
            a5 += cv * v5;
            a6 += cv * v6;
            a7 += cv * v7;
        }
        // Sums of 0, 2, 1, 3 in lanes 0-3 and of 4, 6, 5, 7 in lanes 4-7 ...
        const Vec h0 = ORV_FIR_PAIRS(ORV_FIR_HALVES(a0, a1), ORV_FIR_HALVES(a2, a3));
        const Vec h1 = ORV_FIR_PAIRS(ORV_FIR_HALVES(a4, a5), ORV_FIR_HALVES(a6, a7));
        // ... then of 0, 2, 4, 6, 1, 3, 5, 7.
        const Vec t = ORV_FIR_PAIRS(h0, h1);
        const int order[8] = {0, 2, 4, 6, 1, 3, 5, 7};
        for (int l = 0; l < 8; ++l) {
            const int k = o + order[l];
            float y = t[l];
            if (run.tail != 0.0f) y += run.tail * x[k * stride - 1];
            out[k * outStride] = y;
        }
    }
    for (; o < count; ++o) {
        const float* const xo = x + o * stride;
        Vec a = {};
        for (int m = 0; m < n; m += kDotBlock) {
            Vec cv, v;
            ORV_FIR_LOAD(cv, c + m);
            ORV_FIR_LOAD(v, xo + m);
            a += cv * v;
        }
        const float q0 = a[0] + a[4], q1 = a[1] + a[5], q2 = a[2] + a[6], q3 = a[3] + a[7];
        float y = (q0 + q1) + (q2 + q3);
        if (run.tail != 0.0f) y += run.tail * xo[-1];
        out[o * outStride] = y;
    }
}

} // namespace orv::fir
