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
    // Phases 1 .. L - 1 hold TapsPerPhase taps (the last tap of the filter is phase 0's), so
    // their inner products stop at this length: the zeros past it would add nothing.
    static constexpr int kOtherPhaseLength = fir::paddedLength(TapsPerPhase);
    // The filter is symmetric, and so are phase 0 (TapsPerPhase + 1 taps) and, for an even
    // factor, phase L / 2 (TapsPerPhase taps): each is folded about its middle, its first half
    // padded to this length.
    // Most base-rate samples of one upBlock or downBlock call.
    static constexpr int kBlock = 32;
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
    // Base-rate input twice over (newest at historyPos), so the newest kPhaseLength samples
    // always lie side by side; and again oldest first (newest at historyRevPos + kHistoryRing)
    // for the far ends of the folded phases. Room for a block's samples written ahead.
    static constexpr int kHistoryRing = kPhaseLength + kBlock;
    std::array<float, 2 * kHistoryRing> history{};
    std::array<float, 2 * kHistoryRing> historyRev{};
    int historyPos = 0;
    int historyRevPos = 0;
    std::vector<float> ring;    // decimation input, twice over like history
    std::vector<float> ringRev; // the same oldest first, for the far end of the folded filter
    int ringPos = 0;
    int ringRevPos = 0;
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

        int size = 1;
        while (size < L * kBlock + numTaps || size < fir::paddedLength(numTaps))
            size *= 2;
        ring.assign(static_cast<size_t>(2 * size), 0.0f);
        ringRev.assign(static_cast<size_t>(2 * size), 0.0f);
        ringMask = size - 1;
        reset();
    }

    // Clears history and ring, keeping the design.
    void reset() {
        history.fill(0.0f);
        historyRev.fill(0.0f);
        historyPos = 0;
        historyRevPos = 0;
        std::fill(ring.begin(), ring.end(), 0.0f);
        std::fill(ringRev.begin(), ringRev.end(), 0.0f);
        ringPos = 0;
        ringRevPos = 0;
    }

    // One base-rate sample in; factor oversampled samples to out[0 .. factor - 1].
    void up(float x, float* out) {
        write(x);
        phasesAt(historyPos, historyRevPos, out);
    }

    // n (at most kBlock) base-rate samples in; factor oversampled samples per sample to out, in
    // turn: the same as n calls of up(). The samples are all stored before any is filtered.
    void upBlock(const float* x, int n, float* out) {
        int at[kBlock], revAt[kBlock];
        // The positions in locals while the samples go in, the stores could otherwise reach them.
        Positions p{historyPos, historyRevPos};
        for (int i = 0; i < n; ++i) {
            write(p, x[i]);
            at[i] = p.pos;
            revAt[i] = p.revPos;
        }
        historyPos = p.pos;
        historyRevPos = p.revPos;
        for (int i = 0; i < n; ++i)
            phasesAt(at[i], revAt[i], out + i * factor);
    }

    // The factor processed oversampled samples of one base-rate period in, one
    // base-rate sample out, low-passed with the same filter. The first of them
    // is the newest sample the filter uses; the others enter at later calls.
    float down(const float* in) {
        push(in[0]);
        const float y = filterAt(ringPos, ringRevPos);
        for (int k = 1; k < factor; ++k)
            push(in[k]);
        return y;
    }

    // n (at most kBlock) base-rate periods in, factor samples each; n samples out: the same as
    // n calls of down(). The samples are all stored before any output is filtered.
    void downBlock(const float* in, int n, float* out) {
        int at[kBlock], revAt[kBlock];
        Positions p{ringPos, ringRevPos};
        for (int i = 0; i < n; ++i) {
            push(p, in[i * factor]);
            at[i] = p.pos;
            revAt[i] = p.revPos;
            for (int k = 1; k < factor; ++k)
                push(p, in[i * factor + k]);
        }
        ringPos = p.pos;
        ringRevPos = p.revPos;
        for (int i = 0; i < n; ++i)
            out[i] = filterAt(at[i], revAt[i]);
    }

private:
    // A ring's newest-first and oldest-first write positions.
    struct Positions {
        int pos;
        int revPos;
    };

    void write(float x) {
        Positions p{historyPos, historyRevPos};
        write(p, x);
        historyPos = p.pos;
        historyRevPos = p.revPos;
    }

    void write(Positions& p, float x) {
        p.pos = (p.pos == 0 ? kHistoryRing : p.pos) - 1;
        history[p.pos] = x;
        history[p.pos + kHistoryRing] = x;
        p.revPos = p.revPos + 1 == kHistoryRing ? 0 : p.revPos + 1;
        historyRev[p.revPos] = x;
        historyRev[p.revPos + kHistoryRing] = x;
    }

    // The factor phases for the input whose newest sample was written at history[at] and
    // historyRev[revAt].
    void phasesAt(int at, int revAt, float* out) const {
        // newest[j] is the input j samples back; oldest[i] = newest[T - i].
        const float* newest = history.data() + at;
        const float* oldest = historyRev.data() + revAt + kHistoryRing - TapsPerPhase;
        const int L = factor;
        const float gain = static_cast<float>(L);

        const fir::Folded phase0{foldedPhases.data(), oldest, phaseCentres[0],
                                 newest[TapsPerPhase / 2]};
        if (L % 2 == 0) {
            const fir::Folded middle{foldedPhases.data() + kFoldedLength, oldest + 1,
                                     phaseCentres[1], newest[(TapsPerPhase - 1) / 2]};
            float pair[2];
            fir::dotFolded2(phase0, middle, newest, kFoldedLength, pair);
            out[0] = gain * pair[0];
            out[L / 2] = gain * pair[1];
        } else {
            out[0] = gain * fir::dotFolded(phase0, newest, kFoldedLength);
        }

        // The other phases, two at a time.
        const float* c = phaseCoefs.data();
        int pending = 0;
        for (int k = 1; k < L; ++k) {
            if (2 * k == L) continue;
            if (pending == 0) {
                pending = k;
                continue;
            }
            float pair[2];
            fir::dot2(c + pending * kPhaseLength, c + k * kPhaseLength, newest, kOtherPhaseLength,
                      pair);
            out[pending] = gain * pair[0];
            out[k] = gain * pair[1];
            pending = 0;
        }
        if (pending != 0)
            out[pending] = gain * fir::dot(c + pending * kPhaseLength, newest, kOtherPhaseLength);
    }

    // The decimation filter over the ring as it stood when its newest sample was written at
    // ring[at] and ringRev[revAt].
    float filterAt(int at, int revAt) const {
        // newest[i] is the sample i steps back; oldest[i] = newest[numTaps - 1 - i].
        const float* newest = ring.data() + at;
        const float* oldest = ringRev.data() + revAt + (ringMask + 1) - (numTaps - 1);
        const fir::Folded filter{foldedTaps.data(), oldest, centreTap, newest[numTaps / 2]};
        return fir::dotFolded(filter, newest, static_cast<int>(foldedTaps.size()));
    }

    void push(float v) {
        Positions p{ringPos, ringRevPos};
        push(p, v);
        ringPos = p.pos;
        ringRevPos = p.revPos;
    }

    void push(Positions& p, float v) {
        const int mask = ringMask;
        float* const r = ring.data();
        float* const rr = ringRev.data();
        p.pos = (p.pos - 1) & mask;
        r[p.pos] = v;
        r[p.pos + mask + 1] = v;
        p.revPos = (p.revPos + 1) & mask;
        rr[p.revPos] = v;
        rr[p.revPos + mask + 1] = v;
    }
};

} // namespace orv
