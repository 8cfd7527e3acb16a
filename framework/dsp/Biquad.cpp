/*
 * Turns an analog second-order prototype into digital coefficients in two stages. The poles come
 * first, mapped through exp(sT), which fixes a1 and a2. The numerator is then solved from three
 * squared magnitudes, each the prototype's value times the digital denominator's, so a1 and a2
 * must be final before b0, b1 and b2 are computed.
 */
#include "framework/dsp/Biquad.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace orv {

namespace {

// 0.95 pi: the highest pole frequency, in rad/s per Hz of sample rate.
constexpr double kMaxPoleRadPerHz = 2.9845130209103035;
// Both limits keep the match point off DC and Nyquist, where phi2, equal to sin^2(wm), reaches
// zero and the division for bb2 fails. At 48 kHz, 30 kHz gives 0.625 and is held at 0.46.
constexpr float kMinMatchRatio = 0.002f;
constexpr float kMaxMatchRatio = 0.46f;

// |H(jW)|^2 of the prototype.
double analogMagSq(const Analog2& p, double w) {
    const double w2 = w * w;
    const double nr = p.b0 - p.b2 * w2;
    const double ni = p.b1 * w;
    const double dr = p.a0 - p.a2 * w2;
    const double di = p.a1 * w;
    return (nr * nr + ni * ni) / std::max(1e-300, dr * dr + di * di);
}

// |1 + a1 e^-jw + a2 e^-2jw|^2.
double denominatorMagSq(double a1, double a2, double w) {
    const double re = 1.0 + a1 * std::cos(w) + a2 * std::cos(2.0 * w);
    const double im = -(a1 * std::sin(w) + a2 * std::sin(2.0 * w));
    return re * re + im * im;
}

} // namespace

void Biquad::designMatched(const Analog2& p, double fs, double fm) {
    constexpr double pi = std::numbers::pi;
    const double t = 1.0 / fs;
    const double w0 = std::sqrt(p.a0 / p.a2);
    const double zeta = p.a1 / (2.0 * p.a2 * w0);
    // Only the poles use the limited frequency; the magnitudes below still come from the unchanged
    // prototype.
    const double wc = std::min(w0, kMaxPoleRadPerHz * fs);

    if (zeta < 1.0) {
        const double e = std::exp(-zeta * wc * t);
        a1 = -2.0 * e * std::cos(std::sqrt(1.0 - zeta * zeta) * wc * t);
        a2 = e * e;
    } else {
        // Real poles: with zeta 1.25, r is 0.75 wc and the poles lie at -0.5 wc and -2 wc.
        const double r = std::sqrt(zeta * zeta - 1.0) * wc;
        const double p1 = std::exp((-zeta * wc + r) * t);
        const double p2 = std::exp((-zeta * wc - r) * t);
        a1 = -(p1 + p2);
        a2 = p1 * p2;
    }

    const float ratio =
        std::clamp(static_cast<float>(fm) / static_cast<float>(fs), kMinMatchRatio, kMaxMatchRatio);
    const double wm = 2.0 * pi * static_cast<double>(ratio);

    const double bd = analogMagSq(p, 0.0) * denominatorMagSq(a1, a2, 0.0);
    const double bn = analogMagSq(p, pi * fs) * denominatorMagSq(a1, a2, pi);
    const double bm = analogMagSq(p, wm * fs) * denominatorMagSq(a1, a2, wm);

    // |B(e^jw)|^2 = BD phi0 + BN phi1 + B2 phi2 with B2 = -4 b0 b2.
    const double s = std::sin(wm / 2.0);
    const double phi1 = s * s;
    const double phi0 = 1.0 - phi1;
    const double phi2 = 4.0 * phi0 * phi1;
    double bb2 = (bm - bd * phi0 - bn * phi1) / phi2;

    const double sd = std::sqrt(std::max(0.0, bd));
    const double sn = std::sqrt(std::max(0.0, bn));
    const double w = (sd + sn) / 2.0;
    // Keeps w * w + bb2 from going negative. When this limit acts, b0 and b2 both become w / 2 and
    // the match at wm is no longer exact.
    bb2 = std::max(bb2, -w * w);

    // sd is b0 + b1 + b2 and sn is b0 - b1 + b2, so w is b0 + b2. The larger root goes to b0,
    // which keeps the zeros within or on the unit circle.
    b0 = (w + std::sqrt(std::max(0.0, w * w + bb2))) / 2.0;
    b1 = (sd - sn) / 2.0;
    b2 = b0 > 1e-30 ? -bb2 / (4.0 * b0) : 0.0;
}

} // namespace orv
