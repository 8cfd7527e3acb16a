#include "framework/dsp/NeedleBallistics.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace orv {
namespace {

// Unit step response of x'' + c x' + k x = k: under-damped or critically damped.
double analogStep(double k, double c, double t) {
    const double wn = std::sqrt(k);
    const double zeta = c / (2.0 * wn);
    if (zeta >= 1.0 - 1e-12) return 1.0 - (1.0 + wn * t) * std::exp(-wn * t);
    const double wd = wn * std::sqrt(1.0 - zeta * zeta);
    return 1.0 - std::exp(-zeta * wn * t) * (std::cos(wd * t) + zeta * wn / wd * std::sin(wd * t));
}

struct NeedleCase {
    float k;
    float c;
    double rate;
};

TEST(NeedleBallistics, StepResponseFollowsTheMassSpringModel) {
    const NeedleCase cases[] = {
        {NeedleBallistics::kSpring, NeedleBallistics::kDamping, 44100.0},
        {NeedleBallistics::kSpring, NeedleBallistics::kDamping, 192000.0},
        {36.0f, 12.0f, 48000.0},
    };
    for (const NeedleCase& nc : cases) {
        NeedleBallistics needle;
        needle.set(nc.rate, nc.k, nc.c);
        // Semi-implicit Euler departs from the continuous motion by about wn / rate.
        const double tol = 10.0 * std::sqrt(nc.k) / nc.rate;
        double peak = 0.0;
        for (long i = 1; i <= std::lround(nc.rate); ++i) {
            needle.step(1.0f);
            EXPECT_NEAR(needle.pos, analogStep(nc.k, nc.c, i / nc.rate), tol)
                << "k " << nc.k << " at " << i << " of " << nc.rate;
            peak = std::max(peak, double(needle.pos));
            if (nc.k == NeedleBallistics::kSpring && i >= std::lround(0.5 * nc.rate)) {
                EXPECT_NEAR(needle.pos, 1.0f, 0.01) << "settled by 0.5 s";
            }
        }
        const double zeta = nc.c / (2.0 * std::sqrt(nc.k));
        if (zeta < 1.0) {
            // A few percent of overshoot: exp(-pi zeta / sqrt(1 - zeta^2)).
            const double overshoot =
                std::exp(-std::numbers::pi * zeta / std::sqrt(1.0 - zeta * zeta));
            EXPECT_NEAR(peak - 1.0, overshoot, tol);
            EXPECT_GT(peak, 1.01);
        } else {
            EXPECT_LE(peak, 1.0 + 1e-6);
        }
    }
}

TEST(NeedleBallistics, SetAndResetBringTheNeedleToRest) {
    NeedleBallistics needle;
    needle.set(48000.0);
    for (int i = 0; i < 1000; ++i)
        needle.step(1.0f);
    ASSERT_GT(needle.pos, 0.0f);
    needle.reset();
    EXPECT_EQ(needle.pos, 0.0f);
    EXPECT_EQ(needle.vel, 0.0f);
    needle.step(1.0f);
    needle.set(96000.0);
    EXPECT_EQ(needle.pos, 0.0f);
    EXPECT_EQ(needle.vel, 0.0f);
    EXPECT_EQ(needle.dt, static_cast<float>(1.0 / 96000.0));
}

} // namespace
} // namespace orv
