#pragma once

#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

namespace orv::test {

// Complex amplitude of the component of y at the given frequency, relative to
// a unit sine sin(2 pi f i). y must hold whole cycles.
inline std::complex<double> toneOf(const std::vector<double>& y, double cyclesPerSample) {
    std::complex<double> acc = 0.0;
    const double w = 2.0 * std::numbers::pi * cyclesPerSample;
    for (size_t i = 0; i < y.size(); ++i)
        acc += y[i] * std::polar(1.0, -w * static_cast<double>(i));
    // A unit sine sin(w i) correlates to -j * n / 2.
    return acc / (-std::complex<double>(0.0, 1.0) * (static_cast<double>(y.size()) / 2.0));
}

// Runs `process` (float -> float) on a unit-amplitude sine of `cyclesPerSample`
// for `settle` samples, then returns the complex gain measured over `measure`
// samples (whole cycles).
template <class F>
std::complex<double> measureGain(F&& process, double cyclesPerSample, int settle, int measure,
                                 double amplitude = 1.0) {
    const double w = 2.0 * std::numbers::pi * cyclesPerSample;
    for (int i = 0; i < settle; ++i)
        process(static_cast<float>(amplitude * std::sin(w * i)));
    std::vector<double> y(static_cast<size_t>(measure));
    for (int i = 0; i < measure; ++i)
        y[static_cast<size_t>(i)] =
            process(static_cast<float>(amplitude * std::sin(w * (settle + i))));
    // Re-reference the phase to the start of the measured stretch.
    return toneOf(y, cyclesPerSample) * std::polar(1.0 / amplitude, -w * settle);
}

} // namespace orv::test
