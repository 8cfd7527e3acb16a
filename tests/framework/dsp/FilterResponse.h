#pragma once

#include "framework/dsp/Biquad.h"
#include "framework/dsp/HalfbandOversampler2x.h"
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

// Up then down through the half-band pair, seen from the base rate: 0.5 (A(z)^2 + z^-1 B(z)^2)
// at f Hz, A and B the two allpass chains.
inline std::complex<double> halfbandPairResponse(double f, double rate) {
    const std::complex<double> zInv = std::polar(1.0, -2.0 * std::numbers::pi * f / rate);
    auto chain = [&](const auto& coefs) {
        std::complex<double> h = 1.0;
        for (float c : coefs)
            h *= (double(c) + zInv) / (1.0 + double(c) * zInv);
        return h;
    };
    const std::complex<double> a = chain(HalfbandOversampler2x::kCoefsA),
                               b = chain(HalfbandOversampler2x::kCoefsB);
    return 0.5 * (a * a + zInv * b * b);
}

// The DC blocker y = x - x1 + R y1 with R = 1 - 2 pi fc / rate, at f Hz.
inline std::complex<double> dcBlockerResponse(double fc, double f, double rate) {
    const double r = 1.0 + (-2.0 * std::numbers::pi * fc) / rate;
    const std::complex<double> zInv = std::polar(1.0, -2.0 * std::numbers::pi * f / rate);
    return (1.0 - zInv) / (1.0 - r * zInv);
}

inline double toDb(double mag) {
    return 20.0 * std::log10(mag);
}

} // namespace orv::test
