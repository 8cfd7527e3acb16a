// The tube air enhancer's engine against its laws, computed here in double: the crossovers summed
// again as allpasses, one band's exciter on a steady sine, the saturation reading, the auto gain,
// redesigns that keep their states, low host rates and non-finite input.
#include "plugins/colour/Glimra/GlimraDSP.h"

#include "framework/dsp/FilterResponse.h"
#include "framework/dsp/ToneFit.h"
#include "support/EngineRunner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <limits>
#include <numbers>
#include <utility>
#include <vector>

namespace {

using namespace orv::glimra;
using orv::GlimraDSP;
using orv::GlimraParams;
using Runner = orvtest::EngineRunner<GlimraDSP, GlimraParams>;
using cd = std::complex<double>;

// --- The laws in double --------------------------------------------------------------------------

struct Section {
    double b0, b1, b2, a1, a2;
    double s1 = 0, s2 = 0;

    double process(double x) {
        const double y = b0 * x + s1;
        s1 = b1 * x - a1 * y + s2;
        s2 = b2 * x - a2 * y;
        return y;
    }
    cd at(double f, double rate) const {
        const cd z1 = std::polar(1.0, -2 * std::numbers::pi * f / rate);
        return (b0 + b1 * z1 + b2 * z1 * z1) / (1.0 + a1 * z1 + a2 * z1 * z1);
    }
};

// The cookbook halves of a band at freq: w0 = 2 pi f / rate, alpha = sin w0 / 1.4142.
std::array<Section, 2> crossover(double freq, double rate) {
    const double w0 = 2 * std::numbers::pi * freq / rate, c = std::cos(w0),
                 alpha = std::sin(w0) / 1.4142;
    const double n = 1 + alpha;
    return {Section{(1 - c) / 2 / n, (1 - c) / n, (1 - c) / 2 / n, -2 * c / n, (1 - alpha) / n},
            Section{(1 + c) / 2 / n, -(1 + c) / n, (1 + c) / 2 / n, -2 * c / n, (1 - alpha) / n}};
}

// What the host-rate frame does to a tone besides the bands: the half-band pair and the DC
// blocker.
double frameGainDb(double f, double rate) {
    return orv::test::toDb(std::abs(orv::test::halfbandPairResponse(f, rate) *
                                    orv::test::dcBlockerResponse(5.0, f, rate)));
}

// One band at twice the host rate driven alone on a sine: the split summed again plus the
// exciter's addition, and the saturation averages of what it adds against the dry signal.
struct BandLaw {
    double gainDb; // the fundamental, output over input
    double readDb; // 10 log10(diff / dry) + 11, held to [-30, 6]
};

BandLaw bandLaw(int band, double drive, double freq, double toneHz, double seconds, double amp) {
    const double rate = 96000.0;
    const double maxDb = 13.0 + band;
    const double refDb = std::array{-10.0, -11.0, -14.0}[band];
    const double attack = 1 - std::exp(-1 / (0.0015 * rate)),
                 release = 1 - std::exp(-1 / (0.08 * rate)),
                 msCoef = 1 - std::exp(-1 / (0.3 * rate)), satCoef = msCoef;
    const double k = std::pow(10.0, maxDb * std::pow(drive, 0.6) / 20) - 1;
    const double level = std::pow(10.0, refDb / 20);

    auto [lp1, hp1] = crossover(freq, rate);
    auto lp2 = lp1, hp2 = hp1;
    double env = 0, ms = 1e-6, diff = 1e-14, dry = 1e-9;
    const long total = std::lround(seconds * rate), window = std::lround(0.25 * rate);
    std::vector<double> y;
    for (long n = 0; n < total; ++n) {
        const double x = amp * std::sin(2 * std::numbers::pi * toneHz * n / rate);
        const double low = lp2.process(lp1.process(x)), high = hp2.process(hp1.process(x));
        ms += (x * x - ms) * msCoef;
        env += (std::fabs(high) - env) * (env < std::fabs(high) ? attack : release);
        const double ref = std::max(0.00003, level * std::sqrt(ms));
        const double L = k * 1.4 * ref + 1e-9;
        const double add = L * std::tanh(k * high / (1 + std::pow(env / ref, 0.7)) / L);
        // The reference runs through the same split: it equals low + high.
        diff += (add * add - diff) * satCoef;
        dry += ((low + high) * (low + high) - dry) * satCoef;
        if (n >= total - window) y.push_back(low + high + add);
    }
    const double gain = std::abs(orv::test::toneOf(y, toneHz / rate)) / amp;
    return {
        orv::test::toDb(gain),
        std::clamp(10 * std::log10(std::max(1e-14, diff) / std::max(1e-12, dry)) + 11, -30.0, 6.0)};
}

// An engine with LEVEL IN 0 dB, MIX 100 %, AUTO GAIN off and all drives at 0.
Runner plainEngine() {
    Runner r;
    r.p.lowDrive = r.p.midDrive = r.p.highDrive = 0;
    r.p.levelIn = 0;
    r.p.mix = 100;
    r.p.autoGain = 0;
    return r;
}

// Output over input of the tone f over the last 0.25 s of `seconds` in channel 0, in dB.
double toneGainDb(Runner& r, double seconds, double f, double amp, int channels = 2) {
    const double w = 2 * std::numbers::pi * f / r.rate;
    const auto gen = [&](int, long n) { return amp * std::sin(w * static_cast<double>(n)); };
    r.run(seconds - 0.25, gen, channels);
    std::vector<double> y;
    r.run(
        0.25, gen,
        [&](int frames) { y.insert(y.end(), r.out[0].begin(), r.out[0].begin() + frames); },
        channels);
    return orv::test::toDb(std::abs(orv::test::toneOf(y, f / r.rate)) / amp);
}

// --- Drives at 0 ---------------------------------------------------------------------------------

TEST(GlimraDSP, DrivesAtZeroLeaveThreeAllpassesAndMixChangesNothing) {
    // The defaults' bands: 6, 10 and 16 kHz. Each split summed again is flat within a hair of
    // 0 dB; the frame adds its half-band pair and DC blocker.
    for (double f : {100.0, 1000.0, 5000.0, 10000.0, 15000.0}) {
        Runner r = plainEngine();
        double expected = frameGainDb(f, 48000.0);
        for (double band : {6000.0, 10000.0, 16000.0}) {
            const auto [lp, hp] = crossover(band, 96000.0);
            expected += orv::test::toDb(std::abs(lp.at(f, 96000.0) * lp.at(f, 96000.0) +
                                                 hp.at(f, 96000.0) * hp.at(f, 96000.0)));
        }
        EXPECT_NEAR(expected, 0.0, 0.02) << f;
        EXPECT_NEAR(toneGainDb(r, 0.35, f, 0.3), expected, 0.003) << f;
    }

    // Wet and reference compute the same values, so MIX 0 and 100 give the same bits, whatever
    // the level and auto gain, and nothing is added: the reading bottoms out at -30 dB.
    auto render = [](float mix, float& readDb) {
        Runner r;
        r.p.lowDrive = r.p.midDrive = r.p.highDrive = 0;
        r.p.mix = mix;
        const auto out = r.collect(0.5, [](int c, long n) {
            return 0.2 * std::sin(0.37 * n + c) + 0.1 * std::sin(0.051 * n);
        });
        readDb = r.dsp.saturationDb();
        return out;
    };
    float read0 = 0, read100 = 0;
    EXPECT_TRUE(orvtest::sameBits(render(0, read0), render(100, read100)));
    EXPECT_NEAR(read0, -30.0f, 0.1f);
    EXPECT_EQ(read0, read100);
}

TEST(GlimraDSP, SilenceReadsTheFloorsOfTheSaturationAverages) {
    // Right after prepare: 10 log10(1e-14 / 1e-9) + 11 = -39, held at -30. The dry average falls
    // below its floor after 0.3 ln(1000) = 2.07 s: then 10 log10(1e-14 / 1e-12) + 11 = -9.
    Runner r;
    r.run(0.5, Runner::silence);
    EXPECT_NEAR(r.dsp.saturationDb(), -30.0f, 0.1f);
    r.run(2.5, Runner::silence);
    EXPECT_NEAR(r.dsp.saturationDb(), -9.0f, 0.05f);
    EXPECT_EQ(r.dsp.makeupDb(), 0.0f);
}

// --- One band driven -----------------------------------------------------------------------------

TEST(GlimraDSP, OneDrivenBandFollowsTheExciterLawAtAnyLevel) {
    struct Case {
        int band;
        float drive;   // DRIVE 0..10
        int freqIndex; // FREQ position
        double toneHz;
        double gainDb; // the law's value, as documented, checked against bandLaw
        double readDb; // NaN: not documented
    };
    const double none = std::numeric_limits<double>::quiet_NaN();
    const Case cases[] = {
        {0, 3, 0, 7000, 1.75, -2.0},
        {1, 6, 2, 14000, none, none},
        {2, 10, 0, 15000, 4.47, none},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("band " + std::to_string(c.band) + " drive " + std::to_string(c.drive));
        const double freq = 1000.0 * kBandKhz[4 * c.band + c.freqIndex];
        const BandLaw law = bandLaw(c.band, 0.1 * c.drive, freq, c.toneHz, 2.0, 0.25);
        if (!std::isnan(c.gainDb)) {
            EXPECT_NEAR(law.gainDb, c.gainDb, 0.02);
        }
        if (!std::isnan(c.readDb)) {
            EXPECT_NEAR(law.readDb, c.readDb, 0.1);
        }
        // At -6 and -50 dBFS the reference level stays above its 3e-5 floor: the same gain and
        // reading. Also after the engine has run at drive 0 and LEVEL IN -12 dB, so that the gains
        // follow their controls as they move.
        for (const auto& [amp, moved] : {std::pair{0.5, false}, {0.00316, false}, {0.5, true}}) {
            Runner r = plainEngine();
            if (moved) {
                r.p.levelIn = -12;
                r.run(0.05, Runner::silence);
                r.p.levelIn = 0;
            }
            (c.band == 0 ? r.p.lowDrive : c.band == 1 ? r.p.midDrive : r.p.highDrive) = c.drive;
            r.p.lowFreq = r.p.midFreq = r.p.highFreq = c.freqIndex;
            const double gain = toneGainDb(r, 2.0, c.toneHz, amp, 1);
            EXPECT_NEAR(gain, law.gainDb + frameGainDb(c.toneHz, 48000.0), 0.02) << amp;
            EXPECT_NEAR(r.dsp.saturationDb(), law.readDb, 0.05) << amp;
        }
    }
    // Full drive lifts a quiet high half by the band's maximum gain: k = 10^(maxDb / 20) - 1.
    Runner r;
    r.run(0.001, Runner::silence);
    for (int b = 0; b < kBands; ++b)
        EXPECT_NEAR(r.dsp.units[b].excess(1.0f), std::pow(10.0, (13.0 + b) / 20) - 1, 1e-5) << b;
    EXPECT_NEAR(r.dsp.units[2].excess(1.0f), 4.623, 0.001);
}

// --- Auto gain -----------------------------------------------------------------------------------

TEST(GlimraDSP, AutoGainTakesBackLevelInAndOffItStays) {
    // Material well below the bands: the chain adds little, so the loudness match is plain RMS.
    const auto programme = [](int c, long n) {
        return 0.1 * (std::sin(0.0262 * n + c) + 0.6 * std::sin(0.1309 * n));
    };
    for (float autoGain : {1.0f, 0.0f}) {
        Runner r; // defaults: drives 5, LEVEL IN +12 dB, MIX 60 %
        r.p.autoGain = autoGain;
        r.run(3.0, programme);
        const auto db = r.gainDb(1.0, programme);
        const double expected = autoGain > 0 ? 0.0 : 12.0;
        EXPECT_NEAR(db[0], expected, 0.5) << autoGain;
        EXPECT_NEAR(db[1], expected, 0.5) << autoGain;
        if (autoGain > 0) {
            EXPECT_LT(r.dsp.makeupDb(), 0.5f);
        } else {
            EXPECT_EQ(r.dsp.makeupDb(), 0.0f);
        }
    }
}

// --- Redesigns -----------------------------------------------------------------------------------

TEST(GlimraDSP, AFreqChangeRedesignsItsBandOnlyAndKeepsItsState) {
    Runner r;
    const auto sine = r.sine(-6, 9000);
    r.run(0.1, sine);
    const GlimraDSP before = r.dsp;
    // What the change must amount to: the mid band designed at 11 kHz, nothing else touched.
    GlimraDSP expected = r.dsp;
    expected.units[1].design(11000.0, 96000.0, 1);
    expected.designedFreq[1] = 2;
    r.p.midFreq = 2;
    Runner twin = r;
    twin.dsp = expected;
    EXPECT_TRUE(orvtest::sameBits(r.collect(0.05, sine), twin.collect(0.05, sine)));
    EXPECT_EQ(r.dsp.units[0].sigLp1.coefs().b0, expected.units[0].sigLp1.coefs().b0);
    EXPECT_EQ(r.dsp.units[1].refHp2.coefs().a1, expected.units[1].refHp2.coefs().a1);
    EXPECT_NE(r.dsp.units[1].refHp2.coefs().a1, before.units[1].refHp2.coefs().a1);
    // Out-of-range positions are held to 0..3.
    r.p.highFreq = 9;
    r.p.lowFreq = -4;
    r.run(0.01, sine);
    EXPECT_EQ(r.dsp.designedFreq[2], 3);
    EXPECT_EQ(r.dsp.designedFreq[0], 0);
}

// --- Robustness ----------------------------------------------------------------------------------

TEST(GlimraDSP, BandsAboveTheHostRateStayBelowNyquistAtTwiceIt) {
    // At 8 kHz (16 kHz inside) the 10 and 16 kHz bands lie above Nyquist, at 11.025 kHz the
    // 16 kHz band, at 16 kHz it sits on it: the designs are held to 0.49 of the inner rate.
    for (double rate : {8000.0, 11025.0, 16000.0}) {
        Runner r(rate);
        r.p.lowDrive = r.p.midDrive = r.p.highDrive = 10;
        const auto out = r.collect(0.3, [](int c, long n) { return 0.5 * std::sin(0.3 * n + c); });
        for (const auto& u : r.dsp.units) {
            EXPECT_LT(std::fabs(u.sigHp1.coefs().a2), 1.0) << rate;
            EXPECT_LT(std::fabs(u.refLp1.coefs().a2), 1.0) << rate;
        }
        ASSERT_TRUE(std::all_of(out.begin(), out.end(), [](float v) { return std::fabs(v) < 20; }))
            << rate;
    }
}

TEST(GlimraDSP, BlockLengthAndASecondChannelChangeNothingInTheFirst) {
    // Held controls: how a stream is cut into blocks and chunks does not change the output, down
    // to single frames; with AUTO GAIN off (the only path shared by the channels besides the
    // meter) the first channel comes out the same alone as beside a different second one.
    const auto gen = [](int c, long n) {
        const double t = static_cast<double>(n);
        return 0.3 * std::sin(0.05 * t + c) + 0.2 * std::sin((2.1 + c) * t) * std::sin(0.001 * t);
    };
    const auto render = [&](int block, int channels, float autoGain) {
        Runner r;
        r.p.autoGain = autoGain;
        return r.collect(0.1, gen, channels, block);
    };
    const auto reference = render(512, 2, 1.0f);
    for (int block : {1, 2, 3, 37})
        EXPECT_TRUE(orvtest::sameBits(render(block, 2, 1.0f), reference)) << block;

    const auto stereo = render(512, 2, 0.0f);
    std::vector<float> first;
    for (std::size_t i = 0; i < stereo.size(); i += 2)
        first.push_back(stereo[i]);
    EXPECT_TRUE(orvtest::sameBits(render(512, 1, 0.0f), first));
}

TEST(GlimraDSP, ANonFiniteInputSampleIsReadAsZero) {
    Runner r;
    r.p.lowDrive = 8;
    r.p.highDrive = 10;
    EXPECT_TRUE(orvtest::nonFiniteReadsAsSilence(r));
}

TEST(GlimraDSP, ChannelsBeyondTheLayoutAreNeitherReadNorWritten) {
    for (int channels : {1, 3}) {
        Runner r;
        r.out[1].fill(7.0f);
        r.out[2].fill(7.0f);
        r.run(0.01, r.sine(-6, 12000), channels);
        EXPECT_EQ(r.out[2][0], 7.0f);
        if (channels == 1) {
            EXPECT_EQ(r.out[1][0], 7.0f);
        }
        EXPECT_NE(r.out[0][5], 0.0f);
    }
}

} // namespace
