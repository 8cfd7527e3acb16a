#include "framework/dsp/FirOversampler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

namespace {

// Reference design in double: Kaiser-windowed sinc, normalised to unit sum.
std::vector<double> referenceTaps(int tapsPerPhase, double cutoff, double beta, int L) {
    const int n = L * tapsPerPhase + 1;
    const double fc = 0.5 / L * cutoff;
    const double centre = (n - 1) / 2.0;
    std::vector<double> h(static_cast<size_t>(n));
    double sum = 0.0;
    for (int i = 0; i < n; ++i) {
        const double d = i - centre;
        const double sinc =
            d == 0.0 ? 2.0 * fc
                     : std::sin(2.0 * std::numbers::pi * fc * d) / (std::numbers::pi * d);
        const double t = 2.0 * i / (n - 1) - 1.0;
        const double window = std::cyl_bessel_i(0.0, beta * std::sqrt(std::max(0.0, 1.0 - t * t))) /
                              std::cyl_bessel_i(0.0, beta);
        h[static_cast<size_t>(i)] = sinc * window;
        sum += sinc * window;
    }
    for (double& v : h)
        v /= sum;
    return h;
}

struct Case {
    int factor;
    int taps;
    int ringSize;
};

// Checks one instance at one factor: size of the design, symmetry, unit DC
// gain, coefficients against the reference, the up-plus-down impulse response
// (band-limited, exactly TapsPerPhase samples late) and DC through both paths.
template <class Os> void checkInstance(const Case& c, double i0Literal) {
    SCOPED_TRACE(testing::Message() << "taps per phase " << Os::kTapsPerPhase << ", cut-off "
                                    << Os::kCutoff << ", factor " << c.factor);
    constexpr int T = Os::kTapsPerPhase;
    const int L = c.factor;
    EXPECT_NEAR(Os::kI0Beta, i0Literal, 1e-12 * i0Literal);

    Os os;
    os.design(L);
    ASSERT_EQ(os.factor, L);
    ASSERT_EQ(os.numTaps, c.taps);
    ASSERT_EQ(os.coefs.size(), static_cast<size_t>(L * (T + 1)));
    ASSERT_EQ(static_cast<int>(os.ring.size()), 2 * c.ringSize); // held twice over
    EXPECT_EQ(os.ringMask, c.ringSize - 1);

    const std::vector<double> h = referenceTaps(T, Os::kCutoff, Os::kBeta, L);
    const int n = c.taps;
    double sum = 0.0;
    for (int i = 0; i < n; ++i) {
        sum += os.coefs[i];
        EXPECT_NEAR(os.coefs[i], h[i], 2e-7) << "tap " << i;
        EXPECT_NEAR(os.coefs[i], os.coefs[n - 1 - i], 2e-8) << "tap " << i;
    }
    for (size_t i = n; i < os.coefs.size(); ++i)
        EXPECT_EQ(os.coefs[i], 0.0f);
    EXPECT_NEAR(sum, 1.0, 1e-6);

    // Impulse through up and down: y[m] = L * sum_j h[j] h[m L - j].
    std::vector<float> buf(static_cast<size_t>(L));
    const int frames = 2 * T + 8;
    double peak = 0.0;
    int peakAt = -1;
    for (int m = 0; m < frames; ++m) {
        os.up(m == 0 ? 1.0f : 0.0f, buf.data());
        const double y = os.down(buf.data());
        double expected = 0.0;
        for (int j = 0; j < n; ++j) {
            const int k = m * L - j;
            if (k >= 0 && k < n) expected += h[j] * h[k];
        }
        expected *= L;
        EXPECT_NEAR(y, expected, 2e-6) << "output " << m;
        if (std::fabs(y) > peak) {
            peak = std::fabs(y);
            peakAt = m;
        }
    }
    EXPECT_EQ(peakAt, T);

    // DC: each phase of up settles to L * (sum of that phase's taps), and up
    // plus down to the matching weighted sum; all within the stop band of 1.
    os.design(L);
    std::vector<double> phaseGain(static_cast<size_t>(L), 0.0);
    for (int i = 0; i < n; ++i)
        phaseGain[i % L] += L * h[i];
    double downGain = 0.0;
    for (int j = 0; j < n; ++j)
        downGain += h[j] * phaseGain[(L - j % L) % L];
    float y = 0.0f;
    for (int m = 0; m < 2 * T + 4; ++m) {
        os.up(1.0f, buf.data());
        y = os.down(buf.data());
    }
    for (int k = 0; k < L; ++k) {
        EXPECT_NEAR(buf[k], phaseGain[k], 2e-6) << "phase " << k;
        EXPECT_NEAR(buf[k], 1.0, 1e-3) << "phase " << k;
    }
    EXPECT_NEAR(y, downGain, 2e-6);
    EXPECT_NEAR(y, 1.0, 1e-3);
}

TEST(FirOversampler, MasteringInstance) {
    using Os = orv::FirOversamplerT<96, 945, 900>;
    for (const Case& c : {Case{2, 193, 512}, Case{4, 385, 1024}})
        checkInstance<Os>(c, 1093.5883545113745);
}

TEST(FirOversampler, CleanLimiterInstance) {
    using Os = orv::FirOversamplerT<32, 920, 900>;
    checkInstance<Os>({4, 129, 512}, 1093.5883545113745);
}

TEST(FirOversampler, SoftClipperInstance) {
    using Os = orv::FirOversamplerT<32, 1005, 700>;
    for (const Case& c : {Case{2, 65, 256}, Case{4, 129, 512}, Case{8, 257, 1024}})
        checkInstance<Os>(c, 168.59390851028974);
}

// A new design starts from silence whatever ran before, also at another factor.
TEST(FirOversampler, RedesignClearsState) {
    orv::FirOversamplerT<32, 1005, 700> os;
    os.design(2);
    float buf[8];
    for (int m = 0; m < 50; ++m) {
        os.up(std::sin(0.3f * m), buf);
        os.down(buf);
    }
    os.design(8);
    for (int m = 0; m < 100; ++m) {
        os.up(0.0f, buf);
        for (float v : buf)
            ASSERT_EQ(v, 0.0f);
        ASSERT_EQ(os.down(buf), 0.0f);
    }
}

// A windowed sinc passes half the amplitude at its cut-off: the wide instance
// cuts off above the base Nyquist frequency, the two others below it.
TEST(FirOversampler, CutoffAroundBaseNyquist) {
    auto gainAt = [](const auto& os, double cyclesPerOversample) {
        std::complex<double> acc = 0.0;
        for (int i = 0; i < os.numTaps; ++i)
            acc += static_cast<double>(os.coefs[i]) *
                   std::polar(1.0, -2.0 * std::numbers::pi * cyclesPerOversample * i);
        return std::abs(acc);
    };
    orv::FirOversamplerT<32, 1005, 700> wide;
    orv::FirOversamplerT<32, 920, 900> clean;
    orv::FirOversamplerT<96, 945, 900> mastering;
    wide.design(2);
    clean.design(2);
    mastering.design(2);
    const double nyquist = 0.25; // base Nyquist in cycles per 2x sample
    EXPECT_GT(gainAt(wide, nyquist), 0.5);
    EXPECT_LT(gainAt(clean, nyquist), 0.5);
    EXPECT_LT(gainAt(mastering, nyquist), 0.5);
    EXPECT_NEAR(gainAt(wide, nyquist * 1.005), 0.5, 0.02);
    EXPECT_NEAR(gainAt(clean, nyquist * 0.92), 0.5, 0.02);
    EXPECT_NEAR(gainAt(mastering, nyquist * 0.945), 0.5, 0.02);
}

} // namespace

