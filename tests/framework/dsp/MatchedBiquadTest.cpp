/*
 * Holds the matched second-order digital design to its analog prototype. Small builders turn a
 * frequency, gain and Q into prototype coefficients, which go both to the design and, as the
 * reference, to the analog magnitude. Two helpers work out independently where the design should
 * match and where its poles should land, so the limits they apply must stay equal to the
 * designer's own. Most tests read the response from the coefficients; the last one runs samples
 * through the filter.
 */
#include "framework/dsp/Biquad.h"

#include "FilterResponse.h"
#include "ToneFit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <string>
#include <vector>

namespace orv {
namespace {

using test::analogMag;
using test::biquadMag;
using test::kAllRates;

double radPerSec(double hz) {
    return 2.0 * std::numbers::pi * hz;
}

Analog2 lowPass(double hz, double q) {
    const double w = radPerSec(hz);
    return {0.0, 0.0, w * w, 1.0, w / q, w * w};
}

Analog2 highPass(double hz, double q) {
    const double w = radPerSec(hz);
    return {1.0, 0.0, 0.0, 1.0, w / q, w * w};
}

// The coefficient a is the square root of the linear gain, as the numerator is multiplied by it
// and the denominator divided. At hz the other terms cancel and a * a is left: +9 dB gives a =
// 1.679 and a peak of 2.818.
Analog2 bell(double hz, double gainDb, double q) {
    const double w = radPerSec(hz);
    const double a = std::pow(10.0, gainDb / 40.0);
    return {1.0, w * a / q, w * w, 1.0, w / (a * q), w * w};
}

// Gain is 1 at 0 Hz and a * a far above hz, and passes a, half the gain in dB, at hz itself.
Analog2 highShelf(double hz, double gainDb, double q) {
    const double w = radPerSec(hz);
    const double a = std::pow(10.0, gainDb / 40.0);
    return {a * a, a * std::sqrt(a) * w / q, a * w * w, 1.0, std::sqrt(a) * w / q, a * w * w};
}

// The mirror of highShelf: a * a at 0 Hz and 1 far above, so -8 dB gives 0.398 at the bottom.
Analog2 lowShelf(double hz, double gainDb, double q) {
    const double w = radPerSec(hz);
    const double a = std::pow(10.0, gainDb / 40.0);
    return {a, a * std::sqrt(a) * w / q, a * a * w * w, a, std::sqrt(a) * w / q, w * w};
}

struct MatchCase {
    std::string name;
    Analog2 proto;
    // The requested frequency, which may lie outside what the design can use; effectiveMatchHz
    // gives the one to test at.
    double matchHz;
};

std::vector<MatchCase> matchCases() {
    const double wb = radPerSec(500.0);
    return {
        {"low-pass 1 kHz", lowPass(1000.0, 0.707), 1000.0},
        {"high-pass 100 Hz", highPass(100.0, 1.0), 100.0},
        {"bell +9 dB 3 kHz", bell(3000.0, 9.0, 1.4), 3000.0},
        {"bell -12 dB 12 kHz", bell(12000.0, -12.0, 0.7), 12000.0},
        {"bell matched at 0 Hz", bell(800.0, 6.0, 1.0), 0.0},
        {"high shelf +6 dB 3 kHz", highShelf(3000.0, 6.0, 0.6), 3000.0},
        {"low shelf -8 dB 100 Hz", lowShelf(100.0, -8.0, 0.7), 100.0},
        // Pole frequency above 0.475 fs at every rate below 63 kHz.
        {"low-pass 30 kHz", lowPass(30000.0, 0.8), 30000.0},
        {"critically damped low-pass",
         {0.0, 0.0, 1.6e8, 1.0, 2.0 * std::sqrt(1.6e8), 1.6e8},
         2000.0},
        {"over-damped band-pass", {0.0, wb, 0.0, 1.0, 4.0 * wb, wb * wb}, 500.0},
        {"matched far above 0.46 fs", bell(5000.0, 4.0, 0.8), 1.0e6},
    };
}

// Where the design matches: the clamped ratio of the match frequency to the rate, in float.
double effectiveMatchHz(double matchHz, double rate) {
    // At 48 kHz a request of 0 Hz becomes about 96 Hz and 1 MHz about 22080 Hz. The rounding to
    // float matters: a ratio kept in double would move the test point by more than the 1e-9
    // tolerances leave room for.
    const float ratio = std::clamp(static_cast<float>(matchHz / rate), 0.002f, 0.46f);
    return static_cast<double>(ratio) * rate;
}

// The analog poles with the pole frequency limited to 0.95 pi fs, mapped by z = exp(s / fs).
std::vector<std::complex<double>> expectedPoles(const Analog2& p, double rate) {
    const double w0 = std::sqrt(p.a0 / p.a2);
    const double zeta = p.a1 / (2.0 * p.a2 * w0);
    // Only the frequency is limited, the damping stays: 30 kHz at a 48 kHz rate becomes 22.8 kHz.
    const double wc = std::min(w0, 0.95 * std::numbers::pi * rate);
    // The complex root serves both cases: damping below 1 gives a conjugate pair, above 1 two real
    // poles.
    const std::complex<double> root = std::sqrt(std::complex<double>(zeta * zeta - 1.0, 0.0));
    std::vector<std::complex<double>> z;
    for (double sign : {1.0, -1.0})
        z.push_back(std::exp((-zeta * wc + sign * wc * root) / rate));
    return z;
}

TEST(MatchedBiquad, MagnitudeMatchesAtDcNyquistAndMatchFrequencyWithImpulseInvariantPoles) {
    for (const MatchCase& c : matchCases()) {
        for (double rate : kAllRates) {
            SCOPED_TRACE(c.name + " at " + std::to_string(rate));
            Biquad q;
            q.designMatched(c.proto, rate, c.matchHz);

            // The design is done in double: only rounding noise separates it from the analog
            // magnitude at the three match points.
            for (double hz : {0.0, rate / 2.0, effectiveMatchHz(c.matchHz, rate)}) {
                const double expected = analogMag(c.proto, hz);
                // The tolerance is relative, but stops shrinking at 1e-12 so that a zero
                // magnitude, such as a high-pass at 0 Hz, can still be compared.
                EXPECT_NEAR(biquadMag(q, hz, rate), expected, 1e-9 * std::max(expected, 1e-3))
                    << "at " << hz << " Hz";
            }
            // A pole must be a root of the section's denominator, which needs no pairing of
            // expected poles with computed ones.
            for (std::complex<double> z : expectedPoles(c.proto, rate))
                EXPECT_LT(std::abs(z * z + q.a1 * z + q.a2), 1e-9) << "pole " << z;
        }
    }
}

TEST(MatchedBiquad, UnreachableMatchPointKeepsDcAndNyquistExact) {
    // At 11.025 kHz a 6 kHz shelf is matched at 0.46 fs, where no numerator over the fixed poles
    // reaches the analog magnitude: the designer takes the nearest section it can make.
    const Analog2 proto = highShelf(6000.0, 6.0, 0.6);
    const double rate = 11025.0;
    Biquad q;
    q.designMatched(proto, rate, 6000.0);
    for (double hz : {0.0, rate / 2.0})
        EXPECT_NEAR(biquadMag(q, hz, rate), analogMag(proto, hz), 1e-9) << hz;
    // 6000 / 11025 is 0.544, so the match point is held at about 5071.5 Hz.
    const double fm = effectiveMatchHz(6000.0, rate);
    EXPECT_NEAR(test::toDb(biquadMag(q, fm, rate)), test::toDb(analogMag(proto, fm)), 0.2);
}

TEST(MatchedBiquad, UnityPrototypeIsFlatEverywhere) {
    // Numerator and denominator are equal in each prototype, so the digital zeros must cancel the
    // poles, even where the pole frequency is limited.
    const Analog2 protos[] = {
        {1.0, 3000.0, 4.0e7, 1.0, 3000.0, 4.0e7},  // under-damped
        {2.0, 9.0e5, 2.0e9, 2.0, 9.0e5, 2.0e9},    // over-damped, a2 not 1
        {1.0, 4.0e6, 1.0e13, 1.0, 4.0e6, 1.0e13}}; // pole frequency beyond every Nyquist
    for (const Analog2& p : protos) {
        for (double rate : kAllRates) {
            Biquad q;
            q.designMatched(p, rate, 1000.0);
            for (double frac = 0.0; frac <= 0.5; frac += 0.01)
                EXPECT_NEAR(biquadMag(q, frac * rate, rate), 1.0, 1e-9)
                    << "rate " << rate << " at " << frac << " fs";
        }
    }
}

TEST(MatchedBiquad, CriticalDampingGivesADoubleRealPole) {
    const double w = radPerSec(2000.0);
    for (double rate : kAllRates) {
        Biquad q;
        q.designMatched({0.0, 0.0, w * w, 1.0, 2.0 * w, w * w}, rate, 2000.0);
        // Damping of 1 puts both poles at p, and (z - p)^2 expands to a1 = -2p and a2 = p * p. At
        // 48 kHz p is about 0.770.
        const double p = std::exp(-std::min(w, 0.95 * std::numbers::pi * rate) / rate);
        EXPECT_NEAR(q.a1, -2.0 * p, 1e-12) << rate;
        EXPECT_NEAR(q.a2, p * p, 1e-12) << rate;
    }
}

TEST(MatchedBiquad, RunningFormFollowsTheDesignedResponse) {
    const double rate = 48000.0;
    Biquad q;
    q.designMatched(bell(3000.0, 9.0, 1.4), rate, 3000.0);
    // Whole cycles in 4800 samples; the float output limits the agreement to about 1e-7.
    for (double hz : {100.0, 3000.0, 15000.0}) {
        // The filter state lives here and is captured by reference, so it carries from sample to
        // sample but starts from zero for each frequency.
        double s1 = 0.0;
        double s2 = 0.0;
        const std::complex<double> gain =
            test::measureGain([&](float x) { return q.process(x, s1, s2); }, hz / rate, 4800, 4800);
        const std::complex<double> expected =
            test::biquadResponse(q, 2.0 * std::numbers::pi * hz / rate);
        // The difference is taken between complex gains, so a phase error fails as well as a
        // magnitude error.
        EXPECT_NEAR(std::abs(gain - expected), 0.0, 1e-6 * std::abs(expected)) << hz;
    }
}

} // namespace
} // namespace orv
