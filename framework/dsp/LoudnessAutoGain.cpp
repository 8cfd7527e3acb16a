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
    std::array<float, kSpan> diff;
    std::array<std::uint8_t, kSpan> fresh;
    for (int start = 0; start < len; start += kSpan) {
        const int n = std::min(kSpan, len - start);
        LoudnessAutoGain m = *this; // in registers inside the loops
        // The gate and the averages, as measure() runs them; the ratio where it takes a new one.
        for (int i = 0; i < n; ++i) {
            const float amplitude = gateAmplitude[start + i];
            if (amplitude > m.gate)
                m.gate = amplitude;
            else
                m.gate = amplitude + (m.gate - amplitude) * m.gateRelease;
            fresh[i] = 0;
            diff[i] = 1.0f;
            if (m.gate <= kGateOpen) continue;
            m.avgOut += m.avgCoef * (outputPower[start + i] - m.avgOut);
            m.avgRef += m.avgCoef * (referencePower[start + i] - m.avgRef);
            if (m.avgOut > 1e-12 && m.avgRef > 1e-12) {
                diff[i] = static_cast<float>(m.avgOut / m.avgRef);
                fresh[i] = 1;
            }
        }
        for (int i = 0; i < n; ++i)
            diff[i] = 10.0f * log10Approx(diff[i]);
        for (int i = 0; i < n; ++i) {
            if (fresh[i]) m.diffDb = diff[i];
            makeupDbOut[start + i] = m.update(autoOn);
        }
        *this = m;
    }
}

} // namespace orv
