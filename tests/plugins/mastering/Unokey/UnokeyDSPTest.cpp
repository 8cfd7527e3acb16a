#include "plugins/mastering/Unokey/UnokeyDSP.h"

#include "../EngineRunner.h"
#include "framework/dsp/Shelf1.h"
#include "tools/AllocationCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <numbers>
#include <random>
#include <vector>

namespace {

double dbToAmp(double db) {
    return std::pow(10.0, db / 20.0);
}

std::complex<double> zInv(double f, double rate) {
    return std::polar(1.0, -2 * std::numbers::pi * f / rate);
}

double biquadDb(const orv::Biquad& b, double f, double rate) {
    const auto z = zInv(f, rate);
    return 20 *
           std::log10(std::abs((b.b0 + b.b1 * z + b.b2 * z * z) / (1.0 + b.a1 * z + b.a2 * z * z)));
}

double shelfDb(const orv::Shelf1& s, double f, double rate) {
    const auto z = zInv(f, rate);
    return 20 * std::log10(std::abs((double(s.b0) + double(s.b1) * z) / (1.0 + double(s.a1) * z)));
}

// Bell of gainDb at f with quality q, matched at f, as the tone EQ designs it.
orv::Biquad bell(double gainDb, double f, double q, double rate) {
    const double a = std::pow(10.0, gainDb / 40), w = 2 * std::numbers::pi * f;
    orv::Biquad b;
    b.designMatched({1, a * w / q, w * w, 1, w / (a * q), w * w}, rate, f);
    return b;
}

// Gain in dB of the tone EQ designs at f, evaluated at twice the rate.
double toneDb(double air, double focus, double bass, double focusHz, double f, double rate) {
    const double fo = 2 * rate;
    double db = 0;
    if (std::fabs(focus) >= 0.001) {
        const double u = std::fabs(focus) / 12;
        db += biquadDb(bell(focus, focusHz, 1.2 * (1 - 0.6 * u), fo), f, fo);
        const double g2 = 0.6 * focus * std::pow(u, 0.7);
        const double f2 = std::min(0.4 * fo, 2.5 * focusHz);
        db += biquadDb(bell(g2, f2, 0.8, fo), f, fo);
    }
    orv::Shelf1 low, high;
    low.design(true, 41.4, bass, 0.015, fo);
    high.design(false, 11624, air, 0, fo);
    return db + shelfDb(low, f, fo) + shelfDb(high, f, fo);
}

struct Engine : masteringtest::EngineRunner<orv::UnokeyDSP, orv::UnokeyParams> {
    explicit Engine(double rate = 48000, int channels = 2) : EngineRunner(rate, channels) {
        inPlace = true;
    }

    // Amplitude of f in the last `seconds` of channel 0's output.
    double amplitude(double f, double seconds) const {
        const std::size_t count = static_cast<std::size_t>(seconds * rate);
        const std::size_t from = output[0].size() - count;
        double s = 0, c = 0;
        for (std::size_t i = from; i < output[0].size(); ++i) {
            const double ph = 2 * std::numbers::pi * f * static_cast<double>(i) / rate;
            s += output[0][i] * std::sin(ph);
            c += output[0][i] * std::cos(ph);
        }
        return 2.0 / static_cast<double>(count) * std::hypot(s, c);
    }
};

} // namespace

TEST(UnokeyEngine, DefaultsDelayByTheReportedLatency) {
    EXPECT_EQ(orv::UnokeyDSP{}.latencySamples, 468);
    for (auto [rate, latency] : {std::pair{44100.0, 444}, std::pair{48000.0, 468}}) {
        Engine e(rate);
        EXPECT_EQ(e.dsp.latencySamples, latency);
        e.run(0.2, e.sine(-20, 1000));
        for (int c = 0; c < 2; ++c)
            for (std::size_t i = latency; i < e.output[c].size(); ++i)
                ASSERT_NEAR(e.output[c][i], e.input[c][i - latency], 1e-6) << rate << " " << i;
    }
}

