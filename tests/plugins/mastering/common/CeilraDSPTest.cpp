#include "plugins/mastering/common/CeilraDSP.h"

#include "../EngineRunner.h"
#include "LimiterReference.h"
#include "tools/AllocationCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <numbers>
#include <random>
#include <vector>

using namespace masteringtest;

namespace {

int windowSamples(double rate) {
    return std::max(1L, std::lround(0.0033 * rate));
}

// Magnitude of a designed section at f.
double sectionGain(const orv::Biquad& b, double f, double rate) {
    const std::complex<double> z1 = std::polar(1.0, -2 * std::numbers::pi * f / rate);
    return std::abs((b.b0 + b.b1 * z1 + b.b2 * z1 * z1) / (1.0 + b.a1 * z1 + b.a2 * z1 * z1));
}

// Loudness of a steady sine of amplitude `amp` at f in each of `channels` channels.
double sineLufs(double amp, double f, int channels, double rate) {
    orv::KWeightingFilter k;
    k.design(rate);
    const double h = sectionGain(k.shelf(), f, rate) * sectionGain(k.highPass(), f, rate);
    return 10 * std::log10(channels * amp * amp / 2 * h * h) - 0.691;
}

using Engine = EngineRunner<orv::CeilraDSP, orv::CeilraParams>;

} // namespace

TEST(CeilraEngine, LatencyIsWindowPlusLimiter) {
    EXPECT_EQ(orv::CeilraDSP{}.latency(), 265); // 48 kHz until prepared
    for (double rate : {22050.0, 44100.0, 48000.0, 96000.0, 192000.0}) {
        orv::CeilraDSP dsp;
        dsp.prepare(static_cast<float>(rate));
        EXPECT_EQ(dsp.window, windowSamples(rate)) << rate;
        EXPECT_EQ(dsp.latency(), windowSamples(rate) + lookAheadSamples(rate) + 35) << rate;
    }
    orv::CeilraDSP dsp;
    dsp.prepare(44100.0f);
    EXPECT_EQ(dsp.latency(), 247);
}

// With both stages out the engine is a pure delay, whatever the other settings.
TEST(CeilraEngine, BothStagesOffDelaysBitForBit) {
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> u(-1.5f, 1.5f);
    for (double rate : {44100.0, 48000.0, 96000.0})
        for (int channels : {1, 2})
            for (float push : {0.0f, 12.0f})
                for (float autoOn : {0.0f, 1.0f}) {
                    SCOPED_TRACE(testing::Message() << rate << " Hz, " << channels << " ch, push "
                                                    << push << ", auto " << autoOn);
                    Engine e(rate, channels);
                    e.p.threshold = -20;
                    e.p.densityOn = 0;
                    e.p.cleanOn = 0;
                    e.p.push = push;
                    e.p.autoOn = autoOn;
                    e.run(0.05, [&](int, long) { return u(rng); });
                    const int latency = e.dsp.latency();
                    for (std::size_t i = 0; i < e.output[0].size(); ++i)
                        ASSERT_EQ(e.output[0][i], i < static_cast<std::size_t>(latency)
                                                      ? 0.0f
                                                      : e.input[0][i - latency])
                            << i;
                    if (channels == 1) {
                        EXPECT_EQ(e.out[1][0], Engine::kUntouched);
                    }
                }
}

// An owner that runs the density stage alone gets what CLEAN off gives, bit for bit, and the
// same density reduction, in any block size.
TEST(CeilraEngine, DensityAloneMatchesCleanOff) {
    std::mt19937 rng(21);
    std::normal_distribution<float> noise(0.0f, 0.7f);
    for (int channels : {1, 2})
        for (int block : {512, 37}) {
            SCOPED_TRACE(testing::Message() << channels << " ch, blocks of " << block);
            Engine full(48000, channels), alone(48000, channels);
            alone.dsp.cleanStage = false;
            for (Engine* e : {&full, &alone}) {
                e->p.threshold = -15;
                e->p.cleanOn = 0;
                e->p.mix = 70;
            }
            std::vector<float> signal(9000);
            for (float& v : signal)
                v = noise(rng);
            const auto gen = [&](int c, long n) { return signal[(n * (c + 1)) % signal.size()]; };
            full.run(0.15, gen, block);
            alone.run(0.15, gen, block);
            EXPECT_EQ(alone.dsp.densityGrMin, full.dsp.densityGrMin);
            EXPECT_LT(full.dsp.densityGrMin, -3.0f);
            for (int c = 0; c < channels; ++c)
                for (std::size_t i = 0; i < full.output[c].size(); ++i)
                    ASSERT_EQ(alone.output[c][i], full.output[c][i]) << c << " " << i;
        }
}

