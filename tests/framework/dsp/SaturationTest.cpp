#include "framework/dsp/ClipCurves.h"
#include "framework/dsp/ConditioningStage.h"
#include "framework/dsp/Exciter.h"
#include "framework/dsp/SimdClones.h"
#include "framework/dsp/TubeStage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <vector>

namespace {

double rationalTanh(double u) {
    u = std::clamp(u, -3.0, 3.0);
    return u * (27.0 + u * u) / (27.0 + 9.0 * u * u);
}

double rationalTanhSlope(double u) {
    const double n = u * (27.0 + u * u), d = 27.0 + 9.0 * u * u;
    return ((27.0 + 3.0 * u * u) * d - n * 18.0 * u) / (d * d);
}

TEST(RationalTanh, CurveAndClamp) {
    struct Case {
        float u;
        double expected;
    };
    for (const Case& c : {Case{0.0f, 0.0}, Case{3.0f, 1.0}, Case{10.0f, 1.0}, Case{-10.0f, -1.0},
                          Case{-3.0f, -1.0}, Case{0.5f, rationalTanh(0.5)},
                          Case{-1.7f, rationalTanh(-1.7)}, Case{2.999f, rationalTanh(2.999)}}) {
        EXPECT_NEAR(orv::RationalTanh(c.u), c.expected, 1e-6) << c.u;
        EXPECT_LE(std::fabs(orv::RationalTanh(c.u)), 1.0f + 1e-6f) << c.u;
    }
    EXPECT_EQ(orv::RationalTanh(3.0f), 1.0f);
    EXPECT_EQ(orv::RationalTanh(-3.0f), -1.0f);
}

TEST(KneeClip, PassThroughKneeAndCeiling) {
    struct Case {
        float x, t, w;
    };
    for (const Case& c :
         {Case{0.5f, 0.875f, 0.11f}, Case{-0.875f, 0.875f, 0.11f}, Case{0.9f, 0.875f, 0.11f},
          Case{-1.3f, 0.875f, 0.11f}, Case{1.2f, 1.0f, 0.16f}, Case{-40.0f, 1.0f, 0.16f}}) {
        const double m = std::fabs(c.x);
        const double expected =
            m <= c.t ? c.x : std::copysign(c.t + c.w * std::tanh((m - c.t) / c.w), c.x);
        EXPECT_NEAR(orv::KneeClip(c.x, c.t, c.w), expected, 1e-6) << c.x;
    }
    // Continuous with slope 1 at the knee; the ceiling is t + w.
    const float t = 0.875f, w = 0.11f, dx = 1e-3f;
    EXPECT_NEAR((orv::KneeClip(t + dx, t, w) - orv::KneeClip(t, t, w)) / dx, 1.0, 1e-2);
    EXPECT_NEAR(orv::KneeClip(100.0f, t, w), t + w, 1e-6);
    EXPECT_NEAR(orv::KneeClip(-100.0f, t, w), -(t + w), 1e-6);
}

// Each engine's bias constants: rtBias is RationalTanh(bias) and norm undoes
// the curve's slope at the bias, so silence stays silent and small signals pass
// at unity gain.
TEST(TubeStage, EngineConstantsGiveUnitySmallSignalGain) {
    struct Voice {
        float D, f, bias, rtBias, norm;
    };
    const Voice voices[] = {
        {16, 0.85f, 0.08f, 0.07984862f, 1.0056964f},  {12, 0.9f, 0.07f, 0.06989854f, 1.0043607f},
        {14, 0.85f, 0.06f, 0.059936073f, 1.0032064f}, {18, 0.8f, 0.04f, 0.039981045f, 1.001425f},
        {12, 1.0f, 0.1f, 0.09970469f, 1.008917f},     {14, 1.0f, 0.16f, 0.15879665f, 1.0229465f},
        {16, 1.0f, 0.15f, 0.14900745f, 1.0201629f},   {20, 0.8f, 0.03f, 0.029992001f, 1.0008005f},
        {16, 0.45f, 0.04f, 0.039981045f, 1.001425f},  {16, 0.5f, 0.15f, 0.14900745f, 1.0201629f},
    };
    for (const Voice& v : voices) {
        SCOPED_TRACE(v.bias);
        EXPECT_NEAR(v.rtBias, rationalTanh(v.bias), 3e-8);
        EXPECT_NEAR(v.norm * rationalTanhSlope(v.bias), 1.0, 2e-5);

        orv::TubeStage tube{.bias = v.bias, .rtBias = v.rtBias, .norm = v.norm};
        for (float a : {0.0f, 0.5f, 1.0f}) {
            tube.set(v.D, v.f, a);
            const double c = std::clamp(double(v.f) * a, 0.0, 1.0);
            EXPECT_NEAR(tube.drive, std::pow(double(v.D), 1.0 - c), 1e-5 * v.D) << a;
            EXPECT_EQ(tube.process(0.0f), 0.0f) << a;
            EXPECT_NEAR(tube.process(1e-3f) / 1e-3, 1.0, 1e-3) << a;
            for (float x : {-1.0f, -0.3f, 0.7f, 1.0f}) {
                const double d = tube.drive;
                const double y = d * v.norm * (rationalTanh(x / d + v.bias) - v.rtBias);
                EXPECT_NEAR(tube.process(x), y, 1e-5) << a << " " << x;
            }
        }
    }
}

// The block form gives process()'s bits on every sample: across the clamp at +-3, on the ragged
// tail after the last full vector, and for non-finite input.
TEST(TubeStage, BlockFormIsTheSampleForm) {
    orv::TubeStage tube{.bias = 0.08f, .rtBias = 0.07984862f, .norm = 1.0056964f};
    tube.set(12.0f, 1.0f, 0.7f);
    std::vector<float> x;
    for (int i = 0; i < 61; ++i)
        x.push_back(0.37f * static_cast<float>(i - 30) + 0.01f);
    x[5] = std::numeric_limits<float>::quiet_NaN();
    x[9] = std::numeric_limits<float>::infinity();
    x[58] = -std::numeric_limits<float>::infinity();
    std::vector<float> y = x;
    tube.processBlock(y.data(), static_cast<int>(y.size()));
    for (size_t i = 0; i < x.size(); ++i) {
        const float want = tube.process(x[i]);
        if (std::isnan(want))
            EXPECT_TRUE(std::isnan(y[i])) << i;
        else
            EXPECT_EQ(y[i], want) << i;
    }
}

// Drive D leaves a full-scale sine almost clean; drive 1 (c = 1) saturates it.
TEST(TubeStage, DriveSetsTheColour) {
    orv::TubeStage tube{.bias = 0.08f, .rtBias = 0.07984862f, .norm = 1.0056964f};
    auto worstError = [&] {
        double worst = 0.0;
        for (int i = 0; i < 64; ++i) {
            const float x = std::sin(2.0f * std::numbers::pi_v<float> * i / 64.0f);
            worst = std::max(worst, std::fabs(double(tube.process(x)) - x));
        }
        return worst;
    };
    tube.set(16.0f, 0.85f, 0.0f);
    EXPECT_EQ(tube.drive, 16.0f);
    EXPECT_LT(worstError(), 0.01);
    tube.set(12.0f, 1.0f, 1.0f);
    EXPECT_NEAR(tube.drive, 1.0f, 1e-6);
    EXPECT_GT(worstError(), 0.1);
    // The punch bus compressor stops at c = 0.85.
    tube.set(16.0f, 0.85f, 1.0f);
    EXPECT_NEAR(tube.drive, std::pow(16.0, 0.15), 1e-5);
}

struct ConditioningFixture : testing::Test {
    static constexpr double kRate = 48000.0;
    orv::ConditioningStage stage;
    // The linear part alone, for comparison.
    orv::DcBlocker dc;
    orv::OnePoleLP lp;

