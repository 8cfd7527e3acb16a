#include "plugins/mastering/common/BlockExtremes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

namespace {

std::uint32_t bitsOf(float x) {
    return std::bit_cast<std::uint32_t>(x);
}

// The block forms give the one-by-one std::min / std::max to the bit: runs shorter than a vector,
// whole vectors and a remainder; zeros of both signs against a held zero of either sign, where
// the order decides which zero stays; a NaN among the values; a value beyond the held one only
// in the remainder or only in one lane.
TEST(BlockExtremes, SameBitsAsValueByValue) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> u(-2.0f, 0.0f);
    struct Case {
        float held;
        std::vector<float> values;
    };
    std::vector<float> random(37);
    for (float& v : random)
        v = u(rng);
    std::vector<float> lastOnly(13, -0.5f);
    lastOnly.back() = -1.5f;
    std::vector<float> oneLane(16, -0.25f);
    oneLane[11] = -3.0f;
    const std::vector<Case> cases = {
        {0.0f, {}},
        {0.0f, {-0.0f, 0.0f, -0.0f}},
        {0.0f, std::vector<float>(9, -0.0f)},
        {-0.0f, std::vector<float>(16, 0.0f)},
        {0.0f, {-0.0f, -1.0f, 0.0f, nan, -2.0f, 0.0f, -0.0f, -1.0f, nan, -0.0f}},
        {-1.0f, random},
        {0.0f, random},
        {-1.0f, lastOnly},
        {0.0f, oneLane},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "held " << c.held << ", " << c.values.size());
        const int n = static_cast<int>(c.values.size());
        float least = c.held, largest = std::fabs(c.held);
        for (float v : c.values) {
            least = std::min(least, v);
            largest = std::max(largest, std::fabs(v));
        }
        EXPECT_EQ(bitsOf(orv::leastOf(c.held, c.values.data(), n)), bitsOf(least));
        EXPECT_EQ(bitsOf(orv::largestMagnitudeOf(std::fabs(c.held), c.values.data(), n)),
                  bitsOf(largest));
    }
}

} // namespace

// The dB of the least gain gives what each gain's dB, scaled and taken one by one, gives, to the
// bit: a held 0 against zero reductions of both signs (scale 0, unity gains), gains at, below and
// above the floor, a NaN, gains above unity, runs shorter than a vector and with a remainder.
TEST(BlockExtremes, LeastReductionDbSameBitsAsValueByValue) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    std::mt19937 rng(9);
    std::uniform_real_distribution<float> u(0.05f, 1.0f);
    std::vector<float> random(64);
    for (float& g : random)
        g = u(rng);
    const std::vector<std::vector<float>> runs = {
        {},
        {1.0f},
        {1.0f, 1.0f, 1.0f, 1.0f, 1.0f},
        {0.5f, 1.0f, 0.25f},
        {0.0f, -0.0f, 1e-12f, 1e-9f, 0.7f, 1e-40f, 0.9f, 0.8f, 1.0f},
        {0.9f, nan, 0.95f, 1.0f, 0.6f},
        {1.2f, 1.0f, 1.5f, 0.99f},
        random,
    };
    for (const std::vector<float>& gains : runs)
        for (float held : {0.0f, -3.0f})
            for (float scale : {1.0f, 0.35f, 0.0f}) {
                SCOPED_TRACE(testing::Message()
                             << gains.size() << " gains, held " << held << ", scale " << scale);
                float least = held;
                for (float g : gains)
                    least = std::min(least, 20.0f * orv::log10Approx(std::max(1e-9f, g)) * scale);
                const int n = static_cast<int>(gains.size());
                EXPECT_EQ(bitsOf(orv::leastReductionDb(held, gains.data(), n, scale)),
                          bitsOf(least));
            }
}
