#pragma once

#include <algorithm>
#include <cmath>

#include "framework/dsp/ClipCurves.h"

namespace orv {

// Biased, drive-normalised RationalTanh run on the 2x samples between the
// half-band up and down. The bias gives even-order colour; subtracting
// RationalTanh(bias) keeps the output free of a DC step, and `norm` makes the
// small-signal gain 1. Each engine fills bias, rtBias and norm with its own
// constants and calls set() once per block.
struct TubeStage {
    float drive = 1.0f;
    float bias = 0.0f;
    float rtBias = 0.0f; // RationalTanh(bias)
    float norm = 1.0f;   // about 1 / RationalTanh'(bias)

    // Drive D^(1 - c), c = clamp(f * a, 0, 1) with a the ANALOG amount 0..1:
    // D at ANALOG 0, falling to 1 (most saturation) at c = 1.
    void set(float D, float f, float a) {
        const float c = std::clamp(f * a, 0.0f, 1.0f);
        drive = D == 16.0f ? 16.0f * std::exp2(-4.0f * c) : D * std::pow(1.0f / D, c);
    }

    float process(float x) const {
        const float u = x / drive + bias;
        return drive * norm * (RationalTanh(u) - rtBias);
    }

    // process() on every lane of a vector.
    template <class V> [[gnu::always_inline]] V processLanes(V x) const {
        V t = x / drive + bias;
        rationalTanhLanes(t);
        return drive * norm * (t - rtBias);
    }

    // process() over len samples in place, eight at a time in the lanes of a vector (one 256-bit
    // register in a build for them): the same operations on every sample, so the same bits.
    void processBlock(float* io, int len) const {
        using Float8 = float __attribute__((vector_size(32)));
        int i = 0;
        for (; i + 8 <= len; i += 8) {
            Float8 x;
            __builtin_memcpy(&x, io + i, sizeof x);
            const Float8 y = processLanes(x);
            __builtin_memcpy(io + i, &y, sizeof y);
        }
        for (; i < len; ++i)
            io[i] = process(io[i]);
    }
};

} // namespace orv
