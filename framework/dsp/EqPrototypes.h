// Analog prototypes of the equalizers' sections, in gain-amplitude A = 10^(dB / 40), corner
// w = 2 pi f (rad/s) and quality form, and the third-order cut filters built from a bilinear
// first-order section and a matched second-order one (Q 1, Butterworth-style together).
#pragma once

#include "framework/dsp/Biquad.h"

namespace orv::eq {

// 10^(dB / 40): the amplitude whose square is the section's gain.
double gainAmplitude(double db);

// 2 pi hz.
double radians(double hz);

// Peaking bell: A^2 at w, 1 far from it.
Analog2 peakingBell(double a, double w, double q);

// Low shelf: A^2 at DC, 1 at high frequencies, A at w.
Analog2 lowShelf(double a, double w, double q);

// High shelf: 1 at DC, A^2 at high frequencies, A at w.
Analog2 highShelf(double a, double w, double q);

// Below this gain a band is left out: its section is the identity.
inline constexpr double kMinBandDb = 0.001;

// Where a band is matched: at its own frequency, but at most 15 kHz and 0.42 of the rate.
double bandMatchHz(double hz, double rate);

// One band of gainDb at hz: the identity below kMinBandDb, else proto(A, w) (a prototype in
// gain-amplitude form) matched at bandMatchHz. Writes the coefficients only.
template <class Proto> void designBand(Biquad& q, double gainDb, double hz, double rate, Proto proto) {
    if (gainDb < kMinBandDb && gainDb > -kMinBandDb) {
        q = Biquad{};
        return;
    }
    q.designMatched(proto(gainAmplitude(gainDb), radians(hz)), rate, bandMatchHz(hz, rate));
}

// Third-order high-pass at hz: first-order bilinear (pre-warped) high-pass into `first`, matched
// second-order high-pass with Q 1 into `second`, matched at hz itself.
void designHighPass3(Biquad& first, Biquad& second, double hz, double rate);

// Third-order low-pass at hz: first-order bilinear (pre-warped) low-pass into `first`, matched
// second-order low-pass with Q 1 into `second`, matched at matchHz. hz must stay below the
// Nyquist frequency.
void designLowPass3(Biquad& first, Biquad& second, double hz, double rate, double matchHz);

} // namespace orv::eq
