#include "plugins/compressors/Gildmu/GildmuDSP.h"

#include "GildmuTestLaws.h"
#include "support/EngineRunner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numbers>
#include <random>
#include <vector>

using namespace gildmutest;

namespace {

// An engine with plain settings: clean colour stages, no make-up, Left/Right.
struct Engine : orvtest::EngineRunner<orv::GildmuDSP, orv::GildmuParams> {
    explicit Engine(double rate = 48000.0) : EngineRunner(rate) {
        p.autoGain = 0;
        p.analog = 0;
        p.agc = 0;
    }
    // The applied reduction in dB (the smaller of the two channel gains).
    double grDb() const { return 20 * std::log10(std::min(dsp.gain[0], dsp.gain[1])); }
};

// The gain loop model fed the same sine, after `burst` seconds of it and `after` of silence.
double modelReduction(int row, double thresholdDb, double peakDb, double freq, double burst,
                      double after, double rate = 48000) {
    GainLoop loop(row, rate);
    const double thr = dbToAmp(thresholdDb), a = dbToAmp(peakDb),
                 w = 2 * std::numbers::pi * freq / rate;
    double gr = 0;
    const long n1 = std::lround(burst * rate), n2 = n1 + std::lround(after * rate);
    for (long n = 0; n < n2; ++n)
        gr = loop.step(n < n1 ? a * std::sin(w * static_cast<double>(n)) : 0.0, thr);
    return gr;
}

} // namespace

// A steady input peak k times the threshold settles where the reduced peak meets the law:
// GR = -6 (k 10^(GR/20) - 1). The applied gain stops at -30 dB; the envelopes go on.
TEST(GildmuEngine, SettledReductionMeetsTheLaw) {
    constexpr double kThreshold = -20;
    for (double overDb : {20 * std::log10(2.0), 20 * std::log10(4.0), 20.0, 45.0, 46.0}) {
        SCOPED_TRACE(testing::Message() << overDb << " dB over the threshold");
        Engine e;
        e.p.threshold = kThreshold;
        const auto sine = e.sine(kThreshold + overDb, 1000);
        e.run(1.0, sine);
        const double gr = e.mean(0.2, sine, [&] { return e.grDb(); });
        const double expected = std::max(-30.0, settledReduction(dbToAmp(overDb)));
        // Between the 1 kHz peaks the fast envelope releases a little: about 0.04 dB less.
        EXPECT_NEAR(gr, expected, 0.07);
        if (expected <= -30) {
            EXPECT_LT(e.dsp.env[0].e1, -30.0f);
        }
    }
    EXPECT_NEAR(settledReduction(2), -2.75, 0.01);
    EXPECT_NEAR(settledReduction(4), -6.0, 0.02);
    EXPECT_NEAR(settledReduction(10), -11.0, 0.05);
}

// Rows 0 to 3 release with tr1 / 2.3 alone; rows 4 and 5 hold on the slow envelope after a long
// burst, not after a short one.
TEST(GildmuEngine, ReleaseFollowsTheTimeConstantRow) {
    constexpr double kThreshold = -20, kPeak = kThreshold + 12.0412; // 4 times the threshold
    for (int row = 0; row < 4; ++row) {
        SCOPED_TRACE(testing::Message() << "row " << row);
        Engine e;
        e.p.threshold = kThreshold;
        e.p.timeConstant = row;
        e.run(0.5, e.sine(kPeak, 1000));
        const float start = e.dsp.env[0].e1;
        e.run(kTimes[row].fastRelease, Engine::silence);
        EXPECT_NEAR(e.dsp.env[0].e1 / start, std::exp(-2.3), 1e-3);
        EXPECT_NEAR(e.dsp.env[0].e2, 0.0, 1e-6); // inert
    }
    struct Case {
        int row;
        double burst;
    } cases[] = {{4, 6.0}, {2, 6.0}, {5, 6.0}, {4, 0.2}, {5, 0.2}};
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << "row " << k.row << " after " << k.burst << " s");
        Engine e;
        e.p.threshold = kThreshold;
        e.p.timeConstant = k.row;
        e.run(k.burst, e.sine(kPeak, 1000));
        e.run(1.0, Engine::silence);
        EXPECT_NEAR(e.grDb(), modelReduction(k.row, kThreshold, kPeak, 1000, k.burst, 1.0), 0.03);
    }
    EXPECT_NEAR(modelReduction(4, kThreshold, kPeak, 1000, 6.0, 1.0), -2.76, 0.05);
    EXPECT_NEAR(modelReduction(2, kThreshold, kPeak, 1000, 6.0, 1.0), -1.90, 0.05);
}

