#include "plugins/colour/Reelvo/ReelvoMagnetics.h"

#include "framework/dsp/FastMath.h"
#include "framework/dsp/SimdClones.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

namespace orv {

double biasedReversibility(const MachineRow& row, int bias) {
    const double c = std::min(kMaxReversibility, row.c + kBiasShift[std::clamp(bias, 0, 2)]);
    return c < kMinReversibility ? kMinReversibility : c;
}

namespace {

// The core is written once for a plain double (one channel) and for Double2 (two channels in
// lockstep); both run the same operations in the same order.
using U64x2 = std::uint64_t __attribute__((vector_size(16)));

template <class V> V splat(double v) {
    return V{} + v;
}
template <class M, class V> V sel(M m, V a, V b) {
    return m ? a : b;
}
using fastmath::greaterOr;
using fastmath::lessOr;
// a < b ? b : a.
template <class V> V vmax(V a, V b) {
    return greaterOr(b, a);
}
template <class V> auto bitsOf(V x) {
    if constexpr (std::is_same_v<V, double>)
        return std::bit_cast<std::uint64_t>(x);
    else
        return std::bit_cast<U64x2>(x);
}
template <class V, class B> V fromBits(B b) {
    return std::bit_cast<V>(b);
}
constexpr std::uint64_t kSignBit = std::uint64_t{1} << 63;
// |x| with the sign bit cleared (-0 gives +0, unlike a compare with 0).
template <class V> V magnitude(V x) {
    return fromBits<V>(bitsOf(x) & ~kSignBit);
}
// -|x|.
template <class V> V negativeMagnitude(V x) {
    return fromBits<V>(bitsOf(x) | kSignBit);
}
// y negated where x's sign bit is set.
template <class V> V withSignOf(V y, V x) {
    return fromBits<V>(bitsOf(y) ^ (bitsOf(x) & kSignBit));
}

// greaterOr(floor, v), the maximum taken only where a lane of v is below the floor (rare on the
// core's chain): elsewhere v is its own value, and what follows it waits for no maximum.
inline double atLeast(double floor, double v) {
    return greaterOr(floor, v);
}
[[gnu::always_inline]] inline Double2 atLeast(double floor, Double2 v) {
    const auto below = v < floor;
    if (below[0] != 0 || below[1] != 0) [[unlikely]]
        return greaterOr(splat<Double2>(floor), v);
    return v;
}

// The nearest integer to each lane, ties to even.
inline double nearestInteger(double v) {
    return __builtin_rint(v);
}
inline Double2 nearestInteger(Double2 v) {
    return Double2{__builtin_rint(v[0]), __builtin_rint(v[1])};
}

constexpr double kLog2E = 1.4426950408889634;
// The exponential's arguments below kLeastExpArgument count as it; its range reduction's integer
// there is kLeastExpInteger, the nearest to kLeastExpArgument log2(e) (-1009.89).
constexpr double kLeastExpArgument = -700.0;
constexpr double kLeastExpInteger = -1010.0;
static_assert(kLeastExpArgument * kLog2E > kLeastExpInteger - 0.5 &&
              kLeastExpArgument * kLog2E < kLeastExpInteger + 0.5);

// Where the exponential's range reduction takes its integer: from its argument (exact), or from
// the caller's guess, noting whether any guess missed the integer from the argument (NaN counts
// as a miss). The guess comes from the field in one product, one rounding and the clamp at
// kLeastExpInteger, ahead of the argument's product, sign, clamp and product; a run whose guesses
// all hit gives the exact run's values.
struct ExactIntegers {
    static constexpr bool kGuesses = false;
    template <class V> [[gnu::always_inline]] V pick(V, V fromX) { return fromX; }
};
struct GuessedIntegers {
    static constexpr bool kGuesses = true;
    decltype(Double2{} < Double2{}) missed{};
    [[gnu::always_inline]] Double2 pick(Double2 guess, Double2 fromX) {
        missed |= guess != fromX;
        return guess;
    }
    bool anyMissed() const { return missed[0] != 0 || missed[1] != 0; }
};

// e^x and e^x - 1 from one range reduction, for x <= 0 (below kLeastExpArgument counts as it). NaN
// gives NaN in both. `integers` picks the reduction's integer (see ExactIntegers).
template <class V> struct ExpParts {
    V e;
    V em1;
};
template <class V, class Integers>
[[gnu::always_inline]] inline ExpParts<V> expParts(V x, V guess, Integers& integers) {
    constexpr double kMagic = 6755399441055744.0; // 1.5 * 2^52: adding it rounds to an integer
    constexpr double kLn2Hi = 6.93147180369123816490e-01;
    constexpr double kLn2Lo = 1.90821492927058770002e-10;
    x = atLeast(kLeastExpArgument, x);
    const V scaled = x * kLog2E;
    const V t = scaled + kMagic;
    // t - kMagic, the nearest integer (ties to even) to `scaled`, |scaled| being below 2^51, by
    // its own rounding instruction where the processor has one: a step shorter than the two sums.
    // Only the sign of a zero n may differ; it reaches at most the sign of a zero r, which neither
    // 1 + p nor (scale r) sum + (scale - 1) keeps (scale is 1 there).
    const V n = integers.pick(guess, nearestInteger(scaled));
    const V r = (x - n * kLn2Hi) - n * kLn2Lo; // |r| <= ln2 / 2
    // e^r - 1 by its Taylor series to degree 12 (remainder below 2e-16 on |r| <= ln2 / 2),
    // evaluated in pairs and quadruples of terms (Estrin) for a short dependency chain.
    const V r2 = r * r;
    const V r4 = r2 * r2;
    const V q1 = 1.0 + r * 0.5;
    const V q3 = 1.0 / 6.0 + r * (1.0 / 24.0);
    const V q5 = 1.0 / 120.0 + r * (1.0 / 720.0);
    const V q7 = 1.0 / 5040.0 + r * (1.0 / 40320.0);
    const V q9 = 1.0 / 362880.0 + r * (1.0 / 3628800.0);
    const V q11 = 1.0 / 39916800.0 + r * (1.0 / 479001600.0);
    const V lo = q1 + r2 * q3;
    const V mid = q5 + r2 * q7;
    const V hi = q9 + r2 * q11;
    const V sum = lo + r4 * (mid + r4 * hi);
    const V p = r * sum;
    // 2^n from the integer in the low bits of t, without a float-to-integer conversion.
    const auto bits = (bitsOf(t) - bitsOf(kMagic) + 1023u) << 52;
    const V scale = fromBits<V>(bits);
    // scale p as (scale r) sum, whose first product is ready long before the sum: a power of
    // two scales a product exactly (2^n is normal, n >= -1010); where (scale r) or the product
    // falls below the normal range, it is far below half an ulp of scale - 1 = -1, so the sum is
    // -1 either way.
    return {scale * (1.0 + p), (scale * r) * sum + (scale - 1.0)};
}

// Langevin function L(x) = coth x - 1/x and its derivative 1/x^2 - 1/sinh^2 x, with one
// exponential and one division: for e = exp(-2|x|) and m = e - 1, coth|x| = (2 + m) / -m and
// 1/sinh^2 x = 4 e / m^2, so both share the denominator (x m)^2. The caller passes 2x too,
// scaled as it computes x (exact where it matters: wherever |x| is not below the small-argument
// bound), so that the exponential's argument waits for no multiplication of its own.
template <class V> struct LangevinParts {
    V L;
    V dL;
};
template <class V, class Integers>
[[gnu::always_inline]] inline LangevinParts<V> langevin(V x, V twoX, V guess, Integers& integers) {
    constexpr double kSmall = 1e-4;
    const V ax = magnitude(x);
    if constexpr (std::is_same_v<V, double>)
        if (ax < kSmall) return {x / 3.0, 1.0 / 3.0};
    const auto [e, m] = expParts<V>(negativeMagnitude(twoX), guess, integers);
    const V xm = ax * m;
    const V inv = 1.0 / (xm * xm);
    // L takes x's sign through xm's, whose product with inv waits for the division: a product's
    // size does not depend on its factors' signs, so this is the positive value with x's sign,
    // and the sign costs the chain nothing.
    const V L = -((2.0 + m) * ax + m) * withSignOf(xm, x) * inv;
    const V dL = (m * m - 4.0 * e * ax * ax) * inv;
    if constexpr (std::is_same_v<V, double>) {
        return {L, dL};
    } else {
        // Small arguments are rare: their picks (and their division) are made only in a step
        // that has one, so that an ordinary step's chain goes from L and dL straight on.
        const auto small = ax < kSmall;
        if (small[0] != 0 || small[1] != 0) [[unlikely]]
            return {sel(small, x / 3.0, L), sel(small, splat<V>(1.0 / 3.0), dL)};
        return {L, dL};
    }
}

template <class V> [[gnu::always_inline]] inline V ceilSmall(V q) { // q in [0, 16]
    constexpr double kRound = 4503599627370496.0;                   // 2^52
    const V r = (q + kRound) - kRound;
    return sel(r < q, r + 1.0, r);
}

// Sub-steps for a field step dH: ceil(|dH| / (0.04 a)), at least 1 and at most 16; held in
// floating point so that a non-finite or huge step cannot overflow an integer (NaN gives 1).
template <class V> [[gnu::always_inline]] inline V subStepsOf(V dH, double a) {
    const V q = magnitude(dH) / (0.04 * a);
    const V capped =
        ceilSmall(sel(q < double(Hysteresis::kMaxSubSteps), q, splat<V>(Hysteresis::kMaxSubSteps)));
    return sel((capped >= 2.0) & (q == q), capped, splat<V>(1.0));
}

// Whether every lane's sub-step is its tick's first.
inline bool allFirst(double i) {
    return i == 1.0;
}
inline bool allFirst(Double2 i) {
    return i[0] == 1.0 && i[1] == 1.0;
}

// What a tick knows before its first sub-step: the field step, its rate and direction, the
// number of sub-steps and their length.
template <class V> struct TickStart { V dH, Hdot, d, N, h; };
template <class V>
[[gnu::always_inline]] inline TickStart<V> startTick(const Hysteresis& p, V H, V Hprev) {
    TickStart<V> s;
    s.dH = H - Hprev;
    s.Hdot = s.dH / p.T;
    s.d = sel(s.Hdot >= 0.0, splat<V>(1.0), splat<V>(-1.0));
    s.N = subStepsOf(s.dH, p.a);
    s.h = p.T / s.N;
    return s;
}

// Sub-step i (1 .. N) of a tick from field Hprev: the midpoint step from m. `between.at<P>()`
// runs other work at three points of it (0 and 2 inside the two evaluations, 1 between them),
// which the compiler then places among the core's operations. `integers` picks the exponential's
// integers; a guess is that of -|2 x| log2(e) from the field in one product, clamped as the
// exponential clamps its argument (a guess past the clamp would miss on every evaluation).
struct Nothing {
    template <int Point> void at() const {}
};
template <class V, class Integers, class Between = Nothing>
[[gnu::always_inline]] inline V subStep(const Hysteresis& p, const TickStart<V>& s, V Hprev, V m,
                                        V i, Integers& integers, Between between = {}) {
    const double a = p.a, k = p.k, c = p.c, alpha = p.alpha;
    // dM/dt at field Hx: (c dMan / a + irr) / max(1e-6, 1 - alpha c dMan / a) times Hdot, with
    // irr = (1 - c) d diff / den where d diff > 0; written over one common denominator.
    const double invA = 1.0 / a;
    const double twoInvA = 2.0 * invA;
    const double guessScale = twoInvA * kLog2E;
    const double ck = (1.0 - c) * k;
    const V d = s.d;
    const auto rate = [&]<int Point>(V Mx, V Hx) __attribute__((always_inline)) {
        const V field = Hx + alpha * Mx;
        V guess{};
        if constexpr (Integers::kGuesses) {
            // -|field| guessScale with the field's sign taken from Hx's, which is known ahead:
            // Hx's part and Mx's factor wait for nothing, so that the guess takes one product
            // and one sum after Mx rather than the field's and one more product. Where the
            // signs differ, |field| <= alpha |Mx| and both integers are zeros.
            const V fromMx = withSignOf(splat<V>(-alpha * guessScale), Hx);
            guess = atLeast(kLeastExpInteger,
                            nearestInteger(negativeMagnitude(Hx) * guessScale + Mx * fromMx));
        }
        const auto [Man, dMan] = langevin(field * invA, field * twoInvA, guess, integers);
        between.template at<Point>();
        const V diff = Man - Mx;
        const V den = vmax(splat<V>(0.25 * ck), ck - d * alpha * diff);
        const V irrNum = sel(d * diff > 0.0, (1.0 - c) * d * diff, splat<V>(0.0));
        const V rev = c * dMan * invA;
        const V coupling = vmax(splat<V>(1e-6), 1.0 - alpha * rev);
        return (rev * den + irrNum) * s.Hdot / (den * coupling);
    };
    // A tick's first sub-step starts from Hprev + (dH 0) / N, which is Hprev + dH 0 (a zero
    // divided by N >= 1 keeps its sign, and NaN stays NaN), without waiting for N.
    V H0;
    if (allFirst(i))
        H0 = Hprev + s.dH * 0.0;
    else
        H0 = Hprev + s.dH * (i - 1.0) / s.N;
    const V H1 = Hprev + s.dH * i / s.N;
    const V mid = m + 0.5 * s.h * rate.template operator()<0>(m, H0);
    between.template at<1>();
    return m + s.h * rate.template operator()<2>(mid, (H0 + H1) / 2.0);
}

// The tick's result from the last sub-step: clamped to +-kMaxM (NaN passes through the clamp),
// then 0 where not finite.
template <class V> [[gnu::always_inline]] inline V settle(V m) {
    // Finite is at most the largest double in size: one step shorter than m - m == 0.
    const auto finite = magnitude(m) <= std::numeric_limits<double>::max();
    const V clamped =
        greaterOr(splat<V>(-Hysteresis::kMaxM), lessOr(splat<V>(Hysteresis::kMaxM), m));
    return sel(finite, clamped, splat<V>(0.0));
}

// settle() in the lanes of `ends`, m as it is in the others: their clamp is +-infinity and their
// finite test passes, so that the lanes need no select after the clamp.
[[gnu::always_inline]] inline Double2 settleWhere(decltype(Double2{} < Double2{}) ends, Double2 m) {
    constexpr double kInf = std::numeric_limits<double>::infinity();
    const Double2 bound = sel(ends, splat<Double2>(Hysteresis::kMaxM), splat<Double2>(kInf));
    const auto keep = (magnitude(m) <= std::numeric_limits<double>::max()) | ~ends;
    const Double2 clamped = greaterOr(-bound, lessOr(bound, m));
    return sel(keep, clamped, splat<Double2>(0.0));
}

template <class V> V tickCore(const Hysteresis& p, V& M, V& Hprev, V H) {
    const TickStart<V> s = startTick(p, H, Hprev);
    int steps;
    if constexpr (std::is_same_v<V, double>)
        steps = static_cast<int>(s.N);
    else
        steps = static_cast<int>(std::max(s.N[0], s.N[1]));
    V m = M;
    ExactIntegers exact;
    for (int i = 1; i <= steps; ++i) {
        const V next = subStep(p, s, Hprev, m, splat<V>(double(i)), exact);
        if constexpr (std::is_same_v<V, double>)
            m = next;
        else
            m = sel(double(i) <= s.N, next, m);
    }
    M = settle(m);
    Hprev = H;
    return M;
}

} // namespace

double Hysteresis::tick(double H) {
    return tickCore<double>(*this, M, Hprev, H);
}

double Hysteresis::subSteps(double dH) const {
    return subStepsOf(dH, a);
}

namespace {
// The points of a sub-step where a follower's parts run (part P + 1 at point P), each part only
// when the follower has a finished sample to take.
template <class Follower> struct FollowerHooks {
    Follower& follower;
    bool ready;
    int k;
    template <int Point> [[gnu::always_inline]] void at() {
        if (ready) follower.template part<Point + 1>(k);
    }
};

// The run of ticks of tickPairs. A follower takes each sample once both lanes have finished it,
// in five parts spread over the next sub-step (part<0> .. part<4>(k)), where they run in the
// machine's slots that the core's chain leaves idle, and then the samples it has not taken by the
// end (finish(k), from k). `integers` picks the exponential's integers.
template <class Follower, class Integers>
[[gnu::always_inline]] inline void tickRun(Hysteresis& h0, Hysteresis& h1, Double2* x, int n,
                                           Follower& follower, Integers& integers) {
    if (n <= 0) return;
    using Mask = decltype(Double2{} < Double2{});
    const Hysteresis p = h0; // a copy, which the stores to x cannot alias
    Double2 M{h0.M, h1.M};
    Double2 Hprev{h0.Hprev, h1.Hprev};
    // Each lane walks its own samples' sub-steps: a lane whose sample ends starts its next one
    // while the other goes on with its own, so that a run takes as many steps as the busier
    // channel needs in all, not the larger of the two channels' counts at every sample. A lane
    // that has finished its run holds its field (no step, no change) until the other finishes.
    std::array<int, 2> at{0, 0}; // the sample each lane works on; n when it is done
    int done = 0;                // the samples the follower has taken
    Double2 H = x[0];
    TickStart<Double2> s = startTick(p, H, Hprev);
    Double2 m = M;
    Double2 i{1.0, 1.0};
    for (;;) {
        const bool ready = done < std::min(at[0], at[1]);
        FollowerHooks<Follower> hooks{follower, ready, done};
        if (ready) follower.template part<0>(done);
        m = subStep(p, s, Hprev, m, i, integers, hooks);
        if (ready) follower.template part<4>(done++);
        const Mask last = i >= s.N;
        const bool end0 = last[0] != 0 && at[0] < n;
        const bool end1 = last[1] != 0 && at[1] < n;
        if (!end0 && !end1) {
            i += 1.0;
            continue;
        }
        const Mask ends{end0 ? -1 : 0, end1 ? -1 : 0};
        const Double2 settled = settleWhere(ends, m); // m where a lane goes on
        if (end0) x[at[0]++][0] = settled[0];
        if (end1) x[at[1]++][1] = settled[1];
        M = sel(ends, settled, M);
        Hprev = sel(ends, H, Hprev);
        if (at[0] == n && at[1] == n) break;
        const Double2 next{at[0] < n ? x[at[0]][0] : Hprev[0], at[1] < n ? x[at[1]][1] : Hprev[1]};
        H = sel(ends, next, H);
        const TickStart<Double2> t = startTick(p, H, Hprev);
        s.dH = sel(ends, t.dH, s.dH);
        s.Hdot = sel(ends, t.Hdot, s.Hdot);
        s.d = sel(ends, t.d, s.d);
        s.N = sel(ends, t.N, s.N);
        s.h = sel(ends, t.h, s.h);
        // M where a lane ends, without waiting for M. Where every lane is finite and within the
        // clamp, settled is m itself: the chain then goes on from m, not through the clamp.
        const auto within = magnitude(m) <= Hysteresis::kMaxM;
        if (within[0] == 0 || within[1] == 0) [[unlikely]]
            m = settled;
        i = sel(ends, Double2{1.0, 1.0}, i + 1.0);
    }
    follower.finish(done);
    h0.M = M[0];
    h1.M = M[1];
    h0.Hprev = Hprev[0];
    h1.Hprev = Hprev[1];
}

struct NoFollower {
    NoFollower(const CoreSections&, Double2*, int) {}
    template <int Part> void part(int) {}
    void finish(int) {}
    void store() {}
};

// The sections after the core, skewed: when the core finishes sample k, section j takes sample
// k - j, the value section j - 1 gave one sample before, so that the sections of one step do not
// wait for each other. Each section still takes its samples in order, with its own operations.
// The exciters' followers (channel c in lane c) take each sample as the last section gives it.
struct SkewedSections {
    static constexpr int K = CoreSections::kCount;
    // Two neighbouring sections in one vector: section 2q in lanes 0 and 1 and section 2q + 1 in
    // lanes 2 and 3 of pair q; the last pair's upper half is an identity whose values nothing
    // reads.
    static constexpr int kPairs = (K + 1) / 2;
    struct Pair {
        Double4 b0, b1, b2, a1, a2, s1, s2;
    };
    std::array<Pair, kPairs> pairs;
    std::array<Double4, kPairs> given{}; // each pair's values of the step before
    const CoreSections& into;
    Double2* x;
    int n;
    Float4 env{}, ms{}, attack{}, release{}, msCoef{};

