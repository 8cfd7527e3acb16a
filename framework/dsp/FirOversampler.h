#pragma once

#include "framework/dsp/FirDot.h"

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

    // Phase and tap runs padded for the inner product (fir::dot).
    static constexpr int kPhaseLength = fir::paddedLength(kHistory);

    int factor = 0;
    int numTaps = 0;
    std::vector<float> coefs;      // L * (TapsPerPhase + 1); the first numTaps hold the filter
    std::vector<float> phaseCoefs; // L runs of kPhaseLength: phase k's taps coefs[k + j L]
    std::vector<float> taps;       // coefs[0 .. numTaps), padded to a fir::paddedLength run
    // Base-rate input twice over (newest at historyPos), so the newest kPhaseLength samples
    // always lie side by side.
    std::array<float, 2 * kPhaseLength> history{};
    int historyPos = 0;
    std::vector<float> ring; // decimation input, twice over like history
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

        phaseCoefs.assign(static_cast<size_t>(L) * kPhaseLength, 0.0f);
        for (int k = 0; k < L; ++k)
            for (int j = 0; j < kHistory; ++j)
                phaseCoefs[static_cast<size_t>(k * kPhaseLength + j)] = coefs[j * L + k];
        const int tapRun = fir::paddedLength(numTaps);
        taps.assign(static_cast<size_t>(tapRun), 0.0f);
        std::copy(coefs.begin(), coefs.begin() + numTaps, taps.begin());

        int size = 1;
        while (size < L + numTaps || size < tapRun)
            size *= 2;
        ring.assign(static_cast<size_t>(2 * size), 0.0f);
        ringMask = size - 1;
        reset();
    }

    // Clears history and ring, keeping the design.
    void reset() {
        history.fill(0.0f);
        historyPos = 0;
        std::fill(ring.begin(), ring.end(), 0.0f);
        ringPos = 0;
    }

    // One base-rate sample in; factor oversampled samples to out[0 .. factor - 1].
    void up(float x, float* out) {
        historyPos = (historyPos == 0 ? kPhaseLength : historyPos) - 1;
        history[historyPos] = x;
        history[historyPos + kPhaseLength] = x;
        const float* newest = history.data() + historyPos;
        const int L = factor;
        const float gain = static_cast<float>(L);
        const float* c = phaseCoefs.data();
        int k = 0;
        for (; k + 2 <= L; k += 2) {
            fir::dot2(c + k * kPhaseLength, c + (k + 1) * kPhaseLength, newest, kPhaseLength,
                      out + k);
            out[k] *= gain;
            out[k + 1] *= gain;
        }
        if (k < L) out[k] = gain * fir::dot(c + k * kPhaseLength, newest, kPhaseLength);
    }

    // Two channels' oversamplers of the same design, one base-rate sample each: the same as
    // a.up(xa, outA) and b.up(xb, outB).
    static void upPair(FirOversamplerT& a, FirOversamplerT& b, float xa, float xb, float* outA,
                       float* outB) {
        a.up(xa, outA);
        b.up(xb, outB);
    }

    // The factor processed oversampled samples of one base-rate period in, one
    // base-rate sample out, low-passed with the same filter. The first of them
    // is the newest sample the filter uses; the others enter at later calls.
    float down(const float* in) {
        push(in[0]);
        const float y = fir::dot(taps.data(), ring.data() + ringPos, static_cast<int>(taps.size()));
        for (int k = 1; k < factor; ++k)
            push(in[k]);
        return y;
    }

private:
    void push(float v) {
        ringPos = (ringPos - 1) & ringMask;
        ring[static_cast<size_t>(ringPos)] = v;
        ring[static_cast<size_t>(ringPos + ringMask + 1)] = v;
    }
};

} // namespace orv
