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

    // Phase and tap runs padded to whole blocks of the inner products (fir::kDotBlock).
    static constexpr int kPhaseLength = fir::paddedLength(kHistory);
    // Phases 1 .. L - 1 hold TapsPerPhase taps (the last tap of the filter is phase 0's), so
    // their inner products stop at this length: the zeros past it would add nothing.
    static constexpr int kOtherPhaseLength = fir::paddedLength(TapsPerPhase);
    // Most base-rate samples of one upBlock or downBlock call.
    static constexpr int kBlock = 32;
    // The filter is symmetric, and so are phase 0 (TapsPerPhase + 1 taps) and, for an even
    // factor, phase L / 2 (TapsPerPhase taps): each is folded about its middle, its first half
    // padded to this length.
    static constexpr int kFoldedLength = fir::paddedLength(kHistory / 2);
    static_assert(kFoldedLength <= TapsPerPhase, "the folded reads stay inside the history");

    int factor = 0;
    int numTaps = 0;
    std::vector<float> coefs;      // L * (TapsPerPhase + 1); the first numTaps hold the filter
    std::vector<float> phaseCoefs; // L runs of kPhaseLength: phase k's taps coefs[k + j L]
    std::vector<float> foldedTaps; // coefs[0 .. numTaps / 2), padded to a fir::paddedLength run
    float centreTap = 0.0f;        // the middle tap where numTaps is odd, else 0
    std::array<float, 2 * kFoldedLength> foldedPhases{}; // folded halves of phases 0 and L / 2
    std::array<float, 2> phaseCentres{};                 // their middle taps (0 where none)
    // Base-rate input, oldest first: the kHistoryBack samples before historyEnd are the newest
    // the phases read. Moved back to the front when a block (and the kMaxLanes - 1 samples a group
    // of outputs reads past its last) would not fit.
    static constexpr int kHistoryBack = std::max(TapsPerPhase, kOtherPhaseLength - 1);
    static constexpr int kHistoryLength = kHistoryBack + 4 * kBlock + fir::kMaxLanes;
    std::array<float, kHistoryLength> history{};
    int historyEnd = kHistoryBack;
    // Decimation input, oldest first, in the same way: the numTaps - 1 samples before ringEnd.
    std::vector<float> ring;
    int ringEnd = 0;
    // The same samples as `factor` base-rate rows of rowStride (row q: the q-th sample of each
    // period), the T + 1 periods before rowEnd kept, for the outputs filtered side by side.
    std::vector<float> rows;
    int rowStride = 0;
    int rowEnd = 0;
    // Where the decimation filter's centre tap reads, from an output's place in row 0.
    int rowCentre = 0;
    // Set where a call filtered from the rows alone left the ring behind them: the next call that
    // reads it first refills it from them.
    bool ringBehind = false;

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

        phaseCoefs.assign(static_cast<size_t>(L) * kPhaseLength, 0.0f);
        for (int k = 0; k < L; ++k)
            for (int j = 0; j < kHistory; ++j)
                phaseCoefs[static_cast<size_t>(k * kPhaseLength + j)] = coefs[j * L + k];
        // Phase 0: taps 0 .. T, middle T / 2 where T is even. Phase L / 2: taps 0 .. T - 1,
        // middle (T - 1) / 2 where T is odd.
        foldedPhases.fill(0.0f);
        phaseCentres.fill(0.0f);
        for (int j = 0; j < kHistory / 2; ++j)
            foldedPhases[static_cast<size_t>(j)] = coefs[j * L];
        if (TapsPerPhase % 2 == 0) phaseCentres[0] = coefs[TapsPerPhase / 2 * L];
        if (L % 2 == 0) {
            for (int j = 0; j < TapsPerPhase / 2; ++j)
                foldedPhases[static_cast<size_t>(kFoldedLength + j)] = coefs[L / 2 + j * L];
            if (TapsPerPhase % 2 == 1) phaseCentres[1] = coefs[L / 2 + TapsPerPhase / 2 * L];
        }
        const int foldedRun = fir::paddedLength(numTaps / 2);
        foldedTaps.assign(static_cast<size_t>(foldedRun), 0.0f);
        std::copy(coefs.begin(), coefs.begin() + numTaps / 2, foldedTaps.begin());
        centreTap = numTaps % 2 == 1 ? coefs[numTaps / 2] : 0.0f;

        // Row offsets of the sample d steps back from the newest of a period.
        rowStride = TapsPerPhase + 1 + 4 * kBlock + fir::kMaxLanes;
        auto rowOffset = [&](int d) {
            const int q = (L - d % L) % L;
            return q * rowStride + (-d - q) / L;
        };
        rowCentre = rowOffset(numTaps / 2);
        rows.assign(static_cast<size_t>(L) * rowStride, 0.0f);
        ring.assign(static_cast<size_t>(numTaps - 1 + L * 4 * kBlock), 0.0f);
        interleaved.assign(static_cast<size_t>(L) * kBlock, 0.0f);
        reset();
    }

    // Clears history and rings, keeping the design.
    void reset() {
        history.fill(0.0f);
        historyEnd = kHistoryBack;
        std::fill(ring.begin(), ring.end(), 0.0f);
        ringEnd = numTaps - 1;
        std::fill(rows.begin(), rows.end(), 0.0f);
        rowEnd = TapsPerPhase + 1;
        ringBehind = false;
    }

    // One base-rate sample in; factor oversampled samples to out[0 .. factor - 1].
    void up(float x, float* out) { upBlock(&x, 1, out); }

    // n (at most kBlock) base-rate samples in; factor oversampled samples per sample to out, in
    // turn: the same as n calls of up(), to the bit.
    void upBlock(const float* x, int n, float* out) {
        fir::up(upRuns(), pushHistory(x, n), n, out);
    }

    // upBlock of two channels' oversamplers of the same design (a for x0, b for x1) in one call,
    // each channel's outputs to the bit as its own upBlock gives them.
    static void upBlockPair(FirOversamplerT& a, FirOversamplerT& b, const float* x0,
                            const float* x1, int n, float* out0, float* out1) {
        const float* const newest[2] = {a.pushHistory(x0, n), b.pushHistory(x1, n)};
        float* const out[2] = {out0, out1};
        fir::upPair(a.upRuns(), newest, n, out);
    }

    // For a stage that works on each oversampled sample alone, in place: upBlock's outputs left
    // in the decimator's rows, phase k of sample i at the returned pointer + k * rowStride + i
    // (upBlock's out[i * factor + k]); downRows(n, ...) then decimates them as they are by then.
    // No other call may come between the two.
    float* upRows(const float* x, int n) {
        float* const at = rowsFor(n);
        fir::upRows(upRuns(), pushHistory(x, n), n, at, rowStride);
        return at;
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
        const int back = numTaps - 1;
        if (!fir::downReadsRing(L, n)) {
            // Filtered from the rows alone: the ring falls behind.
            float* const at = rowsFor(n);
            rowEnd += n;
            ringBehind = true;
            fir::down(downRuns(), at, in, n, out);
            return;
        }
        if (ringBehind) refillRing();
        if (ringEnd + n * L > static_cast<int>(ring.size())) {
            std::copy(ring.begin() + ringEnd - back, ring.begin() + ringEnd, ring.begin());
            ringEnd = back;
        }
        float* const r = ring.data() + ringEnd;
        std::copy(in, in + n * L, r);
        ringEnd += n * L;
        float* const at = rowsFor(n);
        rowEnd += n;
        fir::down(downRuns(), at, r, n, out);
    }

    // The n periods upRows left in the rows, n samples out: downBlock's outputs for them.
    void downRows(int n, float* out) {
        float* const at = rows.data() + rowEnd;
        if (!fir::filtersInLanes(factor)) {
            // Only the one-output form filters these factors, from the ring.
            for (int i = 0; i < n; ++i)
                for (int q = 0; q < factor; ++q)
                    interleaved[static_cast<size_t>(i * factor + q)] = at[q * rowStride + i];
            downBlock(interleaved.data(), n, out);
            return;
        }
        rowEnd += n;
        ringBehind = true;
        fir::downRows(downRuns(), at, n, out);
    }