// A flat EQ fades out its wet path within about 0.3 s and then passes the dry ring exactly.
TEST(UnokeyEngine, FlatEqBecomesAnExactDelay) {
    Engine e;
    e.p.focus = 6;
    e.run(0.2, e.sine(-10, 300));
    e.p.focus = 0;
    e.run(0.2, e.sine(-10, 300), 32);
    EXPECT_GT(e.dsp.eqMix, 0.0f);
    e.run(0.12, e.sine(-10, 300), 32);
    EXPECT_EQ(e.dsp.eqMix, 0.0f);
    for (int b = 0; b < 20; ++b) {
        e.run(32 / e.rate, e.sine(-10, 300), 32);
        const std::size_t first = e.input[0].size() - 32;
        for (int i = 0; i < 32; ++i)
            ASSERT_EQ(e.dsp.eqOut[0][i], e.input[0][first + i - orv::UnokeyDSP::kEqDelay]);
    }
}

TEST(UnokeyEngine, ToneControlsMatchTheirDesigns) {
    struct Case {
        const char* label;
        double air, focus, bass, f, quoted;
    };
    const Case cases[] = {
        {"FOCUS +12 at 1 kHz", 0, 12, 0, 1000, 13.96},
        {"FOCUS +12 at 2.5 kHz", 0, 12, 0, 2500, 13.15},
        {"BASS PUNCH +12 at 50 Hz", 0, 0, 12, 50, 8.51},
        {"AIR +12 at 10 kHz", 12, 0, 0, 10000, 8.78},
        {"FOCUS -3 at 2.5 kHz", 0, -3, 0, 2500, NAN},
        {"all three at 440 Hz", 4, -5, 7, 440, NAN},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.label);
        Engine e;
        e.p.air = static_cast<float>(k.air);
        e.p.focus = static_cast<float>(k.focus);
        e.p.bassPunch = static_cast<float>(k.bass);
        e.run(0.3, e.sine(-40, k.f));
        const double expected = toneDb(k.air, k.focus, k.bass, 1000, k.f, 48000);
        if (!std::isnan(k.quoted)) {
            EXPECT_NEAR(expected, k.quoted, 0.01);
        }
        EXPECT_NEAR(20 * std::log10(e.amplitude(k.f, 0.1) / dbToAmp(-40)), expected, 0.02);
    }
}

TEST(UnokeyEngine, SecondBellAndRedesignThreshold) {
    Engine e;
    e.p.focus = -3;
    e.run(0.05, e.sine(-30, 1000));
    EXPECT_NEAR(biquadDb(e.dsp.bell2, 2500, 96000), -0.6 * 3 * std::pow(0.25, 0.7), 1e-3);
    EXPECT_NEAR(-0.6 * 3 * std::pow(0.25, 0.7), -0.68, 0.005);

    e.p.focus = 6;
    e.run(0.3, e.sine(-30, 1000));
    const orv::Biquad before = e.dsp.bell1;
    e.p.focusFreq = 1001.5f;
    e.run(0.3, e.sine(-30, 1000));
    EXPECT_EQ(e.dsp.bell1.b1, before.b1);
    e.p.focusFreq = 1003.0f;
    e.run(0.3, e.sine(-30, 1000));
    EXPECT_NE(e.dsp.bell1.b1, before.b1);
}

TEST(UnokeyEngine, LimiterBoundsTheOutputBeforeOutputGain) {
    std::mt19937 rng(2);
    std::normal_distribution<float> noise(0.0f, 0.5f);
    for (float output : {0.0f, 6.0f}) {
        Engine e;
        e.p.push = 30;
        e.p.transient = 10;
        e.p.volume = 15;
        e.p.output = output;
        e.p.bassPunch = 12;
        e.run(0.5, [&](int, long n) { return n % 6000 < 300 ? 4 * noise(rng) : noise(rng); });
        const double bound = static_cast<float>(dbToAmp(-0.1)) * std::pow(10.0f, output / 20.0f);
        EXPECT_LE(e.peak(), bound * (1 + 1e-6)) << output;
        EXPECT_GT(e.peak(), 0.9 * bound) << output;
    }
}

