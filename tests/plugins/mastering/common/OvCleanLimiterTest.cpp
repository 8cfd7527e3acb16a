#include "plugins/mastering/common/OvCleanLimiter.h"

#include "LimiterReference.h"
#include "tools/AllocationCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>
#include <random>
#include <vector>

using namespace masteringtest;

namespace {

// Runs a stereo signal through a prepared limiter and returns channel 0's output: frame by frame,
// or `block` frames per tickBlock() call when block is above 1.
std::vector<float> limit(orv::OvCleanLimiter& lim, const std::vector<float>& x, float ceilingDb,
                         const std::function<float(std::size_t)>& gainIn = {}, int block = 1) {
    std::vector<float> y(x.size());
    if (block > 1) {
        for (std::size_t at = 0; at < x.size(); at += block) {
            const int len = static_cast<int>(std::min<std::size_t>(block, x.size() - at));
            float rows[2][orv::OvCleanLimiter::kBlock], gains[orv::OvCleanLimiter::kBlock];
            float gainOut[orv::OvCleanLimiter::kBlock];
            for (int i = 0; i < len; ++i) {
                rows[0][i] = rows[1][i] = x[at + i];
                gains[i] = gainIn ? gainIn(at + i) : 1.0f;
            }
            float* frames[2] = {rows[0], rows[1]};
            lim.tickBlock(frames, 2, len, ceilingDb, gains, gainOut);
            std::copy(rows[0], rows[0] + len, y.begin() + static_cast<std::ptrdiff_t>(at));
        }
        return y;
    }
    for (std::size_t i = 0; i < x.size(); ++i) {
        float frame[2] = {x[i], x[i]};
        lim.tick(frame, 2, ceilingDb, gainIn ? gainIn(i) : 1.0f);
        y[i] = frame[0];
    }
    return y;
}

} // namespace

TEST(OvCleanLimiter, LookAheadAndLatencyFollowTheRate) {
    for (double rate : {2000.0, 2999.0, 3400.0, 44100.0, 48000.0, 96000.0, 192000.0, 340000.0,
                        341000.0, 768000.0}) {
        SCOPED_TRACE(rate);
        orv::OvCleanLimiter lim;
        lim.prepare(static_cast<float>(rate), 0.0015f);
        const int d = lookAheadSamples(rate);
        EXPECT_EQ(lim.lookAhead, d);
        EXPECT_EQ(lim.smoothLen1, d / 2);
        EXPECT_EQ(lim.smoothLen2, d - d / 2 + 1);
        EXPECT_EQ(lim.latency(), d + 35);
    }
    orv::OvCleanLimiter lim;
    lim.prepare(44100.0f, 0.0015f);
    EXPECT_EQ(lim.latency(), 101);
}

TEST(OvCleanLimiter, WindowMinimumMatchesADequeExactly) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> u(-30.0f, 0.0f);
    for (int n : {1, 4, 72, 512}) {
        SCOPED_TRACE(n);
        orv::SlidingMinimum<512> ring;
        ring.setWindow(n);
        DequeMinimum ref(n);
        // Pushed one at a time and in runs of several lengths, some across a segment's end.
        const int runs[] = {1, 5, 32, 1, 17, 37};
        for (int i = 0, r = 0; i < 20000; r = (r + 1) % 6) {
            float v[37], m[37];
            const int len = std::min(runs[r], 20000 - i);
            for (int j = 0; j < len; ++j) {
                // Runs of rising and falling values stress both ends of the queue.
                const int k = i + j;
                v[j] = k % 1500 < 700 ? -30.0f + 0.04f * (k % 700) : u(rng);
            }
            if (len == 1)
                m[0] = ring.push(v[0]);
            else
                ring.pushBlock(v, m, len);
            for (int j = 0; j < len; ++j, ++i)
                ASSERT_EQ(m[j], static_cast<float>(ref.push(v[j]))) << i;
        }
    }
}

