// The inner products of the FIR oversamplers, built for the processor they run on.
#pragma once

namespace orv::fir {

// Coefficient runs are whole numbers of these.
inline constexpr int kDotBlock = 8;

// Coefficient runs for several outputs: output o's run of n taps (a multiple of kDotBlock) at
// c + o * cStride over n consecutive samples, and its tail tap tails[o * tailStride] (0 where
// there is none) over the sample just before them. cStride 0: one run for all.
struct Runs {
    const float* c;
    int n;
    int cStride;
    const float* tails;
    int tailStride;
};

// For o < count: out[o * outStride] = sum c[o * cStride + m] * x[o * stride + m] over m < n,
// plus tail * x[o * stride - 1] where its tail is not 0. One of cStride and stride is 0: the
// outputs share their coefficients or their samples. Each sum is formed in one fixed order,
// kDotBlock partial sums (tap m in partial m % kDotBlock, in order of m) reduced pairwise, so that
// an output comes to the same bits whatever the count and its place among the outputs. Eight
// outputs are formed side by side, their eight reductions in one transposition.
void dots(const Runs& runs, const float* x, int stride, int count, float* out, int outStride);

} // namespace orv::fir
