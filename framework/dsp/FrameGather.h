// Two stereo signals' samples turned into frames, one vector a frame.
#pragma once

#include "framework/dsp/FastMath.h"

namespace orv {

// Frame i of signals a and b, {a0[i], a1[i], b0[i], b1[i]}, into to[i] for i < count; a missing
// second channel (a1 or b1 null) gives 0 in its lane. Four frames at a time, each channel's four
// samples loaded at once and transposed in registers.
[[gnu::always_inline]] inline void gatherFrames(const float* a0, const float* a1, const float* b0,
                                                const float* b1, int count, Float4* to) {
    int i = 0;
    for (; i + 4 <= count; i += 4) {
        const Float4 x0 = loadFloat4(a0 + i), y0 = loadFloat4(b0 + i);
        const Float4 x1 = a1 ? loadFloat4(a1 + i) : Float4{};
        const Float4 y1 = b1 ? loadFloat4(b1 + i) : Float4{};
        const Float4 xLo = __builtin_shufflevector(x0, x1, 0, 4, 1, 5);
        const Float4 yLo = __builtin_shufflevector(y0, y1, 0, 4, 1, 5);
        const Float4 xHi = __builtin_shufflevector(x0, x1, 2, 6, 3, 7);
        const Float4 yHi = __builtin_shufflevector(y0, y1, 2, 6, 3, 7);
        to[i] = __builtin_shufflevector(xLo, yLo, 0, 1, 4, 5);
        to[i + 1] = __builtin_shufflevector(xLo, yLo, 2, 3, 6, 7);
        to[i + 2] = __builtin_shufflevector(xHi, yHi, 0, 1, 4, 5);
        to[i + 3] = __builtin_shufflevector(xHi, yHi, 2, 3, 6, 7);
    }
    for (; i < count; ++i)
        to[i] = Float4{a0[i], a1 ? a1[i] : 0.0f, b0[i], b1 ? b1[i] : 0.0f};
}

} // namespace orv