TEST(UnokeyEngine, AutoVolumeClimbsAndSettlesAtMinus14Lufs) {
    // K-weighted loudness of a steady stereo sine.
    const auto lufs = [](double db, double f, double rate) {
        orv::KWeightingFilter k;
        k.design(rate);
        const double h =
            std::pow(10.0, (biquadDb(k.shelf(), f, rate) + biquadDb(k.highPass(), f, rate)) / 20);
        return 10 * std::log10(2 * std::pow(dbToAmp(db) * h, 2) / 2) - 0.691;
    };

    // At -20 LUFS the volume climbs 0.6 dB/s per dB of error: 3.6 dB/s.
    Engine climb;
    climb.p.autoOn = 1;
    const double level = -20 - (lufs(-20, 1000, 48000) + 20);
    climb.dsp.loudnessMs = std::pow(10.0, (-20 + 0.691) / 10);
    climb.run(0.05, climb.sine(level, 1000), 64);
    EXPECT_NEAR(climb.dsp.autoVolume, 3.6 * 0.05, 0.01);

    EXPECT_NEAR(-14 - lufs(-24, 1000, 48000), 10.26, 0.01);
    // Settling, from a head start (AUTO starts from VOLUME) at a low rate to keep it short.
    Engine e(16000);
    e.p.volume = 8;
    e.run(0.01, [](int, long) { return 0.0; });
    e.p.autoOn = 1;
    e.run(12.0, e.sine(-24, 1000));
    EXPECT_NEAR(e.dsp.autoVolume, -14 - lufs(-24, 1000, 16000), 0.03);

    Engine quiet;
    quiet.p.volume = 5;
    quiet.run(0.01, [](int, long) { return 0.0; });
    EXPECT_EQ(quiet.dsp.autoVolume, 5.0f); // AUTO off shows VOLUME
    quiet.p.autoOn = 1;
    quiet.p.volume = 0;
    quiet.run(1.0, [](int, long) { return 0.0; });
    EXPECT_EQ(quiet.dsp.autoVolume, 5.0f); // holds in silence
}

// At an end of its range the automatic volume stays put while the programme pushes it further
// out, and leaves that end once the programme's loudness crosses the target.
TEST(UnokeyEngine, AutoVolumeLeavesEitherEndOfItsRange) {
    struct Case {
        float start;           // VOLUME when AUTO turns on: an end of the range
        double heldDb, turnDb; // sine levels that hold the volume there, then turn it
        double turnSeconds;    // long enough for the 1 s loudness average to cross -14 LUFS
    };
    const auto& range = orv::unokey::kParams[orv::unokey::kVolume];
    for (const Case& c : {Case{range.minValue, -3, -40, 3.0}, Case{range.maxValue, -40, -3, 0.5}}) {
        Engine e;
        e.p.volume = c.start;
        e.run(0.01, [](int, long) { return 0.0; });
        e.p.autoOn = 1;
        // The loudness average starts near the held level, so that it pushes from the start.
        e.dsp.loudnessMs = std::pow(10.0, (c.heldDb - 2 + 0.691) / 10);
        e.run(0.5, e.sine(c.heldDb, 1000));
        EXPECT_EQ(e.dsp.autoVolume, c.start);
        e.run(c.turnSeconds, e.sine(c.turnDb, 1000));
        EXPECT_GT(std::fabs(e.dsp.autoVolume - c.start), 0.05f) << c.start;
        EXPECT_GE(e.dsp.autoVolume, range.minValue);
        EXPECT_LE(e.dsp.autoVolume, range.maxValue);
    }
}

TEST(UnokeyEngine, NeedleSettlesOnTheMeanRectifiedLevel) {
    for (int channels : {1, 2}) {
        Engine e(48000, channels);
        e.run(1.5, e.sine(-20, 1000));
        EXPECT_NEAR(e.dsp.needle.pos, 2 * dbToAmp(-20) / std::numbers::pi, 2e-3 * dbToAmp(-20))
            << channels;
    }
}

