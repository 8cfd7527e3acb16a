// Where an engine takes its input: a non-finite sample (NaN or infinity) is read as 0, so that it
// cannot reach a filter, detector or gain state and keep it non-finite. Selects over the whole
// span, so the copy vectorises and costs no branch per sample.
#pragma once

#include <cmath>
#include <limits>

namespace orv {

// x when finite, else 0.
inline float finiteOrZero(float x) {
    // NaN fails every comparison; infinities exceed the largest finite float.
    return std::fabs(x) <= std::numeric_limits<float>::max() ? x : 0.0f;
}

// Copies `frames` samples from `in` to `out`, each non-finite sample as 0. `in` may equal `out`.
inline void guardInput(const float* in, float* out, int frames) {
    for (int i = 0; i < frames; ++i)
        out[i] = finiteOrZero(in[i]);
}

} // namespace orv
