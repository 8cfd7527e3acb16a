#include "plugins/compressors/Gluebar/GluebarDSP.h"

#include "GluebarTestLaws.h"
#include "support/EngineRunner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

using namespace gluebartest;

namespace {

// An engine with plain settings: clean tube stage, no make-up.
struct Engine : orvtest::EngineRunner<orv::GluebarDSP, orv::GluebarParams> {
    explicit Engine(double rate = 48000.0) : EngineRunner(rate) {
        p.autoGain = 0;
        p.analog = 0;
    }
};

double dbOf(double ratio) {
    return 20 * std::log10(ratio);
}

} // namespace

// Steady reduction of a 1 kHz sine (read at its peak level) against the fixed 4 dB knee, at
// threshold -18.
TEST(GluebarEngine, SteadyReductionFollowsTheStaticCurve) {
    struct Case {
        const char* label;
        int ratio;
        double levelDb;
    } cases[] = {
        {"18 dB over at 4:1", 1, 0},   {"2 dB over at 4:1 (knee)", 1, -16},
        {"2 dB under at 4:1", 1, -20}, {"8 dB over at 10:1", 2, -10},
        {"8 dB over at 2:1", 0, -10},  {"at the threshold at 10:1", 2, -18},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.label);
        Engine e;
        e.p.ratio = k.ratio;
        e.p.threshold = -18;
        const auto sine = e.sine(k.levelDb, 1000);
        e.run(1.5, sine);
        const double gr = e.mean(0.25, sine, [&] { return e.dsp.grDb; });
        // The 2 ms detector ripples about 0.17 dB at 1 kHz; the gain states smooth it.
        EXPECT_NEAR(gr, reductionAt(k.ratio, k.levelDb, -18), 0.03);
    }
}

// After a long burst the automatic release holds on its slow state; a short burst moves only the
// fast state, which recovers like the "0.1 s" release. A fixed release never moves the slow state.
TEST(GluebarEngine, AutomaticReleaseDependsOnTheBurstLength) {
    constexpr double kThreshold = -18, kLevel = 0, kAfter = 0.1;
    const double target = reductionAt(1, kLevel, kThreshold);
    const double fastTau = 0.1 / 2.3, slowTau = 1.2 / 2.3, slowAttack = 0.9;
    const double fastAfter = releasedState(target, fastTau, kAfter, 1, kLevel, kThreshold);
    struct Case {
        const char* label;
        int release;
        double burst;
        double expected; // applied state 100 ms after the burst
    } cases[] = {
        {"Auto after 5 s", 4, 5.0,
         releasedState(target * (1 - std::exp(-5.0 / slowAttack)), slowTau, kAfter, 1, kLevel,
                       kThreshold)},
        {"0.1 s after 5 s", 0, 5.0, fastAfter},
        {"Auto after 30 ms", 4, 0.03, fastAfter},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.label);
        Engine e;
        e.p.threshold = kThreshold;
        e.p.ratio = 1;
        e.p.attack = 0;
        e.p.release = k.release;
        e.run(k.burst, e.sine(kLevel, 4000)); // 4 kHz: the detector ripple stays below 0.05 dB
        e.run(kAfter, Engine::silence);
        EXPECT_NEAR(e.dsp.grDb, k.expected, 0.05);
        EXPECT_EQ(e.dsp.grDb, std::min(e.dsp.grFast, e.dsp.grSlow));
        if (k.release != 4) {
            EXPECT_NEAR(e.dsp.grSlow, 0.0, 1e-6);
        }
    }
    EXPECT_NEAR(cases[0].expected, -11.2, 0.1);
    EXPECT_NEAR(fastAfter, -1.5, 0.1);
}

