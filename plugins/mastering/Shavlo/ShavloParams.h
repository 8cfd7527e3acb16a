// The record the soft clipper's unit fills once per render call; the engine clamps every field.
#pragma once

namespace orv {

struct ShavloParams {
    float driveDb = 0.0f;
    float outputDb = 0.0f;
    int oversampling = 0; // 0: 2x, 1: 4x, 2: 8x
    float soften = 0.0f;  // percent
    bool clipGuard = true;
};

} // namespace orv
