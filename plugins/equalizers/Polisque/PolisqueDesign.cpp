// The three-band mastering equalizer's shelves and bells.
#include "plugins/equalizers/Polisque/PolisqueDSP.h"

#include "framework/dsp/EqPrototypes.h"

#include <algorithm>
#include <cmath>

namespace orv {

namespace {

constexpr float kKeyTolerance = 0.002f;
constexpr float kMinBellDb = 0.0001f;
constexpr double kSkirtPerQ = 0.054;
constexpr double kMaxSkirt = 0.07;

// Copies a shelf's coefficients, keeping the copy's own state.
void copyCoefficients(const Shelf1& from, Shelf1& to) {
    to.b0 = from.b0;
    to.b1 = from.b1;
    to.a1 = from.a1;
}

} // namespace

Analog2 PolisqueDSP::bell(float g, int q, double hz, bool low) {
    const bool boost = g >= 0.0f;
    const double j = static_cast<double>((boost ? kBoostG : kCutG)[q] * g);
    const double qv = (boost ? kBoostQ : kCutQ)[q];
    // Of the Q steps only the widest boost, 0.054 / 0.755 = 0.0715, reaches the cap.
    const double skirt = std::min(kSkirtPerQ / qv, kMaxSkirt);
    const double a = std::pow(10.0, j / 20.0);
    const double w = eq::radians(hz);
    const double dcSkirt = low ? 0.0 : skirt;
    const double hfSkirt = skirt;
    // With unequal skirts, as in the LOW bell, the s^2 and constant terms no longer cancel at the
    // centre; dividing by n keeps the size of the added part there at G - 1. With equal skirts n
    // is 1.
    const double n = std::sqrt(1.0 + ((dcSkirt - hfSkirt) * qv) * ((dcSkirt - hfSkirt) * qv));
    // P(G) = (1 + (G - 1) hf / n) s^2 + (w / Q)(1 + (G - 1) / n) s + w^2 (1 + (G - 1) dc / n).
    auto lift = [&](double gain) {
        return Analog2{1.0 + (gain - 1.0) * hfSkirt / n,
                       w / qv * (1.0 + (gain - 1.0) / n),
                       w * w * (1.0 + (gain - 1.0) * dcSkirt / n),
                       0.0,
                       0.0,
                       0.0};
    };
    if (j >= 0.0) {
        Analog2 p = lift(a);
        p.a2 = 1.0;
        p.a1 = w / qv;
        p.a0 = w * w;
        return p;
    }
    // A cut has a < 1, so the lift by 1 / a goes into the denominator: -6 at Q step 1 gives -6.39
    // dB and a lift of 2.09.
    const Analog2 d = lift(1.0 / a);
    return {1.0, w / qv, w * w, d.b2, d.b1, d.b0};
}

void PolisqueDSP::design(const PolisqueParams& p, bool lowShift) {
    const auto step = [](int i) { return std::clamp(i, 0, polisque::kSteps - 1); };
    const auto qStep = [](int i) {
        return std::clamp(i, 0, static_cast<int>(std::size(kBoostQ)) - 1);
    };
    const int lowFreq = step(p.lowFreq);
    const int midFreq = step(p.midFreq);
    const int highFreq = step(p.highFreq);
    const int lowQ = qStep(p.lowQ);
    const int midQ = qStep(p.midQ);
    const int highQ = qStep(p.highQ);
    // Clamped steps stay below 100, so each index keeps its own digits, and the largest sum,
    // 232323, is exact in a float.
    const float freqKey = static_cast<float>(100 * lowFreq + 10000 * midFreq + highFreq);
    const float qKey = static_cast<float>(100 * lowQ + 10 * midQ + highQ);
    const float shiftKey = lowShift ? 1.0f : 0.0f;

    bool same = designKey[5] == freqKey && designKey[6] == qKey && designKey[7] == shiftKey;
    // The first five smoothed values are the gains; OUTPUT follows them and needs no redesign.
    // Comparing with the last designed values lets slow drift add up until it passes the
    // tolerance.
    for (int k = 0; k < 5 && same; ++k)
        same = std::fabs(smooth[k] - designKey[k]) <= kKeyTolerance;
    if (same) return;
    for (int k = 0; k < 5; ++k)
        designKey[k] = smooth[k];
    designKey[5] = freqKey;
    designKey[6] = qKey;
    designKey[7] = shiftKey;

    const float fL = kBandRatio * polisque::kLowHz[lowFreq];
    const float fM = kBandRatio * polisque::kMidHz[midFreq];
    // At 48 kHz the limit is 22896 Hz, so the 23 kHz and 25 kHz steps share one design frequency.
    const float fH = std::min(kMaxHighRatio * fs, kBandRatio * polisque::kHighHz[highFreq]);
    const struct {
        float gain;
        int q;
        float hz;
    } bands[kBells] = {
        {smooth[kLowGain], lowQ, fL}, {smooth[kMidGain], midQ, fM}, {smooth[kHighGain], highQ, fH}};
    for (int b = 0; b < kBells; ++b) {
        const auto& band = bands[b];
        const float j = (band.gain >= 0.0f ? kBoostG : kCutG)[band.q] * band.gain;
        if (std::fabs(j) < kMinBellDb)
            bellSections[b] = Biquad{};
        else
            bellSections[b].designMatched(bell(band.gain, band.q, band.hz, b == 0), fsi, band.hz);
    }

    const int shift = lowShift ? 1 : 0;
    lowShelf[0].design(true, kLowShelfHz[shift], smooth[kLowShelf], kLowShelfFloor[shift], fsi);
    highShelf[0].design(false, kHighShelfHz, smooth[kHighShelf], 0.0, fsi);
    // Channel 0 holds the design; without this copy channel 1 would go on with its old shelves.
    copyCoefficients(lowShelf[0], lowShelf[1]);
    copyCoefficients(highShelf[0], highShelf[1]);
}

} // namespace orv