// Lat/Vert with identical channels gives Left/Right's output bit for bit; mono runs as
// Left/Right; a mode switch keeps both envelope records.
TEST(GildmuEngine, LatVertAndLeftRight) {
    std::vector<float> outputs[2];
    for (int agc : {0, 1}) {
        Engine e;
        e.p.agc = agc;
        e.p.threshold = -24;
        e.p.analog = 70;
        e.p.autoGain = 1;
        outputs[agc] = e.collect(0.3, e.sine(-2, 440));
    }
    EXPECT_TRUE(orvtest::sameBits(outputs[0], outputs[1]));

    std::vector<float> mono[2];
    for (int agc : {0, 1}) {
        Engine e;
        e.p.agc = agc;
        e.p.threshold = -24;
        mono[agc] = e.collect(0.2, e.sine(-2, 440), 1);
    }
    EXPECT_TRUE(orvtest::sameBits(mono[0], mono[1]));

    // Mid and side apart: a side-only signal reduces the side slot alone.
    Engine e;
    e.p.agc = 1;
    e.p.threshold = -24;
    const auto sine = e.sine(-2, 440);
    auto sideOnly = [&](int c, long n) { return c == 0 ? sine(c, n) : -sine(c, n); };
    e.run(0.3, sideOnly);
    EXPECT_EQ(e.dsp.env[0].e1, 0.0f);
    const float side = e.dsp.env[1].e1;
    EXPECT_LT(side, -6.0f);
    e.p.agc = 0;
    e.run(0.3, sideOnly);
    EXPECT_EQ(e.dsp.env[1].e1, side);
    EXPECT_LT(e.dsp.env[0].e1, -6.0f);
}

// AGC FILTER "Mid Range" keeps a 0 dBFS 50 Hz tone at THRESHOLD -20 from reducing; the audio keeps
// its low end.
TEST(GildmuEngine, DetectorFilterSparesTheLows) {
    constexpr double kThreshold = -20, kFreq = 50;
    Engine off, mid;
    for (Engine* e : {&off, &mid})
        e->p.threshold = kThreshold;
    mid.p.agcFilter = 3;
    const auto sine = off.sine(0, kFreq);
    off.run(1.5, sine);
    mid.run(1.0, sine);
    EXPECT_NEAR(off.grDb(), modelReduction(1, kThreshold, 0, kFreq, 1.5, 0), 0.3);
    EXPECT_NEAR(modelReduction(1, kThreshold, 0, kFreq, 1.5, 0), -10.7, 0.3);
    EXPECT_EQ(mid.dsp.gain[0], 1.0f);
    EXPECT_NEAR(mid.gainDb(0.4, sine)[0], 0.0, 0.3);
}

// INPUT GAIN drives the limiter; auto make-up measures against the raw input and so takes it back.
TEST(GildmuEngine, InputGainAndMakeup) {
    struct Case {
        const char* label;
        float inputGain, output, autoGain;
        double expectedDb; // output over input
    } cases[] = {
        {"INPUT GAIN +10", 10, 0, 0, 10},
        {"OUTPUT -6", 0, -6, 0, -6},
        {"AUTO GAIN takes INPUT GAIN back", 10, 0, 1, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.label);
        Engine e;
        e.p.threshold = 0;
        e.p.inputGain = k.inputGain;
        e.p.output = k.output;
        e.p.autoGain = k.autoGain;
        const auto sine = e.sine(-24, 1000);
        e.run(5.0, sine);
        EXPECT_EQ(e.dsp.gain[0], 1.0f);
        EXPECT_NEAR(e.gainDb(0.2, sine)[0], k.expectedDb, 0.1);
    }
}