// The density stage's clips find their overs in calls of any length: a call of one frame, or of
// an odd number, ends on a frame that no other frame of its call shares a test with.
TEST(CeilraEngine, DensityClipsAlikeInCallsOfAnyLength) {
    std::mt19937 rng(5);
    std::normal_distribution<float> noise(0.0f, 1.5f);
    std::vector<float> signal(3000);
    for (float& v : signal)
        v = noise(rng);
    const auto gen = [&](int c, long n) { return signal[(n * (c + 1)) % signal.size()]; };
    Engine whole;
    whole.p.threshold = -12;
    whole.run(0.05, gen);
    for (int block : {1, 37}) {
        SCOPED_TRACE(block);
        Engine e;
        e.p = whole.p;
        e.run(0.05, gen, block);
        for (int c = 0; c < 2; ++c)
            for (std::size_t i = 0; i < whole.output[c].size(); ++i)
                ASSERT_EQ(e.output[c][i], whole.output[c][i]) << c << " " << i;
    }
}

// The clean stage's meter, the least reduction in dB times the crossfade, reads alike in calls of
// any length: while the crossfade moves after CLEAN comes on, and then while it stands.
TEST(CeilraEngine, CleanMeterAlikeInCallsOfAnyLength) {
    const auto gen = [](int c, long n) {
        return 0.9 * std::sin(0.021 * (1 + c) * static_cast<double>(n));
    };
    const int blocks[] = {512, 37, 1};
    std::vector<Engine> engines(3);
    for (Engine& e : engines) {
        e.p.push = 9;
        e.p.cleanOn = 0;
        e.run(0.02, gen, 512);
        e.p.cleanOn = 1;
    }
    for (double seconds : {0.01, 0.1}) {
        SCOPED_TRACE(seconds);
        for (int k = 0; k < 3; ++k) {
            engines[k].dsp.cleanGrMin = 0.0f;
            engines[k].run(seconds, gen, blocks[k]);
        }
        EXPECT_LT(engines[0].dsp.cleanGrMin, -1.0f);
        for (int k = 1; k < 3; ++k)
            EXPECT_EQ(engines[k].dsp.cleanGrMin, engines[0].dsp.cleanGrMin) << blocks[k];
    }
}

TEST(CeilraEngine, CleanStageHoldsTheCeiling) {
    std::mt19937 rng(9);
    std::normal_distribution<float> noise(0.0f, 4.0f);
    for (float ceiling : {0.0f, -0.1f, -1.0f, -3.0f}) {
        SCOPED_TRACE(ceiling);
        Engine e;
        e.p.threshold = -6;
        e.p.push = 15;
        e.p.ceiling = ceiling;
        e.run(0.3,
              [&](int, long n) { return n % 9000 < 4000 ? noise(rng) : (n / 50 % 2 ? 3 : -3); });
        float peak = 0.0f;
        for (float v : e.output[0])
            peak = std::max(peak, std::fabs(v));
        EXPECT_LE(peak, static_cast<float>(dbToAmp(ceiling)));
    }
}

TEST(CeilraEngine, LoudnessFollowsTheKWeighting) {
    for (int channels : {1, 2}) {
        Engine e(48000, channels);
        e.p.densityOn = 0;
        e.p.cleanOn = 0;
        e.run(6.0, e.sine(-20, 1000));
        const double expected = sineLufs(dbToAmp(-20), 1000, channels, 48000);
        EXPECT_NEAR(e.dsp.lufs(), expected, 0.02) << channels;
        if (channels == 2) {
            EXPECT_NEAR(expected, -20.26, 0.01);
        }
    }
}

