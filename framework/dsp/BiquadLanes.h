// Two chains of second-order sections run side by side in the two lanes of one double vector: the
// two channels of a stereo equalizer, or an output and its reference through the same weighting.
// Each lane does the same operations in the same order as Biquad::process, the signal rounded to
// float between sections, so its results equal those of its own chain run alone.
#pragma once

#include "framework/dsp/Biquad.h"

namespace orv::lanes {

using Double2 = double __attribute__((vector_size(16)));
using Float2 = float __attribute__((vector_size(8)));

template <int N> struct BiquadPair {
    Double2 b0[N], b1[N], b2[N], a1[N], a2[N];
    Double2 s1[N], s2[N];

    // Coefficients of N sections per lane, and the states as {s1, s2} per section.
    void load(const Biquad* left, const Biquad* right, const double* stateLeft,
              const double* stateRight) {
        for (int k = 0; k < N; ++k) {
            b0[k] = Double2{left[k].b0, right[k].b0};
            b1[k] = Double2{left[k].b1, right[k].b1};
            b2[k] = Double2{left[k].b2, right[k].b2};
            a1[k] = Double2{left[k].a1, right[k].a1};
            a2[k] = Double2{left[k].a2, right[k].a2};
            s1[k] = Double2{stateLeft[2 * k], stateRight[2 * k]};
            s2[k] = Double2{stateLeft[2 * k + 1], stateRight[2 * k + 1]};
        }
    }

    void store(double* stateLeft, double* stateRight) const {
        for (int k = 0; k < N; ++k) {
            stateLeft[2 * k] = s1[k][0];
            stateLeft[2 * k + 1] = s2[k][0];
            stateRight[2 * k] = s1[k][1];
            stateRight[2 * k + 1] = s2[k][1];
        }
    }

    Float2 process(Float2 in) {
        for (int k = 0; k < N; ++k) {
            const Double2 x = __builtin_convertvector(in, Double2);
            const Double2 y = b0[k] * x + s1[k];
            s1[k] = b1[k] * x - a1[k] * y + s2[k];
            s2[k] = b2[k] * x - a2[k] * y;
            in = __builtin_convertvector(y, Float2);
        }
        return in;
    }
};

} // namespace orv::lanes
