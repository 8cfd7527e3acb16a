#include "framework/dsp/AttackRelease.h"
#include "framework/dsp/DynamicsMath.h"
#include "framework/dsp/GainComputer.h"
#include "framework/dsp/InputGuard.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

namespace {

// The knee curve in double: -slope * over above the knee, 0 below, quadratic inside.
double kneeCurve(double over, double slope, double knee) {
    if (knee <= 0.0) return over > 0.0 ? -slope * over : 0.0;
    if (2.0 * over < -knee) return 0.0;
    if (2.0 * over > knee) return -slope * over;
    return -slope * (over + knee / 2) * (over + knee / 2) / (2 * knee);
}

} // namespace

TEST(GainComputer, KneeCurveAcrossWidthsAndSlopes) {
    for (float knee : {0.0f, 4.0f, 6.0f, 12.0f})
        for (float slope : {0.5f, 0.75f, 0.999f, 14.0f})
            for (float over = -20.0f; over <= 20.0f; over += 0.25f) {
                SCOPED_TRACE(testing::Message() << knee << " " << slope << " " << over);
                EXPECT_NEAR(orv::kneeReductionDb(over, slope, knee), kneeCurve(over, slope, knee),
                            1e-5 * (1.0 + std::fabs(slope * over)));
            }
    // The knee's edges: nothing at -W/2, and at the threshold slope * W / 8.
    EXPECT_EQ(orv::kneeReductionDb(-6.0f, 0.75f, 12.0f), 0.0f);
    EXPECT_NEAR(orv::kneeReductionDb(0.0f, 0.75f, 12.0f), -0.75 * 12 / 8, 1e-6);
    EXPECT_EQ(orv::kneeReductionDb(0.0f, 0.75f, 0.0f), 0.0f);
}

// The branching form gives the select form's reduction to the bit, across the knee's edges, past
// the 40 dB floor, with a hard knee and a knee that glides toward 0.
TEST(GainComputer, BranchingFormGivesTheSameBits) {
    for (float knee : {0.0f, 1e-3f, 6.0f, 12.0f})
        for (float slope : {0.5f, 0.999f, 3.0f, 14.0f})
            for (float over = -20.0f; over <= 20.0f; over += 0.125f)
                for (float o : {over, std::nextafter(over, 0.0f)}) {
                    const float a = orv::gaincomputer::reductionTargetDb(o, slope, knee);
                    namespace gc = orv::gaincomputer;
                    const float b = gc::atLeast(
                        -orv::kMaxReductionDb,
                        gc::kneeReductionDbBranching(o, slope, knee, -slope / (2.0f * knee)));
                    ASSERT_EQ(std::memcmp(&a, &b, sizeof a), 0) << knee << " " << slope << " " << o;
                }
}

// The level of non-negative mean squares through the integer maximum gives the float form's bits,
// from silence and subnormals through the floor to loud and huge ones, in every lane; so does the
// larger of two lanes.
TEST(GainComputer, NonNegativeFormsGiveTheSameBits) {
    const float floor = 0.5f * 1e-12f;
    const float values[] = {0.0f,
                            std::numeric_limits<float>::denorm_min(),
                            1e-30f,
                            std::nextafter(floor, 0.0f),
                            floor,
                            std::nextafter(floor, 1.0f),
                            1e-6f,
                            0.5f,
                            1.0f,
                            3e12f,
                            std::numeric_limits<float>::max()};
    for (float a : values)
        for (float b : values) {
            const orv::Float4 v = {a, b, b, a};
            const orv::Float4 level = orv::gaincomputer::nonNegativeMeanSquareLevelDb(v);
            const orv::Float4 larger =
                orv::gaincomputer::maxOfNonNegative(v, orv::Float4{b, a, a, b});
            for (int k = 0; k < 4; ++k) {
                const float expected = orv::meanSquareLevelDb(v[k]), got = level[k];
                const float most = std::max(a, b), m = larger[k];
                ASSERT_EQ(std::memcmp(&expected, &got, sizeof got), 0) << v[k];
                ASSERT_EQ(std::memcmp(&most, &m, sizeof m), 0) << a << " " << b;
            }
        }
}