// The automatic push integrates the loudness error until the output sits at -14 LUFS; it never
// goes negative and holds while the output is quieter than -60 LUFS.
TEST(CeilraEngine, AutoPushSettlesAtMinus14Lufs) {
    EXPECT_NEAR(-14 - sineLufs(dbToAmp(-24), 1000, 2, 48000), 10.26, 0.01);
    // Settling, from a head start at a low rate to keep it short.
    Engine e(16000);
    e.p.densityOn = 0;
    e.p.autoOn = 1;
    e.dsp.autoPush = 8.0f;
    e.run(12.0, e.sine(-24, 1000), 512);
    EXPECT_NEAR(e.dsp.autoPush, -14 - sineLufs(dbToAmp(-24), 1000, 2, 16000), 0.03);
    EXPECT_NEAR(e.dsp.lufs(), -14.0, 0.03);

    Engine loud;
    loud.p.autoOn = 1;
    loud.run(2.0, loud.sine(0, 1000), 512);
    EXPECT_EQ(loud.dsp.autoPush, 0.0f);

    Engine quiet;
    quiet.p.autoOn = 1;
    quiet.dsp.autoPush = 5.0f;
    quiet.run(1.0, [](int, long) { return 0.0; });
    EXPECT_EQ(quiet.dsp.autoPush, 5.0f);
    quiet.p.autoOn = 0; // switching off keeps the automatic value
    quiet.run(0.1, quiet.sine(-30, 1000));
    EXPECT_EQ(quiet.dsp.autoPush, 5.0f);
}

// While the loudness keeps AUTO at 0, the engine runs whole blocks through the limiter; the
// output, loudness and meters match an engine held to the frame-by-frame loop bit for bit, as the
// loudness crosses the target both ways and the ceiling moves.
TEST(CeilraEngine, HeldAutoPushMatchesFrameByFrame) {
    std::mt19937 rng(12);
    std::normal_distribution<float> noise(0.0f, 1.0f);
    // At a low rate to keep it short: loud enough to hold the push at 0, then quiet enough for
    // the loudness to sink below the target.
    constexpr double kRate = 16000;
    std::vector<float> signal(static_cast<std::size_t>(2 * kRate));
    for (std::size_t n = 0; n < signal.size(); ++n) {
        const float level = n < 0.4 * kRate ? 0.5f : 0.01f;
        signal[n] = level * noise(rng);
    }
    for (int channels : {1, 2})
        for (int block : {512, 100, 37}) {
            SCOPED_TRACE(testing::Message() << channels << " ch, blocks of " << block);
            Engine held(kRate, channels), frames(kRate, channels);
            frames.dsp.heldPushMeanSquare = HUGE_VAL;
            for (Engine* e : {&held, &frames}) {
                e->p.threshold = -6;
                e->p.autoOn = 1;
                e->p.push = 2;
            }
            const auto gen = [&](int c, long n) { return signal[(n + 997 * c) % signal.size()]; };
            for (float ceiling : {-0.1f, -1.0f}) {
                held.p.ceiling = frames.p.ceiling = ceiling;
                held.run(1.0, gen, block);
                frames.run(1.0, gen, block);
            }
            EXPECT_EQ(held.dsp.meanSquare, frames.dsp.meanSquare);
            EXPECT_EQ(held.dsp.autoPush, frames.dsp.autoPush);
            EXPECT_GT(held.dsp.autoPush, 0.0f); // the quiet part raised it
            EXPECT_EQ(held.dsp.pushSmooth, frames.dsp.pushSmooth);
            EXPECT_EQ(held.dsp.cleanGrMin, frames.dsp.cleanGrMin);
            for (int c = 0; c < channels; ++c) {
                EXPECT_EQ(held.dsp.blockPeak[c], frames.dsp.blockPeak[c]);
                for (std::size_t i = 0; i < held.output[c].size(); ++i)
                    ASSERT_EQ(held.output[c][i], frames.output[c][i]) << c << " " << i;
            }
        }
}