private:
    // upRows' periods in downBlock's order, for the factors that go through it.
    std::vector<float> interleaved;

    float* pushHistory(const float* x, int n) {
        if (historyEnd + n + fir::kMaxLanes > kHistoryLength) {
            std::copy(history.begin() + historyEnd - kHistoryBack, history.begin() + historyEnd,
                      history.begin());
            historyEnd = kHistoryBack;
        }
        float* const h = history.data() + historyEnd;
        std::copy(x, x + n, h);
        historyEnd += n;
        return h;
    }

    // Where the rows take the next n periods, the T + 1 periods before them moved back to the
    // front first where the block would not fit.
    float* rowsFor(int n) {
        if (rowEnd + n + fir::kMaxLanes > rowStride) {
            for (int q = 0; q < factor; ++q) {
                float* const row = rows.data() + q * rowStride;
                std::copy(row + rowEnd - (TapsPerPhase + 1), row + rowEnd, row);
            }
            rowEnd = TapsPerPhase + 1;
        }
        return rows.data() + rowEnd;
    }

    // The ring from the rows' last T + 1 periods (more than the numTaps - 1 samples it keeps).
    void refillRing() {
        const int periods = TapsPerPhase + 1;
        for (int p = 0; p < periods; ++p)
            for (int q = 0; q < factor; ++q)
                ring[static_cast<size_t>(p * factor + q)] =
                    rows[static_cast<size_t>(q * rowStride + rowEnd - periods + p)];
        ringEnd = periods * factor;
        ringBehind = false;
    }

    fir::DownRuns downRuns() const {
        return {foldedTaps.data(),
                static_cast<int>(foldedTaps.size()),
                centreTap,
                numTaps,
                factor,
                rowStride,
                rowCentre};
    }

    fir::UpRuns upRuns() const {
        return {factor,
                TapsPerPhase,
                phaseCoefs.data(),
                kPhaseLength,
                kOtherPhaseLength,
                foldedPhases.data(),
                kFoldedLength,
                {phaseCentres[0], phaseCentres[1]},
                static_cast<float>(factor)};
    }
};

} // namespace orv
