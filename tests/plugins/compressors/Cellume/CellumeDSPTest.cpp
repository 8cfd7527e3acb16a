#include "plugins/compressors/Cellume/CellumeDSP.h"

#include "framework/dsp/DryAligner.h"
#include "plugins/compressors/Cellume/CellumeModel.h"
#include "support/EngineRunner.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>

using namespace cellumetest;

namespace {

// An engine with plain settings: no make-up, no colour.
struct Engine : orvtest::EngineRunner<orv::CellumeDSP, orv::CellumeParams> {
    explicit Engine(double rate = 48000.0) : EngineRunner(rate) {
        p.autoGain = 0;
        p.analog = 0;
    }
    // Mean of the cell's gain change in dB over the next `seconds`.
    template <class Gen> double meanGr(double seconds, Gen gen) {
        return mean(seconds, gen, [this] { return 20 * std::log10(dsp.cell.gain); });
    }
};

} // namespace

// PEAK REDUCTION 0 leaves the lamp dark: no reduction at any level or detector emphasis.
TEST(CellumeEngine, NoPeakReductionNoReduction) {
    for (float limit : {0.0f, 1.0f})
        for (double db : {-40.0, 0.0, 12.0}) {
            Engine e;
            e.p.peakReduction = 0;
            e.p.limit = limit;
            e.p.hfEmphasis = 100;
            e.run(0.5, e.sine(db, 5000));
            EXPECT_EQ(e.dsp.cell.gain, 1.0f) << db << " dBFS, limit " << limit;
            EXPECT_EQ(e.dsp.cell.lamp, 0.0f);
        }
}

// Settled reduction of a sine against the loop of the cell's equations run in double; the
// figures in `about` are the rounded values the leveler is known for.
TEST(CellumeEngine, SettledReductionFollowsTheCellEquations) {
    struct Case {
        const char* label;
        double pr, limit, hf, freq, levelDb, about;
    } const cases[] = {
        {"PR 40, -10 dBFS", 40, 0, 0, 1000, -10, -2.1},
        {"PR 40, -10 dBFS, Limit", 40, 1, 0, 1000, -10, -3.9},
        {"PR 100, -10 dBFS", 100, 0, 0, 1000, -10, -16.2},
        {"PR 100, 0 dBFS", 100, 0, 0, 1000, 0, -22.6},
        {"PR 100, -10 dBFS, Limit", 100, 1, 0, 1000, -10, -26.4},
        {"HF EMPHASIS 100 hears 5 kHz louder", 40, 0, 100, 5000, -10, -7.1},
        {"5 kHz without emphasis", 40, 0, 0, 5000, -10, -2.1},
        {"HF EMPHASIS 100 barely hears 100 Hz", 40, 0, 100, 100, -10, NAN},
        {"HF EMPHASIS 50 at its 1.8 kHz split", 60, 0, 50, 1800, -6, NAN},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.label);
        Engine e;
        e.p.peakReduction = static_cast<float>(k.pr);
        e.p.limit = static_cast<float>(k.limit);
        e.p.hfEmphasis = static_cast<float>(k.hf);
        const auto tone = e.sine(k.levelDb, k.freq);
        e.run(3.5, tone);
        const double gr = e.meanGr(0.5, tone);
        const Settled expected = settle(k.pr, k.limit, k.hf, k.freq, k.levelDb, e.rate);
        EXPECT_NEAR(gr, expected.meanDb, 0.1);
        if (!std::isnan(k.about)) {
            EXPECT_NEAR(gr, k.about, 0.3);
        }
    }
    const double at100 = settle(40, 0, 100, 100, -10, 48000).meanDb;
    EXPECT_NEAR(at100, settle(40, 0, 0, 100, -10, 48000).meanDb, 0.3);
    // The emphasis gain at 5 kHz: |1 + 3 (1 - LP1800)|.
    EXPECT_NEAR(20 * std::log10(std::abs(4.0 - 3.0 * lowPass(1800, 5000, 48000))), 11.6, 0.05);
}

