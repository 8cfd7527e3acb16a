// The automatic level of the mastering engines (Ceilra's AUTO push, Unokey's AUTO volume): it
// moves toward a loudness target at a rate proportional to the error and holds while the
// programme is quieter than a floor.
#pragma once

#include "framework/dsp/FastMath.h"

#include <algorithm>

namespace orv::loudness_target {

inline constexpr float kTargetLufs = -14.0f;
inline constexpr float kFloorLufs = -60.0f;
inline constexpr float kRate = 0.6f;         // dB per second per dB of loudness error
inline constexpr double kLufsOffset = 0.691; // LUFS = 10 log10(K-weighted mean square) - this

// LUFS of a K-weighted mean square, as the render computes it per sample.
inline float lufs(double meanSquare) {
    return 10.0f * log10Approx(static_cast<float>(std::max(1e-12, meanSquare))) -
           static_cast<float>(kLufsOffset);
}

// Whether a sample at `loudness` LUFS moves the level.
inline bool moves(float loudness) {
    return loudness > kFloorLufs;
}

// How far one sample at `loudness` LUFS (above the floor) moves the level.
inline float step(float loudness, float sampleRate) {
    return (kTargetLufs - loudness) * kRate / sampleRate;
}

// The level after one sample at `loudness` LUFS (above the floor), before the caller holds it
// to its range.
inline float stepped(float level, float loudness, float sampleRate) {
    return level + step(loudness, sampleRate);
}

} // namespace orv::loudness_target
