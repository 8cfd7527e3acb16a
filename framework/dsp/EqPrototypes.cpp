/*
 * Computes the equalizers' analog sections as coefficients of falling powers of s, numerator
 * first, and designs two cuts as digital filter pairs.
 */
#include "framework/dsp/EqPrototypes.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace orv::eq {

double gainAmplitude(double db) {
    // Divides by 40 because a section's gain is A squared: 12 dB gives A = 1.995, a gain of 3.98.
    return std::pow(10.0, db / 40.0);
}

double radians(double hz) {
    return 2.0 * std::numbers::pi * hz;
}

double bandMatchHz(double hz, double rate) {
    // The rate sets the limit below about 35.7 kHz: 13440 Hz at 32 kHz.
    return std::min(15000.0, std::min(0.42 * rate, hz));
}

Analog2 peakingBell(double a, double w, double q) {
    // At s = jw the outer terms cancel, leaving (a / q) / (1 / (a q)) = a^2.
    return {1.0, a / q * w, w * w, 1.0, w / (a * q), w * w};
}

Analog2 lowShelf(double a, double w, double q) {
    const double sa = std::sqrt(a);
    return {a, a * sa * w / q, a * a * w * w, a, sa * w / q, w * w};
}

Analog2 highShelf(double a, double w, double q) {
    const double sa = std::sqrt(a);
    return {a * a, a * sa * w / q, a * w * w, 1.0, sa * w / q, a * w * w};
}

void designHighPass3(Biquad& first, Biquad& second, double hz, double rate) {
    const double k = std::tan(std::numbers::pi * hz / rate);
    first.b0 = 1.0 / (1.0 + k);
    first.b1 = -first.b0;
    first.b2 = 0.0;
    first.a1 = (k - 1.0) / (k + 1.0);
    first.a2 = 0.0;
    const double w = radians(hz);
    second.designMatched({1.0, 0.0, 0.0, 1.0, w, w * w}, rate, hz);
}

void designLowPass3(Biquad& first, Biquad& second, double hz, double rate, double matchHz) {
    const double k = std::tan(std::numbers::pi * hz / rate);
    // Unity at DC, since b0 + b1 and 1 + a1 both equal 2k / (1 + k).
    first.b0 = k / (1.0 + k);
    first.b1 = first.b0;
    first.b2 = 0.0;
    first.a1 = (k - 1.0) / (k + 1.0);
    first.a2 = 0.0;
    const double w = radians(hz);
    second.designMatched({0.0, 0.0, w * w, 1.0, w, w * w}, rate, matchHz);
}

} // namespace orv::eq
