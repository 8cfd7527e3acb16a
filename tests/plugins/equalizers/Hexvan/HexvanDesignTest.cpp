/*
 * Designs equalizer sections without running audio and compares their coefficients or magnitude
 * responses with analog prototypes written out from formulas. Designer turns an EqSet into an
 * array of biquads, and setDb or biquadMag reads the array at the doubled rate. Band n of a set
 * lands in section n + 2, so LOW is section 2 and AIR is section 6, which leaves the first two to
 * the high-pass. The last test feeds such arrays to the loudness compensation and recomputes its
 * value point by point.
 */
#include "plugins/equalizers/Hexvan/HexvanDSP.h"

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

constexpr double kHost = 48000.0;
// Reading a section at kHost instead would halve its frequencies: a bell designed for 400 Hz would
// seem to peak at 200 Hz.
constexpr double kRate = 2.0 * kHost; // the sets run at twice the host rate

// The constructor calls prepare before any design, since the sections depend on the rate. Each
// design returns its own array, so results from one Designer can be compared with each other.
struct Designer {
    Designer() { dsp.prepare(static_cast<float>(kHost)); }

    // Designs `set` with its own gains; returns the seven sections.
    std::array<Biquad, HexvanDSP::kSections> design(const EqSet& set, int voice = 1, int lmQ = 0,
                                                    int hmQ = 0) {
        // Voice 0 is Brit and 1 is Punch. A Q selector of 0 leaves the Q to the voice, which for
        // LOW MID means 0.9 or 1.1.
        HexvanParams p;
        p.voice = voice;
        p.lowMidQ = lmQ;
        p.highMidQ = hmQ;
        std::array<Biquad, HexvanDSP::kSections> s{};
        dsp.designSet(s.data(), set, set.gain, p);
        return s;
    }

    HexvanDSP dsp;
};

// The sections run in series, so their linear magnitudes multiply and the conversion to dB comes
// once, at the end.
double setDb(const std::array<Biquad, HexvanDSP::kSections>& s, double hz) {
    double mag = 1.0;
    for (const auto& q : s)
        mag *= biquadMag(q, hz, kRate);
    return toDb(mag);
}

// Every gain at 0 dB, HPF Off, the frequencies at their defaults.
EqSet flat() {
    EqSet s;
    for (float& g : s.gain)
        g = 0.0f;
    return s;
}

// The comparison is exact on purpose. A bell at 0 dB whose numerator equals its denominator is
// also flat, but fails here unless its coefficients are those of a plain pass-through.
bool isIdentity(const Biquad& q) {
    return q.b0 == 1.0 && q.b1 == 0.0 && q.b2 == 0.0 && q.a1 == 0.0 && q.a2 == 0.0;
}

TEST(HexvanDesign, FlatSetIsSevenIdentitiesWithoutCompensation) {
    Designer d;
    const auto s = d.design(flat());
    for (const auto& q : s)
        EXPECT_TRUE(isIdentity(q));
    // With a power gain of 1 at each point the weighted mean is 1, so the result is 0 dB. The
    // second argument is the side set, and null means there is none.
    EXPECT_EQ(d.dsp.compensationDb(s.data(), nullptr), 0.0);
    EXPECT_EQ(d.dsp.compensationDb(s.data(), s.data()), 0.0);

    // A cut on AIR is no band at all.
    EqSet air = flat();
    air.gain[4] = -6.0f;
    EXPECT_TRUE(isIdentity(d.design(air)[6]));
}

