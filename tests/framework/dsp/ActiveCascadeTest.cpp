#include "framework/dsp/ActiveCascade.h"

#include <gtest/gtest.h>

#include <array>
#include <random>
#include <vector>

namespace orv {
namespace {

// N sections at 96 kHz, the k-th matched from (s^2 + b1 (k + 1) s + b0 (k + 1)) / (s^2 + a1 s +
// a0): each one different, all stable.
template <int N> std::array<Biquad, N> matchedSections(double b1, double b0, double a1, double a0) {
    std::array<Biquad, N> out;
    for (int k = 0; k < N; ++k)
        out[k].designMatched({1.0, b1 * (k + 1), b0 * (k + 1), 1.0, a1, a0}, 96000.0, 1000.0);
    return out;
}

// Sections switched to the identity and back between blocks: the cascade without its idle
// sections, sample by sample or skewed over a block, gives bit for bit what all sections run one
// by one give, also in the blocks right after a switch, while a section's states drain.
TEST(ActiveCascade, LeavingOutIdleSectionsKeepsTheBits) {
    constexpr int kN = 4;
    const auto designed = matchedSections<kN>(900.0, 3e6, 2500.0, 3e6);
    // Which sections are the identity in each block (bit k set).
    const int identity[] = {0b1111, 0b0101, 0b0101, 0b1010, 0b1111, 0b1111,
                            0b0000, 0b0110, 0b1000, 0b0111, 0b0000, 0b0010};
    double laneState[2][2 * kN] = {};
    double ownState[2][kN][2] = {};
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    int skipped = 0;
    for (int mask : identity) {
        Biquad sections[kN];
        for (int k = 0; k < kN; ++k)
            sections[k] = (mask >> k) & 1 ? Biquad{} : designed[k];
        lanes::ActiveCascade<kN> cascade;
        cascade.gather(sections, sections, laneState[0], laneState[1]);
        skipped += kN - cascade.active();
        // It drains while an identity section's states are not all zero yet.
        bool drains = false;
        for (int k = 0; k < kN; ++k)
            for (const double* lane : laneState)
                drains =
                    drains || ((mask >> k) & 1 && (lane[2 * k] != 0.0 || lane[2 * k + 1] != 0.0));
        EXPECT_EQ(cascade.draining(), drains) << "mask " << mask;
        bool first = true;
        // The first block through run(), the others through processBlock(): one shorter than the
        // cascade's skew, one long enough for its steady part.
        constexpr int kMaxLen = 37;
        for (int len : {5, 2, kMaxLen}) {
            float x[2][kMaxLen], y[2][kMaxLen];
            for (int i = 0; i < len; ++i) {
                x[0][i] = u(rng);
                x[1][i] = u(rng);
            }
            if (first) {
                cascade.run([&](auto& chain) {
                    for (int i = 0; i < len; ++i) {
                        const Float2 v = chain.process(Float2{x[0][i], x[1][i]});
                        y[0][i] = v[0];
                        y[1][i] = v[1];
                    }
                });
            } else {
                Float2 io[kMaxLen];
                for (int i = 0; i < len; ++i)
                    io[i] = Float2{x[0][i], x[1][i]};
                cascade.processBlock(io, len);
                for (int i = 0; i < len; ++i) {
                    y[0][i] = io[i][0];
                    y[1][i] = io[i][1];
                }
            }
            first = false;
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < len; ++i) {
                    float own = x[c][i];
                    for (int k = 0; k < kN; ++k)
                        own = sections[k].process(own, ownState[c][k][0], ownState[c][k][1]);
                    ASSERT_EQ(y[c][i], own) << "mask " << mask << " channel " << c;
                }
        }
        cascade.scatter(laneState[0], laneState[1]);
    }
    EXPECT_GT(skipped, 0); // the test did leave sections out
}

// A recurrence of its own on each lane, so that a sample left out, repeated or taken out of
// order changes every later output.
struct Smear {
    float gain;
    Float2 state{};
    Float2 operator()(Float2 x) {
        state = x + gain * state;
        return state;
    }
};

// Stages before and after the sections, run in the same skewed steps: the bits of the stage
// before, every section and the stage after run one by one, with no section active, with an odd
// and an even number of them, and for a block shorter than the skew.
TEST(ActiveCascade, StagesAroundTheSectionsKeepTheirOrderAndBits) {
    constexpr int kN = 3;
    const auto designed = matchedSections<kN>(700.0, 2e6, 3000.0, 2e6);
    double laneState[2][2 * kN] = {};
    double ownState[2][kN][2] = {};
    Smear pre{0.5f}, post{-0.25f};
    float ownPre[2] = {}, ownPost[2] = {};
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    constexpr int kMaxLen = 40;
    // Which sections are the identity (bit k set), and the block's length.
    const struct {
        int mask, len;
    } blocks[] = {
        {0b111, kMaxLen}, {0b010, kMaxLen}, {0b000, kMaxLen}, {0b000, 1}, {0b100, kMaxLen}};
    for (const auto& b : blocks) {
        Biquad sections[kN];
        for (int k = 0; k < kN; ++k)
            sections[k] = (b.mask >> k) & 1 ? Biquad{} : designed[k];
        lanes::ActiveCascade<kN> cascade;
        cascade.gather(sections, sections, laneState[0], laneState[1]);
        float x[2][kMaxLen];
        Float2 io[kMaxLen];
        for (int i = 0; i < b.len; ++i) {
            x[0][i] = u(rng);
            x[1][i] = u(rng);
            io[i] = Float2{x[0][i], x[1][i]};
        }
        cascade.processBlock(io, b.len, pre, post);
        cascade.scatter(laneState[0], laneState[1]);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < b.len; ++i) {
                float own = ownPre[c] = x[c][i] + pre.gain * ownPre[c];
                for (int k = 0; k < kN; ++k)
                    own = sections[k].process(own, ownState[c][k][0], ownState[c][k][1]);
                own = ownPost[c] = own + post.gain * ownPost[c];
                ASSERT_EQ(io[i][c], own) << "mask " << b.mask << " channel " << c << " at " << i;
            }
    }
}