// WIDTH 0, and any WIDTH on a mono stream, leave the channels as they are.
TEST(UnokeyEngine, NeutralWidthLeavesTheImageAlone) {
    for (auto [channels, width] : {std::pair{2, 0.0f}, std::pair{1, 5.0f}}) {
        Engine e(48000, channels);
        e.p.width = width;
        e.run(0.2, [&](int c, long n) {
            return 0.1 * std::sin(2 * std::numbers::pi * (c ? 90 : 1300) * n / 48000.0);
        });
        const int latency = e.dsp.latencySamples;
        for (int c = 0; c < channels; ++c)
            for (std::size_t i = latency; i < e.output[c].size(); ++i)
                ASSERT_NEAR(e.output[c][i], e.input[c][i - latency], 1e-6) << c << " " << i;
    }
}

// The width stage on its own: the side signal above its 150 Hz Butterworth low-pass is scaled by
// WIDTH in dB, the side's lows and the mid pass as they are.
TEST(UnokeyEngine, WidthScalesTheSideAboveItsLows) {
    const double rate = 48000, w0 = 2 * std::numbers::pi * 150 / rate;
    const double alpha = std::sin(w0) / 1.4142, cw = std::cos(w0);
    orv::Biquad lowpass;
    lowpass.b0 = lowpass.b2 = (1 - cw) / 2 / (1 + alpha);
    lowpass.b1 = (1 - cw) / (1 + alpha);
    lowpass.a1 = -2 * cw / (1 + alpha);
    lowpass.a2 = (1 - alpha) / (1 + alpha);
    struct Case {
        float width;
        double freq;
        bool side; // else mid
    } const cases[] = {
        {5, 1000, true}, {5, 60, true}, {-4, 2000, true}, {2.5f, 300, true}, {5, 1000, false}};
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << "WIDTH " << k.width << ", " << k.freq << " Hz "
                                        << (k.side ? "side" : "mid"));
        Engine e(rate);
        e.p.width = k.width;
        e.run(0.4, [&](int c, long n) {
            const double x = 0.1 * std::sin(2 * std::numbers::pi * k.freq * n / rate);
            return c == 1 && k.side ? -x : x;
        });
        const auto z = zInv(k.freq, rate);
        const std::complex<double> lp = (lowpass.b0 + lowpass.b1 * z + lowpass.b2 * z * z) /
                                        (1.0 + lowpass.a1 * z + lowpass.a2 * z * z);
        const double expected = k.side ? std::abs(lp + (1.0 - lp) * dbToAmp(k.width)) : 1.0;
        EXPECT_NEAR(20 * std::log10(e.amplitude(k.freq, 0.1) / 0.1), 20 * std::log10(expected),
                    0.01);
    }
}

TEST(UnokeyEngine, NonFiniteInputAndRenderingStayClean) {
    Engine e(96000);
    e.p.push = 12;
    e.p.focus = 4;
    e.p.transient = -6;
    e.p.width = 3;
    e.p.autoOn = 1;
    for (auto& ch : e.input)
        ch.reserve(1 << 17);
    for (auto& ch : e.output)
        ch.reserve(1 << 17);
    const bool counting = quorvel::allocations::available();
    if (counting) quorvel::allocations::start();
    e.run(0.5, [](int c, long n) {
        return n == 3000 ? (c ? NAN : INFINITY) : 0.3 * std::sin(0.01 * n);
    });
    if (counting) {
        EXPECT_EQ(quorvel::allocations::stop(), 0u);
    }
    for (const auto& ch : e.output)
        for (float v : ch)
            ASSERT_TRUE(std::isfinite(v));
    EXPECT_GT(std::fabs(e.output[0].back()), 0.0f);
}