// Each lane's gain from its previous power of two is dbToGainParts' to the bit, while lanes
// sweep smoothly, jump across several powers on their own, leave the argument's range or are NaN.
TEST(GainComputer, LanesNearThePreviousPowersGiveTheGainParts) {
    orv::DbToGainLanesNearPrevious near;
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> jump(-900.0f, 900.0f);
    for (int i = 0; i < 20000; ++i) {
        const float sweep = -40.0f + 0.0037f * static_cast<float>(i);
        const orv::Float4 db = {sweep, i % 37 == 0 ? jump(rng) : -sweep,
                                i % 501 == 0 ? std::numeric_limits<float>::quiet_NaN()
                                             : 0.5f * sweep,
                                i % 3 == 0 ? jump(rng) : sweep};
        const orv::PowerScaled<orv::Float4> got = near(db);
        for (int k = 0; k < 4; ++k) {
            const orv::PowerScaled<float> expected = orv::dbToGainParts(db[k]);
            const float m = got.mantissa[k], e = got.scale[k];
            ASSERT_EQ(std::memcmp(&m, &expected.mantissa, sizeof m), 0) << i << " lane " << k;
            ASSERT_EQ(std::memcmp(&e, &expected.scale, sizeof e), 0) << i << " lane " << k;
        }
    }
}

TEST(GainComputer, TargetFromMeanSquare) {
    struct {
        double amplitude; // of a sine, mean square a^2 / 2
        float threshold, slope, knee;
    } const cases[] = {
        {1.0, -16.0f, 0.75f, 0.0f},  // 16 dB over at 4:1
        {0.5, -16.0f, 0.75f, 6.0f},  // about 10 dB over
        {0.1, -16.0f, 0.5f, 12.0f},  // -20 dB: inside the knee
        {0.01, -16.0f, 0.75f, 6.0f}, // below the knee
        {1.0, -40.0f, 0.999f, 0.0f}, // 40 dB over at Inf:1: at the floor
        {0.0, 0.0f, 0.999f, 12.0f},  // silence reads -120 dB
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.amplitude);
        const double ms = k.amplitude * k.amplitude / 2;
        const double level = 10 * std::log10(std::max(1e-12, 2 * ms));
        EXPECT_NEAR(orv::meanSquareLevelDb(static_cast<float>(ms)), level, 1e-4);
        const double target = std::max(-40.0, kneeCurve(level - k.threshold, k.slope, k.knee));
        EXPECT_NEAR(orv::gainTargetDb(static_cast<float>(ms), k.threshold, k.slope, k.knee), target,
                    1e-4);
    }
}

// The chunk forms (four lanes at a time, the rest one by one) give the float forms' bits in every
// lane: across the level floor and the -40 dB floor, both sides of each knee, the mantissa's
// sqrt(2) split in log10, exp's clamps, square roots of negatives, and NaN.
TEST(GainComputer, ChunkFormsMatchTheFloatForms) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    std::vector<float> ms = {0.0f, 1e-14f, 5e-13f, nan, 3e38f, -1.0f, 0.70710677f, 0.7071068f};
    for (float db = -130.0f; db <= 30.0f; db += 0.37f)
        ms.push_back(0.5f * std::pow(10.0f, db / 10.0f));
    const int n = static_cast<int>(ms.size()); // not a multiple of four
    ASSERT_NE(n % 4, 0);
    for (float knee : {0.0f, 6.0f, 12.0f})
        for (float slope : {0.5f, 0.999f, 14.0f}) {
            SCOPED_TRACE(testing::Message() << knee << " " << slope);
            std::vector<float> threshold(n), slopes(n, slope), knees(n, knee), out(n);
            for (int i = 0; i < n; ++i)
                threshold[i] = -40.0f + static_cast<float>(i % 9) * 5.0f;
            std::vector<float> fixedKnee(n);
            orv::gainTargetsDb(ms.data(), threshold.data(), slopes.data(), knees.data(), out.data(),
                               n);
            orv::gainTargetsDb(ms.data(), threshold.data(), slopes.data(), knee, fixedKnee.data(),
                               n);
            for (int i = 0; i < n; ++i) {
                const float one = orv::gainTargetDb(ms[i], threshold[i], slope, knee);
                EXPECT_EQ(std::memcmp(&out[i], &one, sizeof one), 0) << i << " " << ms[i];
                EXPECT_EQ(std::memcmp(&fixedKnee[i], &one, sizeof one), 0) << i << " " << ms[i];
            }
        }

    std::vector<float> db = {nan, -2000.0f, -1200.0f, 800.0f, 2000.0f};
    for (float x = -300.0f; x <= 100.0f; x += 0.61f)
        db.push_back(x);
    std::vector<float> gains(db.size());
    orv::dbToGainsApprox(db.data(), gains.data(), static_cast<int>(db.size()));
    for (std::size_t i = 0; i < db.size(); ++i) {
        const float one = orv::dbToGainApprox(db[i]);
        EXPECT_EQ(std::memcmp(&gains[i], &one, sizeof one), 0) << db[i];
    }

    std::vector<float> roots(ms.size());
    orv::sqrts(ms.data(), roots.data(), n);
    for (int i = 0; i < n; ++i) {
        const float one = std::sqrt(ms[i]);
        EXPECT_EQ(std::memcmp(&roots[i], &one, sizeof one), 0) << ms[i];
    }
}