    void SetUp() override {
        stage.set(70.0, 40000.0, kRate);
        dc.set(7.0f, static_cast<float>(kRate));
        lp.set(40000.0, kRate);
    }
    float linear(float x) { return stage.lpOn ? lp.process(dc.process(x)) : dc.process(x); }
    static float sine(double hz, int i) {
        return static_cast<float>(std::sin(2.0 * std::numbers::pi * hz * i / kRate));
    }
};

TEST_F(ConditioningFixture, RollOffOnlyAtHighRates) {
    struct Case {
        double rate, fLP;
        bool on;
    };
    for (const Case& c : {Case{44100.0, 17640.0, false}, Case{48000.0, 19200.0, false},
                          Case{48000.0, 19000.0, true}, Case{96000.0, 40000.0, false},
                          Case{192000.0, 40000.0, true}}) {
        stage.set(70.0, c.fLP, c.rate);
        EXPECT_EQ(stage.lpOn, c.on) << c.rate << " " << c.fLP;
    }
}

TEST_F(ConditioningFixture, SilenceStaysSilent) {
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ(stage.process(0.0f, 0.55f), 0.0f);
}

// A small gain keeps the saturation in its linear region; a gain of 0, or one
// too small to divide by, takes the linear path instead of producing NaN.
TEST_F(ConditioningFixture, SmallGainIsTheLinearPath) {
    for (float k : {1e-2f, 1e-6f, 1e-30f, std::numeric_limits<float>::denorm_min(), 0.0f}) {
        SCOPED_TRACE(k);
        stage.reset();
        dc.reset();
        lp.reset();
        for (int i = 0; i < 4800; ++i) {
            const float x = 0.5f * sine(40.0, i) + 0.3f * sine(3000.0, i);
            const float y = stage.process(x, k);
            ASSERT_TRUE(std::isfinite(y)) << i;
            ASSERT_NEAR(y, linear(x), 2e-4) << i;
        }
    }
}

// A strong gain squeezes a loud low tone while a high tone passes untouched.
TEST_F(ConditioningFixture, SaturatesTheLowBandOnly) {
    auto peakRatio = [&](double hz) {
        stage.reset();
        float peakIn = 0.0f, peakOut = 0.0f;
        for (int i = 0; i < 48000; ++i) {
            const float x = sine(hz, i);
            const float y = stage.process(x, 2.0f);
            if (i < 24000) continue;
            peakIn = std::max(peakIn, std::fabs(x));
            peakOut = std::max(peakOut, std::fabs(y));
        }
        return peakOut / peakIn;
    };
    EXPECT_LT(peakRatio(30.0), 0.8f);
    EXPECT_NEAR(peakRatio(8000.0), 1.0f, 0.01f);
}

ORV_SIMD_CLONES void conditionPair(std::array<orv::ConditioningStage, 2>& s,
                                   const float* const x[2], const float* k, float* const y[2],
                                   int n) {
    orv::ConditioningStage::processPair(s[0], s[1], x, k, y, n);
}

// Both channels at once give each channel's stage its own samples and states to the bit: in runs
// of 1 to 37 frames, with gains around the linear threshold, of either sign and past the clamp,
// with huge and non-finite samples, each channel with its own split and the roll-off on in
// either, both or neither.
TEST(ConditioningPair, EachChannelIsItsOwnStage) {
    constexpr int kFrames = 3000;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    std::array<std::vector<float>, 2> x{std::vector<float>(kFrames), std::vector<float>(kFrames)};
    std::vector<float> k(kFrames);
    const float gains[] = {0.3f, -0.7f, 2.5f, 1e-6f, 9e-7f, 0.0f, -1e-6f, 40.0f, nan};
    for (int i = 0; i < kFrames; ++i) {
        x[0][i] = 0.9f * std::sin(0.013f * i) + 0.3f * std::sin(1.1f * i);
        x[1][i] = (i % 700 < 20 ? 50.0f : 1.0f) * std::sin(0.021f * i);
        k[i] = gains[i % 9];
    }
    x[0][1200] = 3e38f;
    x[1][kFrames - 60] = -inf;
    x[0][kFrames - 30] = nan;
    x[1][kFrames - 20] = inf;
    // The same bits, or NaN for NaN (whose payload may come from either operand).
    auto same = [](float a, float b) {
        return std::isnan(a) ? std::isnan(b)
                             : std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b);
    };
    struct Case {
        double rollOff0, rollOff1; // 19 kHz is on at 48 kHz, 40 kHz off
    };
    for (const Case& c : {Case{40000.0, 40000.0}, Case{19000.0, 40000.0}, Case{40000.0, 19000.0},
                          Case{19000.0, 19000.0}}) {
        SCOPED_TRACE(testing::Message() << c.rollOff0 << " " << c.rollOff1);
        std::array<orv::ConditioningStage, 2> one, pair;
        one[0].set(70.0, c.rollOff0, 48000.0);
        one[1].set(90.0, c.rollOff1, 48000.0);
        pair = one;
        std::array<std::vector<float>, 2> want = x, got = x;
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < kFrames; ++i)
                want[ch][i] = one[ch].process(x[ch][i], k[i]);
        for (int at = 0, len = 1; at < kFrames; at += len, len = len % 37 + 1) {
            const int n = std::min(len, kFrames - at);
            const float* in[2] = {got[0].data() + at, got[1].data() + at};
            float* out[2] = {got[0].data() + at, got[1].data() + at};
            conditionPair(pair, in, k.data() + at, out, n);
        }
        for (int ch = 0; ch < 2; ++ch) {
            for (int i = 0; i < kFrames; ++i)
                ASSERT_TRUE(same(got[ch][i], want[ch][i]))
                    << "channel " << ch << " frame " << i << ": " << got[ch][i] << " for "
                    << want[ch][i];
            EXPECT_TRUE(same(pair[ch].split.state, one[ch].split.state));
            EXPECT_TRUE(same(pair[ch].lp.state, one[ch].lp.state));
            EXPECT_TRUE(same(pair[ch].dc.x1, one[ch].dc.x1));
            EXPECT_TRUE(same(pair[ch].dc.y1, one[ch].dc.y1));
        }
    }
}

