// The stereo bus compressor's laws in double, shared by its engine and unit tests.
#pragma once

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>

namespace gluebartest {

constexpr double kRatioValues[] = {2, 4, 10};
constexpr double kKneeWidth = 4;
constexpr double kDetectorSeconds = 0.002;
// ATTACK time constants and RELEASE times to a tenth (float tables), seconds; RELEASE index 4 is
// "Auto": a fast state releasing like 0.1 s and a slow state attacking in 0.9 s, releasing like
// 1.2 s.
constexpr float kAttackTimes[] = {0.0001f, 0.0003f, 0.001f, 0.003f, 0.01f, 0.03f};
constexpr float kReleaseTimes[] = {0.1f, 0.3f, 0.6f, 1.2f};

inline double dbToAmp(double db) {
    return std::pow(10.0, db / 20.0);
}

// Reduction in dB for a level `over` dB above the threshold: the fixed 4 dB quadratic knee.
inline double staticCurve(double over, double slope) {
    if (2 * over < -kKneeWidth) return 0;
    if (2 * over <= kKneeWidth)
        return -slope * (over + kKneeWidth / 2) * (over + kKneeWidth / 2) / (2 * kKneeWidth);
    return -slope * over;
}

inline double reductionAt(int ratio, double levelDb, double threshold) {
    return std::max(-40.0, staticCurve(levelDb - threshold, 1 - 1 / kRatioValues[ratio]));
}

// A gain state of time constant `tau` (its release) starting at `g0` dB when a steady sine of
// peak level `levelDb` stops: the detector's mean square then decays with its own 2 ms time
// constant and the target climbs back through the knee. Integrated in small steps, `seconds` long.
inline double releasedState(double g0, double tau, double seconds, int ratio, double levelDb,
                            double threshold) {
    const double dt = 1e-6;
    double g = g0;
    for (double t = 0; t < seconds; t += dt) {
        const double level = levelDb - 10 * std::log10(std::exp(1.0)) * t / kDetectorSeconds;
        const double target = reductionAt(ratio, level, threshold);
        g += (target - g) * (target > g ? dt / tau : 0.0);
    }
    return g;
}

// Frequency response at f of the sidechain high-pass: two sections of input minus a trapezoidal
// one-pole low-pass at fc.
inline std::complex<double> detectorHighPass(double fc, double f, double rate) {
    const double g = std::tan(std::numbers::pi * std::min(fc, 0.49 * rate) / rate);
    const std::complex<double> zInv = std::polar(1.0, -2 * std::numbers::pi * f / rate);
    const std::complex<double> hp = 1.0 - g * (1.0 + zInv) / ((1 + g) - (1 - g) * zInv);
    return hp * hp;
}

} // namespace gluebartest
