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

} // namespace orv::fir
