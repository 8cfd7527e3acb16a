// Where an engine takes its input: a sample that no signal can hold is read as 0, so that it
// cannot reach a filter, detector or gain state and keep it non-finite or far off for seconds.
// Such a sample is non-finite (NaN or infinity) or larger in magnitude than kMaxInputSample.
// Selects over the whole span, so the copy vectorises and costs no branch per sample.
#pragma once

#include "framework/dsp/FastMath.h"

#include <cmath>

namespace orv {

// The largest input magnitude an engine takes: a million times full scale, +120 dB. A converter
// delivers at most full scale (1.0), and a hundred tracks summed in phase at full scale with
// every fader at +12 dB stay near +52 dB on a float mix bus: every signal passes unchanged, bit
// for bit. Above it a sample is a fault (an uninitialised or corrupted buffer), not sound: read
// as a dropout rather than as a click that would hold the detectors and level averages for many
// seconds. Up to it the engines' arithmetic (powers, polynomial curves, input gains) stays finite.
inline constexpr float kMaxInputSample = 1.0e6f;

// x when it is a signal's sample (finite, within kMaxInputSample), else 0.
inline float guardSample(float x) {
    // NaN fails every comparison; infinities exceed every bound.
    return std::fabs(x) <= kMaxInputSample ? x : 0.0f;
}

// guardSample on each lane, as a select on the lanes' magnitudes: no branch, also where the
// compiler keeps floating-point traps and so would not turn the scalar form into vector code.
inline Float4 guardSample(Float4 x) {
    const Float4 magnitude = fastmath::magnitude(x);
    return magnitude <= kMaxInputSample ? x : Float4{};
}

// Copies `frames` samples from `in` to `out`, each through guardSample. `in` may equal `out`.
inline void guardInput(const float* in, float* out, int frames) {
    for (int i = 0; i < frames; ++i)
        out[i] = guardSample(in[i]);
}

} // namespace orv
