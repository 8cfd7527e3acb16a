#include "plugins/compressors/Rmsly/RmslyDSP.h"

#include "framework/dsp/DryAligner.h"
#include "plugins/compressors/Rmsly/RmslyModel.h"
#include "support/EngineRunner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

using namespace rmslytest;

namespace {

// An engine with plain settings: no make-up, no colour.
struct Engine : orvtest::EngineRunner<orv::RmslyDSP, orv::RmslyParams> {
    explicit Engine(double rate = 48000.0) : EngineRunner(rate) {
        p.autoGain = 0;
        p.analog = 0;
        p.overEasy = 0;
    }
    // A constant level in every channel (the detector reads it without ripple).
    static auto level(double amplitude) {
        return [amplitude](int, long) { return amplitude; };
    }
};

} // namespace

// The settled gain change of a sine against the static curve, and the level above the threshold
// (a sine reads its peak level; 4 kHz keeps the 4 ms detector's ripple small).
TEST(RmslyEngine, StaticCurveAndLevelAboveThreshold) {
    struct Case {
        const char* label;
        double compression;
        bool overEasy;
        double levelDb, threshold;
    } const cases[] = {
        {"4:1 hard knee", 4, false, 0, -16},
        {"4:1 below the threshold", 4, false, -20, -16},
        {"59.4:1 still compresses", 59.4, false, 0, -20},
        {"59.5 limits with slope 1", 59.5, false, -10, -30},
        {"60 limits", 60, false, 0, -20},
        {"OVEREASY at the threshold", 4, true, -16, -16},
        {"OVEREASY 10 dB below", 4, true, -26, -16},
        {"OVEREASY inside the knee", 4, true, -10, -16},
        {"OVEREASY above the knee", 4, true, 0, -16},
        {"COMPRESSION 1", 1, false, 0, -40},
        {"-50 dB floor", 60, false, 20, -40},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.label);
        Engine e;
        e.p.compression = static_cast<float>(k.compression);
        e.p.overEasy = k.overEasy ? 1.0f : 0.0f;
        e.p.threshold = static_cast<float>(k.threshold);
        const auto tone = e.sine(k.levelDb, 4000);
        e.run(1.5, tone);
        const double gr = e.mean(0.25, tone, [&] { return e.dsp.grDb; });
        const double above = e.mean(0.25, tone, [&] { return e.dsp.aboveDb; });
        const double d = k.levelDb - k.threshold;
        EXPECT_NEAR(gr, staticCurve(d, slope(k.compression), k.overEasy ? 20 : 0), 0.1);
        EXPECT_NEAR(above, d, 0.1);
    }
}

// Attack and release on steps of a constant level, against the detector and the gain law run
// in double: the depth-dependent attack (clamped at 0.5 and 40 ms, four times slower within 3
// and 80 ms with OVEREASY), the 120 dB/s release and the 150 ms OVEREASY release.
TEST(RmslyEngine, AttackAndReleaseFollowTheirLaws) {
    struct Case {
        double compression, threshold, amplitude;
        bool overEasy;
    } const cases[] = {
        {4, -16, 1.0, false},  // 12 dB deep
        {60, -40, 1.0, false}, // 43 dB: the fastest attack
        {2, -6, 0.5, false},   // 1.5 dB: the slowest
        {4, -16, 1.0, true},   {60, -30, 1.0, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.compression << ":1 at " << k.threshold
                                        << (k.overEasy ? " OVEREASY" : ""));
        Engine e;
        e.p.compression = static_cast<float>(k.compression);
        e.p.threshold = static_cast<float>(k.threshold);
        e.p.overEasy = k.overEasy ? 1.0f : 0.0f;
        Loop loop(e.rate, k.threshold, k.compression, k.overEasy);
        double worst = 0;
        auto compare = [&](double amplitude) {
            e.run(0.4, Engine::level(amplitude), [&](int frames) {
                double g = 0;
                for (int i = 0; i < frames; ++i)
                    g = loop.step(amplitude * amplitude);
                worst = std::max(worst, std::fabs(e.dsp.grDb - g));
                EXPECT_LE(e.dsp.grDb, 0.0f);
            });
        };
        compare(k.amplitude);
        EXPECT_LT(loop.g, -1.0);
        compare(0.0);
        EXPECT_LT(worst, 0.02);
    }
    // The law itself at its clamps.
    EXPECT_FLOAT_EQ(orv::RmslyDSP::attackSeconds(10, false), 0.004f);
    EXPECT_FLOAT_EQ(orv::RmslyDSP::attackSeconds(40, false), 0.0005f);
    EXPECT_FLOAT_EQ(orv::RmslyDSP::attackSeconds(1, false), 0.04f);
    EXPECT_FLOAT_EQ(orv::RmslyDSP::attackSeconds(10, true), 0.016f);
    EXPECT_FLOAT_EQ(orv::RmslyDSP::attackSeconds(40, true), 0.003f);
    EXPECT_FLOAT_EQ(orv::RmslyDSP::attackSeconds(1, true), 0.08f);
}

