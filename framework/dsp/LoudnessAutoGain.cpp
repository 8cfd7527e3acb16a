#include "framework/dsp/LoudnessAutoGain.h"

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

void LoudnessAutoGain::measureChunk(const float* outputPower, const float* referencePower,
                                    const float* gateAmplitude, int len, bool autoOn,
                                    float* makeupDbOut) {
    constexpr int kSpan = 64;
    std::array<double, kSpan> out, ref;
    std::array<float, kSpan> diff{};
    std::array<std::uint8_t, kSpan> fresh;
    for (int start = 0; start < len; start += kSpan) {
        const int n = std::min(kSpan, len - start);
        LoudnessAutoGain m = *this; // in registers inside the loops
        // The gate and the averages as measure() runs them, and where it takes a new ratio.
        for (int i = 0; i < n; ++i) {
            const int k = start + i;
            fresh[i] = m.average(outputPower[k], referencePower[k], gateAmplitude[k]) &&
                       m.averagesReadable();
            out[i] = fresh[i] ? m.avgOut : 1.0;
            ref[i] = fresh[i] ? m.avgRef : 1.0;
        }
        // The ratios and their log10 over the whole span, out of the recurrences' loops.
        for (int i = 0; i < n; ++i)
            diff[i] = static_cast<float>(out[i] / ref[i]);
        for (int i = 0; i < n; i += 4) // kSpan is a multiple of 4; lanes past n are not read
            storeFloat4(&diff[i], 10.0f * log10Approx(loadFloat4(&diff[i])));
        for (int i = 0; i < n; ++i) {
            if (fresh[i]) m.diffDb = diff[i];
            makeupDbOut[start + i] = m.update(autoOn);
        }
        *this = m;
    }
}

} // namespace orv
