// The equalizer sets' section design and the static loudness compensation of the equalizer.
#include "plugins/equalizers/Hexvan/HexvanDSP.h"

#include "framework/dsp/EqPrototypes.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace orv {

namespace {

constexpr float kLowestShelfBoost = 1.25f; // the two lowest LOW positions are broad, with more gain
constexpr double kLowestShelfSlope = 0.35;
constexpr float kAirTopBoost = 1.3f;
constexpr int kCompPoints = 48;

// Voice constants: "Brit" (any voice but 1), "Punch" (1).
// The entry of a position table at a position held to the table.
template <std::size_t N> float entry(const float (&table)[N], int position) {
    return table[std::clamp(position, 0, static_cast<int>(N) - 1)];
}

bool isPunch(int voice) {
    return voice == 1;
}

void identity(Biquad& q) {
    q = Biquad{};
}

// A selector above 0 picks a fixed Q from the table. Auto outside "Punch" is 0.9. In "Punch" it
// narrows the bell as the gain grows, cut and boost alike: 6 dB or -6 dB gives 0.5 + 0.6 = 1.1.
double midQ(int selector, int voice, float gainDb) {
    if (selector > 0) return entry(kQTable, selector);
    return isPunch(voice) ? 0.5 + 0.1 * std::fabs(gainDb) : 0.9;
}

// |N|^2 / |D|^2 of a section at the angle whose cosines and sines are given.
double sectionPower(const Biquad& q, double c1, double s1, double c2, double s2) {
    // Evaluates the section at z^-1 = cos - j sin, which is why the imaginary parts carry a minus.
    // The leading denominator coefficient is taken as 1.
    const double nr = q.b0 + q.b1 * c1 + q.b2 * c2;
    const double ni = -(q.b1 * s1 + q.b2 * s2);
    const double dr = 1.0 + q.a1 * c1 + q.a2 * c2;
    const double di = -(q.a1 * s1 + q.a2 * s2);
    return (nr * nr + ni * ni) / std::max(1e-300, dr * dr + di * di);
}

// Squared magnitude at s = jw. Since s^2 = -w^2, the constant and square terms share the real part
// and the linear term alone is imaginary.
double prototypePower(const Analog2& p, double w) {
    const double w2 = w * w;
    const double n = (p.b0 - p.b2 * w2) * (p.b0 - p.b2 * w2) + (p.b1 * w) * (p.b1 * w);
    const double d = (p.a0 - p.a2 * w2) * (p.a0 - p.a2 * w2) + (p.a1 * w) * (p.a1 * w);
    return n / std::max(1e-300, d);
}

} // namespace

void HexvanDSP::designSet(Biquad* s, const EqSet& set, const float* gains,
                          const HexvanParams& p) const {
    const double r = rate2x;

    // Both sections must be overwritten when the filter is off, or the earlier high-pass would
    // stay in the set.
    if (set.hpf <= 0) {
        identity(s[0]);
        identity(s[1]);
    } else {
        eq::designHighPass3(s[0], s[1], entry(kHpfHz, set.hpf), r);
    }

    const int low = std::clamp(set.freq[0], 0, static_cast<int>(std::size(kLowHz)) - 1);
    const bool broad = low < 2;
    // The two lowest positions are designed at 20 and 40 Hz, not at the table's 15 and 35 Hz.
    const double lowHz = low == 0 ? 20.0 : low == 1 ? 40.0 : kLowHz[low];
    const float lowGain = broad ? kLowestShelfBoost * gains[0] : gains[0];
    const double slope = broad ? kLowestShelfSlope : isPunch(p.voice) ? 0.75 : 1.1;
    eq::designBand(s[2], lowGain, lowHz, r,
                   [&](double a, double w) { return eq::lowShelf(a, w, slope); });

    const double lmQ = midQ(p.lowMidQ, p.voice, gains[1]);
    eq::designBand(s[3], gains[1], entry(kLmHz, set.freq[1]), r,
                   [&](double a, double w) { return eq::peakingBell(a, w, lmQ); });
    const double hmQ = midQ(p.highMidQ, p.voice, gains[2]);
    eq::designBand(s[4], gains[2], entry(kHmHz, set.freq[2]), r,
                   [&](double a, double w) { return eq::peakingBell(a, w, hmQ); });

    const double highQ = isPunch(p.voice) ? 0.9 : 0.6;
    eq::designBand(s[5], gains[3], entry(kHighHz, set.freq[3]), r,
                   [&](double a, double w) { return eq::highShelf(a, w, highQ); });

    const bool top = set.freq[4] >= 4;
    // AIR only boosts: a negative gain becomes 0 dB. At the top position 10 dB is designed as 13
    // dB.
    const float airGain = std::max(0.0f, gains[4]) * (top ? kAirTopBoost : 1.0f);
    const double airQ = top ? 0.3 : 0.45;
    eq::designBand(s[6], airGain, entry(kAirHz, set.freq[4]), r,
                   [&](double a, double w) { return eq::peakingBell(a, w, airQ); });
}

double HexvanDSP::kWeight(double hz) {
    const double w = eq::radians(hz);
    return prototypePower(KWeightingFilter::kShelfPrototype, w) *
           prototypePower(KWeightingFilter::kHighPassPrototype, w);
}

// Averages the equalizer's power response under the K-weighting and returns the negated level in
// dB. A flat set gives 0 dB; a doubled weighted power gives about -3 dB.
double HexvanDSP::compensationDb(const Biquad* mainSet, const Biquad* sideSet) const {
    double weighted = 0.0;
    double weights = 0.0;
    for (int i = 0; i < kCompPoints; ++i) {
        // Logarithmic steps from 25 Hz (i = 0) to 25 * 800 = 20000 Hz (i = 47), so each octave
        // counts about equally before weighting.
        const double f = 25.0 * std::pow(800.0, i / double(kCompPoints - 1));
        const double weight = kWeight(f);
        const double theta = 2.0 * std::numbers::pi * f / rate2x;
        const double c1 = std::cos(theta), s1 = std::sin(theta);
        const double c2 = std::cos(2.0 * theta), s2 = std::sin(2.0 * theta);
        auto power = [&](const Biquad* set) {
            // The sections run in series, so their powers multiply.
            double pw = 1.0;
            for (int k = 0; k < kSections; ++k)
                pw *= sectionPower(set[k], c1, s1, c2, s2);
            return pw;
        };
        double pw = power(mainSet);
        // Dividing by 1.1 keeps two flat sets at unity. Main power 1 with side power 4 gives 1.4 /
        // 1.1, about 1.27.
        if (sideSet) pw = (pw + kSideWeight * power(sideSet)) / (1.0 + kSideWeight);
        weighted += weight * pw;
        weights += weight;
    }
    // The floor keeps the logarithm finite and limits the correction to +120 dB.
    return -10.0 * std::log10(std::max(1e-12, weighted / weights));
}

} // namespace orv
