// The input conditioning of two channels in lanes against each channel's conditioning stage:
// the same samples and states to the bit, for one and two channels, with and without the
// roll-off, with gains crossing the linear limit, over runs that each load and store the
// states.
#include "plugins/compressors/ConditionedInput.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cstdint>
#include <random>

namespace {

constexpr int kRun = 64;

TEST(ConditionedInput, MatchesTheStageSampleBySample) {
    struct Case {
        double rate; // 96 kHz turns the 35 kHz roll-off on
        int channels;
        int len;
        bool someLinear; // some samples' gains below the linear limit
    };
    const std::array<Case, 4> cases = {{{48000.0, 2, 64, false},
                                        {96000.0, 2, 61, true},
                                        {48000.0, 1, 7, true},
                                        {96000.0, 1, 64, false}}};
    for (const Case& tc : cases) {
        SCOPED_TRACE(testing::Message() << tc.rate << " Hz, " << tc.channels << " ch, " << tc.len);
        std::array<orv::ConditioningStage, 2> laned{}, plain{};
        for (orv::ConditioningStage& s : laned)
            s.set(80.0, 35000.0, tc.rate);
        plain = laned;
        ASSERT_EQ(laned[0].lpOn, tc.rate > 90000.0);

        std::mt19937 rng(7);
        std::uniform_real_distribution<float> sample(-4.0f, 4.0f), gain(0.05f, 0.7f);
        std::array<std::array<float, kRun>, 2> x{}, expected{};
        std::array<float, kRun> k{};
        for (int run = 0; run < 3; ++run) { // states carried from run to run
            for (int i = 0; i < tc.len; ++i) {
                k[i] = tc.someLinear && i % 3 == 1 ? 1e-7f : gain(rng);
                for (int c = 0; c < 2; ++c)
                    x[c][i] = sample(rng);
            }
            for (int c = 0; c < tc.channels; ++c)
                for (int i = 0; i < tc.len; ++i)
                    expected[c][i] = plain[c].process(x[c][i], k[i]);
            orv::ConditionedInput lanes(laned, tc.channels);
            for (int i = 0; i < tc.len; ++i) {
                const orv::Float4 y = lanes.process(
                    orv::Float4{x[0][i], tc.channels == 2 ? x[1][i] : 0.0f, 0.0f, 0.0f}, k[i]);
                for (int c = 0; c < tc.channels; ++c)
                    ASSERT_EQ(std::bit_cast<std::uint32_t>(y[c]),
                              std::bit_cast<std::uint32_t>(expected[c][i]))
                        << "channel " << c << ", sample " << i;
            }
        }
        for (int c = 0; c < 2; ++c) {
            EXPECT_EQ(laned[c].split.state, plain[c].split.state);
            EXPECT_EQ(laned[c].dc.x1, plain[c].dc.x1);
            EXPECT_EQ(laned[c].dc.y1, plain[c].dc.y1);
            EXPECT_EQ(laned[c].lp.state, plain[c].lp.state);
        }
    }
}

} // namespace
