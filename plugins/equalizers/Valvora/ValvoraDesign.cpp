// The passive tube equalizer set's section design: knob curves, bands and cut filters.
#include "plugins/equalizers/Valvora/ValvoraDSP.h"

#include "framework/dsp/EqPrototypes.h"

#include <algorithm>
#include <cmath>

namespace orv {

namespace {

constexpr double kHighBoostRatio = 1.059; // the bell sits a little above its marked frequency
constexpr double kHighAttenRatio = 0.708; // the shelf's midpoint below its marked frequency
// Highest bell and high-cut frequency, as a share of the internal rate: the first-order low-pass
// needs its corner well below Nyquist to stay stable.
constexpr double kMaxBandRatio = 0.45;

} // namespace

// The index stops at 3 so that knob 10 (x = 4) uses the last segment with f = 1 and lands on t[4]
// without reading past the table. Knob 6 on lbG gives x = 2.4, i = 2, f = 0.4, hence 6 + 0.4 * 6 =
// 8.4.
float ValvoraDSP::curve(const Curve& t, float knob) {
    const float x = std::clamp(knob, 0.0f, 10.0f) / 2.5f;
    const int i = std::min(static_cast<int>(x), 3);
    const float f = x - static_cast<float>(i);
    return t[i] + (t[i + 1] - t[i]) * f;
}

void ValvoraDSP::design(const ValvoraParams& p, bool lowCutOn, bool highCutOn) {
    // The comparison is with the last key designed, not the last call, so a slow drift adds up
    // until it passes the tolerance.
    if (designMatches(p, lowCutOn, highCutOn)) return;
    designKey = designKeyOf(p, lowCutOn, highCutOn);
    const int lowFreq = position(valvora::kLowFreq, p.lowFreq);
    const int highFreq = position(valvora::kHighFreq, p.highFreq);
    const int attenSel = position(valvora::kAttenSel, p.attenSel);
    const int midLow = position(valvora::kMidLowFreq, p.midLowFreq);
    const int dip = position(valvora::kDipFreq, p.dipFreq);
    const int midHigh = position(valvora::kMidHighFreq, p.midHighFreq);
    const int lowCut = position(valvora::kLowCut, p.lowCut);
    const int highCut = position(valvora::kHighCut, p.highCut);

    const double r = fsi;
    auto shelfOf = [](float q) {
        return [q](double a, double w) { return eq::lowShelf(a, w, q); };
    };
    const double lowHz = kVlLowHz[lowFreq];
    // lbR holds powers of ten, so the corner slides down towards the marked frequency as the boost
    // grows: at 60 Hz, knob 5 gives 10^0.9 * 60 = 477 Hz and knob 10 gives 129 Hz.
    eq::designBand(eq[0], curve(lbG, smooth[kLowBoost]),
                   std::pow(10.0, curve(lbR, smooth[kLowBoost])) * lowHz, r,
                   shelfOf(curve(lbQ, smooth[kLowBoost])));
    // Its own exponents keep boost and cut from cancelling: with both knobs at 10 and 60 Hz, this
    // corner is 190 Hz against the boost's 129 Hz.
    eq::designBand(eq[1], curve(laG, smooth[kLowAtten]),
                   std::pow(10.0, curve(laR, smooth[kLowAtten])) * lowHz, r,
                   shelfOf(curve(laQ, smooth[kLowAtten])));

    // Geometric sweep from narrow to wide: Q is 2.5 at knob 0, 0.87 at 5 and 0.3 at 10.
    const double bellQ = 2.5 * std::pow(0.12, smooth[kBandwidth] / 10.0);
    eq::designBand(eq[2], curve(hbG, smooth[kHighBoost]),
                   std::min(kMaxBandRatio * r, kHighBoostRatio * kVlHighHz[highFreq]), r,
                   [&](double a, double w) { return eq::peakingBell(a, w, bellQ); });
    eq::designBand(eq[3], curve(haG, smooth[kHighAtten]),
                   std::min(0.42 * r, kHighAttenRatio * kVlAttenHz[attenSel]), r,
                   [](double a, double w) { return eq::highShelf(a, w, 0.4); });

    auto unitBell = [](double a, double w) { return eq::peakingBell(a, w, 1.0); };
    eq::designBand(eq[4], 10.0f * curve(pkN, smooth[kPeakLow]), kVlMidLowHz[midLow], r, unitBell);
    eq::designBand(eq[5], -10.0f * curve(pkN, smooth[kDip]), kVlDipHz[dip], r, unitBell);
    eq::designBand(eq[6], 10.0f * curve(pkN, smooth[kPeakHigh]), kVlMidHighHz[midHigh], r,
                   unitBell);

    if (lowCutOn) {
        eq::designHighPass3(cut[0], cut[1], kVlLowCutHz[lowCut], r);
    } else {
        cut[0] = Biquad{};
        cut[1] = Biquad{};
    }
    // highCutOn must be false at step 10: position() lets 10 through, but the table ends at index
    // 9.
    if (highCutOn) {
        const double hz = std::min(kMaxBandRatio * r, static_cast<double>(kVlHighCutHz[highCut]));
        eq::designLowPass3(cut[2], cut[3], hz, r, eq::bandMatchHz(hz, r));
    } else {
        cut[2] = Biquad{};
        cut[3] = Biquad{};
    }
}

} // namespace orv
