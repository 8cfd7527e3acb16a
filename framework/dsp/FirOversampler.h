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

    // Most base-rate samples of one upBlock or downBlock call.
    static constexpr int kBlock = 32;
    static_assert(TapsPerPhase % fir::kDotBlock == 0, "the phases are whole runs of fir::dots");

    int factor = 0;
    int numTaps = 0;
    std::vector<float> coefs; // L * (TapsPerPhase + 1); the first numTaps hold the filter
    // Phase k (tap k + j L of the filter for the sample j steps back) as L runs of kPhaseRun,
    // oldest sample's tap first, times L (the interpolator's gain, a power of two where it
    // matters: exact). Each starts with one block of zeros but for phase 0's tap for the sample
    // TapsPerPhase steps back, the last of its block: products with 0 add nothing, so a run can
    // skip that block or not and give the same bits.
    static constexpr int kPhaseRun = TapsPerPhase + fir::kDotBlock;
    std::vector<float> phaseRuns;
    // The decimation filter as one run, oldest first: numTaps taps after zeros to a whole number
    // of blocks.
    std::vector<float> filterRun;
    // Base-rate input: the kPhaseRun - 1 samples before the present block from historyPos on,
    // the block's samples after them; moved back to the front when a block would not fit.
    static constexpr int kHistoryLength = kPhaseRun + 4 * kBlock;
    std::array<float, kHistoryLength> history{};
    int historyPos = 0;
    // Decimation input in the same way: the filterRun.size() - 1 samples before the present block
    // from ringPos on. Its length, 2 * (ringMask + 1), leaves room for several blocks.
    std::vector<float> ring;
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
        // Exactly symmetric, whatever the rounding of the two halves' sines.
        for (int i = 0; i < numTaps / 2; ++i)
            coefs[numTaps - 1 - i] = coefs[i];

        const int T = TapsPerPhase;
        phaseRuns.assign(static_cast<size_t>(L) * kPhaseRun, 0.0f);
        constexpr int zeros = fir::kDotBlock;
        for (int k = 0; k < L; ++k)
            for (int j = 0; j <= T; ++j)
                if (j * L + k < numTaps)
                    phaseRuns[static_cast<size_t>(k * kPhaseRun + zeros + T - 1 - j)] =
                        static_cast<float>(L) * coefs[static_cast<size_t>(j * L + k)];
        const int run = (numTaps + fir::kDotBlock - 1) / fir::kDotBlock * fir::kDotBlock;
        filterRun.assign(static_cast<size_t>(run), 0.0f);
        for (int m = 0; m < numTaps; ++m)
            filterRun[static_cast<size_t>(run - 1 - m)] = coefs[static_cast<size_t>(m)];

        int size = 1;
        while (size < L * kBlock + numTaps + fir::kDotBlock)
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
    void up(float x, float* out) { upBlock(&x, 1, out); }

    // n (at most kBlock) base-rate samples in; factor oversampled samples per sample to out, in
    // turn: the same as n calls of up(), to the bit.
    void upBlock(const float* x, int n, float* out) {
        constexpr int past = kPhaseRun - 1;
        if (historyPos + past + n > kHistoryLength) {
            std::copy(history.begin() + historyPos, history.begin() + historyPos + past,
                      history.begin());
            historyPos = 0;
        }
        float* const h = history.data() + historyPos;
        std::copy(x, x + n, h + past);
        // Sample i's phases read the kPhaseRun samples up to it, from h + i; all but phase 0 skip
        // the first block. A few samples: each one's phases together (they share the samples);
        // more: each phase's outputs together (they share the taps). The bits are the same.
        const int L = factor;
        constexpr int T = TapsPerPhase;
        constexpr int skip = fir::kDotBlock;
        if (n < 4) {
            for (int i = 0; i < n; ++i)
                fir::dots({phaseRuns.data(), kPhaseRun, kPhaseRun}, h + i, 0, L, out + i * L, 1);
        } else {
            fir::dots({phaseRuns.data(), kPhaseRun, 0}, h, 1, n, out, L);
            for (int k = 1; k < L; ++k)
                fir::dots({phaseRuns.data() + k * kPhaseRun + skip, T, 0}, h + skip, 1, n, out + k,
                          L);
        }
        historyPos += n;
    }

    // The factor processed oversampled samples of one base-rate period in, one base-rate sample
    // out, low-passed with the same filter. The first of them is the newest sample the filter
    // uses; the others enter at later calls.
    float down(const float* in) {
        float y;
        downBlock(in, 1, &y);
        return y;
    }

    // n (at most kBlock) base-rate periods in, factor samples each; n samples out: the same as
    // n calls of down(), to the bit.
    void downBlock(const float* in, int n, float* out) {
        const int L = factor;
        const int run = static_cast<int>(filterRun.size());
        const int past = run - 1;
        if (ringPos + past + n * L > static_cast<int>(ring.size())) {
            std::copy(ring.begin() + ringPos, ring.begin() + ringPos + past, ring.begin());
            ringPos = 0;
        }
        float* const r = ring.data() + ringPos;
        std::copy(in, in + n * L, r + past);
        // Output i's newest sample is r[past + i L]: its run starts at r + i L.
        fir::dots({filterRun.data(), run, 0}, r, L, n, out, 1);
        ringPos += n * L;
    }
};

} // namespace orv
