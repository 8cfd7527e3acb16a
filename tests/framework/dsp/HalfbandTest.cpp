#include "framework/dsp/DcBlocker.h"
#include "framework/dsp/DryAligner.h"
#include "framework/dsp/HalfbandOversampler2x.h"
#include "framework/dsp/OnePoleLP.h"
#include "framework/dsp/TubeStage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <numbers>
#include <tuple>
#include <utility>
#include <vector>

#include "ToneFit.h"

namespace {

using orv::HalfbandOversampler2x;
using orv::test::measureGain;
using cd = std::complex<double>;

// Response of one chain of first-order allpasses (c + z^-1) / (1 + c z^-1).
cd chainResponse(const std::array<float, 6>& coefs, cd zInv) {
    cd h = 1.0;
    for (float c : coefs)
        h *= (static_cast<double>(c) + zInv) / (1.0 + static_cast<double>(c) * zInv);
    return h;
}

// Up then down at the base rate is 0.5 * (A(z)^2 + z^-1 B(z)^2).
cd halfbandPair(double cyclesPerSample) {
    const cd zInv = std::polar(1.0, -2.0 * std::numbers::pi * cyclesPerSample);
    const cd a = chainResponse(HalfbandOversampler2x::kCoefsA, zInv);
    const cd b = chainResponse(HalfbandOversampler2x::kCoefsB, zInv);
    return 0.5 * (a * a + zInv * b * b);
}

float upDown(HalfbandOversampler2x& hb, float x) {
    const auto [s0, s1] = hb.up(x);
    return hb.down(s0, s1);
}

TEST(HalfbandOversampler2x, UpDownIsUnityGainWithTheAllpassDelay) {
    // DC passes at exactly unity.
    HalfbandOversampler2x hb;
    float y = 0.0f;
    for (int i = 0; i < 4000; ++i)
        y = upDown(hb, 1.0f);
    EXPECT_NEAR(y, 1.0f, 1e-5);

    // Delay at DC: each allpass section delays by (1 - c) / (1 + c) samples;
    // the A path runs its chain twice, the B path twice plus the held sample.
    double delayA = 0.0, delayB = 0.0;
    for (int i = 0; i < 6; ++i) {
        const double a = HalfbandOversampler2x::kCoefsA[i], b = HalfbandOversampler2x::kCoefsB[i];
        delayA += 2.0 * (1.0 - a) / (1.0 + a);
        delayB += 2.0 * (1.0 - b) / (1.0 + b);
    }
    const double dcDelay = 0.5 * (delayA + 1.0 + delayB);

    // Sines across the band: gain and phase follow the pair's transfer function,
    // with unity gain and the DC delay through the audible band.
    for (double hz : {50.0, 1000.0, 10000.0, 20000.0}) {
        SCOPED_TRACE(hz);
        const double f = hz / 48000.0;
        hb.reset();
        const cd g = measureGain([&](float x) { return upDown(hb, x); }, f, 4800, 48000);
        const cd expected = halfbandPair(f);
        EXPECT_NEAR(std::abs(g), std::abs(expected), 1e-5);
        EXPECT_NEAR(std::arg(g / expected), 0.0, 1e-5);
        EXPECT_NEAR(std::abs(g), 1.0, 1e-3);
        if (hz <= 1000.0) {
            const double delay = -std::arg(g) / (2.0 * std::numbers::pi * f);
            EXPECT_NEAR(delay, dcDelay, 0.01);
        }
    }
}

TEST(HalfbandOversampler2x, FreshStateStartsFromZero) {
    // After reset the first sample has seen only the c * x term of every
    // section, and the B branch of down is fed the held 0.
    HalfbandOversampler2x hb;
    for (int i = 0; i < 100; ++i)
        upDown(hb, std::sin(0.1f * i));
    hb.reset();
    double gainA = 1.0;
    for (float c : HalfbandOversampler2x::kCoefsA)
        gainA *= c;
    EXPECT_NEAR(upDown(hb, 0.8f), 0.5 * 0.8 * gainA * gainA, 1e-9);
}

// The block forms, of one object and of two side by side, give the bits of the per-sample calls
// and leave the same states, over runs shorter and longer than the chains (a run's first and
// last samples find some sections idle).
TEST(HalfbandOversampler2x, BlockFormsMatchThePerSampleCalls) {
    // Channel 0 in the one-object form and in the pair, channel 1 in the pair only.
    HalfbandOversampler2x block, pair[2], single[2];
    int at = 0;
    for (int n : {1, 3, 5, 6, 7, 64, 2, 33}) {
        SCOPED_TRACE(n);
        std::vector<float> x[2], up[2], upPair[2], upRef[2], in[2], y[2], yPair[2];
        for (int c = 0; c < 2; ++c) {
            x[c].resize(n);
            y[c].resize(n);
            yPair[c].resize(n);
            in[c].resize(2 * n);
            up[c].resize(2 * n);
            upPair[c].resize(2 * n);
            upRef[c].resize(2 * n);
            for (int i = 0; i < n; ++i)
                x[c][i] = std::sin(0.37f * (at + i) + c) + 0.5f * std::sin(2.9f * (at + i));
            for (int i = 0; i < 2 * n; ++i)
                in[c][i] = std::sin(0.11f * (at + i) - c) - 0.2f;
        }
        at += n;
        block.upBlock(x[0].data(), up[0].data(), n);
        block.downBlock(in[0].data(), y[0].data(), n);
        HalfbandOversampler2x::upBlock(pair[0], pair[1], x[0].data(), x[1].data(), upPair[0].data(),
                                       upPair[1].data(), n);
        HalfbandOversampler2x::downBlock(pair[0], pair[1], in[0].data(), in[1].data(),
                                         yPair[0].data(), yPair[1].data(), n);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < n; ++i) {
                std::tie(upRef[c][2 * i], upRef[c][2 * i + 1]) = single[c].up(x[c][i]);
                const float yRef = single[c].down(in[c][2 * i], in[c][2 * i + 1]);
                ASSERT_EQ(yPair[c][i], yRef) << c << " " << i;
                if (c == 0) {
                    ASSERT_EQ(y[0][i], yRef) << i;
                }
            }
        ASSERT_EQ(up[0], upRef[0]);
        ASSERT_EQ(upPair[0], upRef[0]);
        ASSERT_EQ(upPair[1], upRef[1]);
        ASSERT_EQ(std::memcmp(&block, &single[0], sizeof block), 0);
        ASSERT_EQ(std::memcmp(&pair, &single, sizeof pair), 0);
    }
}

