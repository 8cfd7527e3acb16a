#pragma once

#include "framework/dsp/Biquad.h"
#include "framework/dsp/Shelf1.h"

#include <cmath>
#include <complex>
#include <numbers>

namespace orv::test {

// The sample rates a plug-in may run at, from 8 kHz to 192 kHz.
inline constexpr double kAllRates[] = {8000.0,  11025.0, 16000.0, 22050.0,  32000.0, 44100.0,
                                       48000.0, 88200.0, 96000.0, 176400.0, 192000.0};

// H(jw) of an analog prototype, w in rad/s.
inline std::complex<double> analogResponse(const Analog2& p, double w) {
    const std::complex<double> s(0.0, w);
    return (p.b2 * s * s + p.b1 * s + p.b0) / (p.a2 * s * s + p.a1 * s + p.a0);
}

inline double analogMag(const Analog2& p, double hz) {
    return std::abs(analogResponse(p, 2.0 * std::numbers::pi * hz));
}

// H(e^jw) of a biquad, w in rad/sample.
inline std::complex<double> biquadResponse(const Biquad& q, double w) {
    const std::complex<double> z1 = std::polar(1.0, -w);
    return (q.b0 + q.b1 * z1 + q.b2 * z1 * z1) / (1.0 + q.a1 * z1 + q.a2 * z1 * z1);
}

inline double biquadMag(const Biquad& q, double hz, double rate) {
    return std::abs(biquadResponse(q, 2.0 * std::numbers::pi * hz / rate));
}

// H(e^jw) of a first-order section, w in rad/sample.
inline std::complex<double> shelfResponse(const Shelf1& q, double w) {
    const std::complex<double> z1 = std::polar(1.0, -w);
    return (double(q.b0) + double(q.b1) * z1) / (1.0 + double(q.a1) * z1);
}

inline double toDb(double mag) {
    return 20.0 * std::log10(mag);
}

} // namespace orv::test
