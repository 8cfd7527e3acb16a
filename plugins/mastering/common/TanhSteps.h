// tanh of eight floats at once, step for step as the C library's tanhf computes each one (through
// its expm1f: a reduction by multiples of ln 2, a rational approximation, and a branch per range
// of the argument, here every range worked out and the right one picked per lane). Each lane does
// the library's operations in the library's order, so it gives the library's bits, in a few
// vector operations instead of a call per value. TanhStepsTest checks the bits against std::tanh.
//
// The steps, their constants and the names of their terms follow the library's freely
// distributable single-precision tanh and expm1, whose notice is kept here as it asks:
//   Copyright (C) 1993 by Sun Microsystems, Inc. All rights reserved.
//   Developed at SunPro, a Sun Microsystems, Inc. business.
//   Permission to use, copy, modify, and distribute this
//   software is freely granted, provided that this notice
//   is preserved.
#pragma once

#include "framework/dsp/FastMath.h"

#include <cstdint>

namespace orv::tanh_steps {

using fastmath::bitsOf;
using fastmath::fromBits;
using fastmath::Int8;
using fastmath::toSigned;
using fastmath::Uint8;

[[gnu::always_inline]] inline Float8 splat(float v) {
    return Float8{} + v;
}

[[gnu::always_inline]] inline Float8 pick(Int8 m, Float8 a, Float8 b) {
    return m ? a : b;
}

// expm1 of each lane, for the arguments tanh passes it: subnormal ones, which it never does, are
// left as they are even where the processor treats them as 0.
[[gnu::always_inline]] inline Float8 expm1(Float8 x) {
    const Uint8 hx = bitsOf(x);
    const Int8 ax = toSigned(hx & 0x7fffffffu);
    const Int8 negative = toSigned(hx) < 0;

    // Argument reduction: x = k ln2 + (hi - lo), k rounded from x / ln2, or +-1 just above 0.5 ln2.
    const Int8 reduced = ax > 0x3eb17218;
    const Int8 nearOne = ax < 0x3f851592;
    const Float8 lnHi = splat(6.9313812256e-01f), lnLo = splat(9.0580006145e-06f);
    // Lanes the rounded quotient serves stay far below the integer range; others take 0.
    const Float8 bounded = ax < 0x42b17218 ? x : Float8{};
    const Float8 quotient = splat(1.4426950216e+00f) * bounded;
    const Float8 roundedUp = splat(0.5f) + quotient;
    const Float8 roundedDown = splat(-0.5f) + quotient;
    const Int8 kRounded = __builtin_convertvector(pick(negative, roundedDown, roundedUp), Int8);
    const Float8 t = __builtin_convertvector(kRounded, Float8);
    const Float8 hiRounded = x - t * lnHi;
    const Float8 loRounded = t * lnLo;
    const Float8 hiNear = pick(negative, x + lnHi, x - lnHi);
    const Float8 loNear = pick(negative, splat(-9.0580006145e-06f), lnLo);
    const Int8 kNear = negative ? Int8{} - 1 : Int8{} + 1;
    const Float8 hi = pick(nearOne, hiNear, hiRounded);
    const Float8 lo = pick(nearOne, loNear, loRounded);
    const Int8 k = reduced ? (nearOne ? kNear : kRounded) : Int8{};
    const Float8 xr = pick(reduced, hi - lo, x);
    const Float8 c = (hi - xr) - lo;

    // The primary range.
    const Float8 hfx = splat(0.5f) * xr;
    const Float8 hxs = xr * hfx;
    Float8 r1 = splat(-2.0109921195e-07f) * hxs;
    r1 = (r1 + 4.0082177293e-06f) * hxs;
    r1 = (r1 - 7.9365076090e-05f) * hxs;
    r1 = (r1 + 1.5873016091e-03f) * hxs;
    r1 = (r1 - 3.3333335072e-02f) * hxs;
    r1 = r1 + 1.0f;
    const Float8 tt = splat(3.0f) - r1 * hfx;
    const Float8 e = ((r1 - tt) / (splat(6.0f) - xr * tt)) * hxs;

    const Float8 atZero = xr - (xr * e - hxs);
    const Float8 e2 = (xr * (e - c) - c) - hxs;
    const Float8 atMinusOne = splat(0.5f) * (xr - e2) - 0.5f;
    const Float8 atOneLow = splat(-2.0f) * (e2 - (xr + 0.5f));
    const Float8 twice = xr - e2;
    const Float8 atOneHigh = (twice + twice) + 1.0f;
    const Float8 atOne = pick(xr < -0.25f, atOneLow, atOneHigh);
    const Uint8 kBits = __builtin_convertvector(k, Uint8) << 23;
    // Far from 0: 1 - (e - x) scaled by 2^k, less 1.
    const Float8 far = fromBits(bitsOf(splat(1.0f) - (e2 - xr)) + kBits) - 1.0f;
    // 2 <= k <= 22: (1 - 2^-k) - (e - x) scaled by 2^k.
    // (Shifts held to their ranges in the lanes that take another path.)
    const Int8 kShift = k < 0 ? Int8{} : (k > 31 ? Int8{} + 31 : k);
    const Uint8 oneLess =
        0x3f800000u - ((Uint8{} + 0x1000000u) >> __builtin_convertvector(kShift, Uint8));
    const Float8 middle = fromBits(bitsOf(fromBits(oneLess) - (e2 - xr)) + kBits);
    // 23 <= k <= 56: x - (e + 2^-k), plus 1, scaled by 2^k.
    const Int8 kHigh = k < 0 ? Int8{} : (k > 126 ? Int8{} + 126 : k);
    const Uint8 inverse = __builtin_convertvector(0x7f - kHigh, Uint8) << 23;
    const Float8 high = fromBits(bitsOf((xr - (e2 + fromBits(inverse))) + 1.0f) + kBits);

    Float8 y = pick(k <= 22, middle, high);
    y = pick((k <= -2) | (k > 56), far, y);
    y = pick(k == 1, atOne, y);
    y = pick(k == -1, atMinusOne, y);
    y = pick(k == 0, atZero, y);
    // Below 2^-25, x itself.
    y = pick(ax < 0x33000000, x, y);
    // Beyond 27 ln2: -1 below 0; above 0 and from 88.72 on, overflow.
    y = pick((ax >= 0x4195b844) & negative, splat(1.0e-30f) - 1.0f, y);
    y = pick((ax >= 0x42b17218) & ~negative, splat(1.0e+30f) * 1.0e+30f, y);
    // Infinities and NaN.
    y = pick(ax == 0x7f800000, negative ? splat(-1.0f) : x, y);
    y = pick(ax > 0x7f800000, x + x, y);
    return y;
}

// tanh of each lane.
[[gnu::always_inline]] inline Float8 tanh(Float8 x) {
    const Uint8 jx = bitsOf(x);
    const Int8 ix = toSigned(jx & 0x7fffffffu);
    const Int8 negative = toSigned(jx) < 0;
    const Float8 ax = fromBits(jx & 0x7fffffffu);
    const Int8 fromOne = ix >= 0x3f800000;
    const Float8 t = expm1(pick(fromOne, ax + ax, ax * -2.0f));
    const Float8 z = pick(fromOne, splat(1.0f) - splat(2.0f) / (t + 2.0f), -t / (t + 2.0f));
    Float8 y = pick(ix >= 0x41b00000, splat(1.0f) - 1.0e-30f, z);
    y = negative ? -y : y;
    y = pick(ix < 0x24000000, x * (splat(1.0f) + x), y);
    y = pick(ix == 0, x, y);
    const Float8 inverse = splat(1.0f) / x;
    y = pick(ix >= 0x7f800000, pick(negative, inverse - 1.0f, inverse + 1.0f), y);
    return y;
}

// KneeClip(x, knee, width) of each lane over the knee: knee + width tanh((|x| - knee) / width),
// with the sign of x.
[[gnu::always_inline]] inline Float8 kneeClipOver(Float8 x, float knee, float width) {
    const Float8 k = splat(knee), w = splat(width);
    const Float8 clipped = k + w * tanh((fastmath::magnitude(x) - k) / w);
    return fromBits((bitsOf(clipped) & 0x7fffffffu) | (bitsOf(x) & 0x80000000u));
}

} // namespace orv::tanh_steps