TEST(AttackRelease, CoefficientsAndDirection) {
    const double rate = 48000.0;
    orv::AttackRelease f;
    f.set(0.01f, 0.23f, rate);
    EXPECT_NEAR(f.attack, 1 - std::exp(-1 / (0.01 * rate)), 1e-7);
    // The release time is the fall to a tenth: time constant 0.23 / 2.3 s.
    EXPECT_NEAR(f.release, 1 - std::exp(-1 / (0.1 * rate)), 1e-7);
    EXPECT_FLOAT_EQ(f.step(0.0f, -10.0f), -10.0f * f.attack);
    EXPECT_FLOAT_EQ(f.step(-10.0f, 0.0f), -10.0f + 10.0f * f.release);
    // A release of 0.23 s brings -20 dB to -2 dB.
    float gr = -20.0f;
    for (int i = 0; i < 0.23 * rate; ++i)
        gr = f.step(gr, 0.0f);
    EXPECT_NEAR(gr, -2.0, 0.01);
    // Zero times are held at a microsecond.
    f.set(0.0f, 0.0f, rate);
    EXPECT_NEAR(f.attack, 1 - std::exp(-1 / (1e-6 * rate)), 1e-7);
    EXPECT_NEAR(f.release, f.attack, 1e-7);
}

TEST(DynamicsMath, PercentAndOnePole) {
    struct {
        float percent;
        float fraction;
    } const cases[] = {{-5.0f, 0.0f},   {0.0f, 0.0f},   {50.0f, 0.5f},
                       {99.5f, 0.995f}, {100.0f, 1.0f}, {250.0f, 1.0f}};
    for (const auto& k : cases)
        EXPECT_FLOAT_EQ(orv::percentFraction(k.percent), k.fraction) << k.percent;
    // Long time constants keep their precision: 1 - exp(-1 / (1e9 rate)) is about 1 / (1e9 rate).
    EXPECT_NEAR(orv::onePoleCoef(1e9, 48000.0), 1.0 / (1e9 * 48000.0), 1e-7 / (1e9 * 48000.0));
    EXPECT_NEAR(orv::onePoleCoef(0.001, 48000.0), 1 - std::exp(-1 / 48.0), 1e-7);
}

TEST(InputGuard, NonFiniteAndOutOfBoundSamplesReadAsZero) {
    const float inf = std::numeric_limits<float>::infinity();
    const float big = std::numeric_limits<float>::max();
    const float tiny = std::numeric_limits<float>::denorm_min();
    const float bound = orv::kMaxInputSample;
    const float above = std::nextafter(bound, inf);
    struct Case {
        float in, out;
    };
    const Case cases[] = {
        {1.0f, 1.0f},
        {std::numeric_limits<float>::quiet_NaN(), 0.0f},
        {inf, 0.0f},
        {-inf, 0.0f},
        {big, 0.0f},
        {-big, 0.0f},
        {tiny, tiny},
        {-0.0f, -0.0f},
        {bound, bound},
        {-bound, -bound},
        {above, 0.0f},
        {-above, 0.0f},
        {1e20f, 0.0f},
        {-3e38f, 0.0f},
        {-std::numeric_limits<float>::signaling_NaN(), 0.0f},
    };
    float in[std::size(cases)], expected[std::size(cases)];
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        in[i] = cases[i].in;
        expected[i] = cases[i].out;
    }
    constexpr int n = static_cast<int>(std::size(in));
    float out[n];
    orv::guardInput(in, out, n);
    EXPECT_EQ(std::memcmp(out, expected, sizeof out), 0); // finite samples keep their bits
    float inPlace[n];
    std::memcpy(inPlace, in, sizeof in);
    orv::guardInput(inPlace, inPlace, n);
    EXPECT_EQ(std::memcmp(inPlace, expected, sizeof inPlace), 0);
}