// The linear parts of up to four stages in lanes give each stage's rollOff() to the bit and leave
// its states behind, across two runs: lanes with the roll-off on and off (an off roll-off keeps its
// state) and a null lane whose stage is left untouched.
TEST(ConditioningRollOffLanes, EachLaneIsItsStagesRollOff) {
    constexpr int kFrames = 500;
    std::array<orv::ConditioningStage, 4> one, lanes;
    const double rollOffHz[] = {19000.0, 40000.0, 15000.0, 19000.0}; // 40 kHz is off at 48 kHz
    for (int l = 0; l < 4; ++l) {
        one[l].set(70.0, rollOffHz[l], 48000.0);
        one[l].lp.state = 0.25f * static_cast<float>(l + 1);
    }
    lanes = one;
    const orv::lanes::Objects<orv::ConditioningStage> objs{&lanes[0], &lanes[1], &lanes[2],
                                                           nullptr};
    auto input = [](int l, int i) { return std::sin(0.37f * static_cast<float>(i * (l + 1))); };
    auto sameBits = [](float a, float b) {
        return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b);
    };
    for (int run = 0, at = 0; run < 2; ++run) {
        orv::ConditioningStage::RollOffLanes roll;
        roll.load(objs, lanes[0].dc.r);
        for (int end = at + kFrames / 2; at < end; ++at) {
            const orv::lanes::Vec v =
                roll.process(orv::lanes::Vec{input(0, at), input(1, at), input(2, at), 0.0f});
            for (int l = 0; l < 3; ++l)
                ASSERT_TRUE(sameBits(v[l], one[l].rollOff(input(l, at))))
                    << "lane " << l << " frame " << at;
        }
        roll.store(objs);
    }
    for (int l = 0; l < 3; ++l) {
        EXPECT_TRUE(sameBits(lanes[l].dc.x1, one[l].dc.x1)) << l;
        EXPECT_TRUE(sameBits(lanes[l].dc.y1, one[l].dc.y1)) << l;
        EXPECT_TRUE(sameBits(lanes[l].lp.state, one[l].lp.state)) << l;
    }
    EXPECT_EQ(lanes[3].dc.x1, 0.0f);
    EXPECT_EQ(lanes[3].dc.y1, 0.0f);
    EXPECT_EQ(lanes[3].lp.state, 1.0f);
}

