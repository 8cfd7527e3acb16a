// Inline float exp, log10 and tanh for the per-sample level, gain and saturation curves.
// Plain arithmetic and bit operations only, so loops over a chunk of samples vectorise; accurate
// to a few units in the last place (exp: relative error below 1e-6; log10: below 1e-6 times the
// larger of 1 and the result).
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>
#include <type_traits>

namespace orv {

// Four floats in one SIMD vector. exp, log10 and dB-to-gain also run on every lane of one, with
// the same operations as on a float, so each lane gets the float form's result bit for bit; loops
// over a chunk call these where the compiler does not vectorise the float forms by itself.
using Float4 = float __attribute__((vector_size(16)));
// Eight floats: one 256-bit vector in functions built for processors that have them (two 128-bit
// ones otherwise), the same operations on every lane. Every function here that takes or returns
// one is always inlined, so no Float8 crosses a call and the convention for passing it, which
// differs between builds with and without 256-bit vectors, never comes into play.
using Float8 = float __attribute__((vector_size(32)));
// Two floats: half of a 128-bit vector, e.g. two neighbouring samples loaded or stored as one.
using Float2 = float __attribute__((vector_size(8)));

namespace fastmath {

using Int4 = std::int32_t __attribute__((vector_size(16)));
using Uint4 = std::uint32_t __attribute__((vector_size(16)));
using Int8 = std::int32_t __attribute__((vector_size(32)));
using Uint8 = std::uint32_t __attribute__((vector_size(32)));

inline std::uint32_t bitsOf(float x) {
    return std::bit_cast<std::uint32_t>(x);
}
inline Uint4 bitsOf(Float4 x) {
    return std::bit_cast<Uint4>(x);
}
[[gnu::always_inline]] inline Uint8 bitsOf(Float8 x) {
    return std::bit_cast<Uint8>(x);
}
inline float fromBits(std::uint32_t b) {
    return std::bit_cast<float>(b);
}
inline Float4 fromBits(Uint4 b) {
    return std::bit_cast<Float4>(b);
}
[[gnu::always_inline]] inline Float8 fromBits(Uint8 b) {
    return std::bit_cast<Float8>(b);
}
inline float toFloat(std::int32_t i) {
    return static_cast<float>(i);
}
inline Float4 toFloat(Int4 i) {
    return __builtin_convertvector(i, Float4);
}
[[gnu::always_inline]] inline Float8 toFloat(Int8 i) {
    return __builtin_convertvector(i, Float8);
}
// Rounds toward zero.
inline std::int32_t toInt(float x) {
    return static_cast<std::int32_t>(x);
}
inline Int4 toInt(Float4 x) {
    return __builtin_convertvector(x, Int4);
}
[[gnu::always_inline]] inline Int8 toInt(Float8 x) {
    return __builtin_convertvector(x, Int8);
}
inline std::int32_t toSigned(std::uint32_t u) {
    return static_cast<std::int32_t>(u);
}
inline Int4 toSigned(Uint4 u) {
    return std::bit_cast<Int4>(u);
}
[[gnu::always_inline]] inline Int8 toSigned(Uint8 u) {
    return std::bit_cast<Int8>(u);
}
inline std::uint32_t toUnsigned(std::int32_t i) {
    return static_cast<std::uint32_t>(i);
}
inline Uint4 toUnsigned(Int4 i) {
    return std::bit_cast<Uint4>(i);
}
[[gnu::always_inline]] inline Uint8 toUnsigned(Int8 i) {
    return std::bit_cast<Uint8>(i);
}

// v, as a value the compiler cannot see into: a product passed through here is rounded on its
// own (never fused with a sum it feeds), and an expression over it is never merged with the same
// expression over v.
template <class V> [[gnu::always_inline]] inline V opaque(V v) {
#if defined(__SSE__)
    __asm__("" : "+x"(v));
#elif defined(__aarch64__)
    __asm__("" : "+w"(v));
#endif
    return v;
}

// Whether every lane, or any lane, of a comparison's result is set: one instruction that gathers
// the lanes' sign bits where the processor has it, rather than a lane-by-lane reduction.
[[gnu::always_inline]] inline int laneSigns(Int4 m) {
#if defined(__SSE__)
    return __builtin_ia32_movmskps(std::bit_cast<Float4>(m));
#else
    return (m[0] < 0 ? 1 : 0) | (m[1] < 0 ? 2 : 0) | (m[2] < 0 ? 4 : 0) | (m[3] < 0 ? 8 : 0);
#endif
}
[[gnu::always_inline]] inline bool allLanes(Int4 m) {
    return laneSigns(m) == 0xF;
}
[[gnu::always_inline]] inline bool anyLane(Int4 m) {
    return laneSigns(m) != 0;
}
// The sign bits of eight lanes, lane j's in bit j.
[[gnu::always_inline]] inline int laneSigns(Int8 m) {
    return laneSigns(__builtin_shufflevector(m, m, 0, 1, 2, 3)) |
           laneSigns(__builtin_shufflevector(m, m, 4, 5, 6, 7)) << 4;
}

// |x| on every lane: its sign bit cleared (-0 gives +0, and a NaN stays a NaN).
inline float magnitude(float x) {
    return std::fabs(x);
}
template <class V> [[gnu::always_inline]] inline V magnitude(V x) {
    return fromBits(bitsOf(x) & 0x7FFFFFFFu);
}

} // namespace fastmath

// A mantissa times a power of two. value() is the product; times(s) is value() * s to the same
// bit (for normal results), the power of two applied to s first, exactly, so that the product
// waits for the mantissa alone.
template <class T> struct PowerScaled {
    T mantissa;
    T scale; // a power of two

    [[gnu::always_inline]] T value() const { return mantissa * scale; }
    [[gnu::always_inline]] T times(T s) const { return mantissa * (scale * s); }
};

namespace fastmath {

// The argument held to [-87, 88], and its power of two: the nearest integer n to x / ln2.
template <class T> [[gnu::always_inline]] inline T expArgument(T x) {
    x = x > -87.0f ? x : -87.0f;
    return x < 88.0f ? x : 88.0f;
}
template <class T> [[gnu::always_inline]] inline T expPower(T x) {
    const T k = x * 1.44269504f;
    return (k + 12582912.0f) - 12582912.0f; // round to nearest (1.5 * 2^23 trick)
}

// ln 2 in two parts: the first has few enough bits that its product with a power stays exact.
inline constexpr float kLn2High = 0.693145751953125f;
inline constexpr float kLn2Low = 1.42860677e-6f;

// e^f times 2^n, for f = x - n ln2 with |f| <= ln2 / 2.
template <class T> [[gnu::always_inline]] inline PowerScaled<T> expReduced(T f, T n) {
    // e^f by its Taylor series to degree 7 (remainder below 6e-9 on |f| <= 0.347), evaluated in
    // pairs of terms (Estrin) for a short dependency chain.
    const T f2 = f * f;
    const T f4 = f2 * f2;
    const T p01 = 1.0f + f;
    const T p23 = 0.5f + f * (1.0f / 6.0f);
    const T p45 = 1.0f / 24.0f + f * (1.0f / 120.0f);
    const T p67 = 1.0f / 720.0f + f * (1.0f / 5040.0f);
    const T p = (p01 + f2 * p23) + f4 * (p45 + f2 * p67);
    const auto exponent = toUnsigned(toInt(n) + 127);
    return {p, fromBits(exponent << 23)};
}

// e^x as e^f times 2^n for a held argument x and its power n (expPower(x)).
template <class T> [[gnu::always_inline]] inline PowerScaled<T> expSeries(T x, T n) {
    // x = n ln2 + f with |f| <= ln2 / 2; ln2 in two parts keeps f exact.
    return expReduced((x - n * kLn2High) - n * kLn2Low, n);
}

template <class T> [[gnu::always_inline]] inline PowerScaled<T> expParts(T x) {
    x = expArgument(x);
    return expSeries(x, expPower(x));
}
template <class T> [[gnu::always_inline]] inline T exp(T x) {
    return expParts(x).value();
}

// 2^Pow2 x = 2^e m with the mantissa m in [sqrt(1/2), sqrt(2)), as e and t = m - 1 (exact).
template <class T> struct Log10Split {
    T e;
    T t;
};
template <int Pow2 = 0, class T> [[gnu::always_inline]] inline Log10Split<T> log10Split(T x) {
    // x's bits counted from those of the first float above sqrt(1/2) give e in the high bits and
    // m's offset in the low ones, with integer operations only.
    const auto offset = bitsOf(x) - (0x3F3504F4u - (static_cast<std::uint32_t>(Pow2) << 23));
    const T e = toFloat(toSigned(offset) >> 23);
    const T m = fromBits((offset & 0x007FFFFFu) + 0x3F3504F4u);
    return {e, m - 1.0f};
}

// P(t), where log10(1 + t) = t P(t) for t in [-0.293, 0.415]: P interpolates log10(1 + t) / t at
// the Chebyshev points of degree 9 (relative error below 5e-9), evaluated in pairs of terms
// (Estrin) for a short dependency chain and without a division.
template <class T> [[gnu::always_inline]] inline T log10Polynomial(T t) {
    const T t2 = t * t;
    const T t4 = t2 * t2;
    const T q0 = 0.434294482f + t * -0.21714719f;
    const T q1 = 0.144764878f + t * -0.108580551f;
    const T q2 = 0.0868631333f + t * -0.0721274409f;
    const T q3 = 0.0616635331f + t * -0.0576245485f;
    const T q4 = 0.0556575344f + t * -0.0323831383f;
    return ((q0 + t2 * q1) + t4 * (q2 + t2 * q3)) + (t4 * t4) * q4;
}

// log10(2) in two parts: the first has few enough bits that its product with an exponent stays
// exact.
inline constexpr float kLog10Of2High = 0.301025390625f;
inline constexpr float kLog10Of2Low = 4.60503898e-6f;

// log10(2^Pow2 x): the power of two goes into the exponent, exactly.
template <int Pow2 = 0, class T> [[gnu::always_inline]] inline T log10(T x) {
    const Log10Split<T> s = log10Split<Pow2>(x);
    const T p = log10Polynomial(s.t);
    // e log10(2) + t P(t): the first product is exact. t p is written first so that a build with
    // fused multiply-adds fuses it, the product that comes last.
    return s.e * kLog10Of2High + (s.t * p + s.e * kLog10Of2Low);
}

} // namespace fastmath

// e^x. Arguments are held to [-87, 88] (results from about 1.6e-38 to 1.7e38); NaN gives e^-87.
inline float expApprox(float x) {
    return fastmath::exp(x);
}
inline Float4 expApprox(Float4 x) {
    return fastmath::exp(x);
}

// log10(x) for positive, normal, finite x (callers floor their argument, e.g. at 1e-12).
inline float log10Approx(float x) {
    return fastmath::log10(x);
}
inline Float4 log10Approx(Float4 x) {
    return fastmath::log10(x);
}

namespace fastmath {
// ln(10) / 20: 10^(db / 20) = e^(db kDbToExp).
inline constexpr float kDbToExp = 0.115129255f;

// e's argument for 10^(db / 20), held as expArgument holds it.
template <class T> [[gnu::always_inline]] inline T dbToExpArgument(T db) {
    return expArgument(db * kDbToExp);
}

// 10^(db / 20) = e^(db ln(10) / 20).
template <class T> [[gnu::always_inline]] inline PowerScaled<T> dbToGain(T db) {
    return expParts(db * kDbToExp);
}
} // namespace fastmath

// 10^(db / 20) as a mantissa times a power of two (dbToGainApprox(db) is its value()).
inline PowerScaled<float> dbToGainParts(float db) {
    return fastmath::dbToGain(db);
}

// dbToGainParts for a gain that moves smoothly from call to call, to the bit: the series starts
// from the previous call's power of two at once, and the power, worked out beside it, only
// confirms that guess (a branch the processor predicts while the gain stays within one power
// of two), so that a loop whose next gain waits for this one waits for neither the power nor its
// rounding. A wrong guess takes the series again with the right power.
struct DbToGainNearPrevious {
    float power = 0.0f;

