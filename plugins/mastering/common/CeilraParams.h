// The record the density and clean limiter engine reads once per block. The engine clamps every
// field itself.
#pragma once

#include <cstdint>

namespace orv {

struct CeilraParams {
    float threshold = -6.0f;     // dB; the density drive is minus this, 0 .. 30 dB
    float densityCeiling = 0.0f; // dB, output trim of the density stage, -12 .. 0
    float densityRelease = 1.0f; // release multiplier, 0.5 .. 2
    std::int32_t link = 0;       // 0: both channels take the larger reduction; else each its own
    std::int32_t mode = 0;       // 1: fast release base; anything else: slow
    float densityOn = 1.0f;      // density stage in at 0.5 and above
    float mix = 100.0f;          // percent of the saturated signal
    float push = 0.0f;           // dB into the clean limiter, 0 .. 15
    float ceiling = -1.0f;       // dBFS, -3 .. 0
    float cleanOn = 1.0f;        // clean stage in at 0.5 and above
    float autoOn = 0.0f;         // automatic push toward -14 LUFS at 0.5 and above
};

} // namespace orv
