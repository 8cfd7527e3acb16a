#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <vector>

namespace orv {

// Linear-phase polyphase oversampler for one channel: a Kaiser-windowed sinc
// low-pass for an integer factor L, used for interpolation by up() and for the
// matching decimation by down(). Up plus down delays the signal by exactly
// TapsPerPhase base-rate samples.
//
// TapsPerPhase: taps per phase; CutoffPermille: cut-off in thousandths of the
// base-rate Nyquist frequency; BetaX100: Kaiser beta times 100.
template <int TapsPerPhase, int CutoffPermille, int BetaX100> class FirOversamplerT {
    static_assert(TapsPerPhase > 0 && CutoffPermille > 0 && BetaX100 > 0);

public:
    static constexpr int kTapsPerPhase = TapsPerPhase;
    static constexpr int kHistory = TapsPerPhase + 1;
    static constexpr double kCutoff = CutoffPermille / 1000.0;
    static constexpr double kBeta = BetaX100 / 100.0;

    // Zeroth-order modified Bessel function of the first kind, 30-term series.
    static constexpr double besselI0(double x) {
        double term = 1.0;
        double sum = 1.0;
        for (int k = 1; k < 30; ++k) {
            term *= (x / 2.0) / k;
            sum += term * term;
        }
        return sum;
    }
    static constexpr double kI0Beta = besselI0(kBeta);

    int factor = 0;
    int numTaps = 0;
    std::vector<float> coefs; // L * (TapsPerPhase + 1); the first numTaps hold the filter
    std::array<float, kHistory> history{}; // base-rate input, index 0 newest
    std::vector<float> ring;               // decimation ring
    int ringPos = 0;
    int ringMask = 0;

    // Designs the filter for factor L (>= 1) and clears all state. Allocates
    // only when a larger factor than any before is designed.
    void design(int L) {
        factor = L;
        numTaps = L * TapsPerPhase + 1;
        coefs.assign(static_cast<size_t>(L) * kHistory, 0.0f);

        const double fc = 0.5 / L * kCutoff;
        const double centre = (numTaps - 1) / 2.0;
        double sum = 0.0;
        for (int i = 0; i < numTaps; ++i) {
            const double d = i - centre;
            const double h =
                d == 0.0 ? 2.0 * fc
                         : std::sin(2.0 * std::numbers::pi * fc * d) / (std::numbers::pi * d);
            const double t = 2.0 * i / (numTaps - 1) - 1.0;
            const double w = besselI0(kBeta * std::sqrt(std::max(0.0, 1.0 - t * t))) / kI0Beta;
            coefs[i] = static_cast<float>(h * w);
            sum += coefs[i];
        }
        for (int i = 0; i < numTaps; ++i)
            coefs[i] = static_cast<float>(coefs[i] / sum);

        int size = 1;
        while (size < L + numTaps)
            size *= 2;
        ring.assign(static_cast<size_t>(size), 0.0f);
        ringMask = size - 1;
        reset();
    }

    // Clears history and ring, keeping the design.
    void reset() {
        history.fill(0.0f);
        std::fill(ring.begin(), ring.end(), 0.0f);
        ringPos = 0;
    }

    // One base-rate sample in; factor oversampled samples to out[0 .. factor - 1].
    void up(float x, float* out) {
        for (int j = kHistory - 1; j > 0; --j)
            history[j] = history[j - 1];
        history[0] = x;

        const int L = factor;
        const float* c = coefs.data();
        for (int k = 0; k < L; ++k)
            out[k] = 0.0f;
        for (int j = 0; j < kHistory; ++j) {
            const float h = history[j];
            const float* cj = c + j * L;
            for (int k = 0; k < L; ++k)
                out[k] += cj[k] * h;
        }
        const float gain = static_cast<float>(L);
        for (int k = 0; k < L; ++k)
            out[k] *= gain;
    }

    // The factor processed oversampled samples of one base-rate period in, one
    // base-rate sample out, low-passed with the same filter.
    float down(const float* in) {
        const int w = ringPos;
        for (int k = 0; k < factor; ++k)
            ring[(w + k) & ringMask] = in[k];
        ringPos = (w + factor) & ringMask;

        float acc = 0.0f;
        for (int j = 0; j < numTaps; ++j)
            acc += coefs[j] * ring[(w - j) & ringMask];
        return acc;
    }
};

} // namespace orv
