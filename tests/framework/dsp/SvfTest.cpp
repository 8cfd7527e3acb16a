#include "framework/dsp/Svf.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>

#include "ToneFit.h"

namespace {

using cd = std::complex<double>;

TEST(Svf, CoefficientsAtAQuarterOfTheRate) {
    orv::Svf svf;
    svf.set(12000.0, 48000.0); // g = tan(pi / 4) = 1
    const double k = 1.41422713;
    EXPECT_EQ(svf.k, 1.41422713f);
    EXPECT_NEAR(svf.a1, 1.0 / (2.0 + k), 1e-7);
    EXPECT_NEAR(svf.a2, svf.a1, 1e-7);
    EXPECT_NEAR(svf.a3, svf.a1, 1e-7);
}

TEST(Svf, DcSettlesIntoTheLowPass) {
    orv::Svf svf;
    svf.set(1000.0, 48000.0);
    for (int i = 0; i < 4800; ++i)
        svf.process(0.75f);
    EXPECT_NEAR(svf.lp, 0.75f, 1e-5);
    EXPECT_NEAR(svf.bp, 0.0f, 1e-5);
    EXPECT_NEAR(svf.hp, 0.0f, 1e-5);
    svf.reset();
    EXPECT_EQ(svf.ic1eq, 0.0f);
    EXPECT_EQ(svf.ic2eq, 0.0f);
    EXPECT_EQ(svf.lp, 0.0f);
}

// At its cut-off the prototype 1 / (s^2 + k s + 1) gives all three outputs an
// amplitude of 1 / k: low-pass at -90 degrees, band-pass at 0, high-pass at +90.
// The trapezoidal form with a pre-warped g maps the cut-off exactly.
TEST(Svf, OutputsAtTheCutOff) {
    const double rate = 48000.0, k = 1.41422713;
    struct Case {
        float orv::Svf::*out;
        double phase;
    };
    for (const Case& c : {Case{&orv::Svf::lp, -std::numbers::pi / 2}, Case{&orv::Svf::bp, 0.0},
                          Case{&orv::Svf::hp, std::numbers::pi / 2}}) {
        for (double fc : {rate / 4, 1000.0}) {
            SCOPED_TRACE(fc);
            orv::Svf svf;
            svf.set(fc, rate);
            const cd g = orv::test::measureGain(
                [&](float x) {
                    svf.process(x);
                    return svf.*c.out;
                },
                fc / rate, 4800, 4800);
            EXPECT_NEAR(std::abs(g), 1.0 / k, 1e-4);
            EXPECT_NEAR(std::arg(g), c.phase, 1e-4);
        }
    }
}

// A cut-off change keeps the state, so a running signal does not jump.
TEST(Svf, SetKeepsTheState) {
    orv::Svf svf;
    svf.set(500.0, 48000.0);
    for (int i = 0; i < 1000; ++i)
        svf.process(0.5f);
    const float ic1 = svf.ic1eq, ic2 = svf.ic2eq;
    svf.set(5000.0, 48000.0);
    EXPECT_EQ(svf.ic1eq, ic1);
    EXPECT_EQ(svf.ic2eq, ic2);
    svf.process(0.5f);
    EXPECT_NEAR(svf.lp, 0.5f, 1e-3);
}

// A filter that copies a design runs exactly as the designed one.
TEST(Svf, CopiedCoefficientsFilterAlike) {
    orv::Svf designed, copy;
    designed.set(1234.0, 44100.0);
    copy.copyCoefficients(designed);
    for (int i = 0; i < 64; ++i) {
        const float x = std::sin(0.3f * i);
        designed.process(x);
        copy.process(x);
        EXPECT_EQ(copy.hp, designed.hp);
        EXPECT_EQ(copy.lp, designed.lp);
    }
}

} // namespace
