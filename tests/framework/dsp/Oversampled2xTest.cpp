/*
 * Checks second-order filter sections, their two-lane forms, the fast pow and tanh, and the
 * double-rate frame that splits its input into chunks and computes an output gain. Sections and
 * math functions are held to closed formulas or the standard library within a tolerance, while the
 * two-lane and block forms must equal their one-at-a-time counterparts exactly. Those exact
 * comparisons depend on state: both sides start fresh with the same settings and take the same
 * samples in the same order.
 */
#include "framework/dsp/Oversampled2x.h"
#include "framework/dsp/BiquadPair.h"
#include "framework/dsp/CookbookBiquad.h"
#include "framework/dsp/FastMath.h"
#include "framework/dsp/KWeightingFilter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

#include "FilterResponse.h"

namespace {

using orv::test::biquadMag;

TEST(CookbookBiquad, SectionsHaveTheirQAtTheCornerAndTheAllpassIsFlat) {
    const double rate = 96000.0;
    EXPECT_NEAR(biquadMag(orv::cookbook::lowPass(7200.0, 0.62, rate), 7200.0, rate), 0.62, 1e-12);
    // A 12 Hz corner at 96 kHz puts the poles very close to z = 1, where the terms of the response
    // nearly cancel, so rounding weighs more than at 7200 Hz and the tolerance is wider.
    EXPECT_NEAR(biquadMag(orv::cookbook::highPass(12.0, 0.6, rate), 12.0, rate), 0.6, 1e-9);
    EXPECT_NEAR(biquadMag(orv::cookbook::lowPass(7200.0, 0.62, rate), 0.0, rate), 1.0, 1e-12);
    for (double f : {50.0, 650.0, 5000.0, 40000.0})
        EXPECT_NEAR(biquadMag(orv::cookbook::allPass(650.0, 0.6, rate), f, rate), 1.0, 1e-12);
}

TEST(CookbookBiquad, CornersAboveNyquistAreHeldBelowIt) {
    // 9 kHz at an 8 kHz rate and 5.8 kHz at 11.025 kHz would put a pole outside the unit circle.
    for (const orv::Biquad& q : {orv::cookbook::highPass(9000.0, 0.7071, 8000.0),
                                 orv::cookbook::allPass(5800.0, 0.6, 11025.0),
                                 orv::cookbook::lowPass(16000.0, 0.62, 16000.0)}) {
        // a2 is the product of the two poles. Taken as given, 5.8 kHz at 11.025 kHz has w0 just
        // past pi, so sin(w0) is about -0.163, alpha about -0.136 and a2 about 1.136 / 0.864 =
        // 1.31.
        EXPECT_LT(std::fabs(q.a2), 1.0);
        // One sum covers four coefficients, because an infinity or NaN in any term leaves the sum
        // non-finite.
        EXPECT_TRUE(std::isfinite(q.b0 + q.b1 + q.b2 + q.a1));
    }
    // From 0.49 of the rate down nothing changes.
    const orv::Biquad q = orv::cookbook::highPass(9000.0, 0.7071, 44100.0);
    // 9000 / 44100 is about 0.204, well under 0.49, so the plain formulas must hold. 1.4142 is 2Q,
    // and dividing by 1 + alpha normalises the section to a0 = 1.
    const double w0 = 2 * std::numbers::pi * 9000.0 / 44100.0, alpha = std::sin(w0) / 1.4142;
    EXPECT_NEAR(q.a2, (1 - alpha) / (1 + alpha), 1e-12);
    EXPECT_NEAR(q.b1, -(1 + std::cos(w0)) / (1 + alpha), 1e-12);
}

TEST(BiquadPair, EachLaneIsTheSingleSectionAndTheWeightingFilter) {
    orv::BiquadPair<> pair;
    pair.setCoefs(orv::cookbook::lowPass(3000.0, 0.7, 48000.0));
    orv::KWeightingPair kwPair;
    kwPair.design(96000.0);
    orv::KWeightingFilter kw0, kw1;
    kw0.design(96000.0);
    kw1.design(96000.0);
    // Two state values per lane, carried from sample to sample and starting at zero.
    double s[2][2] = {};
    for (int i = 0; i < 500; ++i) {
        // The lanes get different signals, so swapped or mixed lanes would show up.
        const float a = static_cast<float>(std::sin(0.1 * i)),
                    b = static_cast<float>(0.3 * std::cos(0.77 * i));
        const orv::Double2 y = pair.process(orv::Double2{a, b});
        ASSERT_EQ(y[0], pair.coefs().process(a, s[0][0], s[0][1]));
        ASSERT_EQ(y[1], pair.coefs().process(b, s[1][0], s[1][1]));
        const orv::Double2 k = kwPair.process(orv::Double2{a, b});
        ASSERT_EQ(k[0], kw0.process(a));
        ASSERT_EQ(k[1], kw1.process(b));
    }
}

TEST(FastMath, TanhAndPowAccuracy) {
    double worstPow = 0.0;
    // A geometric sweep gives each decade about the same number of points, and the error is
    // relative, so tiny results count as much as large ones.
    for (double x = 1e-6; x < 1e4; x *= 1.0137)
        worstPow =
            std::max(worstPow,
                     std::fabs(orv::powApprox(static_cast<float>(x), 0.7f) / std::pow(x, 0.7) - 1));
    EXPECT_LT(worstPow, 1e-5);
    EXPECT_EQ(orv::powApprox(0.0f, 0.7f), 0.0f);
    // std::pow would return NaN for this negative base; the approximation returns 0.
    EXPECT_EQ(orv::powApprox(-1.0f, 0.7f), 0.0f);

    double worst = 0.0;
    for (double x = -12.0; x <= 12.0; x += 0.00137) {
        const double t = std::tanh(x);
        // The floor on the divisor keeps the relative error defined should t be 0.
        worst = std::max(worst, std::fabs(orv::tanhApprox(static_cast<float>(x)) - t) /
                                    std::max(std::fabs(t), 1e-30));
    }
    EXPECT_LT(worst, 1e-6);
    EXPECT_EQ(orv::tanhApprox(0.0f), 0.0f);
    EXPECT_EQ(orv::tanhApprox(1e-20f), 1e-20f);
    EXPECT_EQ(orv::tanhApprox(100.0f), 1.0f);
    EXPECT_TRUE(std::isnan(orv::tanhApprox(std::numeric_limits<float>::quiet_NaN())));
}

TEST(Oversampled2x, ChunksGuardTheInputAndTheOutputGainFollowsAutoGain) {
    orv::Oversampled2x frame;
    frame.prepare(48000.0f);
    std::vector<float> a(70, 0.5f), b(70, -0.5f);
    a[40] = std::numeric_limits<float>::quiet_NaN();
    b[3] = std::numeric_limits<float>::infinity();
    const float* in[2] = {a.data(), b.data()};
    std::vector<int> lengths;
    frame.forEachChunk(in, 2, 70, [&](int start, int length) {
        lengths.push_back(length);
        for (int k = 0; k < length; ++k) {
            // start + k is the position in the whole input: sample 40 is k = 8 of the second
            // chunk. A bad sample is zeroed in its own channel only.
            const bool bad0 = start + k == 40, bad1 = start + k == 3;
            ASSERT_EQ(frame.chunkIn[0][k], bad0 ? 0.0f : 0.5f);
            ASSERT_EQ(frame.chunkIn[1][k], bad1 ? 0.0f : -0.5f);
        }
    });
    EXPECT_EQ(lengths, (std::vector<int>{32, 32, 6}));

    // Off: the make-up stays at 0 dB and LEVEL OUT applies. On, with an output 6 dB louder than
    // its reference: the make-up settles at -6 dB and also takes back the input gain.
    const orv::Double2 ref{0.1, 0.1}, louder{0.2, 0.2};
    EXPECT_NEAR(frame.outputGain(ref, louder, 2, false, 3.0f, -6.0f), std::pow(10.0, -6.0 / 20),
                1e-6);
    float gain = 0.0f;
    for (int i = 0; i < 4 * 96000; ++i) {
        const double s = std::sin(2 * std::numbers::pi * 1000.0 * i / 96000.0);
        gain = frame.outputGain(ref * s, louder * s, 2, true, 3.0f, -6.0f);
    }
    EXPECT_NEAR(frame.autoGain.makeupDb, -20 * std::log10(2.0), 0.05);
    // About -6.02 - 3 = -9.02 dB: with auto gain on, the -6 dB of LEVEL OUT does not enter the
    // result.
    EXPECT_NEAR(20 * std::log10(gain), frame.autoGain.makeupDb - 3.0, 1e-4);
    frame.reset();
    EXPECT_EQ(frame.autoGain.makeupDb, 0.0f);
    EXPECT_FALSE(frame.primed);
}

TEST(Oversampled2x, OutputGainsOverARunAreThePerSampleGains) {
    // A run of a chunk's length with the gate opening part-way, auto gain on and off, stereo and
    // mono: each gain has the bits of the per-sample call on a frame in the same state, from the
    // samples in double pairs and from the same samples as interleaved floats.
    for (const bool autoOn : {true, false})
        for (const int channels : {2, 1}) {
            // One frame per form, since each call advances the frame's state and that state
            // carries over into the next block.
            orv::Oversampled2x run, interleaved, step;
            run.prepare(48000.0f);
            interleaved.prepare(48000.0f);
            step.prepare(48000.0f);
            constexpr int kLen = orv::Oversampled2x::kChunk2x;
            std::vector<orv::Double2> ref(kLen), out(kLen);
            std::vector<float> refFloats(2 * kLen), outFloats(2 * kLen);
            std::vector<float> gains(kLen), interleavedGains(kLen);
            for (int block = 0; block < 3; ++block) {
                for (int n = 0; n < kLen; ++n) {
                    const double t = (block * kLen + n) / 96000.0;
                    // The amplitude ramps from silence to full over the first 2 ms, which is 192
                    // samples at 96 kHz.
                    const double s =
                        std::min(1.0, t * 500.0) * std::sin(2 * std::numbers::pi * 900.0 * t);
                    // Rounding to float values first makes the casts below exact; otherwise the
                    // interleaved input would differ from the pairs in its low bits.
                    ref[n] = orv::roundToFloat(orv::Double2{0.1 * s, -0.07 * s});
                    out[n] = orv::roundToFloat(orv::Double2{0.25 * s, -0.2 * s});
                    for (int c = 0; c < 2; ++c) {
                        // Frame n sits at 2n and 2n + 1, and the buffer keeps that layout when
                        // only one channel is processed.
                        refFloats[2 * n + c] = static_cast<float>(ref[n][c]);
                        outFloats[2 * n + c] = static_cast<float>(out[n][c]);
                    }
                }
                run.outputGains(ref.data(), out.data(), kLen, channels, autoOn, 4.0f, -2.5f,
                                gains.data());
                interleaved.outputGains(refFloats.data(), outFloats.data(), kLen, channels, autoOn,
                                        4.0f, -2.5f, interleavedGains.data());
                for (int n = 0; n < kLen; ++n) {
                    const float expected =
                        step.outputGain(ref[n], out[n], channels, autoOn, 4.0f, -2.5f);
                    ASSERT_EQ(gains[n], expected) << "block " << block << " sample " << n;
                    ASSERT_EQ(interleavedGains[n], expected)
                        << "interleaved, block " << block << " sample " << n;
                }
            }
        }
}

} // namespace
