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
        std::copy_backward(history.begin(), history.end() - 1, history.end());
        history[0] = x;

        // Phase k's taps sit at stride L, so neighbouring phases are computed
        // side by side; each output still sums its taps from j = 0 upwards.
        const int L = factor;
        const float* c = coefs.data();
        int k = 0;
        for (; k + 4 <= L; k += 4)
            phases<4>(c + k, out + k);
        for (; k + 2 <= L; k += 2)
            phases<2>(c + k, out + k);
        for (; k < L; ++k)
            phases<1>(c + k, out + k);
    }

    // Two channels' oversamplers of the same design, one base-rate sample each: the same sums in
    // the same order as a.up(xa, outA) and b.up(xb, outB), computed side by side in the lanes of
    // one vector at factor 2.
    static void upPair(FirOversamplerT& a, FirOversamplerT& b, float xa, float xb, float* outA,
                       float* outB) {
        if (a.factor != 2 || b.factor != 2) {
            a.up(xa, outA);
            b.up(xb, outB);
            return;
        }
        std::copy_backward(a.history.begin(), a.history.end() - 1, a.history.end());
        std::copy_backward(b.history.begin(), b.history.end() - 1, b.history.end());
        a.history[0] = xa;
        b.history[0] = xb;
        using Vec = float __attribute__((vector_size(16)));
        Vec acc = {0.0f, 0.0f, 0.0f, 0.0f};
        const float* c = a.coefs.data();
        for (int j = 0; j < kHistory; ++j) {
            const Vec cj = {c[2 * j], c[2 * j + 1], c[2 * j], c[2 * j + 1]};
            const Vec h = {a.history[j], a.history[j], b.history[j], b.history[j]};
            acc += cj * h;
        }
        acc *= 2.0f;
        outA[0] = acc[0];
        outA[1] = acc[1];
        outB[0] = acc[2];
        outB[1] = acc[3];
    }

    // The factor processed oversampled samples of one base-rate period in, one
    // base-rate sample out, low-passed with the same filter. The first of them
    // is the newest sample the filter uses; the others enter at later calls.
    float down(const float* in) {
        const int w = ringPos;
        for (int k = 0; k < factor; ++k)
            ring[(w + k) & ringMask] = in[k];
        ringPos = (w + factor) & ringMask;

        // Taps 0 .. w read ring[w] downwards; the rest wrap to the ring's end.
        const int firstRun = std::min(numTaps, w + 1);
        float acc[kLanes] = {};
        dot(0, firstRun, ring.data() + w, acc);
        dot(firstRun, numTaps, ring.data() + w + ringMask + 1, acc);
        float sum = 0.0f;
        for (float a : acc)
            sum += a;
        return sum;
    }

private:
    static constexpr int kLanes = 8;

    template <int W> void phases(const float* c, float* out) const {
        const int L = factor;
        float acc[W] = {};
        for (int j = 0; j < kHistory; ++j) {
            const float h = history[j];
            const float* cj = c + j * L;
            for (int i = 0; i < W; ++i)
                acc[i] += cj[i] * h;
        }
        const float gain = static_cast<float>(L);
        for (int i = 0; i < W; ++i)
            out[i] = gain * acc[i];
    }

    // acc += coefs[j] * newest[-j] for j in [j0, j1), in kLanes partial sums.
    void dot(int j0, int j1, const float* newest, float* acc) const {
        const float* c = coefs.data();
        int j = j0;
        for (; j + kLanes <= j1; j += kLanes)
            for (int l = 0; l < kLanes; ++l)
                acc[l] += c[j + l] * newest[-(j + l)];
        for (; j < j1; ++j)
            acc[0] += c[j] * newest[-j];
    }
};

} // namespace orv
