#include "framework/dsp/Shelf1.h"

#include "FilterResponse.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <span>
#include <string>

namespace orv {
namespace {

using test::kAllRates;

constexpr double kFloatUlp = 1.0 / (1 << 24); // relative rounding of a float coefficient

struct ShelfCase {
    bool low;
    double hz;
    double gainDb;
    double floor;
};

// The analog shelf: a boost adds (g - 1) L(s), a cut divides by the boost of 1 / g.
std::complex<double> analogShelf(const ShelfCase& c, std::complex<double> s) {
    const double w = 2.0 * std::numbers::pi * c.hz;
    const std::complex<double> shape =
        c.low ? c.floor + (1.0 - c.floor) * w / (s + w) : s / (s + w);
    const double g = std::pow(10.0, c.gainDb / 20.0);
    if (c.gainDb >= 0.0) return 1.0 + (g - 1.0) * shape;
    return 1.0 / (1.0 + (1.0 / g - 1.0) * shape);
}

double analogPole(const ShelfCase& c) {
    const double w = 2.0 * std::numbers::pi * c.hz;
    const double g = std::pow(10.0, c.gainDb / 20.0);
    if (c.gainDb >= 0.0) return w;
    return c.low ? (w / g) / ((1.0 / g - 1.0) * c.floor + 1.0) : w * g;
}

// Worst-case relative error of (b0 + sign b1) / (1 + sign a1) from rounding the three
// coefficients to float, doubled for margin.
double roundingBound(const Shelf1& q, double sign) {
    const double num = std::abs(double(q.b0) + sign * double(q.b1));
    const double den = std::abs(1.0 + sign * double(q.a1));
    return 2.0 * kFloatUlp *
           ((std::abs(double(q.b0)) + std::abs(double(q.b1))) / num + std::abs(double(q.a1)) / den);
}

TEST(Shelf1, MatchesTheAnalogShelfAtDcAndNyquistWithItsImpulseInvariantPole) {
    const ShelfCase cases[] = {
        {true, 41.4, 9.0, 0.015},    {true, 83.3, -12.0, 0.03},  {true, 200.0, 6.0, 0.0},
        {true, 41.4, -18.0, 0.015},  {true, 500.0, -6.0, 0.2},   {false, 11624.0, 4.0, 0.0},
        {false, 11624.0, -6.0, 0.0}, {false, 1000.0, 12.0, 0.0}, {false, 3000.0, -3.0, 0.0},
    };
    for (const ShelfCase& c : cases) {
        for (double rate : kAllRates) {
            SCOPED_TRACE((c.low ? "low " : "high ") + std::to_string(c.hz) + " Hz " +
                         std::to_string(c.gainDb) + " dB at " + std::to_string(rate));
            Shelf1 q;
            q.design(c.low, c.hz, c.gainDb, c.floor, rate);

            const double p = std::exp(-std::max(analogPole(c), 1e-6) / rate);
            EXPECT_FLOAT_EQ(q.a1, static_cast<float>(-p));

            const double hd = std::abs(analogShelf(c, {0.0, 0.0}));
            const double hn = std::abs(analogShelf(c, {0.0, std::numbers::pi * rate}));
            EXPECT_NEAR(std::abs(test::shelfResponse(q, 0.0)), hd, hd * roundingBound(q, 1.0));
            EXPECT_NEAR(std::abs(test::shelfResponse(q, std::numbers::pi)), hn,
                        hn * roundingBound(q, -1.0));
        }
    }
}

TEST(Shelf1, BoostThenEqualCutIsUnityAtDcAndNyquist) {
    for (bool low : {true, false}) {
        for (double rate : {44100.0, 96000.0}) {
            const double hz = low ? 41.4 : 11624.0;
            const double floor = low ? 0.015 : 0.0;
            Shelf1 boost;
            Shelf1 cut;
            boost.design(low, hz, 6.0, floor, rate);
            cut.design(low, hz, -6.0, floor, rate);
            // Run long enough for the slowest pole (a few hundred samples) to settle; the float
            // coefficients leave errors of a few 1e-5 at most.
            float dc = 0.0f;
            float nyquist = 0.0f;
            for (int i = 0; i < 40000; ++i)
                dc = cut.process(boost.process(1.0f));
            boost.reset();
            cut.reset();
            for (int i = 0; i < 40000; ++i)
                nyquist = cut.process(boost.process(i % 2 ? -1.0f : 1.0f));
            EXPECT_NEAR(dc, 1.0f, 1e-4) << (low ? "low " : "high ") << rate;
            EXPECT_NEAR(std::abs(nyquist), 1.0f, 1e-4) << (low ? "low " : "high ") << rate;
        }
    }
}

TEST(Shelf1, ZeroGainCancelsThePoleAndKeepsTheState) {
    const double rate = 48000.0;
    for (bool low : {true, false}) {
        Shelf1 q;
        q.s = 0.25f;
        q.design(low, 200.0, 0.0, low ? 0.015 : 0.0, rate);
        const float p = static_cast<float>(std::exp(-2.0 * std::numbers::pi * 200.0 / rate));
        EXPECT_EQ(q.b0, 1.0f);
        EXPECT_FLOAT_EQ(q.b1, -p);
        EXPECT_FLOAT_EQ(q.a1, -p);
        EXPECT_EQ(q.s, 0.25f);
        for (double w = 0.0; w <= std::numbers::pi; w += std::numbers::pi / 16.0)
            EXPECT_NEAR(std::abs(test::shelfResponse(q, w)), 1.0, 1e-6);
    }
}

// A shelf reported as passing unchanged returns every input's bits and keeps its state cleared, so
// leaving it out changes nothing; one that would change the signal is never reported.
TEST(Shelf1, AllPassUnchangedOnlyWhenRunningGivesTheInputBits) {
    const auto designed = [](double gainDb, float state) {
        Shelf1 q;
        q.design(true, 200.0, gainDb, 0.015, 48000.0);
        q.s = state;
        return q;
    };
    const struct {
        const char* name;
        Shelf1 q;
        bool passes;
    } cases[] = {
        {"default", Shelf1{}, true},
        {"0 dB with a state left over", designed(0.0, 1e-3f), false},
        {"boost", designed(6.0, 0.0f), false},
        {"cut", designed(-6.0, 0.0f), false},
    };
    const float inputs[] = {0.5f, -1.0f, 1e-30f, 3.0e6f, -0.0f, 0.123456f};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Shelf1::allPassUnchanged({&c.q, 1}), c.passes);
        Shelf1 run = c.q;
        bool same = true;
        for (float x : inputs)
            same = same && run.process(x) == x;
        if (c.passes)
            EXPECT_TRUE(same && run.s == 0.0f);
        else
            EXPECT_FALSE(same);
    }

    // Only the shelves handed over count: a changing one past them does not.
    const Shelf1 pair[] = {Shelf1{}, designed(6.0, 0.0f)};
    EXPECT_TRUE(Shelf1::allPassUnchanged(std::span(pair).first(1)));
    EXPECT_FALSE(Shelf1::allPassUnchanged(pair));
}

} // namespace
} // namespace orv