    static Double2 low(Double4 v) { return __builtin_shufflevector(v, v, 0, 1); }
    static Double2 high(Double4 v) { return __builtin_shufflevector(v, v, 2, 3); }
    static Double4 joined(Double2 lo, Double2 hi) {
        return __builtin_shufflevector(lo, hi, 0, 1, 2, 3);
    }

    SkewedSections(const CoreSections& after, Double2* run, int length)
        : into(after), x(run), n(length) {
        const BiquadPair<> identity;
        for (int q = 0; q < kPairs; ++q) {
            const BiquadPair<>& lo = *after.sections[2 * q];
            const BiquadPair<>& hi = 2 * q + 1 < K ? *after.sections[2 * q + 1] : identity;
            pairs[q] = {joined(lo.b0[0], hi.b0[0]), joined(lo.b1[0], hi.b1[0]),
                        joined(lo.b2[0], hi.b2[0]), joined(lo.a1[0], hi.a1[0]),
                        joined(lo.a2[0], hi.a2[0]), joined(lo.s1[0], hi.s1[0]),
                        joined(lo.s2[0], hi.s2[0])};
        }
        const Exciter* e = after.exciters;
        const int e1 = after.channels > 1 ? 1 : 0;
        env = Float4{e[0].env, e[e1].env, 0.0f, 0.0f};
        ms = Float4{e[0].ms, e[e1].ms, 0.0f, 0.0f};
        attack = Float4{e[0].attack, e[e1].attack, 0.0f, 0.0f};
        release = Float4{e[0].release, e[e1].release, 0.0f, 0.0f};
        msCoef = Float4{e[0].msCoef, e[e1].msCoef, 0.0f, 0.0f};
    }
    void store() const {
        for (int j = 0; j < K; ++j) {
            const Pair& p = pairs[j / 2];
            BiquadPair<>& section = *into.sections[j];
            section.s1[0] = j % 2 == 0 ? low(p.s1) : high(p.s1);
            section.s2[0] = j % 2 == 0 ? low(p.s2) : high(p.s2);
        }
        for (int c = 0; c < into.channels; ++c) {
            into.exciters[c].env = env[c];
            into.exciters[c].ms = ms[c];
        }
    }

