// The inner product of the FIR oversamplers, built for the processor it runs on.
#pragma once

namespace orv::fir {

// Coefficient runs are padded with zeros to a whole number of these.
inline constexpr int kDotBlock = 16;

inline constexpr int paddedLength(int n) {
    return (n + kDotBlock - 1) / kDotBlock * kDotBlock;
}

// sum c[j] * x[j] for j < n, n a multiple of kDotBlock: kDotBlock partial sums added in one
// fixed order, so that every instruction set gives the same result to the bit.
float dot(const float* c, const float* x, int n);

// dot(c0, x, n) and dot(c1, x, n) in one pass over x.
void dot2(const float* c0, const float* c1, const float* x, int n, float* out);

// A symmetric run of taps folded about its middle: c holds its first half (padded), x runs from
// one end of the samples and xr from the other, centre is the middle tap (0 where the run has
// none) and xc the sample under it.
struct Folded {
    const float* c;
    const float* xr;
    float centre;
    float xc;
};

// sum c[j] * (x[j] + xr[j]) for j < n, n a multiple of kDotBlock, then plus centre * xc: half the
// products of dot over the whole run. Summed in one fixed order, like dot.
float dotFolded(const Folded& run, const float* x, int n);

// dotFolded of two runs over the same x in one pass, to out[0] and out[1].
void dotFolded2(const Folded& run0, const Folded& run1, const float* x, int n, float* out);

} // namespace orv::fir