// DRY/WET 0 gives the dry path through the conditioning's linear parts, the half-band pair and the
// 5 Hz blocker, not the raw input.
TEST(GildmuEngine, DryIsTheAlignedInput) {
    const double rate = 96000; // both roll-offs on
    Engine e(rate);
    e.p.dryWet = 0;
    e.p.analog = 100;
    e.p.threshold = -30;
    orv::ConditioningStage input, output;
    input.set(80, 35000, rate);
    output.set(70, 28000, rate);
    ASSERT_TRUE(input.lpOn && output.lpOn);
    orv::DryAligner reference;
    reference.prepare(input, true, output, true, rate);
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> noise(-1, 1);
    std::vector<double> signal(4096);
    for (double& s : signal)
        s = noise(rng);
    std::vector<float> expected;
    for (double s : signal)
        expected.push_back(reference.tick(static_cast<float>(s)));
    const auto y = e.collect(
        4096 / rate, [&](int, long n) { return signal[n]; }, 1);
    EXPECT_TRUE(orvtest::sameBits(y, expected));
    double rawDifference = 0;
    for (size_t i = 0; i < y.size(); ++i)
        rawDifference += std::fabs(y[i] - signal[i]);
    EXPECT_GT(rawDifference / 4096, 0.05);
}

// Needles: in gain-reduction mode both rest at 1 without reduction; in output mode a sine at
// -18 dBFS RMS reads 1; a mono stream shows on both.
TEST(GildmuEngine, Needles) {
    struct Case {
        const char* label;
        int meter, channels;
        double rmsDb;
    } cases[] = {
        {"GR, stereo", 0, 2, -30},
        {"output, stereo", 1, 2, -18},
        {"GR, mono", 0, 1, -30},
        {"output, mono", 1, 1, -18},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.label);
        Engine e;
        e.p.meter = k.meter;
        e.p.threshold = 0;
        const auto sine = e.sine(k.rmsDb + 20 * std::log10(std::sqrt(2.0)), 1000);
        e.run(2.0, sine, k.channels);
        for (int c = 0; c < 2; ++c)
            EXPECT_NEAR(20 * std::log10(e.dsp.needle[c].pos), 0.0, 0.05);
        if (k.channels == 1) {
            EXPECT_EQ(e.dsp.needle[1].pos, e.dsp.needle[0].pos);
        }
    }
    // Lat/Vert: each gain-reduction needle follows its own slot's gain; a side-only signal
    // reduces the side alone.
    Engine e;
    e.p.agc = 1;
    e.p.threshold = -24;
    const auto sine = e.sine(-2, 440);
    e.run(2.0, [&](int c, long n) { return c == 0 ? sine(c, n) : -sine(c, n); });
    EXPECT_NEAR(e.dsp.needle[0].pos, 1.0, 0.01);
    EXPECT_LT(e.dsp.gain[1], 0.5f);
    EXPECT_NEAR(e.dsp.needle[1].pos, e.dsp.gain[1], 0.01);
}

// A non-finite input sample reads as silence: the output equals that of a run with a 0 there.
TEST(GildmuEngine, NonFiniteInputReadsAsSilence) {
    Engine e;
    e.p.autoGain = 1;
    e.p.analog = 60;
    e.p.dryWet = 70;
    e.p.agc = 1;
    e.p.agcFilter = 2;
    e.p.threshold = -20;
    EXPECT_TRUE(orvtest::nonFiniteReadsAsSilence(e));
}

// Block size does not change the result; reset renders like a freshly prepared engine.
TEST(GildmuEngine, BlocksAndReset) {
    Engine one, big, used;
    for (Engine* e : {&one, &big, &used}) {
        e->p.threshold = -24;
        e->p.agc = 1;
        e->p.agcFilter = 1;
        e->p.analog = 80;
        e->p.autoGain = 1;
        e->p.timeConstant = 5;
    }
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> noise(-1, 1);
    std::vector<double> signal(3 * 4096);
    for (double& s : signal)
        s = noise(rng);
    auto gen = [&](int c, long n) { return signal[static_cast<size_t>(3 * n + c)]; };
    big.out[2].fill(0.25f);
    const auto reference = one.collect(4096 / one.rate, gen, 3, 1);
    EXPECT_EQ(reference, big.collect(4096 / big.rate, gen, 3, 512));
    for (float v : big.out[2])
        EXPECT_EQ(v, 0.25f);

    used.run(1.0, used.sine(0, 300));
    used.dsp.reset();
    used.position = 0;
    EXPECT_EQ(used.collect(4096 / used.rate, gen, 3), reference);
    EXPECT_EQ(used.dsp.needle[1].pos, one.dsp.needle[1].pos);
}
