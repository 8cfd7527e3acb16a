// Conversions from an engine's readings to the dB values of meter parameters. The unit clamps the
// result to the meter parameter's range when it stores it (ParamSnapshot::setMeter).
#pragma once

#include <algorithm>
#include <cmath>

namespace orv {

// A linear gain in dB, floored at 1e-9 (-180 dB) so that 0 stays finite.
inline float gainToDb(float gain) {
    return 20.0f * std::log10(std::max(1e-9f, gain));
}

// The peak level in dB of a sine of mean power `power` (sqrt(power) x 1.4142), floored at 1e-9 as
// gainToDb.
inline float sinePeakDb(float power) {
    return gainToDb(std::sqrt(power) * 1.4142f);
}

// A needle position in dB, floored at 1e-6 (-120 dB): a needle at or below 0 reads the bottom of
// any meter's range.
inline float needleDb(float position) {
    return 20.0f * std::log10(std::max(1e-6f, position));
}

} // namespace orv
