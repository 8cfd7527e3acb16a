#include "framework/dsp/EqPrototypes.h"

#include "FilterResponse.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace orv {
namespace {

using test::analogMag;
using test::biquadMag;
using test::toDb;

struct ProtoCase {
    std::string name;
    Analog2 proto;
    double hz;       // where the expectation is read
    double expectDb; // |H| there
};

TEST(EqPrototypes, GainsWhereTheShapesPromiseThem) {
    const double a = std::pow(10.0, 9.0 / 40.0); // 9 dB
    const double w = 2.0 * M_PI * 1000.0;
    const ProtoCase cases[] = {
        {"bell at centre", eq::peakingBell(a, w, 0.7), 1000.0, 9.0},
        {"bell far below", eq::peakingBell(a, w, 0.7), 1.0, 0.0},
        {"bell far above", eq::peakingBell(a, w, 0.7), 1e6, 0.0},
        {"low shelf at DC", eq::lowShelf(a, w, 0.7), 0.0, 9.0},
        {"low shelf at corner", eq::lowShelf(a, w, 0.7), 1000.0, 4.5},
        {"low shelf far above", eq::lowShelf(a, w, 0.7), 1e6, 0.0},
        {"high shelf at DC", eq::highShelf(a, w, 0.7), 0.0, 0.0},
        {"high shelf at corner", eq::highShelf(a, w, 0.7), 1000.0, 4.5},
        {"high shelf far above", eq::highShelf(a, w, 0.7), 1e7, 9.0},
        {"cut bell at centre", eq::peakingBell(1.0 / a, w, 2.0), 1000.0, -9.0},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(toDb(analogMag(c.proto, c.hz)), c.expectDb, 1e-3) << c.name;
    EXPECT_DOUBLE_EQ(eq::gainAmplitude(-12.0), std::pow(10.0, -12.0 / 40.0));
}

// Third-order Butterworth: |H|^2 = 1 / (1 + (f / fc)^-6) for the high-pass, (f / fc)^6 for the
// low-pass; the bilinear half is warped, so compare well below Nyquist.
TEST(EqPrototypes, ThirdOrderCutsFollowButterworth) {
    const double rate = 96000.0;
    for (double fc : {50.0, 300.0, 2000.0}) {
        Biquad first, second;
        eq::designHighPass3(first, second, fc, rate);
        for (double ratio : {0.25, 0.5, 1.0, 2.0, 4.0}) {
            const double f = fc * ratio;
            const double got = toDb(biquadMag(first, f, rate) * biquadMag(second, f, rate));
            const double expect = -10.0 * std::log10(1.0 + std::pow(ratio, -6.0));
            EXPECT_NEAR(got, expect, 0.15) << "high-pass " << fc << " at " << f;
        }
    }
    for (double fc : {1500.0, 3000.0}) {
        Biquad first, second;
        eq::designLowPass3(first, second, fc, rate, fc);
        for (double ratio : {0.25, 0.5, 1.0, 2.0}) {
            const double f = fc * ratio;
            const double got = toDb(biquadMag(first, f, rate) * biquadMag(second, f, rate));
            const double expect = -10.0 * std::log10(1.0 + std::pow(ratio, 6.0));
            EXPECT_NEAR(got, expect, 0.15) << "low-pass " << fc << " at " << f;
        }
    }
}

} // namespace
} // namespace orv
