#include "framework/dsp/NeedleBallistics.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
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

constexpr int kSpan = 64;

// Gains that sweep slowly between 0.1 and 0.9.
std::array<float, kSpan> sweptGains() {
    std::array<float, kSpan> gains{};
    for (int i = 0; i < kSpan; ++i)
        gains[i] = 0.5f + 0.4f * static_cast<float>(std::sin(0.07 * i));
    return gains;
}

// Calls f(round, len) for `rounds` spans of odd and even lengths from 1 to kSpan.
template <class F> void forEachSpan(int rounds, F&& f) {
    for (int round = 0; round < rounds; ++round)
        f(round, 1 + (round * 29) % kSpan);
}

// stepNeedle, two samples at a time, follows the per-sample steps: toward per-sample gains or
// toward the output peak times the scale, over odd and even spans.
TEST(NeedleBallistics, SteppingASpanFollowsThePerSampleSteps) {
    const std::array<float, kSpan> gains = sweptGains();
    std::array<float, kSpan> left{}, right{};
    for (int i = 0; i < kSpan; ++i) {
        left[i] = 0.3f * static_cast<float>(std::sin(0.9 * i));
        right[i] = -0.6f * static_cast<float>(std::cos(0.13 * i));
    }
    const float* out[2] = {left.data(), right.data()};
    for (bool showOutput : {false, true}) {
        NeedleBallistics span, ref;
        span.set(48000.0);
        ref.set(48000.0);
        forEachSpan(3000, [&](int round, int len) {
            stepNeedle(span, gains.data(), out, 2, len, showOutput, 2.5f);
            for (int i = 0; i < len; ++i)
                ref.step(showOutput ? std::max(std::fabs(left[i]), std::fabs(right[i])) * 2.5f
                                    : gains[i]);
            ASSERT_NEAR(span.pos, ref.pos, 2e-5f) << showOutput << " round " << round;
            ASSERT_NEAR(span.vel, ref.vel, 2e-4f * (1.0f + std::fabs(ref.vel)));
        });
        EXPECT_GT(span.pos, 0.1f);
    }
}

// A needle run one gain at a time from a loop of its caller's.
void runNeedle(NeedleBallistics& needle, const float* gains, int len) {
    NeedleRun run(needle);
    for (int i = 0; i < len; ++i)
        run.take(i, gains[i]);
    run.finish(needle, len);
}

// Runs of odd and even lengths move the needle as stepNeedle over the same gains, to the bit.
TEST(NeedleBallistics, OneGainAtATimeMovesAsTheSpan) {
    const std::array<float, kSpan> gains = sweptGains();
    NeedleBallistics span, run;
    span.set(44100.0);
    run.set(44100.0);
    forEachSpan(300, [&](int round, int len) {
        stepNeedle(span, gains.data(), nullptr, 2, len, false, 1.0f);
        runNeedle(run, gains.data(), len);
        ASSERT_EQ(run.pos, span.pos) << "round " << round << ", " << len << " gains";
        ASSERT_EQ(run.vel, span.vel) << "round " << round << ", " << len << " gains";
    });
    EXPECT_GT(run.pos, 0.1f);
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
