#include "framework/dsp/LoudnessAutoGain.h"

#include "framework/dsp/SimdClones.h"

#include <array>
#include <cstdint>

namespace orv {

namespace {

using loudness_detail::kGroup;
using loudness_detail::MakeupSlew;

// Four samples' ratios, their two sides side by side in pair[0..3], in single precision.
[[gnu::always_inline]] inline Float4 ratiosOf(const Double2* pair) {
    const Double2 num01 = __builtin_shufflevector(pair[0], pair[1], 0, 2);
    const Double2 num23 = __builtin_shufflevector(pair[2], pair[3], 0, 2);
    const Double2 den01 = __builtin_shufflevector(pair[0], pair[1], 1, 3);
    const Double2 den23 = __builtin_shufflevector(pair[2], pair[3], 1, 3);
    const Double4 num = __builtin_shufflevector(num01, num23, 0, 1, 2, 3);
    const Double4 den = __builtin_shufflevector(den01, den23, 0, 1, 2, 3);
    return __builtin_convertvector(num / den, Float4);
}

constexpr int kSpan = 64;
// Samples per block of the two-stage pipeline, and the shortest chunk that runs in it.
constexpr int kBlock = 16;
constexpr int kLongChunk = 4 * kBlock;

// What the averaging stage hands on for a group of four samples: a ratio's two sides per
// sample (1 and 1 where none was taken) and, in bit j, whether sample j took a fresh one.
template <class V> struct LevelGroup {
    V num;
    V den;
    unsigned fresh = 0;
};

// A span of n samples in three stages over groups of four: average(at, count) runs the gate and
// the averages over `count` samples from `at` and gives their LevelGroup, levels(group) their
// level differences (four at a time), and the slew follows. In round g group g is averaged, group
// g - 1 gets its level differences and the slew's targets, and group g - 2 is slewed: the gate's,
// the averages' and the slew's recurrences overlap, none waiting on the divisions and logarithms
// between them, and the values pass from stage to stage in registers.
template <class Average, class Levels>
[[gnu::always_inline]] inline void runStages(MakeupSlew& slew, int n, Average average,
                                             Levels levels, float* out) {
    const int groups = (n + kGroup - 1) / kGroup;
    auto count = [&](int g) { return std::min(kGroup, n - g * kGroup); };
    auto averaged = average(0, count(0));
    Float4 target{};
    for (int g = 1; g <= groups; ++g) {
        const auto group = g < groups ? average(g * kGroup, count(g)) : averaged;
        if (g >= 2) slew.slew(target, kGroup, out + (g - 2) * kGroup);
        target = slew.targets(levels(averaged), averaged.fresh);
        averaged = group;
    }
    slew.slew(target, count(groups - 1), out + (groups - 1) * kGroup);
}

// The whole blocks of n samples in two stages, for long chunks: round b averages block b sample
// by sample beside the slew of block b - 1, then works out block b's targets. Returns the number
// of samples run.
[[gnu::always_inline]] inline int runBlocks(LoudnessMatchSteps& match, int n,
                                            const float* outputPower, const float* referencePower,
                                            const float* gateAmplitude, float* out) {
    const int blocks = n / kBlock;
    if (blocks == 0) return 0;
    alignas(32) std::array<double, kBlock> num, den;
    unsigned fresh = 0; // bit j for place j of a block
    alignas(16) std::array<float, kBlock> target;
    auto average = [&](int i, int j) __attribute__((always_inline)) {
        const bool took =
            match.average(outputPower[i], referencePower[i], gateAmplitude[i], num[j], den[j]);
        fresh = (fresh & ~(1u << j)) | static_cast<unsigned>(took) << j;
    };
    for (int j = 0; j < kBlock; ++j)
        average(j, j);
    match.targets(num.data(), den.data(), fresh, target.data(), kBlock);
    for (int b = 1; b < blocks; ++b) {
#pragma GCC unroll 16
        for (int j = 0; j < kBlock; ++j) {
            average(b * kBlock + j, j);
            match.step(target[j], out + (b - 1) * kBlock + j);
        }
        match.targets(num.data(), den.data(), fresh, target.data(), kBlock);
    }
    for (int j = 0; j < kBlock; ++j)
        match.step(target[j], out + (blocks - 1) * kBlock + j);
    return blocks * kBlock;
}

} // namespace

void LoudnessAutoGain::set(double rate, double averageSeconds) {
    // In double: for long averages at high rates the coefficient is far below float resolution
    // of 1 - exp().
    avgCoef = static_cast<float>(-std::expm1(-1.0 / (averageSeconds * rate)));
    gateRelease = static_cast<float>(std::exp(-1.0 / (kGateReleaseSeconds * rate)));
    slewPole = static_cast<float>(std::exp(-1.0 / (kSlewSeconds * rate)));
    weight = kGrWeight;
}

void LoudnessAutoGain::reset() {
    gate = 0.0f;
    diffDb = 0.0f;
    avgOut = 0.0;
    avgRef = 0.0;
    avgWeightedDb = 0.0f;
    avgWeight = 0.0f;
    makeupDb = 0.0f;
}

ORV_SIMD_CLONES void LoudnessAutoGain::measureWeightedChunk(const float* referencePower,
                                                            const float* gain, int len, bool autoOn,
                                                            float* makeupDbOut) {
    alignas(32) std::array<float, kSpan> amplitude, power, weighted;
    for (int start = 0; start < len; start += kSpan) {
        const int n = std::min(kSpan, len - start);
        const float* ref = referencePower + start;
        const float* g = gain + start;
        // What measureWeighted() feeds the gate and the averages, worked out ahead of them: the
        // roots, the output powers and the gains' dB times those (the dB eight at a time; the
        // lanes past n are padding, never read).
        sqrts(ref, amplitude.data(), n);
        for (int i = 0; i < n; ++i) {
            power[i] = ref[i] * g[i] * g[i];
            weighted[i] = std::max(1e-9f, g[i]);
        }
        for (int i = n; i < ((n + 7) & ~7); ++i)
            weighted[i] = 1.0f;
        for (int i = 0; i < n; i += 8)
            storeFloat8(&weighted[i], 20.0f * fastmath::log10(loadFloat8(&weighted[i])));
        for (int i = 0; i < n; ++i)
            weighted[i] *= power[i];
        LoudnessAutoGain m = *this; // in registers inside the loop
        MakeupSlew slew(m, autoOn);
        // The gate and the averages as measureWeighted() runs them, and where it takes a new
        // level difference.
        auto average = [&](int at, int count) {
            // Each sample's values held in scalars, the vectors built from them at the end.
            float num[kGroup], den[kGroup];
            unsigned fresh = 0;
#pragma GCC unroll 4
            for (int j = 0; j < kGroup; ++j) {
                bool took = false;
                if (j < count && m.openGate(amplitude[at + j])) {
                    m.avgWeightedDb += m.avgCoef * (weighted[at + j] - m.avgWeightedDb);
                    m.avgWeight += m.avgCoef * (power[at + j] - m.avgWeight);
                    took = m.avgWeight > 1e-12f;
                }
                num[j] = took ? m.avgWeightedDb : 1.0f;
                den[j] = took ? m.avgWeight : 1.0f;
                fresh |= static_cast<unsigned>(took) << j;
            }
            return LevelGroup<Float4>{Float4{num[0], num[1], num[2], num[3]},
                                      Float4{den[0], den[1], den[2], den[3]}, fresh};
        };
        auto levels = [&](const LevelGroup<Float4>& group) {
            return m.weight * (group.num / group.den);
        };
        runStages(slew, n, average, levels, makeupDbOut + start);
        slew.storeTo(m);
        *this = m;
    }
}

ORV_SIMD_CLONES void LoudnessAutoGain::measureChunk(const float* outputPower,
                                                    const float* referencePower,
                                                    const float* gateAmplitude, int len,
                                                    bool autoOn, float* makeupDbOut) {
    if (len < kLongChunk) {
        LoudnessAutoGain m = *this; // in registers inside the loop
        MakeupSlew slew(m, autoOn);
        // The gate and the averages as measure() runs them, and where it takes a new ratio: its
        // two sides (1 and 1 where none was taken). The two averages side by side in the lanes of
        // one vector, each lane the operations of its own average. Short chunks in groups of
        // four.
        const Double2 coef = Double2{} + static_cast<double>(m.avgCoef);
        Double2 avg{m.avgOut, m.avgRef};
        auto average = [&](int at, int count) {
            Double2 pair[kGroup];
            unsigned fresh = 0;
#pragma GCC unroll 4
            for (int j = 0; j < kGroup; ++j) {
                const int k = at + j;
                bool took = false;
                if (j < count && m.openGate(gateAmplitude[k])) {
                    const Double2 x{outputPower[k], referencePower[k]};
                    avg += coef * (x - avg);
                    took = avg[0] > 1e-12 && avg[1] > 1e-12;
                }
                pair[j] = took ? avg : Double2{1.0, 1.0};
                fresh |= static_cast<unsigned>(took) << j;
            }
            return LevelGroup<Float4>{ratiosOf(pair), Float4{}, fresh};
        };
        // The ratios' log10, four at a time.
        auto levels = [&](const LevelGroup<Float4>& group) {
            return 10.0f * log10Approx(group.num);
        };
        runStages(slew, len, average, levels, makeupDbOut);
        m.avgOut = avg[0];
        m.avgRef = avg[1];
        slew.storeTo(m);
        *this = m;
        return;
    }
    // Long chunks in blocks.
    LoudnessMatchSteps match(*this, autoOn);
    const int done = runBlocks(match, len, outputPower, referencePower, gateAmplitude, makeupDbOut);
    LoudnessAutoGain m;
    match.store(m);
    // The last few samples, short of a block.
    for (int i = done; i < len; ++i) {
        m.measure(outputPower[i], referencePower[i], gateAmplitude[i]);
        makeupDbOut[i] = m.update(autoOn);
    }
    *this = m;
}

} // namespace orv
