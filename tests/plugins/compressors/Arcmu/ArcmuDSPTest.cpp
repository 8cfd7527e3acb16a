#include "plugins/compressors/Arcmu/ArcmuDSP.h"

#include "support/EngineRunner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace {

// An engine with plain settings: no make-up, no colour or tube, no sidechain low cut.
struct Runner : orvtest::EngineRunner<orv::ArcmuDSP, orv::ArcmuParams> {
    Runner() {
        p.autoGain = 0;
        p.analog = 0;
        p.scLowCut = 0;
    }
};

// The knee law in double: reduction for a level d dB above the threshold, slope S, knee W.
double law(double d, double S, double W) {
    if (W > 0) {
        if (2 * d < -W) return 0;
        if (2 * d <= W) return -S * (d + W / 2) * (d + W / 2) / (2 * W);
        return -S * d;
    }
    return d <= 0 ? 0 : -S * d;
}

double coef(double seconds, double fs) {
    return 1 - std::exp(-1 / (std::max(seconds, 1e-6) * fs));
}

// One channel's detectors in double, written from their formulas: a 20 ms mean square with a
// fast and a slow envelope, and the instantaneous peak path raised by the crest.
struct DetectorModel {
    double thr, crest, S, W;
    double c20, cA, cRr, cS, cR4, cRp;
    double ms = 0, eF = 0, eS = 0, ePk = 0;

    DetectorModel(const orv::ArcmuParams& p, double fs)
        : thr(p.threshold), crest(p.peakCrest), S(1 - 1.0 / p.ratio), W(p.softKnee),
          c20(coef(0.02, fs)), cA(coef(p.attackMs / 1000.0, fs)),
          cRr(coef(p.releaseRmsMs / 1000.0 / 2.3, fs)), cS(coef(0.6, fs)),
          cR4(coef(4 * p.releaseRmsMs / 1000.0 / 2.3, fs)),
          cRp(coef(p.releasePeakMs / 1000.0 / 2.3, fs)) {}

    // The gain change after the sample x.
    double step(double x) {
        const double power = x * x;
        ms += (power - ms) * c20;
        const double tR =
            std::max(law(10 * std::log10(std::max(1e-12, 2 * ms)) - thr, S, W), -40.0);
        eF += (tR - eF) * (eF <= tR ? cRr : cA);
        eS += (tR - eS) * (eS <= tR ? cR4 : cS);
        const double tP =
            std::max(law(10 * std::log10(std::max(1e-12, power)) - thr - crest, S, W), -40.0);
        ePk += (tP - ePk) * (ePk <= tP ? cRp : cA);
        return std::min(ePk, std::min(eF, eS));
    }
};

// The engine and the model side by side on the same float samples of one generator.
struct Twin {
    Runner e;
    DetectorModel m;
    double modelGr = 0;

    explicit Twin(const orv::ArcmuParams& p) : m(p, 48000) { e.p = p; }
    template <class Gen> void run(double seconds, Gen gen) {
        e.run(seconds, [&](int c, long n) {
            const auto x = static_cast<float>(gen(c, n));
            if (c == 0) modelGr = m.step(x);
            return x;
        });
    }
};

orv::ArcmuParams plain() {
    Runner r;
    return r.p;
}

} // namespace

// Steady sines (both detectors read a sine at its peak level) settle where the law puts them:
// RATIO 20 hard knee 10 dB over -9.5 dB (the RMS path; the peak path with PEAK CREST 6 asks for
// less), SOFT KNEE 12 at the threshold -1.5 S, nothing 6 dB under it, RATIO 1 nothing at any
// level, and never deeper than -40 dB.
TEST(ArcmuEngine, SteadyGainFollowsTheLaw) {
    struct Case {
        const char* label;
        float ratio, knee, threshold, levelDb;
        double anchor; // the law's value for a steady detector
    } const cases[] = {
        {"20:1 hard, 10 dB over", 20, 0, -30, -20, -9.5},
        {"2.5:1 knee 12 at the threshold", 2.5f, 12, -24, -24, -0.9},
        {"2.5:1 knee 12, 6 dB under", 2.5f, 12, -24, -30, 0},
        {"1:1, 30 dB over", 1, 0, -40, -10, 0},
        {"the -40 dB floor", 20, 0, -40, 6, -40},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.label);
        orv::ArcmuParams p = plain();
        p.ratio = k.ratio;
        p.softKnee = k.knee;
        p.threshold = k.threshold;
        Twin t(p);
        const auto tone = t.e.sine(k.levelDb, 1000);
        t.run(1.0, tone);
        EXPECT_NEAR(t.e.dsp.gainDb[0], t.modelGr, 0.01);
        EXPECT_NEAR(t.e.dsp.gainDb[1], t.modelGr, 0.01);
        EXPECT_NEAR(t.e.dsp.gainDb[0], k.anchor, 0.05);
        EXPECT_GE(t.e.dsp.gainDb[0], -40.0f);
    }
}

