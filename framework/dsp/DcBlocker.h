#pragma once

#include <numbers>

namespace orv {

// One-pole DC blocker: y = x - x1 + R * y1 with R = 1 - 2 pi fc / rate.
struct DcBlocker {
    float x1 = 0.0f; // previous input
    float y1 = 0.0f; // previous output
    float r = 0.0f;  // pole

    // Computed in float so that 5 Hz gives the pole term -31.415928 / rate and
    // 7 Hz gives -43.9823 / rate.
    void set(float fc, float rate) { r = 1.0f + (-2.0f * std::numbers::pi_v<float> * fc) / rate; }

    float process(float x) {
        const float y = x - x1 + r * y1;
        x1 = x;
        y1 = y;
        return y;
    }

    void reset() {
        x1 = 0.0f;
        y1 = 0.0f;
    }
};

} // namespace orv
