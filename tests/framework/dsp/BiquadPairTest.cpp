#include "framework/dsp/BiquadPair.h"

#include <gtest/gtest.h>

#include <random>

namespace orv {
namespace {

// Each lane gives bit for bit what its own chain gives, across reloads of the state.
TEST(BiquadPair, PairMatchesTwoSeparateChains) {
    constexpr int kN = 3;
    Biquad left[kN], right[kN];
    for (int k = 0; k < kN; ++k) {
        left[k].designMatched({1.0, 800.0 * (k + 1), 4e6, 1.0, 2000.0, 4e6 * (k + 1)}, 96000.0,
                              1000.0);
        right[k].designMatched({0.5, 300.0, 1e7, 1.0, 5000.0, 2e7 / (k + 1)}, 96000.0, 3000.0);
    }
    double laneState[2][2 * kN] = {};
    double ownState[2][kN][2] = {};
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    for (int block = 0; block < 4; ++block) {
        BiquadPair<kN> pair;
        pair.load(left, right, laneState[0], laneState[1]);
        for (int i = 0; i < 100; ++i) {
            const float x0 = u(rng), x1 = u(rng);
            const Float2 y = pair.process(Float2{x0, x1});
            float y0 = x0, y1 = x1;
            for (int k = 0; k < kN; ++k) {
                y0 = left[k].process(y0, ownState[0][k][0], ownState[0][k][1]);
                y1 = right[k].process(y1, ownState[1][k][0], ownState[1][k][1]);
            }
            ASSERT_EQ(y[0], y0);
            ASSERT_EQ(y[1], y1);
        }
        pair.store(laneState[0], laneState[1]);
    }
}

} // namespace
} // namespace orv
