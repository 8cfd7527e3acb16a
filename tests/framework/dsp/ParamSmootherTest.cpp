#include "framework/dsp/ParamSmoother.h"

#include <gtest/gtest.h>

#include <array>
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

// The chunk forms (run, smoothChunk) give exactly the per-sample sequence of next(), through the
// glide, where the value comes to rest (possibly a unit in the last place off its target, where
// the recurrence stops moving) and after a new target.
TEST(ParamSmoother, ChunkRunsMatchThePerSampleSequenceThroughRestAndNewTargets) {
    ParamSmoother ref, one;
    std::array<ParamSmoother, 2> pair, kept;
    for (ParamSmoother* sm : {&ref, &one, &pair[0], &pair[1], &kept[0], &kept[1]}) {
        sm->set(48000.0);
        sm->load(-7.3f);
    }
    bool primed = true, keptPrimed = true;
    int filled = 0; // kept's outputs are written only where they changed
    std::array<std::array<float, 64>, 2> block{}, keptBlock{};
    std::array<float, 64> single{};
    std::array<bool, 2> sawRest{};
    for (int round = 0; round < 2000; ++round) {
        const float target = round < 1000 ? 3.1f : -0.7f;
        const int len = 1 + (round * 37) % 64;
        sawRest[round / 1000] = sawRest[round / 1000] || one.atRest(target);
        one.run(target, single.data(), len);
        smoothChunk(pair, {target, target}, primed, block, len);
        smoothChunk(kept, {target, target}, keptPrimed, keptBlock, len, filled);
        for (int i = 0; i < len; ++i) {
            const float expected = ref.next(target);
            ASSERT_EQ(single[i], expected) << "round " << round << " sample " << i;
            ASSERT_EQ(block[0][i], expected) << "round " << round << " sample " << i;
            ASSERT_EQ(block[1][i], expected);
            ASSERT_EQ(keptBlock[0][i], expected) << "round " << round << " sample " << i;
            ASSERT_EQ(keptBlock[1][i], expected);
        }
    }
    EXPECT_TRUE(sawRest[0]);
    EXPECT_TRUE(sawRest[1]);
}

TEST(ParamSmoother, ChunkAtRestRewritesItsValuesAfterAReload) {
    std::array<ParamSmoother, 1> sm;
    sm[0].set(48000.0);
    bool primed = false;
    int filled = 0;
    std::array<std::array<float, 64>, 1> out{};
    smoothChunk(sm, {2.0f}, primed, out, 64, filled); // loads 2 and rests there
    primed = false;                                   // as after a reset
    smoothChunk(sm, {-5.0f}, primed, out, 32, filled);
    for (int i = 0; i < 32; ++i)
        ASSERT_EQ(out[0][i], -5.0f) << i;
    smoothChunk(sm, {-5.0f}, primed, out, 64, filled); // longer than the samples written
    for (int i = 0; i < 64; ++i)
        ASSERT_EQ(out[0][i], -5.0f) << i;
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
