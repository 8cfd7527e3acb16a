#include "framework/dsp/LoudnessAutoGain.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>

namespace orv {
namespace {

constexpr double kRate = 48000.0;

// One engine's matcher fed with steady powers, as a compressor feed would: output power, input
// power and the input amplitude as the gate's amplitude.
class AutoGain : public ::testing::Test {
protected:
    void SetUp() override {
        ag.set(kRate, LoudnessAutoGain::kCompressorAverageSeconds);
        ag.reset();
    }

    // seconds of a steady input of amplitude a whose output is reduced by reductionDb.
    float run(double seconds, float a, double reductionDb, bool autoOn = true) {
        const float ref = a * a;
        const float out = ref * static_cast<float>(std::pow(10.0, -reductionDb / 10.0));
        float makeup = ag.makeupDb;
        for (long i = 0; i < samples(seconds); ++i) {
            ag.measure(out, ref, a);
            makeup = ag.update(autoOn);
        }
        return makeup;
    }

    static long samples(double seconds) { return std::lround(seconds * kRate); }

    // The float slew stops moving once a step toward target is below half a float step of the
    // make-up: within ulp(target) / (1 - slewPole) of it (about 0.001 dB at 6 dB, 0.007 at 40).
    float slewResolution(float target) const {
        const float ulp = std::nextafter(std::fabs(target), 100.0f) - std::fabs(target);
        return ulp / (1.0f - ag.slewPole);
    }

