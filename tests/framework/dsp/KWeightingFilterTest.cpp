#include "framework/dsp/KWeightingFilter.h"

#include "FilterResponse.h"
#include "ToneFit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <random>

namespace orv {
namespace {

using test::analogMag;
using test::biquadMag;
using test::toDb;

double analogDb(double hz) {
    return toDb(analogMag(KWeightingFilter::kShelfPrototype, hz) *
                analogMag(KWeightingFilter::kHighPassPrototype, hz));
}

double digitalDb(const KWeightingFilter& f, double hz, double rate) {
    return toDb(biquadMag(f.shelf(), hz, rate) * biquadMag(f.highPass(), hz, rate));
}

TEST(KWeightingFilter, FollowsItsAnalogPrototypesAtEveryRate) {
    for (double rate : test::kAllRates) {
        KWeightingFilter f;
        f.design(rate);
        // Between its match points a matched section departs a little from the analog curve,
        // most near Nyquist where the analog shelf is still rising; a tenth of a dB up to 0.4 fs
        // covers it (and up to 20 kHz at the rates the engines use).
        for (double hz = 10.0; hz <= std::min(20000.0, 0.4 * rate); hz *= 1.1)
            EXPECT_NEAR(digitalDb(f, hz, rate), analogDb(hz), 0.1) << rate << " at " << hz;
    }
}

TEST(KWeightingFilter, ShelfLiftsTheTopAndTheHighPassCutsTheBottom) {
    for (double rate : {48000.0, 96000.0}) {
        KWeightingFilter f;
        f.design(rate);
        EXPECT_NEAR(digitalDb(f, 10000.0, rate), 4.0, 0.1) << rate;
        EXPECT_NEAR(digitalDb(f, 1000.0, rate), analogDb(1000.0), 0.01) << rate;
        // Second order below 38 Hz: 12 dB per octave.
        EXPECT_NEAR(digitalDb(f, 10.0, rate) - digitalDb(f, 5.0, rate), 12.0, 0.5) << rate;
        EXPECT_LT(digitalDb(f, 10.0, rate), -20.0) << rate;
    }
}

TEST(KWeightingFilter, ProcessRunsBothSectionsInSeries) {
    const double rate = 48000.0;
    KWeightingFilter f;
    f.design(rate);
    for (double hz : {20.0, 1000.0, 10000.0}) {
        f.reset();
        const std::complex<double> gain =
            test::measureGain([&](float x) { return f.process(x); }, hz / rate, 48000, 4800);
        const double w = 2.0 * std::numbers::pi * hz / rate;
        const std::complex<double> expected =
            test::biquadResponse(f.shelf(), w) * test::biquadResponse(f.highPass(), w);
        // Float between and after the sections: errors of order 1e-7, averaged over the window.
        EXPECT_NEAR(std::abs(gain - expected), 0.0, 1e-5) << hz;
    }
}

TEST(KWeightingFilter, ResetClearsBothSections) {
    KWeightingFilter used;
    KWeightingFilter fresh;
    used.design(44100.0);
    fresh.design(44100.0);
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
    for (int i = 0; i < 1000; ++i)
        used.process(noise(rng));
    used.reset();
    for (int i = 0; i < 64; ++i) {
        const float x = i == 0 ? 1.0f : 0.0f;
        EXPECT_EQ(used.process(x), fresh.process(x)) << i;
    }
}

} // namespace
} // namespace orv
