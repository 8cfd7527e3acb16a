#include "framework/dsp/LoudnessAutoGain.h"

#include "framework/dsp/SimdClones.h"

#include <array>
#include <cstdint>

namespace orv {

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
    constexpr int kSpan = 64;
    std::array<float, kSpan> amplitude, power, weighted;
    for (int start = 0; start < len; start += kSpan) {
        const int n = std::min(kSpan, len - start);
        const float* ref = referencePower + start;
        const float* g = gain + start;
        // What measureWeighted() feeds the gate and the averages, worked out ahead of them: the
        // roots, the output powers and the gains' dB times those (four at a time; the lanes past
        // n are padding, never read).
        sqrts(ref, amplitude.data(), n);
        for (int i = 0; i < n; ++i) {
            power[i] = ref[i] * g[i] * g[i];
            weighted[i] = std::max(1e-9f, g[i]);
        }
        for (int i = n; i < ((n + 3) & ~3); ++i)
            weighted[i] = 1.0f;
        for (int i = 0; i < n; i += 4)
            storeFloat4(&weighted[i], 20.0f * log10Approx(loadFloat4(&weighted[i])));
        for (int i = 0; i < n; ++i)
            weighted[i] *= power[i];
        // The gate, the averages, their ratio and the slew: recurrences independent of each
        // other, side by side in one loop.
        LoudnessAutoGain m = *this; // in registers inside the loop
        for (int i = 0; i < n; ++i) {
            if (m.openGate(amplitude[i])) {
                m.avgWeightedDb += m.avgCoef * (weighted[i] - m.avgWeightedDb);
                m.avgWeight += m.avgCoef * (power[i] - m.avgWeight);
                if (m.avgWeight > 1e-12f) m.diffDb = m.weight * (m.avgWeightedDb / m.avgWeight);
            }
            makeupDbOut[start + i] = m.update(autoOn);
        }
        *this = m;
    }
}

ORV_SIMD_CLONES void LoudnessAutoGain::measureChunk(const float* outputPower,
                                                    const float* referencePower,
                                                    const float* gateAmplitude, int len,
                                                    bool autoOn, float* makeupDbOut) {
    constexpr int kSpan = 64;
    std::array<double, kSpan> out, ref;
    std::array<float, kSpan> diff;
    std::array<std::uint8_t, kSpan> fresh;
    for (int start = 0; start < len; start += kSpan) {
        const int n = std::min(kSpan, len - start);
        LoudnessAutoGain m = *this; // in registers inside the loops
        // The gate and the averages as measure() runs them, and where it takes a new ratio.
        auto average = [&](int i) {
            const int k = start + i;
            fresh[i] = m.average(outputPower[k], referencePower[k], gateAmplitude[k]) &&
                       m.averagesReadable();
            out[i] = fresh[i] ? m.avgOut : 1.0;
            ref[i] = fresh[i] ? m.avgRef : 1.0;
        };
        // The ratios and their log10 over a stretch (from a multiple of 4), out of the
        // recurrences' loops.
        auto levels = [&](int from, int to) {
            for (int i = from; i < to; ++i)
                diff[i] = static_cast<float>(out[i] / ref[i]);
            for (int i = to; i < ((to + 3) & ~3); ++i) // padding up to the vectors' end, unread
                diff[i] = 1.0f;
            for (int i = from; i < to; i += 4) // from a multiple of 4; kSpan is one
                storeFloat4(&diff[i], 10.0f * log10Approx(loadFloat4(&diff[i])));
        };
        // The make-up's slew (it reads none of the states average() moves).
        auto slew = [&](int i) {
            if (fresh[i]) m.diffDb = diff[i];
            makeupDbOut[start + i] = m.update(autoOn);
        };
        // The first half's averages; then its slew beside the second half's averages, so that
        // the two recurrences overlap; then the second half's slew.
        const int half = (n / 2) & ~3;
        for (int i = 0; i < half; ++i)
            average(i);
        levels(0, half);
        for (int i = 0; i < half; ++i) {
            average(half + i);
            slew(i);
        }
        for (int i = 2 * half; i < n; ++i)
            average(i);
        levels(half, n);
        for (int i = half; i < n; ++i)
            slew(i);
        *this = m;
    }
}

} // namespace orv