// The slow stage's release time constant is 0.35 s + 3.2 s times the memory: about 0.35 s after
// a short burst, approaching 3.55 s after a long stretch of heavy leveling.
TEST(CellumeEngine, SlowStageReleaseFollowsTheMemory) {
    struct Case {
        double burstSeconds, lowMemory, highMemory;
    } const cases[] = {{0.05, 0.0, 0.03}, {30.0, 0.95, 1.0}};
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.burstSeconds << " s burst");
        const float rate = 48000;
        orv::OpticalCell cell;
        cell.set(rate);
        for (long n = 0; n < std::lround(k.burstSeconds * rate); ++n)
            cell.step(30.0f, 0.0f);
        // Let the lamp and the fast stage fall away, then time the slow stage's decay.
        for (long n = 0; n < std::lround(0.2 * rate); ++n)
            cell.step(0.0f, 0.0f);
        const double s0 = cell.slow, d0 = cell.memory;
        const long span = std::lround(0.05 * rate);
        for (long n = 0; n < span; ++n)
            cell.step(0.0f, 0.0f);
        const double tau = -(static_cast<double>(span) / rate) / std::log(cell.slow / s0);
        EXPECT_GE(d0, k.lowMemory);
        EXPECT_LE(d0, k.highMemory);
        EXPECT_NEAR(tau, 0.35 + 3.2 * 0.5 * (d0 + cell.memory), 0.01 * tau);
    }
}

// The light law in single precision: the formula below the limit, the limit above it, and a lamp
// level far beyond the law's range (a +120 dBFS sample after silence) stays finite.
TEST(CellumeEngine, LightLawStaysFiniteAtAnyLampLevel) {
    for (float limit : {0.0f, 0.5f, 1.0f})
        for (float b : {0.1f, 1.0f, 3.0f, 6.0f, 299.0f, 3.3e5f, 1e30f}) {
            // Single precision: the blend cancels b^2 in Limit, so the error scales with b^2.
            const double expected = light(b, limit);
            EXPECT_NEAR(orv::OpticalCell::light(b, limit), expected,
                        2e-6 * std::min(10000.0, 0.122 * (b * b + std::pow(b, 7))))
                << "lamp " << b << ", limit " << limit;
        }
    for (float limit : {0.0f, 1.0f}) {
        Engine e;
        e.p.peakReduction = 100;
        e.p.limit = limit;
        auto shot = [](int, long n) { return n == 4800 ? 1e6 : 0.0; };
        e.run(0.5, shot);
        EXPECT_TRUE(std::isfinite(e.dsp.cell.gain)) << "limit " << limit;
        EXPECT_LT(e.dsp.cell.gain, 0.01f);
        EXPECT_TRUE(std::isfinite(e.out[0][0]));
        // Afterwards the cell releases by itself.
        e.run(10.0, Engine::silence);
        EXPECT_GT(e.dsp.cell.gain, 0.99f);
    }
}

// While the COMPRESS / LIMIT glide sits at either end, the law alone gives the blend's light, and
// the cell the blend's states, to the bit: from a dark lamp to one far beyond the law's range.
TEST(CellumeEngine, EitherLawAloneIsTheBlendAtItsEnd) {
    using Law = orv::OpticalCell::Law;
    auto bits = [](float v) { return std::bit_cast<std::uint32_t>(v); };
    for (float b = 1e-7f; b < 1e7f; b *= 1.0173f) {
        ASSERT_EQ(bits(orv::OpticalCell::light<Law::kSquare>(b, 0.0f)),
                  bits(orv::OpticalCell::light(b, 0.0f)))
            << "lamp " << b;
        ASSERT_EQ(bits(orv::OpticalCell::light<Law::kSeventh>(b, 1.0f)),
                  bits(orv::OpticalCell::light(b, 1.0f)))
            << "lamp " << b;
    }
    for (float limit : {0.0f, 1.0f}) {
        orv::OpticalCell blend, alone;
        blend.set(48000.0f);
        alone.set(48000.0f);
        // Bursts at rising levels with quiet gaps: attack, release and a charged memory.
        for (int n = 0; n < 96000; ++n) {
            const float x = (n / 4000) % 2 ? 0.01f : 0.2f * static_cast<float>(n / 8000 + 1);
            const float g = blend.step(x, limit);
            const float ga = limit == 0.0f ? alone.step<Law::kSquare>(x, limit)
                                           : alone.step<Law::kSeventh>(x, limit);
            ASSERT_EQ(bits(ga), bits(g)) << "limit " << limit << ", sample " << n;
            ASSERT_EQ(bits(alone.slow), bits(blend.slow));
            ASSERT_EQ(bits(alone.memory), bits(blend.memory));
        }
    }
}