// Two sections, the second a sample behind the first: every output in order and the states
// left as the pair's own process() leaves them, bit for bit, over blocks of one, two and many
// samples.
TEST(ActiveCascade, TwoSkewedSectionsAreThePairsProcess) {
    BiquadPair<2> skewed, own;
    Biquad left[2], right[2];
    for (int k = 0; k < 2; ++k) {
        left[k].designMatched({1.0, 800.0, 4e6 * (k + 1), 1.0, 1800.0, 3e6}, 96000.0, 2000.0);
        right[k].designMatched({0.5, 300.0, 1e6, 1.0, 900.0 * (k + 1), 2e6}, 96000.0, 500.0);
        skewed.setCoefs(left[k], right[k], k);
        own.setCoefs(left[k], right[k], k);
    }
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    for (int len : {1, 2, 37}) {
        std::vector<Float2> in(len);
        for (auto& x : in)
            x = Float2{u(rng), u(rng)};
        int next = 0;
        lanes::runTwoSkewed<Float2>(
            skewed, len, [&](int i) { return in[i]; },
            [&](int i, Float2 y) {
                ASSERT_EQ(i, next++);
                const Float2 want = own.process(in[i]);
                ASSERT_EQ(y[0], want[0]) << "at " << i;
                ASSERT_EQ(y[1], want[1]) << "at " << i;
            });
        EXPECT_EQ(next, len);
        for (int k = 0; k < 2; ++k)
            for (int lane = 0; lane < 2; ++lane) {
                EXPECT_EQ(skewed.s1[k][lane], own.s1[k][lane]);
                EXPECT_EQ(skewed.s2[k][lane], own.s2[k][lane]);
            }
    }
}

// Seven, six and five active sections (three or two vectors of two sections, with and without an
// odd last one) over a block long enough for the steady steps: bit for bit what the sections give
// one by one, states carried over from block to block.
TEST(ActiveCascade, LongCascadesKeepTheBits) {
    constexpr int kN = 7;
    const auto designed = matchedSections<kN>(600.0, 2e6, 2200.0, 3e6);
    double laneState[2][2 * kN] = {};
    double ownState[2][kN][2] = {};
    std::mt19937 rng(17);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    constexpr int kLen = 45;
    for (int mask : {0b0000000, 0b0000000, 0b1000000, 0b0010100}) {
        Biquad sections[kN];
        for (int k = 0; k < kN; ++k)
            sections[k] = (mask >> k) & 1 ? Biquad{} : designed[k];
        lanes::ActiveCascade<kN> cascade;
        cascade.gather(sections, sections, laneState[0], laneState[1]);
        float x[2][kLen];
        Float2 io[kLen];
        for (int i = 0; i < kLen; ++i) {
            x[0][i] = u(rng);
            x[1][i] = u(rng);
            io[i] = Float2{x[0][i], x[1][i]};
        }
        cascade.processBlock(io, kLen);
        cascade.scatter(laneState[0], laneState[1]);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < kLen; ++i) {
                float own = x[c][i];
                for (int k = 0; k < kN; ++k)
                    own = sections[k].process(own, ownState[c][k][0], ownState[c][k][1]);
                ASSERT_EQ(io[i][c], own) << "mask " << mask << " channel " << c << " at " << i;
            }
    }
}