// A block's loudness, measured after it with the weighting's sections and the mean square a frame
// apart, matches the frame-by-frame measure bit for bit in calls of any length, also as the
// channels drop to one and to none and come back: the missing channels' lanes hold meanwhile.
TEST(CeilraEngine, LoudnessOfWholeBlocksMatchesFrameByFrame) {
    constexpr double kRate = 16000;
    const auto gen = masteringtest::LoopedNoise(5, 0.5f, kRate);
    for (int block : {1, 2, 3, 64, 100, 512}) {
        SCOPED_TRACE(testing::Message() << "blocks of " << block);
        Engine whole(kRate, 2), frames(kRate, 2);
        frames.dsp.heldPushMeanSquare = HUGE_VAL;
        for (Engine* e : {&whole, &frames}) {
            e->p.autoOn = 1;
            // Loud from the start, so that AUTO stays at 0 and the blocks run whole.
            e->dsp.meanSquare = 1.0;
        }
        for (int channels : {2, 1, 0, 2}) {
            SCOPED_TRACE(testing::Message() << channels << " ch");
            whole.channels = frames.channels = channels;
            whole.run(0.05, gen, block);
            frames.run(0.05, gen, block);
            ASSERT_EQ(whole.dsp.meanSquare, frames.dsp.meanSquare);
            ASSERT_EQ(whole.dsp.autoPush, 0.0f);
        }
    }
}

// Density gain reduction against the envelope and averaging written out in double.
TEST(CeilraEngine, DensityReductionFollowsTheEnvelope) {
    const double rate = 48000, drive = 24;
    Engine e(rate);
    e.p.threshold = static_cast<float>(-drive);
    const int block = 480;
    const int blocks = 100;
    float lastBlockMin = 0.0f;
    for (int b = 0; b < blocks; ++b) {
        e.dsp.densityGrMin = 0.0f;
        e.run(block / rate, e.sine(0, 1000), block);
        lastBlockMin = e.dsp.densityGrMin;
    }

    const int W = windowSamples(rate);
    const double attack = 1 - std::exp(-1 / (0.0002 * rate));
    const double slow = 1 - std::exp(-1 / (0.228 * rate));
    const double earlyC = 1 - std::exp(-1 / (0.9 * 0.228 * rate));
    const int early = static_cast<int>(0.05 * rate);
    double env = -120, sum = 0, refMin = 0;
    int count = 0;
    std::vector<double> box(W, 0.0);
    for (long n = 0; n < block * blocks; ++n) {
        const double s =
            static_cast<float>(std::sin(2 * std::numbers::pi * 1000 * n / rate)) * dbToAmp(drive);
        const double level = 20 * std::log10(std::max(1e-9, std::fabs(s) + 1e-12));
        if (level > env) {
            env += (level - env) * attack;
            count = 0;
        } else {
            ++count;
            env += (count < early ? earlyC : slow) * (std::max(level, 0.0) - env);
        }
        sum += std::min(-env, 0.0) - box[n % W];
        box[n % W] = std::min(-env, 0.0);
        if (n >= block * (blocks - 1)) refMin = std::min(refMin, sum / W);
    }
    EXPECT_NEAR(lastBlockMin, refMin, 0.02);
    EXPECT_NEAR(lastBlockMin, -23.9, 0.1);
}

// Each channel's density envelope follows its own level, through a rise, the faster release
// right after it and the slow one later, against the envelope written out in double.
TEST(CeilraEngine, DensityEnvelopeOfEachChannel) {
    const double rate = 48000, drive = 12;
    const double amplitude[2] = {1.0, 0.25};
    const long burst = static_cast<long>(0.1 * rate);
    Engine e(rate, 2);
    e.p.threshold = static_cast<float>(-drive);
    const auto gen = [&](int c, long n) {
        return n < burst ? amplitude[c] * std::sin(2 * std::numbers::pi * 1000 * n / rate) : 0.0;
    };
    const double attack = 1 - std::exp(-1 / (0.0002 * rate));
    const double slow = 1 - std::exp(-1 / (0.228 * rate));
    const double earlyC = 1 - std::exp(-1 / (0.9 * 0.228 * rate));
    const int early = static_cast<int>(0.05 * rate);
    double env[2] = {-120, -120};
    int count[2] = {0, 0};
    long n = 0;
    // Checked in the faster release and in the slow one.
    for (double until : {0.14, 0.3}) {
        e.run(until - static_cast<double>(n) / rate, gen, 256);
        for (; n < static_cast<long>(until * rate); ++n)
            for (int c = 0; c < 2; ++c) {
                const double s = static_cast<float>(gen(c, n)) * dbToAmp(drive);
                const double level = 20 * std::log10(std::max(1e-9, std::fabs(s) + 1e-12));
                if (level > env[c]) {
                    env[c] += (level - env[c]) * attack;
                    count[c] = 0;
                } else {
                    count[c] = std::min(count[c] + 1, early);
                    env[c] += (count[c] < early ? earlyC : slow) * (std::max(level, 0.0) - env[c]);
                }
            }
        SCOPED_TRACE(until);
        for (int c = 0; c < 2; ++c)
            EXPECT_NEAR(e.dsp.envDb[c], env[c], 1e-3) << c;
    }
}

