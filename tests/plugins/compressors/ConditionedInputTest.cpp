// The chunked input conditioning against the conditioning stage's own sample-by-sample calls:
// the same samples and states to the bit, for one and two channels, with and without the
// roll-off, with gains crossing the linear limit and chunk lengths that are not a multiple of
// four.
#include "plugins/compressors/ConditionedInput.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cstdint>
#include <random>

namespace {

constexpr int kChunk = 64;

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
        std::array<orv::ConditioningStage, 2> chunked{}, plain{};
        for (orv::ConditioningStage& s : chunked)
            s.set(80.0, 35000.0, tc.rate);
        plain = chunked;
        ASSERT_EQ(chunked[0].lpOn, tc.rate > 90000.0);

        std::mt19937 rng(7);
        std::uniform_real_distribution<float> sample(-4.0f, 4.0f), gain(0.05f, 0.7f);
        std::array<std::array<float, kChunk>, 2> x{}, low{}, expected{};
        std::array<float, kChunk> k{};
        for (int chunk = 0; chunk < 3; ++chunk) { // states carried from chunk to chunk
            for (int i = 0; i < tc.len; ++i) {
                k[i] = tc.someLinear && i % 3 == 1 ? 1e-7f : gain(rng);
                for (int c = 0; c < 2; ++c)
                    x[c][i] = sample(rng);
            }
            for (int c = 0; c < tc.channels; ++c)
                for (int i = 0; i < tc.len; ++i)
                    expected[c][i] = plain[c].process(x[c][i], k[i]);
            orv::conditionInput(chunked, x.data(), low.data(), k.data(), tc.channels, tc.len);
            for (int c = 0; c < tc.channels; ++c)
                for (int i = 0; i < tc.len; ++i)
                    ASSERT_EQ(std::bit_cast<std::uint32_t>(x[c][i]),
                              std::bit_cast<std::uint32_t>(expected[c][i]))
                        << "channel " << c << ", sample " << i;
        }
        for (int c = 0; c < 2; ++c) {
            EXPECT_EQ(chunked[c].split.state, plain[c].split.state);
            EXPECT_EQ(chunked[c].dc.x1, plain[c].dc.x1);
            EXPECT_EQ(chunked[c].dc.y1, plain[c].dc.y1);
            EXPECT_EQ(chunked[c].lp.state, plain[c].lp.state);
        }
    }
}

} // namespace