// Quiet audio passes unchanged apart from the delay; a step of the caller's gain lands on the
// output together with the sample that was current when it changed. Frame by frame and in
// blocks, with the usual look-ahead and with the shortest, whose delay is shorter than a block.
TEST(OvCleanLimiter, CallerGainIsDelayedWithTheAudio) {
    struct Case {
        float lookAheadSeconds;
        int block;
    };
    for (const Case& c : {Case{0.0015f, 1}, Case{0.0015f, orv::OvCleanLimiter::kBlock},
                          Case{0.00008f, orv::OvCleanLimiter::kBlock}, Case{0.00008f, 13}}) {
        SCOPED_TRACE(testing::Message() << c.lookAheadSeconds << " s, blocks of " << c.block);
        orv::OvCleanLimiter lim;
        lim.prepare(48000.0f, c.lookAheadSeconds);
        const int latency = lim.latency();
        std::vector<float> x(4000);
        for (std::size_t i = 0; i < x.size(); ++i)
            x[i] = static_cast<float>(0.3 * std::sin(2 * std::numbers::pi * 440 * i / 48000.0));
        const std::size_t step = 2000;
        const auto y = limit(
            lim, x, -1.0f, [&](std::size_t i) { return i < step ? 1.0f : 0.5f; }, c.block);
        for (std::size_t i = latency; i < x.size(); ++i) {
            const double g = i < step + latency ? 1.0 : 0.5;
            ASSERT_NEAR(y[i], g * x[i - latency], 2e-6) << i;
        }
        EXPECT_EQ(lim.gainLin, 1.0f);
    }
}

TEST(OvCleanLimiter, NoSampleExceedsTheCeiling) {
    std::mt19937 rng(11);
    std::normal_distribution<float> noise(0.0f, 1.0f);
    const int n = 24000;
    std::vector<std::vector<float>> signals;
    std::vector<float> s(n);
    for (float& v : s)
        v = 4.0f * noise(rng); // +12 dBFS RMS
    signals.push_back(s);
    for (int i = 0; i < n; ++i)
        s[i] = (i / 40) % 2 ? 3.0f : -3.0f; // square
    signals.push_back(s);
    for (int i = 0; i < n; ++i)
        s[i] = i % 3000 == 1500 ? 1.0f : 0.0f; // impulses after silence
    signals.push_back(s);
    for (int i = 0; i < n; ++i)
        s[i] = static_cast<float>(
            1.4 * std::sin(2 * std::numbers::pi * 11000 * i / 48000.0)); // inter-sample
    signals.push_back(s);

    for (float ceiling : {0.0f, -0.1f, -1.0f, -3.0f}) {
        const float bound = static_cast<float>(dbToAmp(ceiling));
        for (std::size_t k = 0; k < signals.size(); ++k) {
            SCOPED_TRACE(testing::Message() << "ceiling " << ceiling << " signal " << k);
            orv::OvCleanLimiter lim;
            lim.prepare(48000.0f, 0.0015f);
            const auto y = limit(lim, signals[k], ceiling);
            float peak = 0.0f;
            for (float v : y)
                peak = std::max(peak, std::fabs(v));
            EXPECT_LE(peak, bound);
            EXPECT_GT(peak, 0.5f * bound);
        }
    }
}

// The gain path leaves peaks up to 1 dB above the ceiling; the soft clip takes them, and its curve
// stays below the ceiling, so the final clamp seldom has anything to do: bursts of a low sine at
// +0, +6 and +12 dB, in blocks and frame by frame, put next to no sample on the ceiling itself.
TEST(OvCleanLimiter, SoftClipTakesTheOversBeforeTheClamp) {
    const int n = 12800;
    const float ceiling = -1.0f;
    const float bound = orv::OvCleanLimiter::ceilingGain(ceiling);
    for (double amplitude : {1.0, 2.0, 4.0})
        for (int block : {1, 64}) {
            SCOPED_TRACE(testing::Message() << "amplitude " << amplitude << " block " << block);
            std::vector<float> x(n);
            for (int i = 0; i < n; ++i) {
                const double burst = (i / 2400) % 2 ? 1.0 : 0.05;
                x[i] = static_cast<float>(amplitude * burst *
                                          std::sin(2 * std::numbers::pi * 997.0 * i / 48000.0));
            }
            orv::OvCleanLimiter lim;
            lim.prepare(48000.0f, 0.0015f);
            const auto y = limit(lim, x, ceiling, {}, block);
            const auto onCeiling = std::count_if(
                y.begin(), y.end(), [bound](float v) { return std::fabs(v) >= bound; });
            EXPECT_LE(onCeiling, n / 1000);
        }
}

