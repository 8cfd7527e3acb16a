// Two chains of N second-order sections in series, run side by side in the two lanes of one
// double vector: the two channels of a stereo filter, or an output and its reference through the
// same weighting. Each lane does the same operations in the same order as Biquad::process (
// transposed direct form II in double), the signal rounded to float between sections, so its
// results equal those of its own chain of single sections run alone.
#pragma once

#include "framework/dsp/Biquad.h"
#include "framework/dsp/KWeightingFilter.h"

namespace orv {

using Double2 = double __attribute__((vector_size(16)));
using Float2 = float __attribute__((vector_size(8)));

// Rounds each lane to float precision, as a float between two sections would.
inline Double2 roundToFloat(Double2 x) {
    return __builtin_convertvector(__builtin_convertvector(x, Float2), Double2);
}

template <int N = 1> struct BiquadPair {
    // Per section, the coefficients of both lanes; default-constructed every section is the
    // identity with cleared states.
    Double2 b0[N], b1[N], b2[N], a1[N], a2[N];
    Double2 s1[N], s2[N];

    BiquadPair() {
        for (int k = 0; k < N; ++k)
            setCoefs(Biquad{}, k);
        reset();
    }

    // Section k's coefficients, the same in both lanes or one per lane. The states are left alone.
    void setCoefs(const Biquad& both, int k = 0) { setCoefs(both, both, k); }
    void setCoefs(const Biquad& left, const Biquad& right, int k = 0) {
        b0[k] = Double2{left.b0, right.b0};
        b1[k] = Double2{left.b1, right.b1};
        b2[k] = Double2{left.b2, right.b2};
        a1[k] = Double2{left.a1, right.a1};
        a2[k] = Double2{left.a2, right.a2};
    }

    // Section k's coefficients in one lane.
    Biquad coefs(int k = 0, int lane = 0) const {
        return {b0[k][lane], b1[k][lane], b2[k][lane], a1[k][lane], a2[k][lane]};
    }

    // The coefficients of N sections per lane, and the states as {s1, s2} per section.
    void load(const Biquad* left, const Biquad* right, const double* stateLeft,
              const double* stateRight) {
        for (int k = 0; k < N; ++k) {
            setCoefs(left[k], right[k], k);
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

    // x holds float values (one per lane); so does the result.
    Double2 process(Double2 x) {
        for (int k = 0; k < N; ++k) {
            const Double2 y = b0[k] * x + s1[k];
            s1[k] = b1[k] * x - a1[k] * y + s2[k];
            s2[k] = b2[k] * x - a2[k] * y;
            x = roundToFloat(y);
        }
        return x;
    }

    Float2 process(Float2 in) {
        return __builtin_convertvector(process(__builtin_convertvector(in, Double2)), Float2);
    }

    // Puts back one lane's states as they were in `was`: the lane holds while the other runs.
    void keepLane(int lane, const BiquadPair& was) {
        for (int k = 0; k < N; ++k) {
            s1[k][lane] = was.s1[k][lane];
            s2[k][lane] = was.s2[k][lane];
        }
    }

    void reset() {
        for (int k = 0; k < N; ++k)
            s1[k] = s2[k] = Double2{};
    }
};

// Loudness weighting of two lanes side by side: the shelf and the high-pass of KWeightingFilter.
struct KWeightingPair : BiquadPair<2> {
    void design(double rate) {
        KWeightingFilter k;
        k.design(rate);
        setCoefs(k.shelf(), 0);
        setCoefs(k.highPass(), 1);
    }
};

} // namespace orv
