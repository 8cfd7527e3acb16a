#include "framework/dsp/ParamSmoother.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace orv {
namespace {

const double kOneTimeConstant = 1.0 - std::exp(-1.0); // 63.2 %

TEST(ParamSmoother, PerSampleFormReachesSixtyThreePercentAfterItsTimeConstant) {
    struct {
        double rate;
        double seconds;
    } const cases[] = {{44100.0, 0.02}, {48000.0, 0.02}, {192000.0, 0.02}, {48000.0, 0.05}};
    for (const auto& c : cases) {
        ParamSmoother sm;
        sm.set(c.rate, c.seconds);
        sm.load(-12.0f);
        // The float pole's rounding, compounded over the time constant, stays below 1e-3 dB.
        const long n = std::lround(c.seconds * c.rate);
        for (long i = 0; i < n; ++i)
            sm.next(0.0f);
        EXPECT_NEAR(sm.value, -12.0 + 12.0 * kOneTimeConstant, 2e-3) << c.rate << " " << c.seconds;
    }
}

TEST(ParamSmoother, LoadedValueHoldsItsTargetWithoutGliding) {
    ParamSmoother sm;
    sm.set(48000.0);
    sm.load(-3.5f);
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(sm.next(-3.5f), -3.5f);
}

TEST(ParamSmoother, ChunkFormReachesSixtyThreePercentAfterThirtyMilliseconds) {
    for (double rate : {44100.0, 48000.0, 96000.0, 192000.0}) {
        const float coef = ParamSmoother::chunkCoef(rate);
        const double chunks = 0.03 * rate / ParamSmoother::kChunkFrames;
        float value = 0.0f;
        float freq = 100.0f;
        for (long i = 0; i < std::lround(chunks); ++i) {
            ParamSmoother::advanceChunk(value, 12.0f, coef);
            ParamSmoother::advanceChunkGeometric(freq, 10000.0f, coef);
        }
        // Whole chunks: expect the share reached after the rounded number of chunks.
        const double reached = 1.0 - std::exp(-std::lround(chunks) / chunks);
        EXPECT_NEAR(value, 12.0 * reached, 1e-3) << rate;
        EXPECT_NEAR(std::log10(freq), 2.0 + 2.0 * reached, 1e-4) << rate;
        EXPECT_NEAR(reached, kOneTimeConstant, 0.02);
    }
}

TEST(RedesignCheck, SlowSweepRedesignsOnceTheChangeAccumulates) {
    const float threshold = 0.02f;
    const float step = 0.007f; // per chunk, below the threshold
    RedesignCheck check;
    check.remember(0.0f);
    std::vector<float> designs;
    float value = 0.0f;
    for (int chunk = 0; chunk < 100; ++chunk) {
        value += step;
        if (check.due(value, threshold)) designs.push_back(value);
    }
    // Every third chunk moves the value past the threshold.
    ASSERT_FALSE(designs.empty());
    float last = 0.0f;
    for (float d : designs) {
        EXPECT_GT(d - last, threshold);
        EXPECT_LE(d - last, threshold + step + 1e-6f);
        last = d;
    }
    EXPECT_LE(value - last, threshold);
    EXPECT_FALSE(check.due(last + 0.5f * threshold, threshold));
    EXPECT_TRUE(check.due(last - 1.5f * threshold, threshold));
}

} // namespace
} // namespace orv