// Without OVEREASY the gain comes back at exactly 120 dB/s and stops at 0 dB: 12 dB in 0.1 s.
TEST(RmslyEngine, ReleaseAtAConstantRateWithoutOvershoot) {
    Engine e;
    e.p.compression = 4;
    e.p.threshold = -16;
    const double a = dbToAmp(-3);
    e.run(0.5, Engine::level(a));
    ASSERT_NEAR(e.dsp.grDb, staticCurve(10 * std::log10(2 * a * a) + 16, 0.75, 0), 1e-3);
    std::vector<double> g;
    e.run(0.2, Engine::silence, [&](int) { g.push_back(e.dsp.grDb); });
    // 16-frame blocks: each step of 1/3000 s rises by 0.04 dB once the level is below threshold.
    const std::size_t from = 30, to = 200; // 10 ms .. 66.7 ms
    EXPECT_NEAR((g[to] - g[from]) / ((to - from) * 16 / e.rate), 120, 0.1);
    EXPECT_EQ(g.back(), 0.0);
    for (double v : g)
        EXPECT_LE(v, 0.0);
    const auto zero = std::find(g.begin(), g.end(), 0.0);
    EXPECT_NEAR(static_cast<double>(zero - g.begin()) * 16 / e.rate, 0.1, 0.005);
}

// One gain for both channels, set by the louder: the quiet channel is reduced alike.
TEST(RmslyEngine, LinkedDetector) {
    Engine e;
    e.p.compression = 4;
    e.p.threshold = -16;
    auto pair = [&e](int c, long n) {
        return (c == 0 ? 1.0 : 0.1) * std::sin(2 * 3.141592653589793 * 4000 * n / e.rate);
    };
    e.run(1.0, pair);
    const auto gain = e.gainDb(0.5, pair);
    EXPECT_NEAR(gain[0], -12, 0.15);
    EXPECT_NEAR(gain[1], -12, 0.15);
}

// Make-up of about the reduction with AUTO GAIN, held while the input is silent.
TEST(RmslyEngine, MakeupTakesBackTheReductionAndHoldsOnSilence) {
    Engine e;
    e.p.compression = 4;
    e.p.threshold = -16;
    e.p.autoGain = 1;
    e.run(6.0, e.sine(0, 4000));
    EXPECT_NEAR(e.dsp.autoGain.makeupDb, 12, 0.15);
    const float held = e.dsp.autoGain.makeupDb;
    e.run(2.0, Engine::silence);
    EXPECT_EQ(e.dsp.autoGain.makeupDb, held);
}

// MIX 0: the input through the half-band pair and the 5 Hz blocker, bit for bit; not the raw input.
TEST(RmslyEngine, MixZeroIsTheDryPath) {
    Engine e;
    e.p.mix = 0;
    e.p.threshold = -30;
    orv::ConditioningStage none;
    orv::DryAligner dry;
    dry.prepare(none, false, none, false, e.rate);
    bool same = true, raw = true;
    e.run(0.2, e.sine(-3, 440), [&](int frames) {
        for (int i = 0; i < frames; ++i) {
            same = same && e.out[0][i] == dry.tick(e.in[0][i]);
            raw = raw && e.out[0][i] == e.in[0][i];
        }
    });
    EXPECT_TRUE(same);
    EXPECT_FALSE(raw);
}

// A NaN or infinite input sample reads as silence.
TEST(RmslyEngine, NonFiniteInputReadsAsSilence) {
    for (float overEasy : {0.0f, 1.0f}) {
        Engine e;
        e.p.threshold = -20;
        e.p.overEasy = overEasy;
        e.p.autoGain = 1;
        EXPECT_TRUE(orvtest::nonFiniteReadsAsSilence(e)) << "OVEREASY " << overEasy;
    }
}