// The detector and both gain states against a per-sample model written from the compressor's
// formulas and times (2 ms detector, the ATTACK and RELEASE tables, the Auto states), for a
// constant level switched on and then off, read at every block's end.
TEST(GluebarEngine, DetectorAttackAndReleaseFollowTheirTimes) {
    struct Case {
        int attack, release;
    } cases[] = {{0, 0}, {1, 3}, {2, 1}, {3, 2}, {4, 0}, {5, 4}, {2, 4}};
    constexpr double kThreshold = -20, kOn = 0.3, kOff = 0.5;
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << "ATTACK " << k.attack << ", RELEASE " << k.release);
        Engine e;
        e.p.threshold = static_cast<float>(kThreshold);
        e.p.ratio = 1;
        e.p.attack = k.attack;
        e.p.release = k.release;
        auto coef = [&](double seconds) { return 1 - std::exp(-1 / (seconds * e.rate)); };
        const bool autoRelease = k.release == 4;
        const double det = coef(kDetectorSeconds);
        const double attackFast = coef(kAttackTimes[k.attack]);
        const double releaseFast = coef((autoRelease ? 0.1 : kReleaseTimes[k.release]) / 2.3);
        const double attackSlow = autoRelease ? coef(0.9) : 0.0;
        const double releaseSlow = autoRelease ? coef(1.2 / 2.3) : releaseFast;
        double ms = 0, fast = 0, slow = 0, worstMs = 0, worstGr = 0;
        double level = 0.5; // constant input, then silence
        auto model = [&](int frames) {
            for (int i = 0; i < frames; ++i) {
                ms += (level * level - ms) * det;
                const double over = 10 * std::log10(std::max(1e-12, 2 * ms)) - kThreshold;
                const double target = std::max(-40.0, staticCurve(over, 0.75));
                fast += (target - fast) * (fast > target ? attackFast : releaseFast);
                slow += (target - slow) * (slow > target ? attackSlow : releaseSlow);
            }
            worstMs = std::max(worstMs, std::fabs(e.dsp.detMs - ms) / 0.25);
            worstGr = std::max(worstGr, std::fabs(e.dsp.grDb - std::min(fast, slow)));
        };
        e.run(
            kOn, [&](int, long) { return level; }, model);
        level = 0;
        e.run(kOff, Engine::silence, model);
        EXPECT_LT(worstMs, 1e-4);
        EXPECT_LT(worstGr, 0.02);
    }
}

// One detector for both channels: a loud channel, left or right, ducks the quiet other one by the
// same gain.
TEST(GluebarEngine, LinkedGainOnTheLouderChannel) {
    for (int loudChannel : {0, 1}) {
        SCOPED_TRACE(testing::Message() << "loud channel " << loudChannel);
        Engine e;
        e.p.threshold = -18;
        e.p.ratio = 1;
        const auto loud = e.sine(0, 1000), quiet = e.sine(-30, 1000);
        auto oneLoud = [&](int c, long n) { return c == loudChannel ? loud(c, n) : quiet(c, n); };
        e.run(1.0, oneLoud);
        const auto gain = e.gainDb(0.25, oneLoud);
        EXPECT_NEAR(gain[0], reductionAt(1, 0, -18), 0.05);
        EXPECT_NEAR(gain[1], reductionAt(1, 0, -18), 0.05);
    }
}

// The sidechain high-pass lowers what the detector hears by its two sections' response; the audio
// path stays unfiltered.
TEST(GluebarEngine, SidechainHighPassFiltersTheDetectorOnly) {
    constexpr double kFreq = 150, kLevel = -6;
    const double cutoffs[] = {0, 60, 90, 150, 250};
    for (int s = 1; s < 5; ++s) {
        SCOPED_TRACE(testing::Message() << "SC HPF " << cutoffs[s] << " Hz");
        Engine off, on;
        for (Engine* e : {&off, &on})
            e->p.threshold = 0; // no reduction
        on.p.scHpf = s;
        const auto sine = on.sine(kLevel, kFreq);
        off.run(0.2, sine);
        on.run(0.2, sine);
        const double msOff = off.mean(1.0, sine, [&] { return off.dsp.detMs; });
        const double msOn = on.mean(1.0, sine, [&] { return on.dsp.detMs; });
        EXPECT_NEAR(10 * std::log10(msOn / msOff),
                    20 * std::log10(std::abs(detectorHighPass(cutoffs[s], kFreq, on.rate))), 0.02);
        EXPECT_NEAR(on.gainDb(0.2, sine)[0], 0.0, 0.02);
    }
    EXPECT_NEAR(20 * std::log10(std::abs(detectorHighPass(250, kFreq, 48000))), -11.55, 0.02);
}