// The bells and shelves follow their analog prototypes below the top octave; the expected
// shapes are built here from the band's formula.
TEST(HexvanDesign, BandsFollowTheirPrototypes) {
    // Each case moves one band away from flat, so the section named here can be compared alone
    // with its prototype.
    struct Case {
        std::string name;
        EqSet set;
        int voice;
        int section;
        Analog2 proto;
    };
    // The last argument is an index into the band's frequency table, not a frequency: with(1, 6,
    // 1) is LOW MID at +6 dB and 400 Hz.
    auto with = [](int band, float gain, int freq) {
        EqSet s = flat();
        s.gain[band] = gain;
        s.freq[band] = freq;
        return s;
    };
    auto a = [](double db) { return eq::gainAmplitude(db); };
    auto w = [](double hz) { return eq::radians(hz); };
    // The two lowest LOW positions differ from their labels: +10 dB at 15 Hz expects a 12.5 dB
    // shelf at 20 Hz, and 35 Hz expects one at 40 Hz, both with 0.35. At 110 Hz the label holds
    // and the voice picks 1.1 or 0.75.
    const Case cases[] = {
        {"LOW MID +6 at 400 Hz, Brit", with(1, 6, 1), 0, 3, eq::peakingBell(a(6), w(400), 0.9)},
        {"LOW MID +6 at 400 Hz, Punch", with(1, 6, 1), 1, 3, eq::peakingBell(a(6), w(400), 1.1)},
        {"HIGH MID -8 at 3 kHz, Punch", with(2, -8, 1), 1, 4, eq::peakingBell(a(-8), w(3000), 1.3)},
        {"LOW +10 at 15 Hz", with(0, 10, 0), 1, 2, eq::lowShelf(a(12.5), w(20), 0.35)},
        {"LOW +10 at 35 Hz", with(0, 10, 1), 0, 2, eq::lowShelf(a(12.5), w(40), 0.35)},
        {"LOW -6 at 110 Hz, Brit", with(0, -6, 3), 0, 2, eq::lowShelf(a(-6), w(110), 1.1)},
        {"LOW -6 at 110 Hz, Punch", with(0, -6, 3), 1, 2, eq::lowShelf(a(-6), w(110), 0.75)},
        {"HIGH +4 at 8 kHz, Brit", with(3, 4, 0), 0, 5, eq::highShelf(a(4), w(8000), 0.6)},
        {"HIGH +4 at 8 kHz, Punch", with(3, 4, 0), 1, 5, eq::highShelf(a(4), w(8000), 0.9)},
        {"AIR +5 at 5 kHz", with(4, 5, 1), 1, 6, eq::peakingBell(a(5), w(5000), 0.45)},
    };
    Designer d;
    for (const auto& c : cases) {
        const auto s = d.design(c.set, c.voice);
        for (double hz : {25.0, 60.0, 150.0, 400.0, 1000.0, 3000.0, 8000.0})
            EXPECT_NEAR(toDb(biquadMag(s[c.section], hz, kRate)), toDb(analogMag(c.proto, hz)),
                        0.05)
                << c.name << " at " << hz;
    }
    // The LOW MID bell reaches its gain exactly at its centre.
    EXPECT_NEAR(setDb(d.design(with(1, 6, 1)), 400.0), 6.0, 1e-6);
}

TEST(HexvanDesign, HighPassIsThirdOrder) {
    Designer d;
    EqSet s = flat();
    s.hpf = 1; // 50 Hz
    const auto q = d.design(s);
    // A third-order Butterworth has a loss of 10 log10(1 + (50 / f)^6) dB: 3.01 dB at 50 Hz, 18.1
    // dB at 25 Hz and 36.1 dB at 12.5 Hz. The check at 2 kHz shows that no gain is left over in
    // the passband.
    EXPECT_NEAR(setDb(q, 50.0), -10.0 * std::log10(2.0), 0.05);
    for (double f : {25.0, 12.5})
        EXPECT_NEAR(setDb(q, f), -10.0 * std::log10(1.0 + std::pow(50.0 / f, 6.0)), 0.1) << f;
    EXPECT_NEAR(setDb(q, 2000.0), 0.0, 0.01);
}

TEST(HexvanDesign, AirTopPositionIsBroaderAndHotter) {
    Designer d;
    EqSet s = flat();
    s.gain[4] = 5.0f;
    s.freq[4] = 4; // 40 kHz: 6.5 dB, Q 0.3, matched at 15 kHz
    // The centre lies close to the 48 kHz Nyquist limit of the doubled rate, so the digital bell
    // is held to the prototype at 15 kHz and to unity at 0 Hz, not at its peak.
    const Analog2 proto = eq::peakingBell(eq::gainAmplitude(6.5), eq::radians(40000.0), 0.3);
    const auto q = d.design(s)[6];
    EXPECT_NEAR(toDb(biquadMag(q, 15000.0, kRate)), toDb(analogMag(proto, 15000.0)), 1e-6);
    EXPECT_NEAR(toDb(biquadMag(q, 0.0, kRate)), 0.0, 1e-9);
}

