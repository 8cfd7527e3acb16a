#include "plugins/compressors/Lumivo/LumivoDSP.h"

#include "framework/dsp/ConditioningStage.h"
#include "support/EngineRunner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

using orv::lumivo::kFixed;
using orv::lumivo::kFixedManual;
using orv::lumivo::kManual;

// An engine with plain settings: no make-up, a near-linear input stage.
struct Runner : orvtest::EngineRunner<orv::LumivoDSP, orv::LumivoParams> {
    explicit Runner(double rate = 48000.0) : EngineRunner(rate) {
        p.autoGain = 0;
        p.analog = 0;
    }
    // Seconds of `gen` until pred() holds after a block (or `limit` seconds).
    template <class Gen, class Pred> double timeUntil(double limit, Gen gen, Pred pred) {
        const long from = position;
        while (!pred() && static_cast<double>(position - from) < limit * rate)
            run(kBlock / rate, gen);
        return static_cast<double>(position - from) / rate;
    }
    // Silence until the detector has fallen below the knee, so the target is 0 from here on.
    void silenceUntilBelowKnee() {
        timeUntil(1, silence, [&] {
            return 10 * std::log10(std::max(1e-12, 2.0 * dsp.detMs)) < p.threshold - 4;
        });
    }
};

// The static curve with the 8 dB knee, in double: reduction for a level d dB above the threshold.
double kneeCurve(double d, double slope) {
    double g = 0;
    if (2 * d > 8)
        g = -slope * d;
    else if (2 * d >= -8)
        g = -slope * (d + 4) * (d + 4) / 16;
    return std::max(g, -40.0);
}

double slopeOf(double ratio) {
    return ratio < 10 ? 1 - 1 / std::max(ratio, 2.0) : 0.9;
}

} // namespace

// A steady sine (its peak level is what the detector reads) settles on the knee curve in all three
// timing modes: -S at the threshold, nothing 4 dB below, -S d above the knee, never below -40 dB.
TEST(LumivoEngine, SteadyGainFollowsTheKneeInEveryMode) {
    struct Case {
        const char* label;
        double ratio, levelDb, threshold;
    } const cases[] = {
        {"at the threshold, 3:1", 3, -20, -20},    {"4 dB below", 3, -24, -20},
        {"inside the knee", 3, -17, -20},          {"above, 2:1 (slope 0.5)", 2, -4, -20},
        {"above, 10:1 (slope 0.9)", 10, -10, -30}, {"the -40 dB floor", 10, 6, -40},
    };
    for (const Case& k : cases)
        for (int mode : {kFixed, kManual, kFixedManual}) {
            SCOPED_TRACE(testing::Message() << k.label << ", mode " << mode);
            Runner e;
            e.p.ratio = static_cast<float>(k.ratio);
            e.p.threshold = static_cast<float>(k.threshold);
            e.p.timing = mode;
            const auto tone = e.sine(k.levelDb, 4000);
            e.run(3.0, tone);
            const double gr = e.mean(0.25, tone, [&] { return e.dsp.grDb; });
            EXPECT_NEAR(gr, kneeCurve(k.levelDb - k.threshold, slopeOf(k.ratio)), 0.05);
        }
}

// ATTACK is the manual stage's time constant and RELEASE the time in which it covers 90 % of a
// release; at the ends of their ranges 300 ms and 10 s.
TEST(LumivoEngine, ManualAttackAndReleaseTimes) {
    Runner e;
    e.p.timing = kManual;
    e.p.attack = 300;
    e.p.release = 10;
    e.p.threshold = -40;
    e.p.ratio = 2;
    const auto tone = e.sine(-10, 4000);
    const double target = kneeCurve(30, 0.5);
    const double attack =
        e.timeUntil(2, tone, [&] { return e.dsp.manualDb <= (1 - std::exp(-1.0)) * target; });
    EXPECT_NEAR(attack, 0.3, 0.012); // plus the 5 ms detector's rise
    e.run(2.0, tone);
    const double held = e.dsp.manualDb;
    ASSERT_NEAR(held, target, 0.05);
    e.silenceUntilBelowKnee();
    const double from = e.dsp.manualDb;
    EXPECT_NEAR(from, held, 0.1);
    const double release =
        e.timeUntil(12, Runner::silence, [&] { return e.dsp.manualDb >= 0.1 * from; });
    // 90 % of the way: ln 10 / ln(1 / (1 - r)) samples with r = 1 - exp(-2.3 / (10 fs)).
    EXPECT_NEAR(release, 10 * std::log(10.0) / 2.3, 0.002);
}

