/*
 * Times small arithmetic loops on the running processor and turns them into nanoseconds per
 * operation. Each loop takes a step count and a seed and returns a value computed from its
 * results, so the work has a visible use. The timing helper runs a loop several times and gives
 * its best time per step, which machineRates divides by the operations in one step. The 512-bit
 * loops run only after the processor check succeeds, and their rates replace the 256-bit ones only
 * where they are lower.
 */
#include "ArithmeticFloor.h"

#include "framework/dsp/SimdClones.h"

#include <algorithm>
#include <cstring>

namespace orvbench {

namespace {

using Float8 = float __attribute__((vector_size(32)));
using Double4 = double __attribute__((vector_size(32)));
using Float16 = float __attribute__((vector_size(64)));
using Double8 = double __attribute__((vector_size(64)));
constexpr int kAccumulators = 12; // more than latency times issue rate: never waiting
// Serves both as the loop count passed to each kernel and as the divisor in bestNsPerStep, so the
// two always agree.
constexpr long kSteps = 400000;

// n steps of kAccumulators independent multiply-adds of vectors V; returns the lane sum so that
// nothing is left out.
#define ORV_BENCH_MULTIPLY_ADDS(V, S, n, seed)                                                     \
    V acc[kAccumulators];                                                                          \
    for (int k = 0; k < kAccumulators; ++k)                                                        \
        acc[k] = V{} + static_cast<S>((seed) + k);                                                 \
    const V m = V{} + static_cast<S>(0.999999), a = V{} + static_cast<S>(1e-7);                    \
    for (long i = 0; i < (n); ++i) {                                                               \
        for (int k = 0; k < kAccumulators; ++k)                                                    \
            acc[k] = acc[k] * m + a;                                                               \
    }                                                                                              \
    double sum = 0.0;                                                                              \
    for (int k = 0; k < kAccumulators; ++k)                                                        \
        for (int l = 0; l < static_cast<int>(sizeof(V) / sizeof(acc[k][0])); ++l)                  \
            sum += acc[k][l];                                                                      \
    return sum;

// The values drift towards a / (1 - m), about 0.1, from starts of 0.5 to 11.5 with the seed used
// here. They stay finite and well above the denormal range, where arithmetic can run at a
// different speed.
ORV_FMA_CLONES __attribute__((noinline)) double floatMultiplyAdds(long n, float seed){
    ORV_BENCH_MULTIPLY_ADDS(Float8, float, n, seed)}

ORV_FMA_CLONES __attribute__((noinline)) double doubleMultiplyAdds(long n, double seed){
    ORV_BENCH_MULTIPLY_ADDS(Double4, double, n, seed)}

// Each value flips between x and 1 / x, for example 0.5, 2, 0.5, so it neither grows nor vanishes
// however many steps run. No seed + k may be zero. Lanes start equal and stay equal, so the sum
// reads lane 0 alone.
#define ORV_BENCH_DIVIDES(V, n, seed)                                                              \
    V acc[kAccumulators];                                                                          \
    for (int k = 0; k < kAccumulators; ++k)                                                        \
        acc[k] = V{} + ((seed) + static_cast<float>(k));                                           \
    for (long i = 0; i < (n); ++i) {                                                               \
        for (int k = 0; k < kAccumulators; ++k)                                                    \
            acc[k] = 1.0f / acc[k];                                                                \
    }                                                                                              \
    double sum = 0.0;                                                                              \
    for (int k = 0; k < kAccumulators; ++k)                                                        \
        sum += acc[k][0];                                                                          \
    return sum;

ORV_FMA_CLONES __attribute__((noinline)) double floatDivides(long n, float seed){
    ORV_BENCH_DIVIDES(Float8, n, seed)}

// The same at 512 bits, for processors whose kernels pick that width (the FIR oversampler's).
#if defined(__x86_64__)
#define ORV_BENCH_WIDE __attribute__((target("avx512f,fma"), noinline))
ORV_BENCH_WIDE double floatMultiplyAddsWide(long n, float seed){
    ORV_BENCH_MULTIPLY_ADDS(Float16, float, n, seed)}

ORV_BENCH_WIDE double doubleMultiplyAddsWide(long n, double seed){
    ORV_BENCH_MULTIPLY_ADDS(Double8, double, n, seed)}

ORV_BENCH_WIDE double floatDividesWide(long n, float seed) {
    ORV_BENCH_DIVIDES(Float16, n, seed)
}

// Must be true before any of the wide functions is called: they are compiled for AVX-512, and a
// processor lacking it would stop on an illegal instruction.
bool wideVectors() {
    return __builtin_cpu_supports("avx512f");
}
#else
// Lets machineRates compile unchanged on other architectures; wideVectors is false there, so these
// bodies are not run.
double floatMultiplyAddsWide(long, float) {
    return 0.0;
}
double doubleMultiplyAddsWide(long, double) {
    return 0.0;
}
double floatDividesWide(long, float) {
    return 0.0;
}
bool wideVectors() {
    return false;
}
#endif

// Each step needs the v of the step before, so steps cannot overlap and the time per step is the
// latency of the chain, not the throughput.
ORV_FMA_CLONES __attribute__((noinline)) double dependentMultiplyAdds(long n, double seed) {
    double v = seed;
    for (long i = 0; i < n; ++i)
        v = v * 0.999999 + 1e-7;
    return v;
}

// Takes the minimum because interference from the rest of the system can only lengthen a run. A
// run of 1 ms, for example, gives 1e-3 * 1e9 / 400000 = 2.5 ns per step.
template <class F> double bestNsPerStep(F f) {
    double best = 1e30;
    for (int t = 0; t < 5; ++t) {
        const double t0 = threadSeconds();
        benchmark::DoNotOptimize(f(kSteps));
        best = std::min(best, (threadSeconds() - t0) * 1e9 / kSteps);
    }
    return best;
}

} // namespace

const MachineRates& machineRates() {
    // The static initialiser runs once, on the first call, even if several threads arrive
    // together; later calls return the same stored rates.
    static const MachineRates rates = [] {
        MachineRates r;
        // The factor 8 is the lane count of Float8 and must follow its width: one step does 12 * 8
        // = 96 operations.
        r.floatOpNs =
            bestNsPerStep([](long n) { return floatMultiplyAdds(n, 0.5f); }) / (kAccumulators * 8);
        r.doubleOpNs =
            bestNsPerStep([](long n) { return doubleMultiplyAdds(n, 0.5); }) / (kAccumulators * 4);
        r.divideNs =
            bestNsPerStep([](long n) { return floatDivides(n, 0.5f); }) / (kAccumulators * 8);
        // Where the processor has 512-bit vectors, the better per-lane rate of the two widths.
        if (wideVectors()) {
            // Each width is divided by its own lane count before the comparison. If both took 3 ns
            // per step, the rates would be 3 / 96 = 0.031 and 3 / 192 = 0.016, and the wide one
            // would win.
            r.floatOpNs = std::min(r.floatOpNs, bestNsPerStep([](long n) {
                                                    return floatMultiplyAddsWide(n, 0.5f);
                                                }) / (kAccumulators * 16));
            r.doubleOpNs = std::min(r.doubleOpNs, bestNsPerStep([](long n) {
                                                      return doubleMultiplyAddsWide(n, 0.5);
                                                  }) / (kAccumulators * 8));
            r.divideNs = std::min(r.divideNs, bestNsPerStep([](long n) {
                                                  return floatDividesWide(n, 0.5f);
                                              }) / (kAccumulators * 16));
        }
        // Not divided by anything, since a step here is a single multiply-add.
        r.latencyNs = bestNsPerStep([](long n) { return dependentMultiplyAdds(n, 0.5); });
        return r;
    }();
    return rates;
}

} // namespace orvbench