// Driven hard, so that the density stage's clips work, each on its own channel's peaks: with the
// channels unlinked and the clean stage (which links them) out, each channel of a stereo engine
// gives what a mono engine gives for its signal, bit for bit.
TEST(CeilraEngine, UnlinkedChannelsAreMonoEngines) {
    const double rate = 48000;
    const auto gen = [&](int c, long n) {
        const double t = static_cast<double>(n) / rate;
        const double hit = std::exp(-std::fmod(t, 0.125 + 0.05 * c) * 30.0);
        return hit * std::sin(2 * std::numbers::pi * (110 + 70 * c) * t) +
               0.2 * std::sin(2 * std::numbers::pi * 1870 * t);
    };
    Engine stereo(rate, 2);
    std::vector<Engine> mono;
    for (int c = 0; c < 2; ++c)
        mono.emplace_back(rate, 1);
    for (Engine* e : {&stereo, &mono[0], &mono[1]}) {
        e->p.threshold = -24;
        e->p.link = 1;
        e->p.cleanOn = 0;
    }
    stereo.run(0.5, gen, 256);
    for (int c = 0; c < 2; ++c) {
        mono[c].run(
            0.5, [&](int, long n) { return gen(c, n); }, 256);
        for (std::size_t i = 0; i < mono[c].output[0].size(); ++i)
            ASSERT_EQ(stereo.output[c][i], mono[c].output[0][i]) << c << " " << i;
    }
}

// A call with one channel leaves the second channel's states as they were: the second channel
// then goes on as in an engine that never had that call.
TEST(CeilraEngine, MonoCallLeavesTheSecondChannelAsItWas) {
    const auto gen = [](int c, long n) {
        return (0.5 + 0.4 * c) * std::sin(0.013 * (1 + c) * static_cast<double>(n));
    };
    Engine paused(48000, 2), straight(48000, 2);
    for (Engine* e : {&paused, &straight}) {
        e->p.threshold = -24;
        e->p.link = 1;
        e->p.cleanOn = 0;
        e->run(0.05, gen, 256);
    }
    paused.channels = 1;
    paused.run(0.02, gen, 256);
    paused.channels = 2;
    const long skipped = paused.position - straight.position;
    paused.run(
        0.1, [&](int c, long n) { return gen(c, c == 1 ? n - skipped : n); }, 256);
    straight.run(0.1, gen, 256);
    ASSERT_EQ(paused.output[1].size(), straight.output[1].size());
    for (std::size_t i = 0; i < straight.output[1].size(); ++i)
        ASSERT_EQ(paused.output[1][i], straight.output[1][i]) << i;
}

TEST(CeilraEngine, NonFiniteInputLeavesTheStateClean) {
    Engine e;
    e.p.threshold = -12;
    e.p.autoOn = 1;
    e.run(0.1, [](int c, long n) { return n == 100 ? (c ? NAN : INFINITY) : 0.1; });
    e.run(0.1, e.sine(-10, 500));
    for (float v : e.output[0])
        ASSERT_TRUE(std::isfinite(v));
    EXPECT_TRUE(std::isfinite(e.dsp.meanSquare));
    EXPECT_GT(std::fabs(e.output[0].back()) + std::fabs(e.output[0][e.output[0].size() - 30]),
              0.0f);
}

TEST(CeilraEngine, ProcessNeverAllocates) {
    if (!quorvel::allocations::available()) GTEST_SKIP() << "allocations not counted here";
    Engine e(96000);
    e.p.threshold = -24;
    e.p.push = 10;
    e.p.autoOn = 1;
    for (auto* v : {&e.input[0], &e.input[1], &e.output[0], &e.output[1]})
        v->reserve(1 << 16);
    quorvel::allocations::start();
    e.run(0.5, e.sine(0, 200), 512);
    EXPECT_EQ(quorvel::allocations::stop(), 0u);
}
