#pragma once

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
};

} // namespace orv