struct ExciterFixture : testing::Test {
    static constexpr double kRate = 96000.0;
    orv::Exciter ex;
    void SetUp() override { ex.set(kRate); }
};

TEST_F(ExciterFixture, FollowerCoefficients) {
    EXPECT_NEAR(ex.attack, 1.0 - std::exp(-1.0 / (0.0015 * kRate)), 1e-7);
    EXPECT_NEAR(ex.release, 1.0 - std::exp(-1.0 / (0.08 * kRate)), 1e-7);
    EXPECT_NEAR(ex.msCoef, 1.0 - std::exp(-1.0 / (0.3 * kRate)), 1e-7);
}

TEST_F(ExciterFixture, SilenceAddsNothing) {
    for (float k : {0.0f, 0.5f, 3.0f})
        for (int i = 0; i < 1000; ++i)
            ASSERT_EQ(ex.process(0.0f, 0.0f, k, 1.0f), 0.0f);
}

// On a steady sine the addition follows the band's sign, stays within L and is
// compressed as the band rises above the reference level.
TEST_F(ExciterFixture, SineIsBoundedAndCompressedAboveTheReference) {
    const float k = 1.0f, level = 1.0f, reference = 0.1f;
    // After 2 s the mean square has settled to reference^2 / 2.
    auto addedRatio = [&](float amplitude) {
        ex.reset();
        double worstRatio = 0.0;
        const double bound = 1.4 * k * std::max(0.00003, level * reference / std::sqrt(2.0));
        for (int i = 0; i < 2 * static_cast<int>(kRate); ++i) {
            const float phase = static_cast<float>(2.0 * std::numbers::pi * 3000.0 * i / kRate);
            const float hp = amplitude * std::sin(phase);
            const float ref = reference * std::sin(phase);
            const float add = ex.process(hp, ref, k, level);
            if (i < static_cast<int>(kRate)) continue;
            EXPECT_LE(std::fabs(add), bound * 1.01);
            if (std::fabs(hp) > 0.5f * amplitude) {
                EXPECT_GT(add * hp, 0.0f);
                worstRatio = std::max(worstRatio, double(add) / (k * hp));
            }
        }
        return worstRatio;
    };
    const double quiet = addedRatio(0.01f);
    const double loud = addedRatio(1.0f);
    EXPECT_GT(quiet, 0.5);
    EXPECT_LT(loud, 0.2 * quiet);
}