// The manual coefficients are made again only when a manual time changes or after prepare;
// reset keeps them.
TEST(LumivoEngine, ManualCoefficientsFollowTheTimes) {
    Runner e;
    const auto coef = [&](double seconds) { return 1 - std::exp(-1 / (seconds * e.rate)); };
    e.p.attack = 0.5;
    e.p.release = 0.05;
    e.run(0.001, Runner::silence);
    EXPECT_NEAR(e.dsp.manualStage.attack, coef(0.0005), 1e-6);
    EXPECT_NEAR(e.dsp.manualStage.release, coef(0.05 / 2.3), 1e-6);

    e.dsp.manualStage.attack = -1; // marks coefficients that were not made again
    e.run(0.001, Runner::silence);
    EXPECT_EQ(e.dsp.manualStage.attack, -1);
    e.dsp.reset();
    e.run(0.001, Runner::silence);
    EXPECT_EQ(e.dsp.manualStage.attack, -1);
    e.p.release = 1;
    e.run(0.001, Runner::silence);
    EXPECT_NEAR(e.dsp.manualStage.attack, coef(0.0005), 1e-6);
    EXPECT_NEAR(e.dsp.manualStage.release, coef(1 / 2.3), 1e-6);

    e.dsp.manualStage.attack = -1;
    e.dsp.prepare(48000.0f);
    e.run(0.001, Runner::silence);
    EXPECT_NEAR(e.dsp.manualStage.attack, coef(0.0005), 1e-6);

    // Out-of-range times are held to the range.
    e.p.attack = 1000;
    e.p.release = 0.001f;
    e.run(0.001, Runner::silence);
    EXPECT_NEAR(e.dsp.manualStage.attack, coef(0.3), 1e-7);
    EXPECT_NEAR(e.dsp.manualStage.release, coef(0.05 / 2.3), 1e-6);
}

// The slow stage's release, simulated from its equations in double: memory m emptying with 6 s,
// the stage releasing toward 0 at 2.3 / ((0.4 + 2.6 m) fs) per sample. The seconds until the stage
// has covered 90 % of its way.
double slowReleaseTime(double slow, double memory, double rate) {
    const double empty = 1 - std::exp(-1 / (6.0 * rate));
    const double from = slow;
    long n = 0;
    while (slow < 0.1 * from) {
        memory -= memory * empty;
        slow -= slow * 2.3 / ((0.4 + 2.6 * memory) * rate);
        ++n;
    }
    return static_cast<double>(n) / rate;
}

// Fixed: after seconds of 12 dB or more of reduction the memory is full and the slow stage takes
// about 3 s for 90 % of its release; after a short burst about 0.4 s.
TEST(LumivoEngine, CellMemoryLengthensTheSlowRelease) {
    struct Case {
        const char* label;
        double burst;
        double lo, hi; // the memory after the burst
    } const cases[] = {{"long reduction", 8.0, 0.95, 1.0}, {"short burst", 0.05, 0.0, 0.05}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.label);
        Runner e;
        e.p.threshold = -40;
        e.p.ratio = 10;
        e.run(k.burst, e.sine(-10, 4000));
        EXPECT_GT(e.dsp.memory, k.lo);
        EXPECT_LT(e.dsp.memory, k.hi);
        e.silenceUntilBelowKnee();
        const double slow = e.dsp.slow, memory = e.dsp.memory;
        const double expected = slowReleaseTime(slow, memory, e.rate);
        // Between the time with the memory held (3 s full, 0.4 s empty) and a quarter less, as
        // the memory empties during the release.
        const double held = 0.4 + 2.6 * memory;
        EXPECT_GT(expected, 0.75 * held);
        EXPECT_LE(expected, held);
        const double measured =
            e.timeUntil(6, Runner::silence, [&] { return e.dsp.slow >= 0.1 * slow; });
        EXPECT_NEAR(measured, expected, 0.002);
    }
}

