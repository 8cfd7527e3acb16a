#include "framework/dsp/FirOversampler.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <complex>
#include <limits>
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
    // The decimator keeps the filter's span of input and room for a block after it.
    EXPECT_GE(static_cast<int>(os.ring.size()), c.taps - 1 + L * Os::kBlock);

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
    for (const Case& c : {Case{2, 193}, Case{4, 385}})
        checkInstance<Os>(c, 1093.5883545113745);
}

TEST(FirOversampler, CleanLimiterInstance) {
    using Os = orv::FirOversamplerT<32, 920, 900>;
    checkInstance<Os>({4, 129}, 1093.5883545113745);
}

TEST(FirOversampler, SoftClipperInstance) {
    using Os = orv::FirOversamplerT<32, 1005, 700>;
    for (const Case& c : {Case{2, 65}, Case{4, 129}, Case{8, 257}})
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

namespace {

// One output of a symmetric or plain run in the oversampler's fixed order, in float: sixteen
// partial sums (partial l the products c[j] * v(j) for j = l mod 16, in increasing j), then
// s_l = partial l + partial l + 8, then ((s0 + s4) + (s2 + s6)) + ((s1 + s5) + (s3 + s7)).
template <class Value> float orderedSum(const std::vector<float>& c, Value v) {
    float p[16] = {};
    for (size_t j = 0; j < c.size(); ++j) {
        const float product = c[j] * v(static_cast<int>(j));
        p[j % 16] = p[j % 16] + product;
    }
    float s[8];
    for (int l = 0; l < 8; ++l)
        s[l] = p[l] + p[l + 8];
    return ((s[0] + s[4]) + (s[2] + s[6])) + ((s[1] + s[5]) + (s[3] + s[7]));
}

std::vector<float> padded(std::vector<float> c) {
    c.resize(static_cast<size_t>(orv::fir::paddedLength(static_cast<int>(c.size()))), 0.0f);
    return c;
}

unsigned bits(float v) {
    return std::bit_cast<unsigned>(v);
}

} // namespace

// Blocks of every length, one call at a time and across the moves of the stored input, give to
// the bit the outputs of that order, taken sample by sample from the design's taps: the folded
// phases and the decimator add the mirrored samples before the multiply, then their centre tap,
// and the interpolator's gain comes last. Magnitudes spread over several decades make any other
// order of the sums show. The calls go one sample at a time, as blocks, or through the rows
// (upRows, the decimator's input written over the interpolator's output in place, downRows), so
// that each form follows the others'. The rows also take calls too short for a group of lanes
// and groups left with one to three lanes, and single calls come between them, which first bring
// the decimator's ring up from the rows where those left it behind. No call writes past its own
// outputs.
TEST(FirOversampler, OutputsFollowTheFixedSummationOrder) {
    auto check = [](auto os, int L) {
        using Os = decltype(os);
        constexpr int T = Os::kTapsPerPhase;
        SCOPED_TRACE(testing::Message() << "taps per phase " << T << ", factor " << L);
        os.design(L);
        const std::vector<float>& h = os.coefs;
        const int numTaps = os.numTaps;

        // Phase k's taps for the sample j back: h[j L + k].
        auto phase = [&](int k, int count) {
            std::vector<float> c;
            for (int j = 0; j < count; ++j)
                c.push_back(h[static_cast<size_t>(j * L + k)]);
            return c;
        };
        const std::vector<float> fold0 = padded(phase(0, (T + 1) / 2));
        const float centre0 = T % 2 == 0 ? h[static_cast<size_t>(T / 2 * L)] : 0.0f;
        const std::vector<float> foldMid = padded(phase(L / 2, T / 2));
        const float centreMid = T % 2 == 1 ? h[static_cast<size_t>(L / 2 + T / 2 * L)] : 0.0f;
        const std::vector<float> foldDown =
            padded(std::vector<float>(h.begin(), h.begin() + numTaps / 2));
        const float centreDown = h[static_cast<size_t>(numTaps / 2)];

        std::vector<float> x, u; // base-rate input and decimator input, from the start
        auto at = [](const std::vector<float>& s, int i) { return i < 0 ? 0.0f : s[i]; };
        // Silence as -0 first: its sums are zeros whose sign shows in the bits.
        unsigned seed = 12345;
        int count = 0;
        auto next = [&] {
            if (++count <= 600) return -0.0f;
            seed = seed * 1664525u + 1013904223u;
            const float r = static_cast<float>(seed >> 8) / 16777216.0f - 0.5f;
            return r * std::pow(10.0f, static_cast<float>(static_cast<int>(seed % 7u)) - 3.0f);
        };

        std::vector<float> in(Os::kBlock), up(Os::kBlock * L), down(Os::kBlock * L), y(Os::kBlock);
        const float gain = static_cast<float>(L);
        enum Form { kSingles, kBlocks, kRows };
        constexpr struct {
            int n;
            Form form;
        } calls[] = {
            {32, kRows},   {32, kBlocks}, {32, kRows},   {32, kBlocks}, {32, kRows},
            {1, kSingles}, {32, kBlocks}, {7, kRows},    {5, kBlocks},  {8, kRows},
            {31, kBlocks}, {4, kRows},    {3, kBlocks},  {16, kRows},   {9, kBlocks},
            {32, kRows},   {2, kBlocks},  {32, kRows},   {32, kBlocks}, {12, kRows},
            {32, kBlocks}, {1, kSingles}, {1, kSingles}, {32, kRows},   {32, kBlocks},
            {29, kRows},   {1, kRows},    {2, kRows},    {3, kRows},    {1, kSingles},
            {3, kRows},    {1, kSingles}, {17, kRows},   {3, kSingles}, {2, kRows},
            {1, kSingles}, {11, kRows},   {2, kBlocks},  {26, kRows},   {1, kSingles},
            {19, kRows},   {32, kBlocks}, {1, kRows},    {1, kSingles}, {25, kRows},
            {1, kSingles}, {18, kRows},   {27, kRows},
        };
        // Past a call's outputs, what was there before it.
        const float unwritten = std::numeric_limits<float>::quiet_NaN();
        for (const auto [n, form] : calls) {
            const int t0 = static_cast<int>(x.size());
            for (int i = 0; i < n; ++i)
                x.push_back(in[i] = next());
            for (int i = 0; i < n * L; ++i)
                u.push_back(down[i] = next());
            std::fill(up.begin(), up.end(), unwritten);
            std::fill(y.begin(), y.end(), unwritten);
            if (form == kSingles) {
                for (int i = 0; i < n; ++i) {
                    os.up(in[i], up.data() + i * L);
                    y[i] = os.down(down.data() + i * L);
                }
            } else if (form == kRows) {
                float* const rows = os.upRows(in.data(), n);
                for (int i = 0; i < n; ++i)
                    for (int k = 0; k < L; ++k) {
                        up[i * L + k] = rows[k * os.rowStride + i];
                        rows[k * os.rowStride + i] = down[i * L + k];
                    }
                os.downRows(n, y.data());
            } else {
                os.upBlock(in.data(), n, up.data());
                os.downBlock(down.data(), n, y.data());
            }
            for (int i = n * L; i < Os::kBlock * L; ++i)
                ASSERT_TRUE(std::isnan(up[i])) << "phase output " << i << " of a call of " << n;
            for (int i = n; i < Os::kBlock; ++i)
                ASSERT_TRUE(std::isnan(y[i])) << "output " << i << " of a call of " << n;
            for (int i = 0; i < n; ++i) {
                const int t = t0 + i;
                for (int k = 0; k < L; ++k) {
                    float expected;
                    if (k == 0) {
                        expected =
                            orderedSum(fold0,
                                       [&](int j) { return at(x, t - j) + at(x, t - T + j); }) +
                            centre0 * at(x, t - T / 2);
                    } else if (2 * k == L) {
                        expected =
                            orderedSum(foldMid,
                                       [&](int j) { return at(x, t - j) + at(x, t - T + 1 + j); }) +
                            centreMid * at(x, t - (T - 1) / 2);
                    } else {
                        expected =
                            orderedSum(padded(phase(k, T)), [&](int j) { return at(x, t - j); });
                    }
                    expected = gain * expected;
                    ASSERT_EQ(bits(up[i * L + k]), bits(expected))
                        << "sample " << t << " phase " << k;
                }
                const int m = t * L;
                const float expected =
                    orderedSum(foldDown,
                               [&](int j) { return at(u, m - j) + at(u, m - (numTaps - 1) + j); }) +
                    centreDown * at(u, m - numTaps / 2);
                ASSERT_EQ(bits(y[i]), bits(expected)) << "sample " << t;
            }
        }
    };
    check(orv::FirOversamplerT<96, 945, 900>{}, 2);
    check(orv::FirOversamplerT<32, 920, 900>{}, 4);
    for (int factor : {2, 3, 4, 8})
        check(orv::FirOversamplerT<32, 1005, 700>{}, factor);
}

// Two channels' oversamplers filtered in one call (upBlockPair) give each channel, to the bit, what
// its own upBlock gives, in blocks of every length (groups of lanes, lanes left over, samples left
// to the one-output form) and at every factor, the ones filtered side by side and the others.
// Zeros first, then magnitudes spread over several decades, so that a zero's sign or any other
// order of the sums shows; the channels differ, so that reading the other channel's samples shows.
// No call writes past its own outputs.
TEST(FirOversampler, PairCallsMatchEachChannelsOwnCalls) {
    auto check = [](auto pairOs, int factor) {
        using Os = decltype(pairOs);
        SCOPED_TRACE(testing::Message()
                     << "taps per phase " << Os::kTapsPerPhase << ", factor " << factor);
        Os pair[2], own[2];
        for (Os* os : {&pair[0], &pair[1], &own[0], &own[1]})
            os->design(factor);
        constexpr int kCalls[] = {32, 32, 32, 32, 32, 32, 32, 1,  7,  31, 4,  3,  8,
                                  9,  12, 13, 2,  29, 27, 5,  16, 32, 1,  32, 11, 32};
        int total = 0;
        for (int n : kCalls)
            total += n;
        // Each channel's input: zeros, then magnitudes spread over several decades. Around one
        // sample t (100 for channel 0, 170 for channel 1) the zeros' signs make every product of
        // phase 0 at t a -0 (-0 under a positive tap, +0 under a negative one), so that only the
        // outputs' last +0 makes that output +0, as the one-output form gives it.
        std::vector<float> seq[2];
        unsigned seed = 777;
        const int T = Os::kTapsPerPhase;
        for (int c = 0; c < 2; ++c) {
            seq[c].assign(static_cast<size_t>(total), -0.0f);
            const int t = 100 + 70 * c;
            for (int j = 0; j < T / 2; ++j) {
                const float zero =
                    pair[0].coefs[static_cast<size_t>(j * factor)] > 0.0f ? -0.0f : 0.0f;
                seq[c][static_cast<size_t>(t - j)] = zero;
                seq[c][static_cast<size_t>(t - T + j)] = zero;
            }
            for (int i = 200; i < total; ++i) {
                seed = seed * 1664525u + 1013904223u;
                const float r = static_cast<float>(seed >> 8) / 16777216.0f - 0.5f;
                seq[c][static_cast<size_t>(i)] =
                    r * std::pow(10.0f, static_cast<float>(static_cast<int>(seed % 7u)) - 3.0f);
            }
        }
        const float unwritten = std::numeric_limits<float>::quiet_NaN();
        const int width = Os::kBlock * factor;
        std::vector<float> x[2], got[2], want[2];
        for (int c = 0; c < 2; ++c) {
            x[c].resize(Os::kBlock);
            got[c].resize(static_cast<size_t>(width));
            want[c].resize(static_cast<size_t>(width));
        }
        int m = 0;
        for (int n : kCalls) {
            for (int c = 0; c < 2; ++c) {
                for (int i = 0; i < n; ++i)
                    x[c][i] = seq[c][static_cast<size_t>(m + i)];
                std::fill(got[c].begin(), got[c].end(), unwritten);
                own[c].upBlock(x[c].data(), n, want[c].data());
            }
            Os::upBlockPair(pair[0], pair[1], x[0].data(), x[1].data(), n, got[0].data(),
                            got[1].data());
            for (int c = 0; c < 2; ++c) {
                for (int k = 0; k < n * factor; ++k)
                    ASSERT_EQ(bits(got[c][k]), bits(want[c][k]))
                        << "channel " << c << ", output " << k << " of a call of " << n << " after "
                        << m << " samples";
                for (int k = n * factor; k < width; ++k)
                    ASSERT_TRUE(std::isnan(got[c][k]))
                        << "channel " << c << ", output " << k << " of a call of " << n;
            }
            m += n;
        }
    };
    for (int factor : {2, 4})
        check(orv::FirOversamplerT<96, 945, 900>{}, factor);
    check(orv::FirOversamplerT<32, 920, 900>{}, 4);
    for (int factor : {2, 3, 8})
        check(orv::FirOversamplerT<32, 1005, 700>{}, factor);
}
