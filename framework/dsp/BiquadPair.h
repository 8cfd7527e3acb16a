// Two channels of one filter section side by side in the two lanes of a double vector. Each lane
// computes exactly what Biquad::process computes for its channel (transposed direct form II in
// double, output rounded to float), so a chain of pairs equals two chains of single sections.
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

struct BiquadPair {
    Biquad coefs;
    Double2 s1{};
    Double2 s2{};

    // x holds float values (one per channel); so does the result.
    Double2 process(Double2 x) {
        const Double2 y = coefs.b0 * x + s1;
        s1 = coefs.b1 * x - coefs.a1 * y + s2;
        s2 = coefs.b2 * x - coefs.a2 * y;
        return roundToFloat(y);
    }

    void reset() { s1 = s2 = Double2{}; }
};

// Loudness weighting of two channels side by side: the sections of KWeightingFilter.
struct KWeightingPair {
    BiquadPair shelf;
    BiquadPair highPass;

    void design(double rate) {
        KWeightingFilter k;
        k.design(rate);
        shelf.coefs = k.shelf();
        highPass.coefs = k.highPass();
    }
    Double2 process(Double2 x) { return highPass.process(shelf.process(x)); }
    void reset() {
        shelf.reset();
        highPass.reset();
    }
};

} // namespace orv