TEST(HexvanDesign, IndicesClampToTheirTables) {
    Designer d;
    auto sectionsFor = [&](auto edit) {
        EqSet s = flat();
        // Each band needs some gain here, because a flat band is an identity at any index and
        // would hide a wrong table entry.
        for (int b = 0; b < 5; ++b)
            s.gain[b] = 4.0f;
        edit(s);
        return d.design(s, 1, 0, 0);
    };
    // HIGH has four frequencies and the other bands five, so its last index is 3 instead of 4.
    const auto top = sectionsFor([](EqSet& s) {
        s.hpf = 4;
        for (int b = 0; b < 5; ++b)
            s.freq[b] = b == 3 ? 3 : 4;
    });
    const auto beyond = sectionsFor([](EqSet& s) {
        s.hpf = 9;
        for (int& f : s.freq)
            f = 12;
    });
    // HPF keeps its default in this set and the next, so the low end compares the band frequencies
    // only.
    const auto bottom = sectionsFor([](EqSet& s) {
        for (int& f : s.freq)
            f = 0;
    });
    const auto below = sectionsFor([](EqSet& s) {
        for (int& f : s.freq)
            f = -3;
    });
    // The same table entry leads to the same arithmetic, so the coefficients must match exactly.
    for (int k = 0; k < HexvanDSP::kSections; ++k) {
        EXPECT_EQ(top[k].b0, beyond[k].b0) << k;
        EXPECT_EQ(top[k].a1, beyond[k].a1) << k;
        EXPECT_EQ(bottom[k].b0, below[k].b0) << k;
        EXPECT_EQ(bottom[k].a1, below[k].a1) << k;
    }
    // Q selectors beyond the table read its last entry (4).
    EqSet lm = flat();
    lm.gain[1] = 6.0f;
    const auto q4 = d.design(lm, 1, 4)[3];
    const auto q9 = d.design(lm, 1, 9)[3];
    EXPECT_EQ(q4.a1, q9.a1);
    // The check sits off centre at 600 Hz, since at 400 Hz the bell reads 6 dB whatever its Q.
    EXPECT_NEAR(toDb(biquadMag(q4, 600.0, kRate)),
                toDb(analogMag(eq::peakingBell(eq::gainAmplitude(6), eq::radians(400), 4.0), 600)),
                0.05);
}

// The compensation is the negative K-weighted mean power gain over 48 log-spaced points.
TEST(HexvanDesign, CompensationWeighsLoudnessAndTheSideSet) {
    Designer d;
    EqSet def = flat();
    def.gain[4] = 5.0f; // "Default": AIR +5 dB at 20 kHz
    const auto main = d.design(def);
    double num = 0.0, den = 0.0;
    for (int i = 0; i < 48; ++i) {
        // The points run from 25 Hz at i = 0 to 25 * 800 = 20000 Hz at i = 47.
        const double f = 25.0 * std::pow(800.0, i / 47.0);
        const double wk = std::pow(analogMag(KWeightingFilter::kShelfPrototype, f) *
                                       analogMag(KWeightingFilter::kHighPassPrototype, f),
                                   2.0);
        EXPECT_NEAR(HexvanDSP::kWeight(f), wk, 1e-9 * wk);
        // AIR is the only band with gain, so section 6 alone stands for the whole set.
        num += wk * std::pow(biquadMag(main[6], f, kRate), 2.0);
        den += wk;
    }
    const double expect = -10.0 * std::log10(num / den);
    EXPECT_NEAR(d.dsp.compensationDb(main.data(), nullptr), expect, 1e-9);
    EXPECT_NEAR(expect, -1.89, 0.01);

    // Side set: (P_main + 0.1 P_side) / 1.1, so with a flat main the result follows from the
    // side set's own correction.
    EqSet side = flat();
    side.gain[1] = 6.0f;
    const auto flatSet = d.design(flat());
    const auto sideSet = d.design(side);
    // The correction is a negated level, so 10^(-sideAlone / 10) gives back P_side. A correction
    // of -2 dB would mean P_side = 1.585, and the pair would then give -10 log10(1.1585 / 1.1) =
    // -0.23 dB.
    const double sideAlone = d.dsp.compensationDb(sideSet.data(), nullptr);
    EXPECT_NEAR(d.dsp.compensationDb(flatSet.data(), sideSet.data()),
                -10.0 * std::log10((1.0 + 0.1 * std::pow(10.0, -sideAlone / 10.0)) / 1.1), 1e-9);
}

} // namespace
} // namespace orv