// THRESHOLD and MAKEUP glide to a new setting per sample with a 20 ms time constant, never in one
// jump: the gain state follows the gliding threshold (the 0.1 ms attack keeps up with it), and
// the output level follows the gliding make-up.
TEST(GluebarEngine, ThresholdAndMakeupGlideOverTwentyMilliseconds) {
    constexpr int kBlock = 48; // four periods of the 4 kHz tone
    constexpr double kLevel = 0;
    struct Case {
        const char* label;
        bool makeup; // else THRESHOLD
        double from, to;
    } cases[] = {{"THRESHOLD -10 to -20 dB", false, -10, -20}, {"MAKEUP 0 to 12 dB", true, 0, 12}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.label);
        Engine e;
        e.p.ratio = 1;
        e.p.attack = 0;
        float& control = k.makeup ? e.p.makeup : e.p.threshold;
        if (k.makeup) e.p.threshold = 0;
        control = static_cast<float>(k.from);
        const auto sine = e.sine(k.makeup ? -30 : kLevel, 4000);
        e.run(0.5, sine);
        control = static_cast<float>(k.to);
        const double pole = std::exp(-1.0 / (0.02 * e.rate));
        auto glide = [&](double samples) {
            return k.to + (k.from - k.to) * std::pow(pole, samples);
        };
        double worst = 0;
        long n = 0; // samples since the step
        e.run(
            0.1, sine,
            [&](int frames) {
                n += frames;
                if (k.makeup) {
                    double in2 = 0, out2 = 0;
                    for (int i = 0; i < frames; ++i)
                        in2 += e.in[0][i] * e.in[0][i], out2 += e.out[0][i] * e.out[0][i];
                    const double db = 10 * std::log10(out2 / in2);
                    worst = std::max(worst, std::fabs(db - glide(n - frames / 2.0)));
                } else {
                    worst =
                        std::max(worst, std::fabs(e.dsp.grDb - reductionAt(1, kLevel, glide(n))));
                }
            },
            2, kBlock);
        EXPECT_LT(worst, 0.15);
    }
}

// MIX 0 outputs the dry path (half-band pair and 5 Hz blocker), not the raw input.
TEST(GluebarEngine, MixZeroIsTheAlignedDrySignal) {
    Engine e;
    e.p.mix = 0;
    e.p.analog = 100;
    e.p.threshold = -30;
    orv::DryAligner reference;
    reference.prepare(orv::ConditioningStage{}, false, orv::ConditioningStage{}, false, e.rate);
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> noise(-1, 1);
    std::vector<double> signal(4096);
    for (double& s : signal)
        s = noise(rng);
    long mismatches = 0;
    double rawDifference = 0;
    e.run(
        4096 / e.rate, [&](int, long n) { return signal[static_cast<size_t>(n)]; },
        [&](int frames) {
            for (int i = 0; i < frames; ++i) {
                const long n = e.position - frames + i;
                mismatches += e.out[0][i] != reference.tick(static_cast<float>(signal[n]));
                rawDifference += std::fabs(e.out[0][i] - signal[n]);
            }
        },
        1);
    EXPECT_EQ(mismatches, 0);
    EXPECT_GT(rawDifference / 4096, 0.05);
}

// Output gain: MAKEUP in dB, or with AUTO GAIN the loudness of the input restored.
TEST(GluebarEngine, MakeupAndAutoGain) {
    struct Case {
        const char* label;
        float autoGain;
        float makeup;
        double threshold;
        double expectedDb; // output over input
    } cases[] = {
        {"MAKEUP +6", 0, 6, 0, 6},
        {"MAKEUP -10, no reduction", 0, -10, 0, -10},
        {"AUTO GAIN restores 13.5 dB of reduction", 1, 0, -30, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.label);
        Engine e;
        e.p.autoGain = k.autoGain;
        e.p.makeup = k.makeup;
        e.p.threshold = static_cast<float>(k.threshold);
        const auto sine = e.sine(-12, 1000);
        e.run(6.0, sine);
        EXPECT_NEAR(e.gainDb(0.25, sine)[1], k.expectedDb, 0.1);
    }
}