// Two channels' oversamplers stepped in turn, block by block as the engines run them, give bit for
// bit what each gives alone: nothing is shared between them.
TEST(FirOversampler, ChannelsInTurnMatchSeparateChannels) {
    using Os = orv::FirOversamplerT<96, 945, 900>;
    constexpr int kLen = 5;
    for (int factor : {2, 4}) {
        Os turnA, turnB, aloneA, aloneB;
        for (Os* os : {&turnA, &turnB, &aloneA, &aloneB})
            os->design(factor);
        float xa[kLen], xb[kLen], ta[kLen * 4], tb[kLen * 4], sa[kLen * 4], sb[kLen * 4];
        for (int m = 0; m < 300; m += kLen) {
            for (int i = 0; i < kLen; ++i) {
                xa[i] = std::sin(0.37f * (m + i));
                xb[i] = std::cos(0.11f * (m + i) * (m + i));
            }
            turnA.upBlock(xa, kLen, ta);
            turnB.upBlock(xb, kLen, tb);
            for (int i = 0; i < kLen; ++i) {
                aloneA.up(xa[i], sa + i * factor);
                aloneB.up(xb[i], sb + i * factor);
            }
            for (int k = 0; k < kLen * factor; ++k) {
                ASSERT_EQ(ta[k], sa[k]) << factor << " " << m;
                ASSERT_EQ(tb[k], sb[k]) << factor << " " << m;
            }
        }
    }
}

// Blocks of any length up to kBlock give bit for bit what the same samples give one call at a
// time, at every factor in use: the rings hold a whole block written ahead of its filtering.
TEST(FirOversampler, BlocksMatchSingleCalls) {
    auto check = [](auto blockOs, int factor) {
        using Os = decltype(blockOs);
        SCOPED_TRACE(testing::Message()
                     << "taps per phase " << Os::kTapsPerPhase << ", factor " << factor);
        Os single;
        single.design(factor);
        blockOs.design(factor);
        std::vector<float> x(Os::kBlock), up(Os::kBlock * factor), upSingle(factor);
        std::vector<float> y(Os::kBlock);
        int m = 0;
        for (int n : {1, Os::kBlock, 7, Os::kBlock, 3, Os::kBlock - 1, Os::kBlock}) {
            for (int i = 0; i < n; ++i)
                x[i] = std::sin(0.37f * (m + i)) + 0.5f * std::cos(0.011f * (m + i) * (m + i));
            blockOs.upBlock(x.data(), n, up.data());
            blockOs.downBlock(up.data(), n, y.data());
            for (int i = 0; i < n; ++i, ++m) {
                single.up(x[i], upSingle.data());
                for (int k = 0; k < factor; ++k)
                    ASSERT_EQ(up[i * factor + k], upSingle[k]) << "sample " << m << " phase " << k;
                ASSERT_EQ(y[i], single.down(up.data() + i * factor)) << "sample " << m;
            }
        }
    };
    for (int factor : {2, 4})
        check(orv::FirOversamplerT<96, 945, 900>{}, factor);
    check(orv::FirOversamplerT<32, 920, 900>{}, 4);
    for (int factor : {2, 4, 8})
        check(orv::FirOversamplerT<32, 1005, 700>{}, factor);
}
