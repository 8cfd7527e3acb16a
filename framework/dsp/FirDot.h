// The inner products of the FIR oversamplers, built for the processor they run on.
//
// Every output is summed in one fixed order, whichever kernel forms it: sixteen partial sums,
// partial l holding the products of taps j = l mod 16 added in increasing j (each product a
// multiply, then an add), then s_l = partial l + partial l + 8 (l < 8), then
// ((s0 + s4) + (s2 + s6)) + ((s1 + s5) + (s3 + s7)), then for a folded run plus its centre tap
// times the sample under it. The one-output kernels keep the partial sums in the lanes of a
// vector; the many-output kernels keep eight outputs in the lanes and do the same operations on
// each, so that both give the same result to the bit, on every instruction set.
#pragma once

namespace orv::fir {

// Coefficient runs are padded with zeros to a whole number of these.
inline constexpr int kDotBlock = 16;

inline constexpr int paddedLength(int n) {
    return (n + kDotBlock - 1) / kDotBlock * kDotBlock;
}

// Most outputs filtered side by side by the many-output kernels: a block's kernels read up to
// this many samples less one past its last.
inline constexpr int kMaxLanes = 16;

// Whether the decimator filters a factor's outputs in lanes (down's groups, downRows): 2, 4 and 8;
// the one-output form takes every other factor.
inline constexpr bool filtersInLanes(int factor) {
    return factor == 2 || factor == 4 || factor == 8;
}

// The phases of an interpolator by `factor` with `taps` taps per phase, over base-rate samples
// stored oldest first. Phase 0 (taps + 1 taps) and, for an even factor, phase factor / 2 are
// symmetric and folded; every other phase k is a plain run of plainLength taps at
// plain + k * plainStride. All outputs are multiplied by gain.
struct UpRuns {
    int factor;
    int taps;
    const float* plain;
    int plainStride;
    int plainLength;
    const float* folded; // phase 0's first half, then phase factor / 2's at + foldedLength
    int foldedLength;
    float centres[2]; // their middle taps (0 where none)
    float gain;
};

// The factor outputs for the samples at newest[i], i < n, to out + i * factor (newest[i] for
// i < n - 1 + kMaxLanes must be readable).
void up(const UpRuns& runs, const float* newest, int n, float* out);

// The same outputs as up, phase k of sample i to rows[k * stride + i] instead.
void upRows(const UpRuns& runs, const float* newest, int n, float* rows, int stride);

// up for two channels with the same runs (newest[c] and out[c] for channel c), each channel's
// outputs to the bit as up gives them.
void upPair(const UpRuns& runs, const float* const (&newest)[2], int n, float* const (&out)[2]);

// The decimation filter folded (c, its first half padded to length, centre its middle tap), for
// one output over the full-rate samples stored oldest first, and for several over the same
// samples stored as `factor` base-rate rows of `stride` (row q holds every factor-th sample from
// the q-th of a period on, the first of a period being the newest an output uses); the centre
// tap's sample lies at xcOff from an output's place in row 0.
struct DownRuns {
    const float* c;
    int length;
    float centre;
    int taps;
    int factor;
    int stride;
    int xcOff;
};

// The outputs of n periods whose newest samples are at newest[i * factor] of the full-rate
// samples, to out[i]: first the periods' samples go to the rows, newest[i * factor + q] to
// at[q * stride + i], then the outputs are filtered from there (the reads of the outputs up to
// n - 1 + kMaxLanes must lie in the rows).
void down(const DownRuns& runs, float* at, const float* newest, int n, float* out);

// Whether down, for n outputs, reads full-rate samples older than the n periods from newest (the
// ring behind them): it does where some outputs go through the one-output form (downGroups leaves
// it the last outputs that fill fewer than kMinLanes lanes); else it reads only the rows it fills.
bool downReadsRing(int factor, int n);

// The same outputs as down, for a factor of 2, 4 or 8, from periods already in the rows (period
// i's sample q at at[q * stride + i]); the full-rate samples are not read (the reads of the
// outputs up to n - 1 + kMaxLanes must lie in the rows).
void downRows(const DownRuns& runs, const float* at, int n, float* out);

} // namespace orv::fir