// The loudness behind the automatic volume, its weighting's sections and mean square run a frame
// apart over each run of chunks, matches the weighting of the output frame by frame bit for bit, in
// calls of any length and as the channels drop to one and come back.
TEST(UnokeyEngine, LoudnessMatchesTheOutputsWeightingFrameByFrame) {
    constexpr double kRate = 16000;
    const auto gen = masteringtest::LoopedNoise(3, 0.3f, kRate);
    for (int block : {1, 2, 3, 33, 128, 512}) {
        SCOPED_TRACE(testing::Message() << "blocks of " << block);
        Engine e(kRate);
        orv::StereoKWeighting weighting;
        weighting.design(kRate);
        double meanSquare = e.dsp.loudnessMs;
        std::array<std::size_t, 2> done{};
        for (int channels : {2, 1, 2}) {
            SCOPED_TRACE(testing::Message() << channels << " ch");
            e.channels = channels;
            e.run(0.05, gen, block);
            for (; done[0] < e.output[0].size(); ++done[0]) {
                const float right = channels == 2 ? e.output[1][done[1]++] : 0.0f;
                const double squares = weighting.squares(e.output[0][done[0]], right, channels);
                meanSquare += (squares - meanSquare) * e.dsp.loudnessCoeff;
            }
            ASSERT_EQ(e.dsp.loudnessMs, meanSquare);
        }
    }
}

// A call with one channel leaves the second channel's dry delay where it was: across that call,
// the second channel's delayed samples are its own input's, in order, as if the call had not been.
TEST(UnokeyEngine, MonoCallLeavesTheSecondChannelsDryDelayAndWeighting) {
    const auto gen = [](int c, long n) {
        return (0.5 + 0.3 * c) * std::sin(0.011 * (1 + c) * static_cast<double>(n));
    };
    constexpr int kBlock = 32;
    Engine e;
    e.run(0.05, gen, kBlock);
    const orv::KWeightingPair before = e.dsp.kWeight.states();
    e.channels = 1;
    e.run(0.02, gen, kBlock);
    // The loudness weighting's second lane holds while the first runs on.
    for (int k = 0; k < 2; ++k) {
        EXPECT_EQ(e.dsp.kWeight.states().s1[k][1], before.s1[k][1]) << k;
        EXPECT_EQ(e.dsp.kWeight.states().s2[k][1], before.s2[k][1]) << k;
        EXPECT_NE(e.dsp.kWeight.states().s1[k][0], before.s1[k][0]) << k;
    }
    e.channels = 2;
    ASSERT_EQ(e.dsp.eqMix, 0.0f); // a flat equalizer: the blend is the delayed dry input alone
    const std::vector<float>& own = e.input[1]; // only the calls that carried the channel
    for (int b = 0; b * kBlock < 2 * orv::UnokeyDSP::kEqDelay; ++b) {
        e.run(kBlock / e.rate, gen, kBlock);
        const std::size_t first = own.size() - kBlock;
        for (int i = 0; i < kBlock; ++i)
            ASSERT_EQ(e.dsp.eqOut[1][i], own[first + i - orv::UnokeyDSP::kEqDelay])
                << b << " " << i;
    }
}

// Chunks run together only while no control moves: blocks of 512 frames give the bits of one
// chunk per call, through control changes, the glides after them and the rest that follows. The
// equalizer's mix and the focus frequency each glide on their own too, every other control at rest:
// the mix fades in as a tiny AIR leaves the flat setting, and outlasts AIR's own glide.
TEST(UnokeyEngine, LongBlocksGiveTheBitsOfChunkByChunk) {
    const auto music = [](int c, long n) {
        const double t = static_cast<double>(n) / 48000;
        return 0.4 * std::sin(2 * std::numbers::pi * (90 + 40 * c) * t) +
               0.3 * std::exp(-std::fmod(t, 0.2) * 30) * std::sin(2 * std::numbers::pi * 700 * t);
    };
    Engine whole, chunked;
    const auto run = [&](double seconds, auto&& set) {
        for (Engine* e : {&whole, &chunked})
            set(e->p);
        whole.run(seconds, music);
        chunked.run(seconds, music, orv::UnokeyDSP::kChunk);
    };
    run(0.6, [](orv::UnokeyParams& p) { p.air = 0.00005f; });
    run(0.6, [](orv::UnokeyParams& p) { p.air = 0.00015f; });
    run(0.6, [](orv::UnokeyParams& p) {
        p.push = 12;
        p.bassPunch = 2;
        p.transient = 3;
    });
    run(1.5, [](orv::UnokeyParams& p) {
        p.push = 4;
        p.width = 3;
        p.focus = -2;
        p.output = -1;
    });
    run(1.0, [](orv::UnokeyParams& p) { p.focusFreq = 2500; });
    for (int c = 0; c < 2; ++c) {
        ASSERT_EQ(whole.output[c].size(), chunked.output[c].size());
        for (std::size_t i = 0; i < whole.output[c].size(); ++i)
            ASSERT_EQ(whole.output[c][i], chunked.output[c][i]) << c << " " << i;
    }
}