// One step of the cell from any state its inputs can reach gives the bits of its equations
// evaluated one operation after another in single precision: the slow stage's release included,
// from an empty memory (the widest spread of release coefficients) to a full one.
TEST(CellumeEngine, CellStepIsItsEquationsToTheBit) {
    auto bits = [](float v) { return std::bit_cast<std::uint32_t>(v); };
    auto equations = [](orv::OpticalCell& c, float x, float limit) {
        c.lamp = x + (c.lamp - x) * (x > c.lamp ? c.lampRise : c.lampFall);
        const float l = orv::OpticalCell::light(c.lamp, limit);
        c.fast += (l - c.fast) * (l > c.fast ? c.fastAttack : c.fastRelease);
        const float m = l / (l + 1.0f);
        c.memory += (m - c.memory) * (m > c.memory ? c.memoryCharge : c.memoryDischarge);
        const float r = l > c.slow ? c.slowAttack : 1.0f / ((0.35f + 3.2f * c.memory) * c.rate);
        c.slow += (l - c.slow) * r;
        c.gain = 1.0f / (1.0f + 0.65f * c.fast + 0.35f * c.slow);
        return c.gain;
    };
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    auto logUniform = [&](float lo, float hi) { return lo * std::pow(hi / lo, unit(rng)); };
    for (float rate : {44100.0f, 48000.0f, 192000.0f}) {
        orv::OpticalCell cell;
        cell.set(rate);
        for (int n = 0; n < 200000; ++n) {
            cell.lamp = logUniform(1e-6f, 400.0f);
            cell.fast = logUniform(1e-6f, 1e4f);
            cell.slow = logUniform(1e-6f, 1e4f);
            // Empty, full and anywhere between.
            const float d = unit(rng);
            cell.memory = n % 4 == 0 ? 0.0f : n % 4 == 1 ? 1.0f - d * 1e-3f : d;
            const float x = n % 8 == 0 ? 0.0f : logUniform(1e-6f, 400.0f);
            const float limit = std::array{0.0f, 0.5f, 1.0f}[n % 3];
            orv::OpticalCell expected = cell;
            const float g = cell.step(x, limit);
            ASSERT_EQ(bits(g), bits(equations(expected, x, limit)))
                << "rate " << rate << ", state " << n;
            ASSERT_EQ(bits(cell.slow), bits(expected.slow));
            ASSERT_EQ(bits(cell.memory), bits(expected.memory));
        }
    }
}

// Make-up: 1.034 times the output-power-weighted mean reduction; it holds while the input is
// below the gate, and at most 30 dB of it reach the signal.
TEST(CellumeEngine, MakeupTakesBackTheWeightedReduction) {
    Engine e;
    e.p.peakReduction = 100;
    e.p.autoGain = 1;
    const auto tone = e.sine(-10, 1000);
    e.run(4.0, tone);
    const Settled settled = settle(100, 0, 0, 1000, -10, e.rate);
    EXPECT_NEAR(e.dsp.autoGain.makeupDb, -1.034 * settled.weightedDb, 0.3);
    EXPECT_NEAR(e.dsp.autoGain.makeupDb, 16.7, 0.3);

    // Once the gate has closed on a quiet tone the make-up holds.
    const auto quietTone = e.sine(-60, 1000);
    e.run(2.0, quietTone);
    const float held = e.dsp.autoGain.makeupDb;
    EXPECT_NEAR(held, 16.7, 0.3);
    e.run(2.0, quietTone);
    EXPECT_EQ(e.dsp.autoGain.makeupDb, held);

    // A measured 35 dB difference held by the closed gate: 30 dB reach a quiet tone.
    Engine q;
    q.p.peakReduction = 0;
    q.p.autoGain = 1;
    q.dsp.autoGain.diffDb = -35;
    const auto quiet = q.sine(-60, 1000);
    q.run(1.5, quiet);
    EXPECT_NEAR(q.dsp.autoGain.makeupDb, 35, 0.01);
    const auto gain = q.gainDb(0.5, quiet);
    EXPECT_NEAR(gain[0], 30, 0.05);
    EXPECT_NEAR(gain[1], 30, 0.05);
}

// MIX 0 gives the dry path: the input through the conditioning's linear parts, the half-band
// pair and the 5 Hz blocker, bit for bit.
TEST(CellumeEngine, MixZeroIsTheDryPath) {
    Engine e;
    e.p.mix = 0;
    e.p.peakReduction = 100;
    orv::ConditioningStage pre, post;
    pre.set(90, 40000, e.rate);
    post.set(90, 30000, e.rate);
    orv::DryAligner dry;
    dry.prepare(pre, true, post, true, e.rate);
    const auto tone = e.sine(-3, 440);
    bool same = true;
    e.run(0.3, tone, [&](int frames) {
        for (int i = 0; i < frames; ++i)
            same = same && e.out[0][i] == dry.tick(e.in[0][i]);
    });
    EXPECT_TRUE(same);
}

// A NaN or infinite input sample reads as silence.
TEST(CellumeEngine, NonFiniteInputReadsAsSilence) {
    for (float limit : {0.0f, 1.0f}) {
        Engine e;
        e.p.peakReduction = 80;
        e.p.limit = limit;
        e.p.autoGain = 1;
        EXPECT_TRUE(orvtest::nonFiniteReadsAsSilence(e)) << "limit " << limit;
    }
}