// Eight additions at a time give each lane the bits of the one-at-a-time form, whichever of the
// tanh's two forms the lanes need: all the series, none of it, a mix, and lanes with NaN, no
// envelope or a mean square under the floor.
TEST(Exciter, EightAtATimeMatchesOneAtATime) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    constexpr float kLevel = 0.316f;
    enum Kind { kSeries, kExponential, kMixed };
    struct Case {
        const char* name;
        Kind kind;
        std::array<float, 8> hp, env, rms;
    };
    const std::array<float, 8> env = {0.0f, 0.01f, 0.05f, 0.2f, 0.3f, 1.0f, 2.0f, 1e-6f};
    const std::array<float, 8> rms = {0.05f, 0.1f, 0.5f, 1.0f, 0.3f, 2.0f, 0.08f, 0.2f};
    const Case cases[] = {
        {"all series",
         kSeries,
         {0.0f, 1e-4f, -1e-3f, 0.002f, -0.004f, 1e-6f, 0.003f, -0.0f},
         env,
         rms},
        {"all exponential",
         kExponential,
         {1.0f, -2.0f, 5.0f, -8.0f, 3.0f, -20.0f, 9.0f, 40.0f},
         env,
         rms},
        {"mixed", kMixed, {0.001f, -2.0f, 0.002f, -3.0f, 0.006f, 10.0f, -0.0005f, 5.0f}, env, rms},
        {"no mean square",
         kMixed,
         {1e-6f, 1e-4f, -1e-3f, 0.0f, 0.5f, -1e-5f, 2e-6f, 0.01f},
         env,
         {0.0f, 0.0f, 1e-6f, 0.0f, 1e-5f, 0.0f, 0.0f, 0.0f}},
        {"NaN", kMixed, {nan, 0.001f, -nan, 0.5f, 0.002f, nan, 1.0f, 0.0f}, env, rms},
        {"NaN followers",
         kMixed,
         {0.001f, 0.002f, 0.01f, 0.3f, 0.2f, 0.1f, 0.05f, 1.0f},
         {nan, 0.01f, 0.05f, nan, 0.3f, 1.0f, 2.0f, 1e-6f},
         {0.05f, nan, 0.1f, 0.5f, nan, 0.3f, 2.0f, 0.05f}},
    };
    for (const Case& c : cases)
        for (const float k : {0.5f, 3.4668f}) {
            SCOPED_TRACE(c.name);
            // The tanh's argument, for the cases that claim all lanes on one side of 0.4.
            for (int j = 0; j < 8 && c.kind != kMixed; ++j) {
                const double ref = std::max(0.00003, double(kLevel) * c.rms[j]);
                const double x =
                    k * c.hp[j] / (1.0 + std::pow(c.env[j] / ref, 0.7)) / (1.4 * k * ref + 1e-9);
                ASSERT_EQ(std::fabs(x) < 0.4, c.kind == kSeries) << "lane " << j;
            }
            const orv::Float8 lanes =
                orv::Exciter::added(orv::loadFloat8(c.hp.data()), orv::loadFloat8(c.env.data()),
                                    orv::loadFloat8(c.rms.data()), k, kLevel);
            for (int j = 0; j < 8; ++j) {
                const float one = orv::Exciter::added(c.hp[j], c.env[j], c.rms[j], k, kLevel);
                EXPECT_EQ(std::bit_cast<std::uint32_t>(lanes[j]), std::bit_cast<std::uint32_t>(one))
                    << "lane " << j << ": " << lanes[j] << " vs " << one;
            }
        }
}

} // namespace

