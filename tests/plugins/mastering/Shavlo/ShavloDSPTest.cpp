/*
 * Checks the Shavlo engine against a clip curve written out in double, and against itself across
 * oversampling factors. An EngineRunner feeds each engine from a generator and records input and
 * output, so the tests compare recorded samples or read the engine's public meters after a run.
 * Parameters are set on the runner between runs, and engine state and sample position carry over
 * from one run to the next. Several tests rely on that to let the engine settle before measuring.
 */
#include "plugins/mastering/Shavlo/ShavloDSP.h"

#include "../EngineRunner.h"
#include "tools/AllocationCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <vector>

namespace {

double dbToAmp(double db) {
    return std::pow(10.0, db / 20.0);
}

// The clip curve in double: threshold 1 - SOFTEN/100, width SOFTEN/100, capped at 1.
double curve(double a, double soften) {
    // With SOFTEN 30, t = 0.7 and w = 0.3: an input of 1.0 gives 0.7 + 0.3 tanh(1) = 0.928, while
    // 0.5 lies below the threshold and passes unchanged.
    const double t = 1 - soften / 100, w = soften / 100;
    if (a <= t) return a;
    // At SOFTEN 0 the width is 0, and dividing by it below would fail; the knee becomes a hard
    // clip at 1.
    if (w < 0.0001) return 1;
    return std::min(t + w * std::tanh((a - t) / w), 1.0);
}

using Engine = masteringtest::EngineRunner<orv::ShavloDSP, orv::ShavloParams>;

} // namespace

TEST(ShavloEngine, DefaultsDelayBy32AtEveryFactorAndRate) {
    for (double rate : {44100.0, 48000.0, 96000.0})
        for (int os : {0, 1, 2}) {
            SCOPED_TRACE(testing::Message() << rate << " Hz, factor index " << os);
            Engine e(rate);
            e.p.oversampling = os;
            e.run(0.1, e.sine(-6, 1000));
            // Starting at 2000 skips the start-up and keeps the delayed index from going below
            // zero. The shortest run, 0.1 s at 44.1 kHz, still leaves 2410 samples to compare.
            for (std::size_t i = 2000; i < e.output[0].size(); ++i)
                ASSERT_NEAR(e.output[0][i], e.input[0][i - orv::ShavloDSP::kLatency], 1e-3) << i;
            EXPECT_EQ(e.dsp.clipDb, 0.0f);
        }
}

TEST(ShavloEngine, ClipCurveIsTheCappedKnee) {
    for (double soften : {0.0, 10.0, 30.0, 50.0, 100.0})
        for (double a : {0.1, 0.5, 0.75, 0.95, 1.0, 1.3, 2.5, 10.0}) {
            const float t = 1.0f - static_cast<float>(soften) / 100.0f;
            const float w = static_cast<float>(soften) / 100.0f;
            const float y = orv::ShavloDSP::clip(static_cast<float>(a), t, w);
            EXPECT_NEAR(y, curve(a, soften), 1e-6) << soften << " " << a;
            // Compared exactly: the curve must be odd to the last bit, not just within the
            // tolerance.
            EXPECT_EQ(orv::ShavloDSP::clip(static_cast<float>(-a), t, w), -y);
            EXPECT_LE(std::fabs(y), 1.0f);
        }
    EXPECT_EQ(orv::ShavloDSP::clip(1.7f, 1.0f, 0.0f), 1.0f);
    EXPECT_EQ(orv::ShavloDSP::clip(-1.0001f, 1.0f, 0.0f), -1.0f);
    // Threshold 0 and width 1 leave the bare tanh.
    EXPECT_NEAR(orv::ShavloDSP::clip(1.0f, 0.0f, 1.0f), std::tanh(1.0), 1e-6);
}