// The transient shaper's gains come out alike whether a call's frames fill whole groups of the
// shaper's vector lanes or leave some to the frame-by-frame remainder: with the controls at rest
// from the first call, calls of any length give the bits of whole blocks.
TEST(UnokeyEngine, ShaperGainsAlikeInCallsOfAnyLength) {
    const auto music = [](int c, long n) {
        const double t = static_cast<double>(n) / 48000;
        return 0.3 * std::sin(2 * std::numbers::pi * (110 + 30 * c) * t) +
               0.5 * std::exp(-std::fmod(t, 0.15) * 40) * std::sin(2 * std::numbers::pi * 900 * t);
    };
    const auto set = [](orv::UnokeyParams& p) {
        p.transient = -4;
        p.push = 6;
        p.width = 2;
    };
    Engine whole;
    set(whole.p);
    whole.run(0.5, music);
    for (int block : {1, 7, 45, 100}) {
        SCOPED_TRACE(testing::Message() << "blocks of " << block);
        Engine e;
        set(e.p);
        e.run(0.5, music, block);
        for (int c = 0; c < 2; ++c)
            for (std::size_t i = 0; i < whole.output[c].size(); ++i)
                ASSERT_EQ(whole.output[c][i], e.output[c][i]) << c << " " << i;
    }
}

// With everything else neutral the chain is a delay times the transient gain, and that gain is
// the one the shaper's envelopes (written out in double) give for the very sample it multiplies:
// within +-12 dB, in step with the delayed audio.
TEST(UnokeyEngine, TransientGainRidesWithTheDelayedAudio) {
    const double rate = 48000;
    Engine e(rate, 1);
    e.p.transient = 10;
    // Hits of a decaying 200 Hz tone every 0.25 s at -20 dBFS.
    const auto hits = [rate](int, long n) {
        const double t = static_cast<double>(n % 12000) / rate;
        return 0.1 * std::exp(-t * 20) * std::sin(2 * std::numbers::pi * 200 * t) + 1e-4;
    };
    e.run(1.0, hits);

    const auto coef = [rate](double seconds) { return 1 - std::exp(-1 / (seconds * rate)); };
    const double peakRelease = std::exp(-1 / (0.06 * rate)), fastAttack = coef(0.0001),
                 attack = coef(0.02), release = coef(0.04);
    double peakEnv = 0, fast = 1e-6, slow = 1e-6, lowest = 0, highest = 0;
    const int latency = e.dsp.latencySamples;
    for (std::size_t n = 0; n + latency < e.output[0].size(); ++n) {
        const double p = std::fabs(static_cast<double>(e.input[0][n]));
        peakEnv = p > peakEnv ? p : p + (peakEnv - p) * peakRelease;
        fast += (peakEnv - fast) * (peakEnv > fast ? fastAttack : release);
        slow += (peakEnv - slow) * (peakEnv > slow ? attack : release);
        const double db = std::clamp(
            20 * std::log10(std::max(fast, 1e-6) / std::max(slow, 1e-6)) * 0.85, -12.0, 12.0);
        lowest = std::min(lowest, db);
        highest = std::max(highest, db);
        if (p > 1e-3) {
            const double got = 20 * std::log10(std::fabs(e.output[0][n + latency]) / p);
            ASSERT_NEAR(got, db, 0.05) << n;
        }
    }
    EXPECT_GT(highest, 6.0);
    EXPECT_LE(highest, 12.0);
    EXPECT_GE(lowest, -12.0);
}
