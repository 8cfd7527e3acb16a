#include "framework/dsp/BiquadPair.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <limits>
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

// Both powers of a frame at once give squareSum()'s bits on each half for every channel count,
// also for zeros of either sign, infinities, subnormals, squares past the float range and a NaN.
// (Of two NaNs with different payloads, either may come out of a sum: the compiler may swap its
// operands.)
TEST(FramePowers, SameBitsAsSquareSumOfEachHalf) {
    constexpr float kInf = std::numeric_limits<float>::infinity();
    const float nanA = std::bit_cast<float>(std::uint32_t{0x7fc00001u});
    const float nanB = std::bit_cast<float>(std::uint32_t{0xffc00002u});
    const Float4 frames[] = {
        {0.5f, -0.25f, 1e-3f, 3.0f},       {-0.0f, -0.0f, 0.0f, -0.0f}, {nanA, 1.0f, -kInf, 2.0f},
        {1e-40f, -1e-45f, 1e30f, -1e-30f}, {-3.0f, nanB, 0.0f, kInf},
    };
    auto bits = [](float v) { return std::bit_cast<std::uint32_t>(v); };
    for (int channels = 0; channels <= 2; ++channels) {
        const FramePowers powers(channels);
        for (const Float4& f : frames) {
            const Float2 p = powers(f);
            EXPECT_EQ(bits(p[0]), bits(squareSum(Float2{f[0], f[1]}, channels)))
                << "channels " << channels << ", frame " << f[0] << " " << f[1];
            EXPECT_EQ(bits(p[1]), bits(squareSum(Float2{f[2], f[3]}, channels)))
                << "channels " << channels << ", frame " << f[2] << " " << f[3];
        }
    }
}

} // namespace
} // namespace orv