    // The followers on sample `at`, whose branch value is `branch`.
    [[gnu::always_inline]] void follow(int at, Double2 branch) {
        const Float2 y = __builtin_convertvector(x[at], Float2);
        const Float2 h = __builtin_convertvector(branch, Float2);
        Exciter::follow(env, ms, Float4{h[0], h[1], 0.0f, 0.0f}, Float4{y[0], y[1], 0.0f, 0.0f},
                        attack, release, msCoef);
        for (int c = 0; c < 2; ++c) {
            into.main[c][at] = y[c];
            into.high[c][at] = h[c];
            into.env[c][at] = env[c];
            into.ms[c][at] = ms[c];
        }
    }

    // Pairs Hi down to Lo (each before the one it feeds) on the step of sample k; Checked keeps
    // the states of the sections whose sample is outside the run (at its start and end).
    template <bool Checked, int Hi, int Lo> [[gnu::always_inline]] void step(int k) {
        for (int q = Hi; q >= Lo; --q) {
            const int at = k - 2 * q; // the lower section's sample; the upper's is at - 1
            bool lowIn = true, highIn = true;
            if (Checked) {
                lowIn = at >= 0 && at < n;
                highIn = at - 1 >= 0 && at - 1 < n;
                if (!lowIn && !highIn) continue;
            }
            Double2 first = Double2{};
            if (q == 0 && lowIn) first = roundToFloat(x[k] * into.gain);
            const Double4 in = q == 0 ? joined(first, low(given[0]))
                                      : __builtin_shufflevector(given[q - 1], given[q], 2, 3, 4, 5);
            Pair& p = pairs[q];
            const Double4 s1 = p.s1, s2 = p.s2;
            const Double4 y = sectionStep(p.b0, p.b1, p.b2, p.a1, p.a2, p.s1, p.s2, in);
            const Double4 v = __builtin_convertvector(__builtin_convertvector(y, Float4), Double4);
            if (Checked && !(lowIn && highIn)) {
                using Mask4 = decltype(Double4{} < Double4{});
                const Mask4 keep{lowIn ? 0 : -1, lowIn ? 0 : -1, highIn ? 0 : -1, highIn ? 0 : -1};
                p.s1 = keep ? s1 : p.s1;
                p.s2 = keep ? s2 : p.s2;
            }
            given[q] = v;
            if (2 * q == CoreSections::kMain - 1 && lowIn) x[at] = low(v);
            if (2 * q + 1 == CoreSections::kMain - 1 && highIn) x[at - 1] = high(v);
            if (2 * q == K - 1 && lowIn) {
                into.branch[at] = low(v);
                follow(at, low(v));
            }
            if (2 * q + 1 == K - 1 && highIn) {
                into.branch[at - 1] = high(v);
                follow(at - 1, high(v));
            }
        }
    }
    // Pairs by part: one before the sub-step, two in the first evaluation's tail, one between
    // the evaluations, two in the second's tail, one after.
    static constexpr std::array<int, 6> kFrom = {6, 5, 3, 2, 0, -1};
    static_assert(kFrom.front() == kPairs - 1 && kFrom.back() == -1, "every pair has its part");
    template <int Part> [[gnu::always_inline]] void part(int k) {
        constexpr int hi = kFrom[Part], lo = kFrom[Part + 1] + 1;
        if (k >= K - 1)
            step<false, hi, lo>(k);
        else
            step<true, hi, lo>(k);
    }
    void finish(int k) {
        for (; k < n + K - 1; ++k)
            step<true, kPairs - 1, 0>(k);
    }
};

} // namespace

namespace {
// The most samples that run at once with guessed integers.
constexpr int kGuessedRun = 256;

// `after` for the samples from `from` on.
CoreSections shiftedBy(const CoreSections& after, int from) {
    CoreSections shifted = after;
    if (shifted.branch) shifted.branch += from;
    for (auto* lanes : {&shifted.main, &shifted.high, &shifted.env, &shifted.ms})
        for (float*& p : *lanes)
            if (p) p += from;
    return shifted;
}

// tickRun over x[0 .. n) in runs of up to kGuessedRun samples, each with guessed integers, whose
// chain is shorter; a run where a guess missed (almost never) runs again from its start with
// exact integers, on its fields kept for it. A run's Follower takes `after` from the run's start
// and keeps its state until its store(). Returns the number of runs that ran again.
template <class Follower>
[[gnu::always_inline]] inline int guessedRuns(Hysteresis& h0, Hysteresis& h1, Double2* x, int n,
                                              const CoreSections& after) {
    std::array<Double2, kGuessedRun> fields;
    int reruns = 0;
    for (int from = 0; from < n;) {
        const int length = std::min(n - from, kGuessedRun);
        Double2* const run = x + from;
        std::copy_n(run, length, fields.begin());
        const Hysteresis start0 = h0, start1 = h1;
        const CoreSections shifted = shiftedBy(after, from);
        Follower guessing(shifted, run, length);
        GuessedIntegers guessed;
        tickRun(h0, h1, run, length, guessing, guessed);
        if (!guessed.anyMissed()) {
            guessing.store();
        } else {
            h0 = start0;
            h1 = start1;
            std::copy_n(fields.begin(), length, run);
            Follower exactly(shifted, run, length);
            ExactIntegers exact;
            tickRun(h0, h1, run, length, exactly, exact);
            exactly.store();
            ++reruns;
        }
        from += length;
    }
    return reruns;
}
} // namespace

ORV_SIMD_CLONES int tickPairs(Hysteresis& h0, Hysteresis& h1, Double2* x, int n) {
    return guessedRuns<NoFollower>(h0, h1, x, n, CoreSections{});
}

ORV_SIMD_CLONES int tickPairs(Hysteresis& h0, Hysteresis& h1, Double2* x, int n,
                              const CoreSections& after) {
    return guessedRuns<SkewedSections>(h0, h1, x, n, after);
}
Double2 tickPair(Hysteresis& h0, Hysteresis& h1, Double2 H) {
    Double2 M{h0.M, h1.M};
    Double2 Hprev{h0.Hprev, h1.Hprev};
    const Double2 out = tickCore<Double2>(h0, M, Hprev, H);
    h0.M = M[0];
    h1.M = M[1];
    h0.Hprev = Hprev[0];
    h1.Hprev = Hprev[1];
    return out;
}

} // namespace orv
