// The inner products of the FIR oversamplers, built for the processor they run on.
#pragma once

namespace orv::fir {

// Coefficient runs are whole numbers of these.
inline constexpr int kDotBlock = 8;

// One coefficient run: n taps (a multiple of kDotBlock) over n consecutive samples, and a tail
// tap (0 where there is none) over the sample just before them.
struct Run {
    const float* c;
    int n;
    float tail;
};

// For o < count: out[o * outStride] = sum c[m] * x[o * stride + m] over m < n, plus
// tail * x[o * stride - 1] where the tail is not 0. Each sum is formed in one fixed order,
// kDotBlock partial sums (tap m in partial m % kDotBlock, in order of m) reduced pairwise, so that
// an output comes to the same bits whatever the count and its place among the outputs. Eight
// outputs are formed side by side, their eight reductions in one transposition.
void dots(const Run& run, const float* x, int stride, int count, float* out, int outStride);

} // namespace orv::fir