    LoudnessAutoGain ag;
};

TEST_F(AutoGain, SilenceNeverOpensTheGate) {
    EXPECT_EQ(run(10.0, 0.0f, 0.0), 0.0f);
    EXPECT_EQ(ag.diffDb, 0.0f);
    EXPECT_EQ(ag.avgRef, 0.0);
}

TEST_F(AutoGain, SteadyReductionIsMadeUpThroughAnEightyMillisecondSlew) {
    // Equal averaging of both powers gives the exact ratio from the first gated sample on, so
    // the make-up follows the slew alone: 1 - e^-1 of the way after 80 ms.
    const double target = 6.0;
    const float at80ms = run(0.08, 0.5f, target);
    EXPECT_NEAR(at80ms, target * (1.0 - std::exp(-1.0)), 0.01);
    EXPECT_NEAR(run(2.0, 0.5f, target), target, slewResolution(6.0f));
}

TEST_F(AutoGain, LevelDifferenceAveragesOverItsTimeConstant) {
    // Equal powers P for 5 s bring both averages to a0 = P (1 - e^(-5 / T)); then a 6 dB reduction
    // moves the output average toward P / 4 while the reference average keeps rising toward P.
    const double tc = LoudnessAutoGain::kCompressorAverageSeconds;
    const double p = 0.25;
    const double quarter = std::pow(10.0, -0.6);
    const double a0 = p * (1.0 - std::exp(-5.0 / tc));
    for (double t : {0.3, 1.2, 3.0}) {
        SetUp();
        run(5.0, 0.5f, 0.0);
        ASSERT_NEAR(ag.diffDb, 0.0f, 1e-4);
        run(t, 0.5f, 6.0);
        const double decay = std::exp(-t / tc);
        const double out = quarter * p + (a0 - quarter * p) * decay;
        const double ref = p + (a0 - p) * decay;
        EXPECT_NEAR(ag.diffDb, 10.0 * std::log10(out / ref), 0.001) << t;
    }
}

TEST_F(AutoGain, MakeupIsClampedToFortyDb) {
    EXPECT_NEAR(run(3.0, 0.5f, 50.0), 40.0f, slewResolution(40.0f));
    EXPECT_LE(ag.makeupDb, 40.0f);
    SetUp();
    EXPECT_NEAR(run(3.0, 0.01f, -50.0), -40.0f, slewResolution(40.0f));
    EXPECT_GE(ag.makeupDb, -40.0f);
}

TEST_F(AutoGain, SwitchingOffGlidesToZero) {
    const float on = run(3.0, 0.5f, 6.0);
    const float first = run(1.0 / kRate, 0.5f, 6.0, false);
    EXPECT_GT(first, 0.99f * on);
    EXPECT_NEAR(run(0.08 - 1.0 / kRate, 0.5f, 6.0, false), on * std::exp(-1.0), 0.01);
    EXPECT_NEAR(run(2.0, 0.5f, 6.0, false), 0.0f, 1e-6);
}

TEST_F(AutoGain, QuietMaterialFreezesTheMatchAfterTheGateRelease) {
    const float loud = 0.5f;
    const float quiet = 0.001f;
    run(3.0, loud, 6.0);
    // The gate falls from the loud amplitude toward the quiet one by the 0.3 s release pole r and
    // closes at 0.00316: after n = ln((loud - quiet) / (0.00316 - quiet)) / -ln(r) samples. A few
    // samples either way allow for float rounding along some 23000 steps.
    const double n = std::log((loud - quiet) / (LoudnessAutoGain::kGateOpen - quiet)) /
                     -std::log(static_cast<double>(ag.gateRelease));
    const long margin = 10;
    // Meanwhile the output turns 6 dB louder than the input.
    run((std::floor(n) - margin) / kRate, quiet, -6.0);
    EXPECT_GT(ag.gate, LoudnessAutoGain::kGateOpen);
    run((2 * margin + 1) / kRate, quiet, -6.0);
    EXPECT_LE(ag.gate, LoudnessAutoGain::kGateOpen);

    const double avgOut = ag.avgOut;
    const double avgRef = ag.avgRef;
    const float diff = ag.diffDb;
    const float makeup = run(10.0, quiet, -6.0);
    EXPECT_EQ(ag.avgOut, avgOut);
    EXPECT_EQ(ag.avgRef, avgRef);
    EXPECT_EQ(ag.diffDb, diff);
    EXPECT_NEAR(makeup, -diff, slewResolution(diff));
    EXPECT_GT(makeup, 5.0f);
}

TEST_F(AutoGain, ResetClearsTheMatch) {
    run(3.0, 0.5f, 6.0);
    ag.reset();
    EXPECT_EQ(ag.makeupDb, 0.0f);
    EXPECT_EQ(ag.diffDb, 0.0f);
    EXPECT_EQ(ag.gate, 0.0f);
    EXPECT_EQ(ag.avgOut, 0.0);
    EXPECT_EQ(ag.avgRef, 0.0);
    EXPECT_EQ(ag.weight, 1.034f);
}

// The weighted feed takes back `weight` times the mean gain change in dB, each sample weighted by
// its output power; samples alternate between two levels and gains here.
TEST_F(AutoGain, WeightedFeedTakesBackThePowerWeightedMeanReduction) {
    const float refs[2] = {0.25f, 0.01f};
    const float gains[2] = {0.5f, 0.9f};
    for (long i = 0; i < samples(8.0); ++i) {
        ag.measureWeighted(refs[i % 2], gains[i % 2]);
        ag.update(true);
    }
    double num = 0, den = 0;
    for (int k = 0; k < 2; ++k) {
        const double w = refs[k] * static_cast<double>(gains[k]) * gains[k];
        num += 20 * std::log10(static_cast<double>(gains[k])) * w;
        den += w;
    }
    const double expected = -1.034 * num / den;
    EXPECT_NEAR(ag.makeupDb, expected, 0.01);

    // Below the gate the averages and the make-up hold.
    for (long i = 0; i < samples(2.0); ++i) {
        ag.measureWeighted(0.0f, 0.1f);
        ag.update(true);
    }
    EXPECT_NEAR(ag.makeupDb, expected, 0.01);

    ag.reset();
    EXPECT_EQ(ag.avgWeightedDb, 0.0f);
    EXPECT_EQ(ag.avgWeight, 0.0f);
}

// The chunk forms give the per-sample calls' make-up and states exactly (the plain feed and the
// gain-reduction-weighted one), through an open gate whose averages start below the floor where
// they are read (a silent output, then one that takes a few samples to rise above it), a quiet
// stretch that closes the gate, auto gain switched off and on, a gain below the dB law's floor,
// and spans longer than the internal span.
TEST(AutoGainChunk, MatchesThePerSampleCalls) {
    LoudnessAutoGain perSample, chunked, weightedPerSample, weightedChunked;
    for (LoudnessAutoGain* m : {&perSample, &chunked, &weightedPerSample, &weightedChunked}) {
        m->set(48000.0, LoudnessAutoGain::kCompressorAverageSeconds);
        m->reset();
    }
    constexpr int kLen = 150;
    std::array<float, kLen> out{}, ref{}, amp{}, gain{}, makeup{}, weightedMakeup{};
    const struct {
        float level;     // reference amplitude
        float reduction; // output power over reference power
        bool autoOn;
    } spans[] = {{0.5f, 0.0f, true},     {0.5f, 6e-8f, true}, {0.5f, 0.25f, true},
                 {0.0001f, 0.25f, true}, {0.3f, 0.5f, false}, {0.2f, 0.1f, true},
                 {0.0f, 1.0f, true},     {0.7f, 0.8f, true},  {0.4f, 1e-20f, true}};
    int at = 0;
    for (const auto& span : spans) {
        for (int round = 0; round < 40; ++round) {
            const int len = 1 + (round * 53) % kLen;
            for (int i = 0; i < len; ++i, ++at) {
                const float a = span.level * static_cast<float>(1.0 + 0.5 * std::sin(0.01 * at));
                ref[i] = a * a;
                out[i] = ref[i] * span.reduction;
                amp[i] = a;
                gain[i] = std::sqrt(span.reduction) * static_cast<float>(1.0 + 0.1 * std::cos(at));
            }
            chunked.measureChunk(out.data(), ref.data(), amp.data(), len, span.autoOn,
                                 makeup.data());
            weightedChunked.measureWeightedChunk(ref.data(), gain.data(), len, span.autoOn,
                                                 weightedMakeup.data());
            for (int i = 0; i < len; ++i) {
                perSample.measure(out[i], ref[i], amp[i]);
                ASSERT_EQ(makeup[i], perSample.update(span.autoOn)) << "sample " << at;
                weightedPerSample.measureWeighted(ref[i], gain[i]);
                ASSERT_EQ(weightedMakeup[i], weightedPerSample.update(span.autoOn))
                    << "sample " << at;
            }
            ASSERT_EQ(chunked.gate, perSample.gate);
            ASSERT_EQ(chunked.avgOut, perSample.avgOut);
            ASSERT_EQ(chunked.avgRef, perSample.avgRef);
            ASSERT_EQ(chunked.diffDb, perSample.diffDb);
            ASSERT_EQ(weightedChunked.gate, weightedPerSample.gate);
            ASSERT_EQ(weightedChunked.avgWeightedDb, weightedPerSample.avgWeightedDb);
            ASSERT_EQ(weightedChunked.avgWeight, weightedPerSample.avgWeight);
            ASSERT_EQ(weightedChunked.diffDb, weightedPerSample.diffDb);
        }
    }
    EXPECT_GT(std::fabs(perSample.makeupDb), 0.5f);
    EXPECT_GT(std::fabs(weightedPerSample.makeupDb), 0.5f);
}

// One long chunk whose level differences start, or stop, at each place in turn: from `at` on the
// output stops being silent (its ratio rises above the floor where it is read), or the gate,
// held just open until `at`, closes. The chunk forms must take the differences on exactly those
// samples, wherever they fall among the samples they work on together, and carry the last one
// through the others.
TEST(AutoGainChunk, FreshDifferencesStartAndStopAtEveryPlace) {
    constexpr int kLen = 100;
    std::array<float, kLen> out{}, ref{}, amp{}, gain{}, makeup{}, weightedMakeup{};
    for (const bool start : {true, false}) {
        for (int at = 0; at < kLen; ++at) {
            LoudnessAutoGain perSample, chunked, weightedPerSample, weightedChunked;
            for (LoudnessAutoGain* m :
                 {&perSample, &chunked, &weightedPerSample, &weightedChunked}) {
                m->set(kRate, LoudnessAutoGain::kCompressorAverageSeconds);
                m->reset();
                m->diffDb = -3.0f; // taken earlier, for the first samples to carry
            }
            for (int i = 0; i < kLen; ++i) {
                const bool silent = start && i < at;
                ref[i] = 0.25f;
                amp[i] = start ? 0.5f : (i < at ? LoudnessAutoGain::kGateOpen * 1.00001f : 0.0f);
                out[i] = silent ? 0.0f : 0.1f;
                gain[i] = silent ? 0.0f : 0.6f;
            }
            chunked.measureChunk(out.data(), ref.data(), amp.data(), kLen, true, makeup.data());
            weightedChunked.measureWeightedChunk(ref.data(), gain.data(), kLen, true,
                                                 weightedMakeup.data());
            for (int i = 0; i < kLen; ++i) {
                perSample.measure(out[i], ref[i], amp[i]);
                ASSERT_EQ(makeup[i], perSample.update(true)) << "at " << at << " sample " << i;
                weightedPerSample.measureWeighted(ref[i], gain[i]);
                ASSERT_EQ(weightedMakeup[i], weightedPerSample.update(true))
                    << "at " << at << " sample " << i;
            }
            ASSERT_EQ(chunked.diffDb, perSample.diffDb);
            ASSERT_EQ(weightedChunked.diffDb, weightedPerSample.diffDb);
        }
    }
}

TEST(AutoGainCoefficients, FollowTheirTimeConstantsAtEveryRate) {
    for (double rate : {8000.0, 44100.0, 192000.0}) {
        for (double seconds : {LoudnessAutoGain::kCompressorAverageSeconds,
                               LoudnessAutoGain::kSpaceAverageSeconds}) {
            LoudnessAutoGain ag;
            ag.set(rate, seconds);
            EXPECT_FLOAT_EQ(ag.avgCoef,
                            static_cast<float>(1.0 - std::exp(-1.0 / (seconds * rate))));
            EXPECT_FLOAT_EQ(ag.gateRelease, static_cast<float>(std::exp(-1.0 / (0.3 * rate))));
            EXPECT_FLOAT_EQ(ag.slewPole, static_cast<float>(std::exp(-1.0 / (0.08 * rate))));
        }
    }
}

} // namespace
} // namespace orv
