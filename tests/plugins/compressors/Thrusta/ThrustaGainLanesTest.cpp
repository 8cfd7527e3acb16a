#include "plugins/compressors/Thrusta/ThrustaGainLanes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

namespace {

bool sameBits(float a, float b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

} // namespace

// Every pair of channel levels, below, at the edges of, inside and above the knee and past the
// floor, in every knee width: each channel's lane is its own branching knee's reduction, floored,
// to the bit, whether the lanes share a part of the curve or not, with the knee's floor taken
// where kneeReachesFloor asks for it; a mono engine's second lane and the spare lanes, holding
// levels of their own, stay at 0.
TEST(ThrustaGainLanes, KneeReductionsAreEachChannelsKnee) {
    struct Curve {
        float slope, knee;
        bool reaches; // a knee reduction below the floor: 14 12 / 2 = 84 dB
    };
    const Curve curves[] = {
        {3.0f, 0.0f, false}, {3.0f, 6.0f, false}, {14.0f, 12.0f, true}, {0.5f, 4.7f, false}};
    const float overs[] = {-30.0f, -6.0f, -3.0f, -2.35f, -0.5f, 0.0f,
                           0.7f,   2.35f, 3.0f,  6.0f,   9.0f,  25.0f};
    for (const Curve& k : curves) {
        SCOPED_TRACE(k.knee);
        float factor = 0.0f;
        orv::gaincomputer::kneeFactors(&k.slope, &k.knee, &factor, 1);
        const bool floors = orv::thrustalanes::kneeReachesFloor(&k.knee, &factor, 1);
        EXPECT_EQ(floors, k.reaches);
        for (float a : overs)
            for (float b : overs) {
                const orv::Float4 over = {a, b, 5.0f, -1.0f};
                const orv::Float4 two =
                    orv::thrustalanes::kneeReductions<2>(over, k.slope, k.knee, factor, floors);
                const orv::Float4 one =
                    orv::thrustalanes::kneeReductions<1>(over, k.slope, k.knee, factor, floors);
                for (int c = 0; c < 2; ++c) {
                    const float expected =
                        std::max(-orv::kMaxReductionDb, orv::gaincomputer::kneeReductionDbBranching(
                                                            over[c], k.slope, k.knee, factor));
                    ASSERT_TRUE(sameBits(two[c], expected)) << a << " " << b << " lane " << c;
                }
                ASSERT_TRUE(sameBits(one[0], two[0])) << a << " " << b;
                for (int c = 1; c < 4; ++c)
                    ASSERT_EQ(one[c], 0.0f) << a << " " << b << " lane " << c;
                for (int c = 2; c < 4; ++c)
                    ASSERT_EQ(two[c], 0.0f) << a << " " << b << " lane " << c;
            }
    }
}

// The gains near unity, their shortcut's edges (about +-2.95 dB) and the first powers beyond them
// (+-3.01 dB), with lanes gliding, jumping and leaving the shortcut alone: each call gives the full
// conversion's parts, to the bit.
TEST(ThrustaGainLanes, GainsNearUnityAreTheFullConversions) {
    orv::thrustalanes::DbToGainLanesNearUnity gains;
    orv::DbToGainLanesNearPrevious full;
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> jump(-45.0f, 12.0f);
    std::uniform_real_distribution<float> edge(-3.6f, 3.6f);
    for (int i = 0; i < 40000; ++i) {
        const float glide = 4.0f * std::sin(0.0011f * static_cast<float>(i));
        const orv::Float4 db = {glide, i % 53 == 0 ? jump(rng) : -0.5f * glide, edge(rng),
                                i % 7 == 0 ? edge(rng) : 0.0f};
        const orv::PowerScaled<orv::Float4> got = gains(db);
        const orv::PowerScaled<orv::Float4> expected = full(db);
        for (int k = 0; k < 4; ++k) {
            ASSERT_TRUE(sameBits(got.mantissa[k], expected.mantissa[k])) << db[k];
            ASSERT_TRUE(sameBits(got.scale[k], expected.scale[k])) << db[k];
        }
    }
}
