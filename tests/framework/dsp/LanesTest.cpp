#include "framework/dsp/Lanes.h"
#include "framework/dsp/ClipCurves.h"
#include "framework/dsp/FastMath.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>

namespace {

using orv::lanes::Vec;

std::vector<float> noise(std::size_t n, float scale, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> d(-scale, scale);
    std::vector<float> v(n);
    for (float& x : v)
        x = d(rng);
    return v;
}

bool sameBits(float a, float b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

} // namespace

// Four half-band pairs, DC blockers and low-passes in lanes give bit for bit what the objects give
// on their own, leave the same states behind, and leave the object of a null lane untouched.
TEST(Lanes, BlocksMatchTheirObjects) {
    constexpr int kFrames = 300;
    std::array<orv::HalfbandOversampler2x, 4> hb, hbRef;
    std::array<orv::DcBlocker, 4> dc, dcRef;
    std::array<orv::OnePoleLP, 4> lp, lpRef;
    for (int l = 0; l < 4; ++l) {
        dc[l].set(5.0f, 48000.0f);
        lp[l].set(3000.0, 48000.0);
    }
    dcRef = dc;
    lpRef = lp;
    hb[3].held = 0.125f; // a null lane's object must keep its state
    hbRef[3].held = 0.125f;

    std::array<std::vector<float>, 4> in;
    for (int l = 0; l < 4; ++l)
        in[l] = noise(kFrames, 1.0f, 10 + l);

    const orv::lanes::Objects<orv::HalfbandOversampler2x> hbObjs{&hb[0], &hb[1], &hb[2], nullptr};
    const orv::lanes::Objects<orv::DcBlocker> dcObjs{&dc[0], &dc[1], &dc[2], &dc[3]};
    const orv::lanes::Objects<orv::OnePoleLP> lpObjs{&lp[0], &lp[1], &lp[2], &lp[3]};
    int mismatches = 0;
    // Two runs of lane blocks, so the second one starts from the states the first stored.
    for (int run = 0; run < 2; ++run) {
        orv::lanes::HalfbandLanes hbl;
        orv::lanes::DcBlockerLanes dcl;
        orv::lanes::OnePoleLPLanes lpl;
        hbl.load(hbObjs);
        dcl.load(dcObjs, dc[0].r);
        lpl.load(lpObjs, lp[0].coef);
        for (int i = run * kFrames / 2; i < (run + 1) * kFrames / 2; ++i) {
            const Vec x{in[0][i], in[1][i], in[2][i], in[3][i]};
            const auto [s0, s1] = hbl.up(x);
            const Vec down = hbl.down(s0, s1);
            const Vec blocked = dcl.process(x);
            const Vec low = lpl.process(x);
            for (int l = 0; l < 3; ++l) {
                const auto [r0, r1] = hbRef[l].up(in[l][i]);
                mismatches += !sameBits(s0[l], r0) + !sameBits(s1[l], r1);
                mismatches += !sameBits(down[l], hbRef[l].down(r0, r1));
            }
            for (int l = 0; l < 4; ++l) {
                mismatches += !sameBits(blocked[l], dcRef[l].process(in[l][i]));
                mismatches += !sameBits(low[l], lpRef[l].process(in[l][i]));
            }
        }
        hbl.store(hbObjs);
        dcl.store(dcObjs);
        lpl.store(lpObjs);
    }
    EXPECT_EQ(mismatches, 0);
    for (int l = 0; l < 3; ++l) {
        EXPECT_EQ(std::memcmp(&hb[l], &hbRef[l], sizeof hb[l]), 0) << "half-band state " << l;
    }
    EXPECT_EQ(std::memcmp(&hb[3], &hbRef[3], sizeof hb[3]), 0) << "null lane written";
    EXPECT_EQ(std::memcmp(&dc, &dcRef, sizeof dc), 0);
    EXPECT_EQ(std::memcmp(&lp, &lpRef, sizeof lp), 0);
}

// The half-band lanes' block forms give the bits of their per-sample calls and store the same
// states, over runs shorter and longer than the chains.
TEST(Lanes, HalfbandBlocksMatchThePerSampleCalls) {
    std::array<orv::HalfbandOversampler2x, 4> hb, hbRef;
    const orv::lanes::Objects<orv::HalfbandOversampler2x> objs{&hb[0], &hb[1], &hb[2], &hb[3]};
    const orv::lanes::Objects<orv::HalfbandOversampler2x> refs{&hbRef[0], &hbRef[1], &hbRef[2],
                                                               &hbRef[3]};
    const std::vector<float> in = noise(4 * 3 * 150, 1.0f, 7);
    int at = 0;
    for (int n : {1, 4, 6, 7, 64, 2, 50}) {
        SCOPED_TRACE(n);
        std::vector<Vec> x(n), s0(n), s1(n), d0(n), d1(n), y(n);
        for (int i = 0; i < n; ++i, at += 12) {
            x[i] = Vec{in[at], in[at + 1], in[at + 2], in[at + 3]};
            d0[i] = Vec{in[at + 4], in[at + 5], in[at + 6], in[at + 7]};
            d1[i] = Vec{in[at + 8], in[at + 9], in[at + 10], in[at + 11]};
        }
        orv::lanes::HalfbandLanes block, single;
        block.load(objs);
        single.load(refs);
        block.upBlock(x.data(), s0.data(), s1.data(), n);
        block.downBlock(d0.data(), d1.data(), y.data(), n);
        int mismatches = 0;
        for (int i = 0; i < n; ++i) {
            const auto [r0, r1] = single.up(x[i]);
            const Vec r = single.down(d0[i], d1[i]);
            for (int l = 0; l < 4; ++l)
                mismatches += !sameBits(s0[i][l], r0[l]) + !sameBits(s1[i][l], r1[l]) +
                              !sameBits(y[i][l], r[l]);
        }
        EXPECT_EQ(mismatches, 0);
        block.store(objs);
        single.store(refs);
        ASSERT_EQ(std::memcmp(&hb, &hbRef, sizeof hb), 0);
    }
}

// The saturation curves in lanes equal the scalar ones, inside and beyond the +-3 clamp.
TEST(Lanes, CurvesMatchTheScalarForms) {
    orv::TubeStage tube{1.0f, 0.08f, 0.07984862f, 1.0056964f};
    tube.set(16.0f, 0.85f, 0.7f);
    const std::vector<float> x = noise(400, 40.0f, 3);
    int mismatches = 0;
    for (std::size_t i = 0; i + 4 <= x.size(); i += 4) {
        const Vec v{x[i], x[i + 1], x[i + 2], x[i + 3]};
        const Vec rt = orv::lanes::rationalTanh(v);
        const Vec tu = orv::lanes::tube(tube, v);
        for (int l = 0; l < 4; ++l) {
            mismatches += !sameBits(rt[l], orv::RationalTanh(x[i + l]));
            mismatches += !sameBits(tu[l], tube.process(x[i + l]));
        }
    }
    EXPECT_EQ(mismatches, 0);
}

// The meters and the automatic volumes take the dB of a run's least (or largest) value for the
// least (or largest) of its values' dB: that holds while the conversion, floored and scaled as each
// takes it, never falls as its input rises (neighbouring floats through each range). Unity: +0.
TEST(FastMath, Log10NeverFallsAsItsInputRises) {
    struct Case {
        float scale, floor; // dB = scale * log10(max(x, floor))
        float from, to;
    };
    for (const Case c : {Case{20.0f, 1e-9f, 1e-10f, 2.0f},      // gain reduction
                         Case{10.0f, 1e-12f, 1e-12f, 16.0f}}) { // mean square to loudness
        const auto db = [&c](float x) { return c.scale * orv::log10Approx(std::max(x, c.floor)); };
        float held = db(0.0f);
        for (std::uint32_t b = std::bit_cast<std::uint32_t>(c.from);
             b < std::bit_cast<std::uint32_t>(c.to); b += 61) {
            const float x = std::bit_cast<float>(b);
            const float next = std::nextafter(x, 2 * c.to);
            ASSERT_LE(held, db(x)) << x << " scale " << c.scale;
            ASSERT_LE(db(x), db(next)) << x << " scale " << c.scale;
            held = db(next);
        }
        EXPECT_EQ(std::bit_cast<std::uint32_t>(db(1.0f)), 0u) << c.scale;
    }
}

// exp within 1e-6 relative over its whole range; log10 from 1e-12 up within 1e-6 times the larger
// of 1 and the result (a few units in the last place).
TEST(FastMath, ExpAndLog10Accuracy) {
    double worstExp = 0, worstLog = 0;
    auto logError = [](float x) {
        const double exact = std::log10(static_cast<double>(x));
        return std::fabs(orv::log10Approx(x) - exact) / std::max(1.0, std::fabs(exact));
    };
    for (double x = -87.0; x <= 88.0; x += 0.0137) {
        const double e = std::exp(static_cast<double>(static_cast<float>(x)));
        worstExp = std::max(worstExp, std::fabs(orv::expApprox(static_cast<float>(x)) / e - 1));
    }
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> exponent(-12.0, 30.0);
    for (int i = 0; i < 100000; ++i) {
        const float x = static_cast<float>(std::pow(10.0, exponent(rng)));
        worstLog = std::max(worstLog, logError(x));
    }
    for (float x : {1.0f, 2.0f, 1.41421356f, 1.41421368f, 0.7071067f, 1e-12f})
        worstLog = std::max(worstLog, logError(x));
    EXPECT_LT(worstExp, 1e-6);
    EXPECT_LT(worstLog, 1e-6);

    // Arguments outside the range are held at its ends; NaN gives the smallest result.
    EXPECT_EQ(orv::expApprox(-1000.0f), orv::expApprox(-87.0f));
    EXPECT_EQ(orv::expApprox(1000.0f), orv::expApprox(88.0f));
    EXPECT_EQ(orv::expApprox(std::numeric_limits<float>::quiet_NaN()), orv::expApprox(-87.0f));
    EXPECT_NEAR(orv::dbToGainApprox(-6.0f), std::pow(10.0, -6.0 / 20), 1e-6);
}

// A gain in parts scales a sample to the same bit as the gain itself: the power of two is exact.
TEST(FastMath, GainPartsScaleASampleExactlyAsTheGain) {
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> magnitude(-6.0f, 0.3f);
    int mismatches = 0;
    for (float db = -60.0f; db <= 24.0f; db += 0.173f) {
        const float sample = std::pow(10.0f, magnitude(rng)) * (rng() % 2 ? 1.0f : -1.0f);
        mismatches +=
            !sameBits(orv::dbToGainParts(db).times(sample), orv::dbToGainApprox(db) * sample);
    }
    EXPECT_EQ(mismatches, 0);
}

// The gain from the previous call's power of two is dbToGainParts' to the bit, whether the guess
// holds (a smooth sweep) or not (jumps across several powers, the argument's hold at -87).
TEST(FastMath, GainNearThePreviousPowerIsTheGainParts) {
    orv::DbToGainNearPrevious near;
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> jump(-800.0f, 50.0f);
    int mismatches = 0;
    for (int i = 0; i < 20000; ++i) {
        const float db = i % 50 == 0 ? jump(rng) : -40.0f + 0.0037f * static_cast<float>(i);
        const orv::PowerScaled<float> a = near(db), b = orv::dbToGainParts(db);
        mismatches += !sameBits(a.mantissa, b.mantissa) || !sameBits(a.scale, b.scale);
    }
    EXPECT_EQ(mismatches, 0);
}