// A run of additions gives each value the bits of the one-at-a-time form on the root of its mean
// square, in runs that end inside a group of eight, on a group's end, past a whole block of
// compression terms and with a few left over, written beside the input or over it.
TEST(Exciter, RunMatchesOneAtATime) {
    constexpr float kLevel = 0.316f, k = 3.4668f;
    constexpr int kMax = 200;
    // Mostly quiet values with a loud one now and then, so that runs take both of the tanh's
    // forms, and a NaN.
    std::array<float, kMax> hp, env, ms;
    for (int i = 0; i < kMax; ++i) {
        hp[i] = (i % 7 == 3 ? 4.0f : 0.002f) * std::sin(0.37f * static_cast<float>(i));
        env[i] = 0.05f * (1.0f + std::cos(0.11f * static_cast<float>(i)));
        ms[i] = 1e-4f * static_cast<float>(1 + i % 13);
    }
    hp[41] = std::numeric_limits<float>::quiet_NaN();
    for (const int n : {1, 7, 8, 13, 64, 65, 72, 131, kMax})
        for (const bool inPlace : {false, true}) {
            SCOPED_TRACE(std::to_string(n) + (inPlace ? " in place" : ""));
            std::array<float, kMax> in = hp, roots = ms, out{};
            float* const to = inPlace ? in.data() : out.data();
            orv::Exciter::addedRun(in.data(), env.data(), roots.data(), to, n, k, kLevel);
            for (int i = 0; i < n; ++i) {
                const float one = orv::Exciter::added(hp[i], env[i], std::sqrt(ms[i]), k, kLevel);
                ASSERT_EQ(std::bit_cast<std::uint32_t>(to[i]), std::bit_cast<std::uint32_t>(one))
                    << "value " << i << ": " << to[i] << " vs " << one;
                ASSERT_EQ(roots[i], std::sqrt(ms[i])) << "value " << i;
            }
        }
}