// 5 ms into a burst 10 dB over (ATTACK 0.1 ms, RATIO 20, hard knee) the peak path already asks
// for its full reduction: about -9.5 dB with PEAK CREST 0, -3.8 dB with 6, while with 20 it is
// idle and the still rising RMS path governs (about -3.2 dB).
TEST(ArcmuEngine, PeakPathActsBeforeTheRmsPath) {
    struct Case {
        float crest;
        double anchor;
    } const cases[] = {{0, -9.5}, {6, -3.8}, {20, -3.3}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.crest);
        orv::ArcmuParams p = plain();
        p.ratio = 20;
        p.softKnee = 0;
        p.threshold = -30;
        p.attackMs = 0.1f;
        p.peakCrest = k.crest;
        Twin t(p);
        t.run(0.005, t.e.sine(-20, 1000));
        EXPECT_NEAR(t.e.dsp.gainDb[0], t.modelGr, 0.01);
        EXPECT_NEAR(t.e.dsp.gainDb[0], k.anchor, 0.15);
    }
}

// The three envelopes against the model through a tone and a release: the slow RMS envelope
// attacks with 0.6 s and releases four times slower than the fast one; releases cover 90 % of
// their distance in the set time.
TEST(ArcmuEngine, EnvelopesFollowTheirTimes) {
    orv::ArcmuParams p = plain();
    p.ratio = 4;
    p.softKnee = 0;
    p.threshold = -30;
    p.attackMs = 5;
    p.releasePeakMs = 50;
    p.releaseRmsMs = 200;
    p.peakCrest = 3;
    Twin t(p);
    const auto tone = t.e.sine(-10, 1000);
    auto expectModel = [&](const char* when) {
        SCOPED_TRACE(when);
        const orv::ArcmuDSP& d = t.e.dsp;
        EXPECT_NEAR(d.rms[0].fast, t.m.eF, 0.01);
        EXPECT_NEAR(d.rms[0].slow, t.m.eS, 0.01);
        EXPECT_NEAR(d.peakEnv[0], t.m.ePk, 0.01);
    };
    t.run(0.6, tone);
    expectModel("0.6 s into the tone");
    // After one time constant the slow envelope holds about 63 % of the fast one's reduction.
    EXPECT_NEAR(t.m.eS / t.m.eF, 1 - std::exp(-1.0), 0.02);
    t.run(0.2, Runner::silence);
    expectModel("RMS release time after the tone");
    t.run(0.6, Runner::silence);
    expectModel("release tail");
}

// STEREO SENS 0 links the channels on the louder one, so a silent right channel is ducked with
// the left; at 100 each channel hears only itself.
TEST(ArcmuEngine, StereoSensitivityBlendsLinkedAndOwnLevels) {
    for (float sens : {0.0f, 100.0f}) {
        SCOPED_TRACE(sens);
        Runner e;
        e.p.stereoSens = sens;
        e.p.threshold = -30;
        const auto left = e.sine(-10, 1000);
        e.run(0.5, [&](int c, long n) { return c == 0 ? left(c, n) : 0.0; });
        EXPECT_LT(e.dsp.gainDb[0], -5.0f);
        if (sens == 0)
            EXPECT_FLOAT_EQ(e.dsp.gainDb[1], e.dsp.gainDb[0]);
        else
            EXPECT_EQ(e.dsp.gainDb[1], 0.0f);
    }
}

// SC LOW CUT 200 Hz (two poles) keeps a 50 Hz tone 10 dB over out of the detectors (about 24 dB
// down there, so below the knee), while the tone itself passes at its level; unfiltered, the same
// tone is reduced by the law.
TEST(ArcmuEngine, SidechainLowCutShapesOnlyTheDetector) {
    for (int cut : {0, 4}) {
        SCOPED_TRACE(cut);
        Runner e;
        e.p.scLowCut = cut;
        e.p.threshold = -30;
        e.p.ratio = 20;
        e.p.softKnee = 0;
        const auto tone = e.sine(-20, 50);
        e.run(1.0, tone);
        const auto gain = e.gainDb(0.2, tone);
        if (cut == 0) { // -9.5 dB by the law, give or take the detector's ripple at 50 Hz
            EXPECT_LT(e.dsp.gainDb[0], -8.5f);
            EXPECT_LT(gain[0], -8.5);
        } else {
            // The two sections' magnitudes at 50 Hz, each (f / fc) / sqrt(1 + (f / fc)^2).
            const double r = 50.0 / 200.0, hp = 2 * 20 * std::log10(r / std::sqrt(1 + r * r));
            ASSERT_LT(10 + hp, -6); // below the knee of the hard law's threshold
            EXPECT_EQ(e.dsp.gainDb[0], 0.0f);
            EXPECT_NEAR(gain[0], 0.0, 0.01);
            EXPECT_NEAR(gain[1], 0.0, 0.01);
        }
    }
}

