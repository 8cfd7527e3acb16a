// The inner products of the FIR oversamplers, built for the processor they run on.
#pragma once

namespace orv::fir {

// Coefficient runs are whole numbers of these.
inline constexpr int kDotBlock = 8;

// Coefficient runs for several outputs: output o's run of n taps (a multiple of kDotBlock) at
// c + o * cStride. cStride 0: one run for all.
struct Runs {
    const float* c;
    int n;
    int cStride;
};

// For o < count: out[o * outStride] = sum c[o * cStride + m] * x[o * stride + m] over m < n. One
// of cStride and stride is 0: the outputs share their coefficients or their samples. Each sum is
// formed in one fixed order, kDotBlock partial sums (tap m in partial m % kDotBlock, in order of
// m) reduced pairwise, so that an output comes to the same bits whatever the count and its place
// among the outputs. Eight outputs are formed side by side, their eight reductions in one
// transposition.
void dots(const Runs& runs, const float* x, int stride, int count, float* out, int outStride);

} // namespace orv::fir