TEST(DcBlocker, PoleAndStepResponse) {
    struct Case {
        float fc, rate, literal; // literal: the float value of -2 pi fc
    };
    for (const Case& c : {Case{5.0f, 48000.0f, -31.415928f}, Case{7.0f, 44100.0f, -43.9823f},
                          Case{5.0f, 192000.0f, -31.415928f}}) {
        SCOPED_TRACE(c.rate);
        orv::DcBlocker dc;
        dc.set(c.fc, c.rate);
        EXPECT_EQ(dc.r, 1.0f + c.literal / c.rate);
        const double r = 1.0 - 2.0 * std::numbers::pi * c.fc / c.rate;
        EXPECT_NEAR(dc.r, r, 1e-7);
        // A unit step decays as r^n towards 0.
        for (int n = 0; n <= 20000; ++n) {
            const float y = dc.process(1.0f);
            if (n % 5000 == 0) {
                EXPECT_NEAR(y, std::pow(r, n), 2e-4) << n;
            }
        }
    }
}

TEST(OnePoleLP, CoefficientClampAndResponse) {
    const double rate = 48000.0;
    for (double fc : {1000.0, 0.49 * rate, 0.5 * rate, 100000.0}) {
        SCOPED_TRACE(fc);
        orv::OnePoleLP lp;
        lp.set(fc, rate);
        const double g = std::tan(std::numbers::pi * std::min(fc, 0.49 * rate) / rate);
        EXPECT_NEAR(lp.coef, g / (1.0 + g), 1e-7);
        EXPECT_TRUE(std::isfinite(lp.coef));
    }
    // Trapezoidal integration maps the cut-off exactly: -3 dB and -45 degrees.
    orv::OnePoleLP lp;
    lp.set(1000.0, rate);
    const cd g = measureGain([&](float x) { return lp.process(x); }, 1000.0 / rate, 480, 4800);
    EXPECT_NEAR(std::abs(g), std::sqrt(0.5), 1e-4);
    EXPECT_NEAR(std::arg(g), -std::numbers::pi / 4, 1e-4);
    lp.reset();
    EXPECT_EQ(lp.state, 0.0f);
}

// A compressor-like engine at 192 kHz: output conditioning with its roll-off on.
struct AlignerFixture : testing::Test {
    static constexpr double kRate = 192000.0;
    orv::ConditioningStage input, output;
    orv::DryAligner aligner;

    void SetUp() override {
        input.set(90.0, 30000.0, kRate);
        output.set(70.0, 40000.0, kRate);
        ASSERT_TRUE(output.lpOn);
    }
};

TEST_F(AlignerFixture, DryPathIsHalfbandAndBlockerWhenStagesAreOff) {
    aligner.prepare(input, false, output, false, kRate);
    HalfbandOversampler2x hb;
    orv::DcBlocker dc;
    dc.set(5.0f, static_cast<float>(kRate));
    for (int i = 0; i < 2000; ++i) {
        const float x = std::sin(0.01f * i) + 0.25f;
        ASSERT_EQ(aligner.tick(x), dc.process(upDown(hb, x))) << i;
    }
}