// A sine whose true peak sits between 1.05 dB below and 1 dB above the ceiling is pulled down by
// the sustained-peak floors, as the gain path's definition in double predicts.
TEST(OvCleanLimiter, SteadySineSettlesWhereTheReferenceDoes) {
    const double rate = 48000, amp = dbToAmp(-1.5);
    orv::OvCleanLimiter lim;
    lim.prepare(static_cast<float>(rate), 0.0015f);
    LimiterGainReference ref(rate);
    const int total = 48000;
    const int latency = lim.latency();
    std::vector<double> refGain(total);
    double outPeak = 0, refPeak = 0;
    for (int i = 0; i < total; ++i) {
        const double x = static_cast<float>(amp * std::sin(2 * std::numbers::pi * 1000 * i / rate));
        float frame[2] = {static_cast<float>(x), static_cast<float>(x)};
        lim.tick(frame, 2, -1.0f, 1.0f);
        const double xs[2] = {x, x};
        refGain[i] = ref.tick(xs, 2, -1.0);
        ASSERT_NEAR(20 * std::log10(lim.gainLin), 20 * std::log10(refGain[i]), 0.01) << i;
        if (i >= total - 4800) {
            outPeak = std::max(outPeak, std::fabs(static_cast<double>(frame[0])));
            // The gain applied to sample j is the one computed delay samples after it.
            const int j = i - latency;
            const double g = refGain[j + lim.delay];
            refPeak = std::max(
                refPeak, std::fabs(amp * std::sin(2 * std::numbers::pi * 1000 * j / rate)) * g);
        }
    }
    EXPECT_NEAR(20 * std::log10(outPeak), 20 * std::log10(refPeak), 0.02);
    EXPECT_NEAR(20 * std::log10(outPeak), -1.94, 0.03);
}

TEST(OvCleanLimiter, ChannelsBeyondTheProcessedOnesAreUntouched) {
    orv::OvCleanLimiter lim;
    lim.prepare(48000.0f, 0.0015f);
    for (int i = 0; i < 500; ++i) {
        float mono[2] = {0.9f, 123.0f};
        lim.tick(mono, 1, -1.0f, 1.0f);
        ASSERT_EQ(mono[1], 123.0f);
        float none[2] = {0.9f, 0.9f};
        lim.tick(none, 0, -1.0f, 1.0f);
        ASSERT_EQ(none[0], 0.9f);
    }
    for (const auto& h : lim.history[1])
        EXPECT_EQ(h, 0.0f);
}

TEST(OvCleanLimiter, TickNeverAllocates) {
    if (!quorvel::allocations::available()) GTEST_SKIP() << "allocations not counted here";
    orv::OvCleanLimiter lim;
    lim.prepare(192000.0f, 0.0015f);
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> u(-2.0f, 2.0f);
    quorvel::allocations::start();
    for (int i = 0; i < 20000; ++i) {
        // Falling ramps grow the window queue to its full length.
        float frame[2] = {i % 4000 < 2000 ? 2.0f - i % 2000 * 0.001f : u(rng), u(rng)};
        lim.tick(frame, 2, -0.1f, 1.0f);
    }
    EXPECT_EQ(quorvel::allocations::stop(), 0u);
}