// The cell against a per-sample model written from the compressor's formulas and times: the 5 ms
// detector behind the input stage, the 10 ms and 75 ms fast stage, the 0.5 s slow attack, the
// memory (2 s fill, 6 s empty) and the slow release it sets, the manual stage and the blends of
// "Fixed" and "Fixed + Manual", for a tone switched on and then off, read at every block's end.
TEST(LumivoEngine, CellFollowsItsStagesAndMemory) {
    struct Case {
        const char* label;
        int timing;
    } const cases[] = {{"Fixed", kFixed}, {"Fixed + Manual", kFixedManual}};
    constexpr double kThreshold = -30, kRatio = 4, kAttackMs = 20, kReleaseS = 0.5;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.label);
        Runner e;
        e.p.threshold = static_cast<float>(kThreshold);
        e.p.ratio = static_cast<float>(kRatio);
        e.p.attack = static_cast<float>(kAttackMs);
        e.p.release = static_cast<float>(kReleaseS);
        e.p.timing = k.timing;
        const double fs = e.rate;
        auto coef = [&](double seconds) { return 1 - std::exp(-1 / (seconds * fs)); };
        const double det = coef(0.005), fastA = coef(0.010), fastR = coef(0.075);
        const double slowA = coef(0.5), fill = coef(2.0), empty = coef(6.0);
        const double manA = coef(0.001 * kAttackMs), manR = coef(kReleaseS / 2.3);
        const double k0 = 0.5 * 0 + 0.06; // saturation amount at ANALOG 0
        std::array<orv::ConditioningStage, 2> input;
        for (auto& stage : input)
            stage.set(80.0, 40000.0, fs);
        double ms = 0, F = 0, L = 0, X = 0, m = 0, worstGr = 0, worstMemory = 0;
        auto model = [&](int frames) {
            for (int i = 0; i < frames; ++i) {
                double power = 0;
                for (int c = 0; c < 2; ++c) {
                    const double s = input[c].process(e.in[c][i], static_cast<float>(k0));
                    power = std::max(power, s * s);
                }
                ms += (power - ms) * det;
                const double d = 10 * std::log10(std::max(1e-12, 2 * ms)) - kThreshold;
                const double T = kneeCurve(d, slopeOf(kRatio));
                const double P = std::clamp(T / -12, 0.0, 1.0);
                m += (P - m) * (P > m ? fill : empty);
                const double rP = 2.3 / ((0.4 + 2.6 * m) * fs);
                F += (T - F) * (F > T ? fastA : fastR);
                L += (T - L) * (L > T ? slowA : rP);
                X += (T - X) * (X > T ? manA : manR);
            }
            const double g = k.timing == kFixed ? std::min(0.6 * F + 0.4 * L, F)
                                                : std::min(0.6 * X + 0.4 * L, X);
            worstGr = std::max(worstGr, std::fabs(e.dsp.grDb - g));
            worstMemory = std::max(worstMemory, std::fabs(e.dsp.memory - m));
        };
        e.run(0.6, e.sine(-6, 1000), model, 2, 64);
        e.run(0.6, Runner::silence, model, 2, 64);
        EXPECT_LT(worstGr, 0.02);
        EXPECT_LT(worstMemory, 1e-3);
    }
}

// Stages the mode does not use keep their values, the memory moves in every mode, and switching
// back resumes the stages where they stopped.
TEST(LumivoEngine, StagesResumeAfterAModeSwitch) {
    Runner e;
    e.p.threshold = -40;
    e.p.ratio = 4;
    e.run(1.0, e.sine(-10, 4000));
    const float fast = e.dsp.fast, slow = e.dsp.slow, memory = e.dsp.memory;
    e.p.timing = kManual;
    e.run(1.0, e.sine(-30, 4000));
    EXPECT_EQ(e.dsp.fast, fast);
    EXPECT_EQ(e.dsp.slow, slow);
    EXPECT_NE(e.dsp.memory, memory);
    EXPECT_NEAR(e.dsp.manualDb, kneeCurve(10, 0.75), 0.05);

    e.p.timing = kFixed;
    e.run(16 / e.rate, e.sine(-10, 4000));
    EXPECT_NEAR(e.dsp.fast, fast, 0.5);
    EXPECT_NEAR(e.dsp.slow, slow, 0.01);
}

// Both conditioning low-passes roll off only where 0.4 fs exceeds 40 kHz.
TEST(LumivoEngine, ConditioningRollOffOnlyAtHighRates) {
    for (double rate : {48000.0, 192000.0}) {
        Runner e(rate);
        EXPECT_EQ(e.dsp.tail.input[0].lpOn, rate > 100000);
        EXPECT_EQ(e.dsp.tail.cond[1].lpOn, rate > 100000);
    }
}

// A NaN or infinite input sample reads as silence: output and meters recover at once.
TEST(LumivoEngine, NonFiniteInputIsReadAsSilence) {
    for (int mode : {kFixed, kManual, kFixedManual}) {
        Runner e;
        e.p.autoGain = 1;
        e.p.analog = 60;
        e.p.mix = 70;
        e.p.timing = mode;
        e.p.threshold = -30;
        EXPECT_TRUE(orvtest::nonFiniteReadsAsSilence(e)) << "mode " << mode;
    }
}
