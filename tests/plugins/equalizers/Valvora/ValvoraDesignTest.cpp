/*
 * Checks the equaliser's filter designs against analog prototypes and closed-form values, without
 * measuring any audio. Settings go into a fresh engine, one silent block makes it design its
 * sections, and the coefficients are then read back and turned into a level in dB at chosen
 * frequencies. The sections run at twice the host rate, so each response is evaluated at that
 * doubled rate. The knob curve is tested on its own, with no engine.
 */
#include "plugins/equalizers/Valvora/ValvoraDSP.h"

#include "framework/dsp/EqPrototypes.h"
#include "framework/dsp/FilterResponse.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace orv {
namespace {

using test::analogMag;
using test::biquadMag;
using test::toDb;

// The five points sit 2.5 apart on the knob, from 0 to 10. Values outside are held at the end
// points, and those between are linear: 9 lies (9 - 7.5) / 2.5 = 0.6 of the way from t[3] to t[4].
TEST(ValvoraDesign, KnobCurvesInterpolateBetweenTheirPoints) {
    const auto& t = ValvoraDSP::lbG;
    const struct {
        float knob;
        float expect;
    } cases[] = {
        {-3.0f, t[0]},
        {0.0f, t[0]},
        {2.5f, t[1]},
        {5.0f, t[2]},
        {7.5f, t[3]},
        {10.0f, t[4]},
        {12.0f, t[4]},
        {6.25f, 0.5f * (t[2] + t[3])},
        {9.0f, t[3] + (t[4] - t[3]) * 0.6f},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(ValvoraDSP::curve(t, c.knob), c.expect, 1e-5) << c.knob;
}

// One engine at a host rate with one block run, so its sections follow the settings.
struct Designed {
    // The block is silent and processed in place, as only the coefficients matter. The tests need
    // the sections at their final values after this single block, not part way through a glide.
    Designed(const ValvoraParams& p, float rate = 48000.0f) {
        dsp.prepare(rate);
        float x[64] = {};
        float* ch[1] = {x};
        dsp.process(ch, ch, 1, 64, p);
    }
    double eqDb(int section, double hz) const {
        return toDb(biquadMag(dsp.eqSections()[section], hz, 2.0 * dsp.sampleRate()));
    }
    // Multiplies the linear magnitudes of all cut sections, which adds their decibels. A cut left
    // off must therefore contribute 0 dB, or the other one's reading would be wrong.
    double cutDb(double hz) const {
        double m = 1.0;
        for (int k = 0; k < ValvoraDSP::kCutSections; ++k)
            m *= biquadMag(dsp.cutSections()[k], hz, 2.0 * dsp.sampleRate());
        return toDb(m);
    }
    ValvoraDSP dsp;
};

TEST(ValvoraDesign, SectionsFollowTheirCurvesAndPrototypes) {
    {
        ValvoraParams p;
        p.lowBoost = 10.0f;
        p.lowFreq = 2; // 60 Hz; midpoint 10^0.333 x 60 = 129 Hz at half the 18.75 dB
        const Designed d(p);
        const double mid = std::pow(10.0, 0.333) * 60.0;
        EXPECT_NEAR(d.eqDb(0, mid), 18.75 / 2.0, 0.01);
        const Analog2 proto = eq::lowShelf(eq::gainAmplitude(18.75), eq::radians(mid), 0.4);
        for (double hz : {10.0, 40.0, 400.0})
            EXPECT_NEAR(d.eqDb(0, hz), toDb(analogMag(proto, hz)), 0.02) << hz;
    }
    {
        ValvoraParams p;
        p.highBoost = 10.0f;
        p.highFreq = 4; // 10 kHz, sits at 10590 Hz
        for (float bw : {0.0f, 5.0f, 10.0f}) {
            p.bandwidth = bw;
            const Designed d(p);
            // The knob narrows or widens the bell by a power law: q is 2.5 at 0, about 0.87 at 5
            // and 0.3 at 10. The gain at the centre must stay 12 dB for all three.
            const double q = 2.5 * std::pow(0.12, bw / 10.0);
            const Analog2 proto = eq::peakingBell(eq::gainAmplitude(12.0), eq::radians(10590.0), q);
            EXPECT_NEAR(d.eqDb(2, 10590.0), 12.0, 1e-6) << bw;
            for (double hz : {3000.0, 6000.0})
                EXPECT_NEAR(d.eqDb(2, hz), toDb(analogMag(proto, hz)), 0.1) << bw << " " << hz;
        }
    }
    {
        ValvoraParams p;
        p.highAtten = 7.5f; // -12 dB shelf with its midpoint at 0.708 x 10 kHz
        const Designed d(p);
        EXPECT_NEAR(d.eqDb(3, 7080.0), -6.0, 0.15);
        EXPECT_NEAR(d.eqDb(3, 100.0), 0.0, 0.01);
    }
    {
        ValvoraParams p;
        p.midPeakLow = 10.0f; // +10 dB at 500 Hz
        p.midDip = 5.0f;      // -3.2 dB at 1 kHz
        p.midPeakHigh = 2.5f; // +0.4 dB at 3 kHz
        // The three bells are set together but read one section at a time, so their overlapping
        // skirts do not disturb the expected peaks.
        const Designed d(p);
        EXPECT_NEAR(d.eqDb(4, 500.0), 10.0, 1e-6);
        EXPECT_NEAR(d.eqDb(5, 1000.0), -3.2, 1e-5);
        EXPECT_NEAR(d.eqDb(6, 3000.0), 0.4, 1e-5);
    }
}

TEST(ValvoraDesign, CutsAreThirdOrderAndMinusThreeDecibelsAtTheirFrequency) {
    for (int lowCut : {1, 5, 10}) {
        ValvoraParams p;
        p.lowCut = lowCut;
        const Designed d(p);
        const double f = kVlLowCutHz[lowCut];
        EXPECT_NEAR(d.cutDb(f), -10.0 * std::log10(2.0), 0.05) << f;
        // A third-order Butterworth low cut loses 10 log10(1 + (f / hz)^6) dB. At f that is 3.01
        // dB; an octave below, 2^6 = 64 gives about 18.1 dB.
        EXPECT_NEAR(d.cutDb(f / 2.0), -10.0 * std::log10(1.0 + 64.0), 0.2) << f;
    }
    for (int highCut : {0, 4, 9}) {
        ValvoraParams p;
        p.highCut = highCut;
        // At a 96 kHz host the sections run at 192 kHz, which keeps the cut frequencies further
        // below half the processing rate.
        const Designed d(p, 96000.0f);
        const double f = kVlHighCutHz[highCut];
        EXPECT_NEAR(d.cutDb(f), -10.0 * std::log10(2.0), 0.1) << f;
    }
}

} // namespace
} // namespace orv
