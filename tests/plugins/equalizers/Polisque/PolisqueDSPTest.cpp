/*
 * Drives the equalizer engine with short signals and checks its filter sections, its makeup gain
 * and its output. The bell and shelf tests set parameters, run a block of silence so that the
 * coefficients follow, and compare the response with a model built from the formula. The engine
 * tests compare audio instead: bit for bit against the oversampler when flat, by tone level with
 * auto gain on and off, and for finite values after bad input.
 */
#include "plugins/equalizers/Polisque/PolisqueDSP.h"

#include "framework/dsp/EqPrototypes.h"
#include "framework/dsp/FilterResponse.h"
#include "plugins/equalizers/EqualizerEngineRun.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <limits>
#include <numbers>
#include <random>
#include <vector>

namespace orv {
namespace {

using test::analogMag;
using test::biquadMag;
using test::shelfResponse;
using test::toDb;

// Parameters written to p reach the sections only when a block runs, so settle must come between a
// change and a call to bellDb.
struct Engine : eqtest::EngineRun<PolisqueDSP, PolisqueParams> {
    using EngineRun::EngineRun;

    // One short block so that the sections follow the settings.
    void settle() {
        run(
            0.002, [](int, long) { return 0.0; }, 1);
    }
    // Index 0 is the low bell, 1 the mid and 2 the high. The bells run at twice the engine's rate,
    // so they are read at that rate.
    double bellDb(int b, double hz) const {
        return toDb(biquadMag(dsp.bells()[b], hz, 2.0 * rate));
    }
};

// The boost form P(A) / D with the given skirts, built from the formula.
Analog2 boostBell(double a, double q, double hz, double dc, double hf) {
    const double w = 2.0 * std::numbers::pi * hz;
    // The gain is 1 + (a - 1) dc / n far below the centre and 1 + (a - 1) hf / n far above it.
    // Unequal skirts add a quadrature part at the centre, and n brings the added term back to size
    // a - 1 there. With equal skirts n is 1 and the peak is exactly a.
    const double n = std::sqrt(1.0 + std::pow((dc - hf) * q, 2.0));
    return {1.0 + (a - 1.0) * hf / n,
            w / q * (1.0 + (a - 1.0) / n),
            w * w * (1.0 + (a - 1.0) * dc / n),
            1.0,
            w / q,
            w * w};
}

TEST(PolisqueBells, BoostPeaksAtItsGainAndSettlesOnItsSkirts) {
    Engine e;
    e.p.midGain = 12.0f; // RANGE "12 dB", MID at "1 kHz", Q "1"
    e.p.midQ = 0;
    e.settle();
    // A boost is scaled by 1.012, so 12 dB becomes 12.144 dB and a is about 4.05. The skirt 0.054
    // / 0.755 = 0.0715 is capped at 0.07, which leaves a floor of 1 + 0.07 * 3.05, or about 1.68
    // dB. The centre is 2.5 % above its label, 1025 Hz for "1 kHz".
    const double j = 12.0 * 1.012;
    const double a = std::pow(10.0, j / 20.0);
    const double skirt = std::min(0.054 / 0.755, 0.07);
    EXPECT_NEAR(e.bellDb(1, 1025.0), j, 1e-6);
    const double floorDb = toDb(1.0 + skirt * (a - 1.0));
    EXPECT_NEAR(e.bellDb(1, 5.0), floorDb, 0.02);
    // The upper skirt is confirmed on the prototype, because 10 MHz is far beyond what the digital
    // section can represent.
    EXPECT_NEAR(toDb(analogMag(boostBell(a, 0.755, 1025.0, skirt, skirt), 1e7)), floorDb, 1e-3);
    for (double hz : {100.0, 400.0, 3000.0, 8000.0})
        EXPECT_NEAR(e.bellDb(1, hz), toDb(analogMag(boostBell(a, 0.755, 1025.0, skirt, skirt), hz)),
                    0.05)
            << hz;
}

// A cut takes the cut tables and is the exact inverse of a boost of the same size and Q.
TEST(PolisqueBells, CutIsNarrowerAndInvertsABoost) {
    Engine e;
    e.p.midGain = -12.0f;
    e.p.midQ = 0;
    e.settle();
    // The same Q step gives 1.21 for a cut and 0.755 for a boost, and the skirt 0.054 / 1.21 =
    // 0.045 stays under the cap.
    const double j = -12.0 * 1.16; // -13.92 dB
    EXPECT_NEAR(e.bellDb(1, 1025.0), j, 1e-6);
    const Analog2 cut = PolisqueDSP::bell(-12.0f, 0, 1025.0, false);
    const double a = std::pow(10.0, -j / 20.0);
    const double skirt = std::min(0.054 / 1.21, 0.07);
    const Analog2 boost = boostBell(a, 1.21, 1025.0, skirt, skirt);
    for (double hz : {20.0, 300.0, 1025.0, 2500.0, 15000.0})
        EXPECT_NEAR(analogMag(cut, hz) * analogMag(boost, hz), 1.0, 1e-6) << hz;
    // Narrower than the boost of the same step: at an octave off, less of its depth remains.
    Engine b;
    b.p.midGain = 12.0f;
    b.p.midQ = 0;
    b.settle();
    EXPECT_LT(-e.bellDb(1, 2050.0) / 13.92, b.bellDb(1, 2050.0) / (12.0 * 1.012));
}

TEST(PolisqueBells, LowBellReturnsToUnityBelowItsCentre) {
    Engine e;
    e.p.lowGain = 9.0f;
    e.p.lowFreq = 13; // "100 Hz"
    e.p.lowQ = 2;
    e.settle();
    // The low bell has no lower skirt, so the model gets dc = 0. Its upper skirt is 0.054 / 2.129
    // = 0.025, which leaves about 0.40 dB at 20 kHz.
    const double j = 9.0 * 1.02, q = 2.129, f = 102.5;
    const double skirt = std::min(0.054 / q, 0.07);
    const double a = std::pow(10.0, j / 20.0);
    const Analog2 proto = boostBell(a, q, f, 0.0, skirt);
    EXPECT_NEAR(e.bellDb(0, 2.0), 0.0, 0.01);
    const double n = std::sqrt(1.0 + std::pow(skirt * q, 2.0));
    EXPECT_NEAR(e.bellDb(0, 20000.0), toDb(1.0 + (a - 1.0) * skirt / n), 0.02);
    for (double hz : {30.0, 102.5, 300.0})
        EXPECT_NEAR(e.bellDb(0, hz), toDb(analogMag(proto, hz)), 0.05) << hz;
}

TEST(PolisqueBells, RangeScalesGainsAndTheHighBellStaysBelowNyquist) {
    {
        Engine e;
        // RANGE halves the step before the boost factor applies: 12 dB becomes 6 dB and then 6.072
        // dB.
        e.p.range = 0; // "6 dB"
        e.p.midGain = 12.0f;
        e.p.midQ = 0;
        e.settle();
        EXPECT_NEAR(e.bellDb(1, 1025.0), 6.0 * 1.012, 1e-6);
    }
    // The centre for "25 kHz" would be 25625 Hz. At 44.1 kHz that is above Nyquist, so it is held
    // at 0.477 * 44100 = 21036 Hz. At 96 kHz the same limit is 45792 Hz and the centre stays where
    // it is.
    for (const auto& [rate, hz] :
         {std::pair{44100.0, 0.477 * 44100.0}, std::pair{96000.0, 25625.0}}) {
        Engine e(rate);
        e.p.highGain = 6.0f;
        e.p.highFreq = 23; // "25 kHz"
        e.p.highQ = 0;
        e.settle();
        EXPECT_NEAR(e.bellDb(2, hz), 6.0 * 1.012, 1e-4) << rate;
    }
}

// First-order shelves: 1 + (g - 1)(floor + (1 - floor) a / (s + a)) low, 1 + (g - 1) s / (s + a)
// high, a cut the reciprocal of the boost by 1 / g.
TEST(PolisqueShelves, CornersFloorsAndShift) {
    struct Case {
        float lowShelf;
        float highShelf;
        bool shift;
    };
    // Each case moves one shelf and leaves the other at 0 dB. The nonzero one decides below which
    // section and which model are compared.
    for (const Case c : {Case{12, 0, false}, Case{12, 0, true}, Case{-8, 0, false},
                         Case{0, 10, false}, Case{0, -6, false}}) {
        Engine e(96000.0);
        e.p.lowShelf = c.lowShelf;
        e.p.highShelf = c.highShelf;
        e.p.lowShift = c.shift ? 1.0f : 0.0f;
        e.settle();
        const bool low = c.lowShelf != 0.0f;
        const double gDb = low ? c.lowShelf : c.highShelf;
        const double corner = low ? (c.shift ? 83.3 : 41.4) : 11624.0;
        const double floor = low ? (c.shift ? 0.03 : 0.015) : 0.0;
        const double aw = 2.0 * std::numbers::pi * corner;
        // A cut is modelled as the boost of the same size, inverted: for -8 dB, g is 2.51 and the
        // result is 1 / lift. The low shelf's floor keeps a little of the gain far above the
        // corner, so +12 dB with a floor of 0.015 still leaves 0.38 dB there.
        auto model = [&](double hz) {
            const std::complex<double> s(0.0, 2.0 * std::numbers::pi * hz);
            const bool boost = gDb >= 0.0;
            const double g = std::pow(10.0, (boost ? gDb : -gDb) / 20.0);
            const std::complex<double> shape =
                low ? floor + (1.0 - floor) * aw / (s + aw) : s / (s + aw);
            const std::complex<double> lift = 1.0 + (g - 1.0) * shape;
            return toDb(std::abs(boost ? lift : 1.0 / lift));
        };
        // The engine runs at 96 kHz and its shelves at 192 kHz, so the frequencies below are
        // turned into radians per sample at 192000.
        const Shelf1& q = low ? e.dsp.lowShelfSection() : e.dsp.highShelfSection();
        for (double hz : {10.0, corner, 2.0 * corner, 1000.0, 5000.0})
            EXPECT_NEAR(toDb(std::abs(shelfResponse(q, 2.0 * std::numbers::pi * hz / 192000.0))),
                        model(hz), 0.15)
                << gDb << " " << c.shift << " at " << hz;
    }
}

// All flat: the shelves and bells are exactly transparent, so the output is the FIR pair alone.
TEST(PolisqueEngine, FlatIsTheOversamplerPairAlone) {
    Engine e;
    std::mt19937 rng(9);
    std::uniform_real_distribution<float> u(-0.5f, 0.5f);
    std::vector<float> x[2];
    for (auto& ch : x)
        for (int i = 0; i < 4800; ++i)
            ch.push_back(u(rng));
    // 45 does not divide the 4800 samples, so the run also ends on a shorter block.
    const auto out = e.run(
        0.1, [&](int c, long i) { return x[c][static_cast<size_t>(i)]; }, 2, 45);
    for (int c = 0; c < 2; ++c) {
        // A new oversampler per channel starts from the same empty history as the engine's. Its
        // delay appears on both sides of the comparison, so no offset is needed, and equality is
        // exact because flat sections must not alter a single bit.
        PolisqueDSP::Oversampler os;
        os.design(2);
        for (size_t i = 0; i < x[c].size(); ++i) {
            float two[2];
            os.up(x[c][i], two);
            ASSERT_EQ(out[c][i], os.down(two)) << c << " " << i;
        }
    }
}

TEST(PolisqueEngine, AutoGainMatchesTheInputAndOutputAppliesWhenOff) {
    Engine e;
    e.p.midGain = 12.0f;
    e.p.midQ = 0;
    e.p.autoGain = 1.0f;
    const auto tone = e.sine(-20.0, 1000.0);
    // Five seconds let the makeup settle at the negated bell gain. The tone lies just below the
    // 1025 Hz centre, hence 12.14 dB and not quite the full 12.144 dB.
    auto out = e.run(5.0, tone, 2, 4096);
    const double bellAtTone = e.bellDb(1, 1000.0);
    EXPECT_NEAR(e.dsp.makeupDb(), -bellAtTone, 0.1);
    EXPECT_NEAR(e.dsp.makeupDb(), -12.14, 0.1);
    EXPECT_NEAR(eqtest::toneDb(out[0], 1000.0, 48000.0, 0.1, -20.0), 0.0, 0.1);

    e.p.autoGain = 0.0f;
    e.p.output = 3.0f;
    e.p.range = 0; // RANGE scales the bell, not OUTPUT
    // With auto gain off the makeup decays towards 0 dB instead of jumping: after 80 ms about
    // 12.14 / e = 4.47 dB of reduction is left. The next run lasts a full second, so only the
    // halved bell and the 3 dB of OUTPUT remain, about 9.07 dB.
    e.run(0.08, tone, 2, 32);
    EXPECT_NEAR(e.dsp.makeupDb(), -bellAtTone * std::exp(-1.0), 0.3); // one 80 ms time constant
    out = e.run(1.0, tone, 2, 4096);
    EXPECT_NEAR(eqtest::toneDb(out[0], 1000.0, 48000.0, 0.1, -20.0), e.bellDb(1, 1000.0) + 3.0,
                0.05);
}

TEST(PolisqueEngine, NonFiniteInputDoesNotPoisonTheState) {
    Engine e;
    e.p.lowShelf = 6.0f;
    e.p.midGain = -5.0f;
    e.p.autoGain = 1.0f;
    const auto tone = e.sine(-6.0, 300.0);
    // One sample is NaN on the first channel and negative infinity on the second. The filters feed
    // back their own state, so a bad value kept there would spread through the more than 13000
    // samples that follow. Auto gain is on so that the level measurement meets the bad sample too.
    const auto out = e.run(0.3, [&](int c, long i) {
        return i == 777 ? (c ? -std::numeric_limits<double>::infinity()
                             : std::numeric_limits<double>::quiet_NaN())
                        : tone(c, i);
    });
    for (const auto& ch : out)
        for (float v : ch)
            ASSERT_TRUE(std::isfinite(v));
}

} // namespace
} // namespace orv
