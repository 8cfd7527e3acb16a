#include "plugins/compressors/Pinchar/PincharDSP.h"

#include "plugins/compressors/Pinchar/PincharModel.h"
#include "support/EngineRunner.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace pinchartest;

namespace {

// An engine with plain settings: no make-up, no colour; ATTACK 7 with RELEASE 1 holds the gain
// on the peaks' target.
struct Engine : orvtest::EngineRunner<orv::PincharDSP, orv::PincharParams> {
    explicit Engine(double rate = 48000.0) : EngineRunner(rate) {
        p.autoGain = 0;
        p.analog = 0;
        p.attack = 7;
        p.release = 1;
    }
    // A square wave of peak `amplitude`, four samples up and four down: a constant peak level.
    static auto square(double amplitude) {
        return [amplitude](int, long n) { return (n / 4) % 2 == 0 ? amplitude : -amplitude; };
    }
};

} // namespace

// The settled gain change at the peaks against each row's threshold, knee and slope.
TEST(PincharEngine, RowsSetThresholdKneeAndSlope) {
    struct Case {
        const char* label;
        int row;
        double input, levelDb;
    } const cases[] = {
        {"4:1 at the threshold", 0, 0, -22}, {"4:1 inside the knee", 0, 0, -20},
        {"4:1 at full scale", 0, 0, 0},      {"8:1 above the knee", 1, 0, -10},
        {"12:1 below the knee", 2, 0, -20},  {"20:1 above the knee", 3, 0, -11},
        {"ALL inside the knee", 4, 0, -23},  {"ALL 10 dB over", 4, 0, -16},
        {"ALL 20 dB over", 4, 0, -6},        {"INPUT +20 on -20 dBFS", 0, 20, -20},
        {"the -40 dB floor", 4, 40, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.label);
        Engine e;
        e.p.ratio = k.row;
        e.p.input = static_cast<float>(k.input);
        const auto tone = e.sine(k.levelDb, 1000);
        e.run(0.5, tone);
        const double gr = e.mean(0.2, tone, [&] { return e.dsp.grDb; });
        EXPECT_NEAR(gr, target(k.row, k.levelDb + k.input), 0.1);
    }
    EXPECT_DOUBLE_EQ(target(0, 0), -16.5);
    EXPECT_DOUBLE_EQ(target(4, -16), -11.2);

    // ALL over-compresses: the output falls as the input rises.
    Engine louder, quieter;
    louder.p.ratio = quieter.p.ratio = 4;
    const double outQuiet = -16 + quieter.gainDb(1.0, quieter.sine(-16, 1000))[0];
    const double outLoud = -6 + louder.gainDb(1.0, louder.sine(-6, 1000))[0];
    EXPECT_LT(outLoud, outQuiet - 0.5);
}