// CLIP reads how far the clip pulled the loudest oversampled peak down: 20 log10(b / a).
TEST(ShavloEngine, ClipMeterReadsTheCurve) {
    struct Case {
        // `quoted` is a rounded figure to hold the formula itself to; NAN marks a case without
        // one.
        double drive, soften, quoted;
    };
    for (const Case& k :
         {Case{12, 0, -12.0}, Case{6, 100, -6.32}, Case{0, 50, -1.10}, Case{3, 30, NAN}}) {
        SCOPED_TRACE(testing::Message() << "drive " << k.drive << " soften " << k.soften);
        Engine e;
        e.p.driveDb = static_cast<float>(k.drive);
        e.p.soften = static_cast<float>(k.soften);
        e.run(0.2, e.sine(0, 50));
        // The deepest reading of the last cycle, taken every 16 frames, is the one at its peak.
        double deepest = 0;
        // 60 readings of 16 frames make 960 frames, one full cycle of 50 Hz at 48 kHz, so both
        // peaks fall inside. The runner's position carries on, so the sine has no break between
        // calls.
        for (int b = 0; b < 60; ++b) {
            e.run(16 / e.rate, e.sine(0, 50), 16);
            deepest = std::min(deepest, static_cast<double>(e.dsp.clipDb));
        }
        const double a = dbToAmp(k.drive);
        // For drive 0 and SOFTEN 50, a = 1 and the curve gives 0.5 + 0.5 tanh(1) = 0.881, which is
        // -1.10 dB.
        const double formula = 20 * std::log10(curve(a, k.soften) / a);
        if (!std::isnan(k.quoted)) {
            EXPECT_NEAR(formula, k.quoted, 0.005);
        }
        EXPECT_NEAR(deepest, formula, 0.02);
    }
}

TEST(ShavloEngine, GuardKeepsTheOutputAtFullScale) {
    for (bool guard : {true, false}) {
        Engine e;
        e.p.driveDb = 20;
        e.p.outputDb = 12;
        e.p.clipGuard = guard;
        e.run(0.1, e.sine(0, 3000));
        if (guard) {
            EXPECT_LE(e.peak(), 1.0);
        } else {
            // Clipped at 1 and then raised by 12 dB, the output reaches well above full scale,
            // which shows that the guard is what held it in the other pass.
            EXPECT_GT(e.peak(), 1.0);
        }
    }
}

TEST(ShavloEngine, MetersReleaseAndMirrorMono) {
    Engine e(48000, 1);
    e.p.driveDb = 12;
    e.run(0.1, e.sine(0, 100));
    const double start = e.dsp.clipDb;
    ASSERT_LT(start, -11.0);
    EXPECT_EQ(e.dsp.outPeak[1], e.dsp.outPeak[0]);
    EXPECT_EQ(e.dsp.holdPeak[1], e.dsp.holdPeak[0]);
    e.run(0.3, [](int, long) { return 0.0; });
    // After 0.3 s of silence the reading in dB has shrunk by a factor of e, a time constant of 0.3
    // s: -12 would become about -4.4.
    EXPECT_NEAR(e.dsp.clipDb, start * std::exp(-1.0), 0.01);
}

// After a factor switch the engine sounds exactly like one freshly prepared at the new factor, and
// neither running nor switching allocates.
TEST(ShavloEngine, FactorSwitchMatchesAFreshEngineWithoutAllocating) {
    Engine running, fresh;
    running.p.driveDb = fresh.p.driveDb = 9;
    running.p.soften = fresh.p.soften = 40;
    // The runner appends to these vectors while allocations are counted. The three runs add 12000
    // samples per channel, within the 32768 reserved.
    for (auto* v : {&running.input[0], &running.input[1], &running.output[0], &running.output[1]})
        v->reserve(1 << 15);
    const bool counting = quorvel::allocations::available();
    if (counting) quorvel::allocations::start();
    running.run(0.1, running.sine(-3, 700));
    running.p.oversampling = 2;
    // Clearing keeps the capacity, and setting the position back to 0 starts the sine at the phase
    // the fresh engine will see.
    running.output[0].clear();
    running.position = 0;
    running.run(0.1, running.sine(-3, 700));
    running.p.oversampling = 0;
    running.run(0.05, running.sine(-3, 700));
    if (counting) {
        EXPECT_EQ(quorvel::allocations::stop(), 0u);
    }

    fresh.p.oversampling = 2;
    fresh.run(0.1, fresh.sine(-3, 700));
    // Drops the 2400 samples of the later run at factor index 0, leaving the 4800 to compare with
    // the fresh engine.
    running.output[0].resize(fresh.output[0].size());
    EXPECT_EQ(running.output[0], fresh.output[0]);
}

TEST(ShavloEngine, NonFiniteInputReadsAsSilence) {
    Engine e;
    // A single bad frame at sample 10, minus infinity on the left and NaN on the right, in a
    // steady 0.25. The last sample must be back at that level, so nothing of it may linger in the
    // filters.
    e.run(0.05, [](int c, long n) { return n == 10 ? (c ? NAN : -INFINITY) : 0.25; });
    for (float v : e.output[0])
        ASSERT_TRUE(std::isfinite(v));
    EXPECT_NEAR(e.output[0].back(), 0.25, 1e-3);
}
