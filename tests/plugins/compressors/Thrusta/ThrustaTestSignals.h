// Signals and the compressor's laws in double, shared by the engine and unit tests.
#pragma once

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>

namespace thrustatest {

// Ratios and knee widths behind the RATIO and KNEE positions ("Inf:1" stands for 1000:1).
constexpr double kRatioValues[] = {1.5, 2, 3, 4, 6, 10, 1000};
constexpr double kKneeWidth[] = {0, 6, 12};
// ATTACK time constants and RELEASE times to a tenth, seconds.
constexpr double kAttackTimes[] = {0.00003, 0.0001, 0.0003, 0.001, 0.003, 0.01, 0.03};
constexpr double kReleaseTimes[] = {0.05, 0.1, 0.2, 0.5, 1, 2};

inline double dbToAmp(double db) {
    return std::pow(10.0, db / 20.0);
}

// Static curve: reduction in dB for a level `over` dB above the threshold, quadratic knee of
// width w dB centred on the threshold.
inline double staticCurve(double over, double slope, double w) {
    if (w > 0) {
        if (2 * over < -w) return 0;
        if (2 * over > w) return -slope * over;
        return -slope * (over + w / 2) * (over + w / 2) / (2 * w);
    }
    return over > 0 ? -slope * over : 0;
}

// Steady-state gain reduction for a detector level (dB, peak of a sine). Feed-forward reads the
// input; feedback reads the reduced signal, so its reduction g solves g = curve(level + g).
inline double steadyGainReduction(bool feedback, int ratio, int knee, double levelDb,
                                  double threshold) {
    const double r = kRatioValues[ratio];
    const double w = kKneeWidth[knee];
    if (!feedback) return std::max(-40.0, staticCurve(levelDb - threshold, 1 - 1 / r, w));
    const double slope = std::min(14.0, r - 1);
    double lo = -40, hi = 0; // g - curve(level + g) rises with g
    for (int i = 0; i < 100; ++i) {
        const double g = 0.5 * (lo + hi);
        const double f = g - std::max(-40.0, staticCurve(levelDb + g - threshold, slope, w));
        (f > 0 ? hi : lo) = g;
    }
    return 0.5 * (lo + hi);
}

// Frequency response of the trapezoidal one-pole low-pass at `fc`, at `f`.
inline std::complex<double> onePoleLowPass(double fc, double f, double rate) {
    const double g = std::tan(std::numbers::pi * std::min(fc, 0.49 * rate) / rate);
    const std::complex<double> zInv = std::polar(1.0, -2 * std::numbers::pi * f / rate);
    return g * (1.0 + zInv) / ((1 + g) - (1 - g) * zInv);
}

// Gain of the THRUST sidechain at f: flat (Norm), lows below 90 Hz halved (Med), the band above
// 220 Hz plus 0.4 times the band above 3 kHz (Loud).
inline double thrustGain(int thrust, double f, double rate) {
    if (thrust == 0) return 1;
    if (thrust == 1) return std::abs(1.0 - 0.5 * onePoleLowPass(90, f, rate));
    return std::abs((1.0 - onePoleLowPass(220, f, rate)) +
                    0.4 * (1.0 - onePoleLowPass(3000, f, rate)));
}

} // namespace thrustatest