// Blocks of frames give bit for bit what the same frames give one tick at a time: outputs and
// the gain after each frame, in mono and stereo, for blocks of any length up to kBlock.
TEST(OvCleanLimiter, BlocksMatchTicks) {
    std::mt19937 rng(12);
    std::normal_distribution<float> loud(0.0f, 1.5f);
    for (int channels : {1, 2}) {
        SCOPED_TRACE(channels);
        orv::OvCleanLimiter ticked, blocked;
        ticked.prepare(48000.0f, 0.0015f);
        blocked.prepare(48000.0f, 0.0015f);
        int frame = 0;
        for (int len : {orv::OvCleanLimiter::kBlock, 5, 1, 17, orv::OvCleanLimiter::kBlock, 32}) {
            float block[2][orv::OvCleanLimiter::kBlock] = {};
            float gainIn[orv::OvCleanLimiter::kBlock], gainOut[orv::OvCleanLimiter::kBlock];
            for (int i = 0; i < len; ++i) {
                for (int c = 0; c < channels; ++c)
                    block[c][i] = loud(rng);
                gainIn[i] = 0.5f + 0.5f * std::sin(0.05f * (frame + i));
            }
            float* frames[2] = {block[0], block[1]};
            float expected[2][orv::OvCleanLimiter::kBlock] = {};
            float expectedGain[orv::OvCleanLimiter::kBlock];
            for (int i = 0; i < len; ++i) {
                float f[2] = {block[0][i], block[1][i]};
                ticked.tick(f, channels, -0.3f, gainIn[i]);
                expectedGain[i] = ticked.gainLin;
                for (int c = 0; c < channels; ++c)
                    expected[c][i] = f[c];
            }
            blocked.tickBlock(frames, channels, len, -0.3f, gainIn, gainOut);
            for (int i = 0; i < len; ++i, ++frame) {
                ASSERT_EQ(gainOut[i], expectedGain[i]) << "frame " << frame;
                for (int c = 0; c < channels; ++c)
                    ASSERT_EQ(block[c][i], expected[c][i]) << "channel " << c << " frame " << frame;
            }
        }
    }
}

// The gain follows the louder channel whichever channel it is: one channel loud and the other
// quiet give the same gains, bit for bit, as the two swapped, in blocks whose frames go through
// eight at a time and one by one.
TEST(OvCleanLimiter, GainFollowsTheLouderChannelOnEitherSide) {
    std::mt19937 rng(31);
    std::normal_distribution<float> loud(0.0f, 1.5f), quiet(0.0f, 0.01f);
    orv::OvCleanLimiter leftLoud, rightLoud;
    leftLoud.prepare(48000.0f, 0.0015f);
    rightLoud.prepare(48000.0f, 0.0015f);
    float ones[orv::OvCleanLimiter::kBlock];
    std::fill(std::begin(ones), std::end(ones), 1.0f);
    int reduced = 0;
    for (int round = 0; round < 40; ++round) {
        const int len = round % 2 == 0 ? 8 : 13;
        float a[2][orv::OvCleanLimiter::kBlock], b[2][orv::OvCleanLimiter::kBlock];
        for (int i = 0; i < len; ++i) {
            a[0][i] = b[1][i] = loud(rng);
            a[1][i] = b[0][i] = quiet(rng);
        }
        float* framesA[2] = {a[0], a[1]};
        float* framesB[2] = {b[0], b[1]};
        float gainA[orv::OvCleanLimiter::kBlock], gainB[orv::OvCleanLimiter::kBlock];
        leftLoud.tickBlock(framesA, 2, len, -1.0f, ones, gainA);
        rightLoud.tickBlock(framesB, 2, len, -1.0f, ones, gainB);
        for (int i = 0; i < len; ++i) {
            ASSERT_EQ(gainA[i], gainB[i]) << "round " << round << " frame " << i;
            reduced += gainA[i] < 0.9f ? 1 : 0;
        }
    }
    EXPECT_GT(reduced, 100);
}