    [[gnu::always_inline]] PowerScaled<float> operator()(float db) {
        const float x = fastmath::dbToExpArgument(db);
        const float n = fastmath::expPower(x);
        PowerScaled<float> g = fastmath::expSeries(x, power);
        if (__builtin_expect(fastmath::bitsOf(n) != fastmath::bitsOf(power), 0)) {
            power = n;
            g = fastmath::expSeries(x, n);
        }
        return g;
    }
};

// 10^(db / 20).
inline float dbToGainApprox(float db) {
    return fastmath::dbToGain(db).value();
}
inline Float4 dbToGainApprox(Float4 db) {
    return fastmath::dbToGain(db).value();
}
[[gnu::always_inline]] inline Float8 dbToGainApprox(Float8 db) {
    return fastmath::dbToGain(db).value();
}

// A vector of floats V from p, or to p (no alignment needed).
template <class V> [[gnu::always_inline]] inline V loadFloats(const float* p) {
    V v;
    __builtin_memcpy(&v, p, sizeof v);
    return v;
}
template <class V> [[gnu::always_inline]] inline void storeFloats(float* p, V v) {
    __builtin_memcpy(p, &v, sizeof v);
}
inline Float4 loadFloat4(const float* p) {
    return loadFloats<Float4>(p);
}
inline void storeFloat4(float* p, Float4 v) {
    storeFloats(p, v);
}
[[gnu::always_inline]] inline Float8 loadFloat8(const float* p) {
    return loadFloats<Float8>(p);
}
[[gnu::always_inline]] inline void storeFloat8(float* p, Float8 v) {
    storeFloats(p, v);
}

// out[i] = std::sqrt(x[i]) for i < len, the same correctly rounded roots: four at a time, or, in a
// file built without errno, a plain loop the compiler takes as wide as the function's vectors.
// Always inlined, so each file runs the form its own build picks. `out` may be `x`.
[[gnu::always_inline]] inline void sqrts(const float* x, float* out, int len) {
    int i = 0;
#if defined(__SSE__) && !defined(__NO_MATH_ERRNO__)
    for (; i + 4 <= len; i += 4)
        storeFloat4(out + i, __builtin_ia32_sqrtps(loadFloat4(x + i)));
#endif
    for (; i < len; ++i)
        out[i] = std::sqrt(x[i]);
}

// out[i] = dbToGainApprox(db[i]) for i < len, Lanes at a time: 8 in functions built for 256-bit
// vectors, 4 elsewhere. `out` may be `db`.
template <int Lanes = 4> inline void dbToGainsApprox(const float* db, float* out, int len) {
    static_assert(Lanes == 4 || Lanes == 8);
    using Vec = std::conditional_t<Lanes == 8, Float8, Float4>;
    int i = 0;
    for (; i + Lanes <= len; i += Lanes) {
        storeFloats(out + i, dbToGainApprox(loadFloats<Vec>(db + i)));
    }
    for (; i < len; ++i)
        out[i] = dbToGainApprox(db[i]);
}

namespace fastmath {
// x^p as e^(p ln(10) log10(x)) for x > 0, else 0.
template <class T> [[gnu::always_inline]] inline T pow(T x, float p) {
    return x > 0.0f ? exp(p * 2.30258509f * log10(x)) : 0.0f;
}

// tanh(x) by its Taylor series up to x^15, for |x| below 0.4.
template <class T> [[gnu::always_inline]] inline T tanhSeries(T x) {
    const T x2 = x * x;
    const T x4 = x2 * x2;
    const T lo = (1.0f - x2 * (1.0f / 3.0f)) + x4 * (2.0f / 15.0f - x2 * (17.0f / 315.0f));
    const T hi = (62.0f / 2835.0f - x2 * (1382.0f / 155925.0f)) +
                 x4 * (21844.0f / 6081075.0f - x2 * (929569.0f / 638512875.0f));
    return x * (lo + (x4 * x4) * hi);
}
} // namespace fastmath

// x^p for x > 0 through the inline exp and log10 (relative error a few times 1e-6 for moderate
// results); 0 for x <= 0 and NaN.
inline float powApprox(float x, float p) {
    return fastmath::pow(x, p);
}
[[gnu::always_inline]] inline Float8 powApprox(Float8 x, float p) {
    return fastmath::pow(x, p);
}

// tanh(x) to within a few units in the last place: its Taylor series up to x^15 below 0.4, and
// (1 - e) / (1 + e) with e = e^(-2|x|) above. NaN gives NaN. Both forms are computed and one is
// selected, so a loop over a run of samples vectorises.
inline float tanhApprox(float x) {
    const float ax = std::fabs(x);
    const float series = fastmath::tanhSeries(x);
    const float e = expApprox(-2.0f * ax);
    const float outer = std::copysign((1.0f - e) / (1.0f + e), x);
    const float t = ax < 0.4f ? series : outer;
    return ax != ax ? x : t;
}

// tanhApprox() on eight lanes, each lane's value to the bit. Each form is worked out only where a
// lane needs it: a run of small values takes the series alone, a run of large ones the exponential
// form alone.
[[gnu::always_inline]] inline Float8 tanhApprox(Float8 x) {
    const Float8 ax = fastmath::magnitude(x);
    const int small = fastmath::laneSigns(ax < 0.4f);
    if (small == 0xFF) return fastmath::tanhSeries(x);
    const Float8 e = fastmath::exp(-2.0f * ax);
    const Float8 outer = fastmath::fromBits(fastmath::bitsOf((1.0f - e) / (1.0f + e)) |
                                            (fastmath::bitsOf(x) & 0x80000000u));
    const Float8 t = small == 0 ? outer : ax < 0.4f ? fastmath::tanhSeries(x) : outer;
    return ax != ax ? x : t;
}

// Doubles in one vector: two, and four (one 256-bit vector where the processor has them).
using Double2 = double __attribute__((vector_size(16)));
using Double4 = double __attribute__((vector_size(32)));

namespace fastmath {
// a > b ? a : b (Larger) or a < b ? a : b, on a value or on every lane of a vector: the second
// operand where either is NaN. One maximum or minimum instruction on four floats or two doubles
// where the processor has them, as it returns its second operand when the comparison fails.
template <bool Larger, class V> [[gnu::always_inline]] inline V extremeOr(V a, V b) {
#if defined(__SSE__)
    if constexpr (std::is_same_v<V, Float4>)
        return Larger ? __builtin_ia32_maxps(a, b) : __builtin_ia32_minps(a, b);
#endif
#if defined(__SSE2__)
    if constexpr (std::is_same_v<V, Double2>)
        return Larger ? __builtin_ia32_maxpd(a, b) : __builtin_ia32_minpd(a, b);
#endif
    return (Larger ? b < a : a < b) ? a : b;
}
template <class V> [[gnu::always_inline]] inline V greaterOr(V a, V b) {
    return extremeOr<true>(a, b);
}
template <class V> [[gnu::always_inline]] inline V lessOr(V a, V b) {
    return extremeOr<false>(a, b);
}
} // namespace fastmath

// Four floats widened to double, exactly. Built lane by lane, as the compiler turns this into one
// conversion of all four where the processor has 256-bit vectors, whereas its vector conversion
// widens two halves and joins them.
[[gnu::always_inline]] inline Double4 widen(Float4 v) {
    return Double4{v[0], v[1], v[2], v[3]};
}

// Lanes 2 and 3 widened to double: one move and one conversion rather than two scalar ones.
[[gnu::always_inline]] inline Double2 widenHigh(Float4 v) {
    return Double2{v[2], v[3]};
}

} // namespace orv