// The block forms, of one aligner and of two side by side, give tick()'s bits, with each stage
// on and off, over runs longer than their own run of 64 and short ones, with an odd and an even
// count of steps past the two-object form's start-up.
TEST_F(AlignerFixture, BlockFormMatchesTicks) {
    for (bool preOn : {false, true})
        for (bool postOn : {false, true}) {
            SCOPED_TRACE(testing::Message() << preOn << postOn);
            aligner.prepare(input, preOn, output, postOn, kRate);
            // The second channel of the two-aligner form on its own signal.
            orv::DryAligner ticks = aligner, left = aligner, right = aligner, ticksR = aligner;
            int at = 0;
            for (int n : {150, 3, 64, 13}) {
                std::vector<float> x(n), xr(n), y(n), yl(n), yr(n);
                for (int i = 0; i < n; ++i, ++at) {
                    x[i] = std::sin(0.05f * at) + 0.3f * std::sin(1.7f * at) + 0.1f;
                    xr[i] = std::sin(0.2f * at) - 0.1f;
                }
                aligner.process(x.data(), y.data(), n);
                orv::DryAligner::process(left, right, x.data(), xr.data(), yl.data(), yr.data(), n);
                for (int i = 0; i < n; ++i) {
                    const float expected = ticks.tick(x[i]);
                    ASSERT_EQ(y[i], expected) << at;
                    ASSERT_EQ(yl[i], expected) << at;
                    ASSERT_EQ(yr[i], ticksR.tick(xr[i])) << at;
                }
            }
        }
}

// The two-aligner form runs each channel's own stages: with the input and output stages on in one
// channel and off in the other, each channel gives its own aligner's ticks and keeps its own
// states.
TEST_F(AlignerFixture, TwoAlignersEachRunTheirOwnStages) {
    for (bool leftOn : {false, true}) {
        SCOPED_TRACE(leftOn);
        orv::DryAligner left, right;
        left.prepare(input, leftOn, output, leftOn, kRate);
        right.prepare(input, !leftOn, output, !leftOn, kRate);
        orv::DryAligner ticksL = left, ticksR = right;
        int at = 0;
        for (int n : {150, 3, 64, 13}) {
            std::vector<float> xl(n), xr(n), yl(n), yr(n);
            for (int i = 0; i < n; ++i, ++at) {
                xl[i] = std::sin(0.05f * at) + 0.3f * std::sin(1.7f * at) + 0.1f;
                xr[i] = std::sin(0.2f * at) - 0.1f;
            }
            orv::DryAligner::process(left, right, xl.data(), xr.data(), yl.data(), yr.data(), n);
            for (int i = 0; i < n; ++i) {
                ASSERT_EQ(yl[i], ticksL.tick(xl[i])) << at;
                ASSERT_EQ(yr[i], ticksR.tick(xr[i])) << at;
            }
        }
        for (auto [got, want] : {std::pair{&left, &ticksL}, std::pair{&right, &ticksR}}) {
            EXPECT_EQ(got->dc.x1, want->dc.x1);
            EXPECT_EQ(got->dc.y1, want->dc.y1);
            EXPECT_EQ(got->post.dc.x1, want->post.dc.x1);
            EXPECT_EQ(got->post.dc.y1, want->post.dc.y1);
            EXPECT_EQ(got->post.lp.state, want->post.lp.state);
            EXPECT_EQ(got->pre.dc.y1, want->pre.dc.y1);
            EXPECT_EQ(got->pre.lp.state, want->pre.lp.state);
        }
    }
}

TEST_F(AlignerFixture, DcInputDecaysToZero) {
    aligner.prepare(input, true, output, true, kRate);
    float y = 1.0f;
    for (int i = 0; i < static_cast<int>(kRate); ++i)
        y = aligner.tick(1.0f);
    EXPECT_LT(std::fabs(y), 1e-6);
}

// The wet path of a punch-style engine (half-band, gentle tube stage, 5 Hz
// blocker, output conditioning) and the aligned dry path stay in phase, so a
// 50 % mix keeps the level at every frequency.
TEST_F(AlignerFixture, HalfMixHasNoNotch) {
    for (double hz : {40.0, 1000.0, 12000.0, 30000.0}) {
        SCOPED_TRACE(hz);
        aligner.prepare(input, false, output, true, kRate);
        orv::ConditioningStage wetOut = output;
        wetOut.reset();
        HalfbandOversampler2x hb;
        orv::DcBlocker dc;
        dc.set(5.0f, static_cast<float>(kRate));
        orv::TubeStage tube{.bias = 0.08f, .rtBias = 0.07984862f, .norm = 1.0056964f};
        tube.set(16.0f, 0.85f, 0.0f);
        const float k = 0.05f; // the output stage's gain at ANALOG 0

        auto wet = [&](float x) {
            const auto [s0, s1] = hb.up(x);
            const float y = dc.process(hb.down(tube.process(s0), tube.process(s1)));
            return wetOut.process(y, k);
        };
        auto mix = [&](float x) {
            const float w = wet(x);
            const float d = aligner.tick(x);
            return 0.5f * (w + d);
        };
        const double f = hz / kRate;
        const cd g =
            measureGain(mix, f, static_cast<int>(kRate / 2), static_cast<int>(kRate), 0.05);
        orv::DryAligner alone;
        alone.prepare(input, false, output, true, kRate);
        const cd d = measureGain([&](float x) { return alone.tick(x); }, f,
                                 static_cast<int>(kRate / 2), static_cast<int>(kRate), 0.05);
        EXPECT_NEAR(std::abs(g / d), 1.0, 1e-3);
        EXPECT_NEAR(std::arg(g / d), 0.0, 1e-3);
    }
}

} // namespace