// A cascade of seven sections chained into one of four in one loop: the first's outputs in
// place, the second's into their own buffer, bit for bit what each section gives one by one,
// with each cascade's states carried from block to block. The rows put the first's last
// section in each place of the steady vectors (low half, high half, the odd last section), and
// leave either cascade or both without sections; each runs a block of two samples (which
// drains the sections just switched to the identity) and a long one.
TEST(ActiveCascade, ChainedCascadesKeepTheBits) {
    constexpr int kA = 7, kB = 4;
    const auto designedA = matchedSections<kA>(600.0, 2e6, 2200.0, 3e6);
    const auto designedB = matchedSections<kB>(900.0, 3e6, 2500.0, 3e6);
    double stateA[2][2 * kA] = {}, stateB[2][2 * kB] = {};
    double ownA[2][kA][2] = {}, ownB[2][kB][2] = {};
    std::mt19937 rng(23);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    constexpr int kMaxLen = 45;
    // The identity sections of each cascade (bit k set).
    const struct {
        int maskA, maskB;
    } rows[] = {
        {0b0000000, 0b0000}, // 7 + 4: the first ends in a high half
        {0b0000000, 0b1111}, // 7 + 0: the first ends in the odd last section
        {0b1110011, 0b1010}, // 2 + 2: a low half
        {0b0101000, 0b0100}, // 5 + 3: the high half of the first vector
        {0b1111111, 0b0000}, // 0 + 4
        {0b1111111, 0b1111}, // none
        {0b0000000, 0b0000},
    };
    for (const auto& row : rows) {
        Biquad a[kA], b[kB];
        for (int k = 0; k < kA; ++k)
            a[k] = (row.maskA >> k) & 1 ? Biquad{} : designedA[k];
        for (int k = 0; k < kB; ++k)
            b[k] = (row.maskB >> k) & 1 ? Biquad{} : designedB[k];
        for (int len : {2, kMaxLen}) {
            lanes::ActiveCascade<kA> first;
            lanes::ActiveCascade<kB> second;
            first.gather(a, a, stateA[0], stateA[1]);
            second.gather(b, b, stateB[0], stateB[1]);
            float x[2][kMaxLen];
            Float2 io[kMaxLen], out[kMaxLen];
            for (int i = 0; i < len; ++i) {
                x[0][i] = u(rng);
                x[1][i] = u(rng);
                io[i] = Float2{x[0][i], x[1][i]};
            }
            first.processChained(second, io, out, len);
            first.scatter(stateA[0], stateA[1]);
            second.scatter(stateB[0], stateB[1]);
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < len; ++i) {
                    float own = x[c][i];
                    for (int k = 0; k < kA; ++k)
                        own = a[k].process(own, ownA[c][k][0], ownA[c][k][1]);
                    ASSERT_EQ(io[i][c], own)
                        << "row " << row.maskA << " channel " << c << " at " << i;
                    for (int k = 0; k < kB; ++k)
                        own = b[k].process(own, ownB[c][k][0], ownB[c][k][1]);
                    ASSERT_EQ(out[i][c], own)
                        << "row " << row.maskA << " channel " << c << " at " << i;
                }
            // The states too: a sum taken in another order rarely shows in a float output.
            for (int c = 0; c < 2; ++c) {
                for (int k = 0; k < kA; ++k)
                    for (int s = 0; s < 2; ++s)
                        ASSERT_EQ(stateA[c][2 * k + s], ownA[c][k][s])
                            << "row " << row.maskA << " channel " << c << " section " << k;
                for (int k = 0; k < kB; ++k)
                    for (int s = 0; s < 2; ++s)
                        ASSERT_EQ(stateB[c][2 * k + s], ownB[c][k][s])
                            << "row " << row.maskA << " channel " << c << " cut section " << k;
            }
        }
    }
}

} // namespace
} // namespace orv
