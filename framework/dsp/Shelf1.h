#pragma once

#include <span>

namespace orv {

// First-order shelving section H(z) = (b0 + b1 z^-1) / (1 + a1 z^-1) with its float state.
// Default-constructed it passes the signal unchanged.
struct Shelf1 {
    float b0 = 1.0f;
    float b1 = 0.0f;
    float a1 = 0.0f;
    float s = 0.0f;

    // Low shelf (low = true) or high shelf at cornerHz with gainDb of boost or cut. The pole is the
    // impulse-invariant image of the analog shelf's pole; the magnitude equals the analog one at DC
    // and at Nyquist. floor (low shelf only, 0 for a high shelf) is the share of the gain that
    // reaches above the corner. Writes b0, b1 and a1; the state is left alone.
    void design(bool low, double cornerHz, double gainDb, double floor, double sampleRate);

    float process(float x) {
        const float y = b0 * x + s;
        s = b1 * x - a1 * y;
        return y;
    }

    void reset() { s = 0.0f; }

    // Every one of shelves passes each sample unchanged: unit gain at DC and Nyquist (b0 1,
    // b1 = a1, so that s = a1 x - a1 y stays 0 while y = x) from a cleared state. The same bits as
    // running them, so a caller may leave them out.
    static bool allPassUnchanged(std::span<const Shelf1> shelves) {
        for (const Shelf1& q : shelves)
            if (q.b0 != 1.0f || q.b1 != q.a1 || q.s != 0.0f) return false;
        return true;
    }
};

} // namespace orv