// ATTACK's time constant runs from 800 µs at 1 to 20 µs at 7; RELEASE leaves a tenth of the
// reduction after its 90 % time, 1.1 s at 1 to 50 ms at 7, 0.7 times that with ALL.
TEST(PincharEngine, AttackAndReleaseLaws) {
    EXPECT_FLOAT_EQ(orv::pinchar::attackSeconds(1.0f), 0.0008f);
    EXPECT_FLOAT_EQ(orv::pinchar::attackSeconds(4.0f), 0.0008f * std::sqrt(0.025f));
    EXPECT_FLOAT_EQ(orv::pinchar::attackSeconds(7.0f), 2e-5f);
    EXPECT_FLOAT_EQ(orv::pinchar::attackSeconds(9.0f), 2e-5f);
    EXPECT_FLOAT_EQ(orv::pinchar::releaseSeconds(1.0f), 1.1f);
    EXPECT_FLOAT_EQ(orv::pinchar::releaseSeconds(0.0f), 1.1f);
    EXPECT_FLOAT_EQ(orv::pinchar::releaseSeconds(7.0f), 0.05f);

    for (float attack : {1.0f, 4.0f, 7.0f}) {
        SCOPED_TRACE(testing::Message() << "ATTACK " << attack);
        Engine e;
        e.p.attack = attack;
        const double tau = 0.0008 * std::pow(0.025, (attack - 1) / 6.0);
        const double T = target(0, 0);
        const int n = 24;
        e.run(
            n / e.rate, Engine::square(1.0), [](int) {}, 2, 1);
        EXPECT_NEAR(e.dsp.grDb, T * (1 - std::exp(-n / (tau * e.rate))), 0.01 * -T);
    }

    const struct {
        float release;
        int row;
        double seconds;
    } releases[] = {{1, 0, 1.1}, {7, 0, 0.05}, {7, 4, 0.035}, {4, 1, 1.1 / std::sqrt(22.0)}};
    for (const auto& k : releases) {
        SCOPED_TRACE(testing::Message() << "RELEASE " << k.release << ", row " << k.row);
        Engine e;
        e.p.release = k.release;
        e.p.ratio = k.row;
        e.run(0.2, Engine::square(1.0));
        const double g0 = e.dsp.grDb;
        ASSERT_LT(g0, -5);
        e.run(k.seconds, Engine::silence);
        EXPECT_NEAR(e.dsp.grDb / g0, 0.1, 0.002);
    }
}

// The gain element's second harmonic: none without reduction, 2 (1 - G) h2 v^2 with it.
TEST(PincharEngine, SecondHarmonicGrowsWithTheReduction) {
    for (float h2 : {0.03f, 0.15f, 0.3f})
        for (float v : {-0.9f, 0.2f, 1.0f}) {
            EXPECT_EQ(orv::PincharDSP::gainElement(v, 1.0f, h2), v);
            for (float gain : {0.5f, 0.1f}) {
                const double expected = v + 2.0 * (1.0 - gain) * h2 * v * v;
                EXPECT_NEAR(orv::PincharDSP::gainElement(v, gain, h2), expected, 1e-6);
            }
        }
}

// INPUT +10 without reduction: the make-up takes the 10 dB back against the raw input.
TEST(PincharEngine, MakeupIsReferencedToTheRawInput) {
    Engine e;
    e.p.input = 10;
    e.p.autoGain = 1;
    const auto tone = e.sine(-40, 1000);
    e.run(5.0, tone);
    EXPECT_EQ(e.dsp.grDb, 0.0f);
    EXPECT_NEAR(e.dsp.autoGain.makeupDb, -10, 0.05);
    const auto gain = e.gainDb(0.5, tone);
    EXPECT_NEAR(gain[0], 0, 0.05);
    EXPECT_NEAR(gain[1], 0, 0.05);
}

// The conditioning low-passes (40 kHz in, 32 kHz out) only where 0.4 times the rate exceeds them.
TEST(PincharEngine, ConditioningLowPassesDependOnTheRate) {
    const struct {
        double rate;
        bool in, out;
    } cases[] = {{48000, false, false}, {96000, false, true}, {192000, true, true}};
    for (const auto& k : cases) {
        orv::PincharDSP dsp;
        dsp.prepare(static_cast<float>(k.rate));
        EXPECT_EQ(dsp.tail.input[0].lpOn, k.in) << k.rate;
        EXPECT_EQ(dsp.tail.cond[1].lpOn, k.out) << k.rate;
        EXPECT_EQ(dsp.tail.dry[0].pre.lpOn, k.in) << k.rate;
        EXPECT_EQ(dsp.tail.dry[1].post.lpOn, k.out) << k.rate;
    }
}

// A NaN or infinite input sample reads as silence.
TEST(PincharEngine, NonFiniteInputReadsAsSilence) {
    for (int row : {0, 4}) {
        Engine e;
        e.p.ratio = row;
        e.p.input = 20;
        e.p.autoGain = 1;
        e.p.analog = 60;
        EXPECT_TRUE(orvtest::nonFiniteReadsAsSilence(e)) << "row " << row;
    }
}