// The needle: on gain reduction it rests at 0 dB and reads the applied gain; on "+4" and "+10" a
// sine at -18 and -8 dBFS RMS reads 0 dB.
TEST(GluebarEngine, NeedleFollowsTheMeterMode) {
    struct Case {
        const char* label;
        int meter;
        double rmsDb;
        double threshold;
        double expectedDb;
    } cases[] = {
        {"GR without reduction", 0, -10, 0, 0},
        {"GR with reduction", 0, -3, -18, reductionAt(1, 0, -18)},
        {"+4", 1, -18, 0, 0},
        {"+10", 2, -8, 0, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.label);
        Engine e;
        e.p.meter = k.meter;
        e.p.threshold = static_cast<float>(k.threshold);
        const auto sine = e.sine(k.rmsDb + dbOf(std::sqrt(2.0)), 1000);
        e.run(2.0, sine);
        EXPECT_NEAR(dbOf(e.mean(0.2, sine, [&] { return e.dsp.needle.pos; })), k.expectedDb, 0.05);
    }
}

// A non-finite input sample reads as silence: the output equals that of a run with a 0 there, and
// nothing stays poisoned.
TEST(GluebarEngine, NonFiniteInputReadsAsSilence) {
    Engine e;
    e.p.autoGain = 1;
    e.p.analog = 60;
    e.p.mix = 70;
    e.p.scHpf = 2;
    e.p.meter = 1;
    EXPECT_TRUE(orvtest::nonFiniteReadsAsSilence(e));
}

// Block size does not change the result; only two channels are processed; mono leaves the
// second channel's filters alone.
TEST(GluebarEngine, BlocksAndChannels) {
    Engine one, big;
    for (Engine* e : {&one, &big}) {
        e->p.threshold = -24;
        e->p.scHpf = 4;
        e->p.analog = 80;
        e->p.autoGain = 1;
    }
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> noise(-1, 1);
    std::vector<double> signal(3 * 4096);
    for (double& s : signal)
        s = noise(rng);
    auto gen = [&](int c, long n) { return signal[static_cast<size_t>(3 * n + c)]; };
    big.out[2].fill(0.25f);
    EXPECT_EQ(one.collect(4096 / one.rate, gen, 3, 1), big.collect(4096 / big.rate, gen, 3, 512));
    for (float v : big.out[2])
        EXPECT_EQ(v, 0.25f);

    Engine mono;
    mono.p.threshold = -20;
    mono.run(0.2, mono.sine(0, 1000), 1);
    EXPECT_LT(mono.dsp.grDb, -10.0f);
    // The second channel's path kept its cleared state: silence into it now gives silence out.
    const auto tone = mono.sine(0, 1000);
    const std::vector<float> y =
        mono.collect(0.05, [&](int c, long n) { return c == 0 ? tone(c, n) : 0.0; });
    for (std::size_t i = 1; i < y.size(); i += 2)
        ASSERT_EQ(y[i], 0.0f) << "frame " << i / 2;
}

// Reset clears the signal state: the engine then renders exactly as a freshly prepared one.
TEST(GluebarEngine, ResetRestartsLikePrepare) {
    Engine used, fresh;
    for (Engine* e : {&used, &fresh}) {
        e->p.threshold = -30;
        e->p.autoGain = 1;
        e->p.scHpf = 3;
        e->p.meter = 1;
    }
    used.run(2.0, used.sine(0, 300));
    used.dsp.reset();
    EXPECT_EQ(used.dsp.grDb, 0.0f);
    EXPECT_EQ(used.dsp.needle.pos, 0.0f);
    EXPECT_EQ(used.dsp.autoGain.makeupDb, 0.0f);
    used.position = 0;
    used.run(0.1, used.sine(-6, 2000));
    fresh.run(0.1, fresh.sine(-6, 2000));
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < Engine::kBlock; ++i)
            EXPECT_EQ(used.out[c][i], fresh.out[c][i]);
    EXPECT_EQ(used.dsp.needle.pos, fresh.dsp.needle.pos);
    EXPECT_EQ(used.dsp.grSlow, fresh.dsp.grSlow);
}
