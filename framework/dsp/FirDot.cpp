#include "framework/dsp/FirDot.h"

#include "framework/dsp/SimdClones.h"

namespace orv::fir {

namespace {

// Eight lanes: one register where the processor has 256-bit vectors, two otherwise. Values of
// this type never cross a function boundary (whose convention would differ between the two).
using Vec = float __attribute__((vector_size(32)));
static_assert(kDotBlock == 16);

// The sixteen partial sums (eight in a, eight in b) reduced in one fixed order.
#define ORV_FIR_REDUCE(a, b, result)                                                               \
    do {                                                                                           \
        const Vec s_ = (a) + (b);                                                                  \
        result = ((s_[0] + s_[4]) + (s_[2] + s_[6])) + ((s_[1] + s_[5]) + (s_[3] + s_[7]));        \
    } while (false)

#define ORV_FIR_LOAD(v, p) __builtin_memcpy(&(v), (p), sizeof(Vec))

// One block of kDotBlock values: its first eight to lo, the next eight to hi.
#define ORV_FIR_LOAD_BLOCK(lo, hi, p)                                                              \
    do {                                                                                           \
        ORV_FIR_LOAD(lo, p);                                                                       \
        ORV_FIR_LOAD(hi, (p) + 8);                                                                 \
    } while (false)

} // namespace

ORV_SIMD_CLONES float dot(const float* c, const float* x, int n) {
    Vec a = {}, b = {};
    for (int j = 0; j < n; j += kDotBlock) {
        Vec c0, c1, x0, x1;
        ORV_FIR_LOAD_BLOCK(c0, c1, c + j);
        ORV_FIR_LOAD_BLOCK(x0, x1, x + j);
        a += c0 * x0;
        b += c1 * x1;
    }
    float result;
    ORV_FIR_REDUCE(a, b, result);
    return result;
}

ORV_SIMD_CLONES void dot2(const float* c0, const float* c1, const float* x, int n, float* out) {
    Vec a0 = {}, b0 = {}, a1 = {}, b1 = {};
    for (int j = 0; j < n; j += kDotBlock) {
        Vec x0, x1, p0, p1, q0, q1;
        ORV_FIR_LOAD_BLOCK(x0, x1, x + j);
        ORV_FIR_LOAD_BLOCK(p0, p1, c0 + j);
        ORV_FIR_LOAD_BLOCK(q0, q1, c1 + j);
        a0 += p0 * x0;
        b0 += p1 * x1;
        a1 += q0 * x0;
        b1 += q1 * x1;
    }
    ORV_FIR_REDUCE(a0, b0, out[0]);
    ORV_FIR_REDUCE(a1, b1, out[1]);
}

ORV_SIMD_CLONES float dotFolded(const Folded& run, const float* x, int n) {
    const float* c = run.c;
    const float* xr = run.xr;
    Vec a = {}, b = {};
    for (int j = 0; j < n; j += kDotBlock) {
        Vec c0, c1, x0, x1, r0, r1;
        ORV_FIR_LOAD_BLOCK(c0, c1, c + j);
        ORV_FIR_LOAD_BLOCK(x0, x1, x + j);
        ORV_FIR_LOAD_BLOCK(r0, r1, xr + j);
        a += c0 * (x0 + r0);
        b += c1 * (x1 + r1);
    }
    float result;
    ORV_FIR_REDUCE(a, b, result);
    return result + run.centre * run.xc;
}

ORV_SIMD_CLONES void dotFolded2(const Folded& run0, const Folded& run1, const float* x, int n,
                                float* out) {
    const float* c0 = run0.c;
    const float* c1 = run1.c;
    const float* xr0 = run0.xr;
    const float* xr1 = run1.xr;
    Vec a0 = {}, b0 = {}, a1 = {}, b1 = {};
    for (int j = 0; j < n; j += kDotBlock) {
        Vec x0, x1, r0, r1, s0, s1, p0, p1, q0, q1;
        ORV_FIR_LOAD_BLOCK(x0, x1, x + j);
        ORV_FIR_LOAD_BLOCK(r0, r1, xr0 + j);
        ORV_FIR_LOAD_BLOCK(s0, s1, xr1 + j);
        ORV_FIR_LOAD_BLOCK(p0, p1, c0 + j);
        ORV_FIR_LOAD_BLOCK(q0, q1, c1 + j);
        a0 += p0 * (x0 + r0);
        b0 += p1 * (x1 + r1);
        a1 += q0 * (x0 + s0);
        b1 += q1 * (x1 + s1);
    }
    ORV_FIR_REDUCE(a0, b0, out[0]);
    ORV_FIR_REDUCE(a1, b1, out[1]);
    out[0] += run0.centre * run0.xc;
    out[1] += run1.centre * run1.xc;
}

} // namespace orv::fir