// At ANALOG 0 with RATIO 1, MAKEUP 0 and AUTO GAIN off the output is the input from the first
// sample at any MIX; MAKEUP +6 dB multiplies by 10^(6/20).
TEST(ArcmuEngine, AnalogZeroIsTransparent) {
    struct Case {
        float mix, makeup;
    } const cases[] = {{100, 0}, {50, 0}, {0, 0}, {100, 6}};
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << "MIX " << k.mix << ", MAKEUP " << k.makeup);
        Runner e;
        e.p.ratio = 1;
        e.p.mix = k.mix;
        e.p.makeup = k.makeup;
        const double g = std::pow(10.0, k.makeup / 20.0);
        const double wetShare = k.mix / 100.0;
        const auto tone = e.sine(-6, 440);
        double worst = 0;
        e.run(0.05, tone, [&](int frames) {
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < frames; ++i) {
                    const double x = e.in[c][i];
                    const double expected = x + (x * g - x) * wetShare;
                    worst = std::max(worst, std::fabs(e.out[c][i] - expected));
                }
        });
        EXPECT_LT(worst, 2e-6);
    }
}

// At ANALOG 0 a partial MIX blends the raw input with the compressed signal and its make-up:
// MIX 50 gives the average of what MIX 0 and MIX 100 give.
TEST(ArcmuEngine, AnalogZeroMixBlendsRawAndCompressed) {
    auto render = [](float mix) {
        Runner e;
        e.p.threshold = -30;
        e.p.ratio = 4;
        e.p.makeup = 5;
        e.p.mix = mix;
        return e.collect(0.3, e.sine(-10, 700));
    };
    const std::vector<float> raw = render(0), wet = render(100), half = render(50);
    double worst = 0, reduced = 0;
    for (std::size_t i = 0; i < raw.size(); ++i) {
        worst = std::max(worst, std::fabs(half[i] - (raw[i] + (wet[i] - raw[i]) * 0.5)));
        reduced = std::max(reduced, std::fabs(static_cast<double>(wet[i] - raw[i])));
    }
    EXPECT_GT(reduced, 0.05); // the wet path is compressed and made up
    EXPECT_LT(worst, 1e-6);
}

// At ANALOG 85 colour, conditioning and tube change the signal; ANALOG back at 0 returns to the
// plain path once its 50 ms smoothing has gone by.
TEST(ArcmuEngine, AnalogZeroReturnsToThePlainPath) {
    Runner e;
    e.p.ratio = 1;
    e.p.analog = 85;
    const auto tone = e.sine(-3, 100);
    double diff = 0;
    e.run(0.2, tone, [&](int frames) {
        for (int i = 0; i < frames; ++i)
            diff = std::max(diff, std::fabs(static_cast<double>(e.out[0][i] - e.in[0][i])));
    });
    EXPECT_GT(diff, 1e-3);
    e.p.analog = 0;
    e.run(1.0, tone);
    double after = 0;
    e.run(0.05, tone, [&](int frames) {
        for (int i = 0; i < frames; ++i)
            after = std::max(after, std::fabs(static_cast<double>(e.out[0][i] - e.in[0][i])));
    });
    EXPECT_LT(after, 1e-6);
}

// A NaN or infinite input sample reads as silence: it leaves no trace in the detectors, the
// averages or the filters.
TEST(ArcmuEngine, NonFiniteInputIsReadAsZero) {
    Runner e;
    e.p.analog = 85;
    e.p.autoGain = 1;
    e.p.scLowCut = 2;
    e.p.threshold = -20;
    EXPECT_TRUE(orvtest::nonFiniteReadsAsSilence(e));
}

// Reset clears every signal state: a reset engine renders what a fresh one does.
TEST(ArcmuEngine, ResetMatchesAFreshEngine) {
    Runner used;
    used.p.analog = 85;
    used.p.autoGain = 1;
    used.p.threshold = -30;
    used.run(0.3, used.sine(-6, 700));
    used.dsp.reset();
    Runner fresh;
    fresh.p = used.p;
    used.position = fresh.position = 0;
    const auto tone = fresh.sine(-6, 300);
    EXPECT_TRUE(orvtest::sameBits(used.collect(0.2, tone), fresh.collect(0.2, tone)));
}
