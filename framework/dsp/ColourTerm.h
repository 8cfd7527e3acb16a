#pragma once

#include <algorithm>

namespace orv {

// Reduction-dependent second- and third-order colour of the variable-mu compressors:
// y + a y^2 - 0.35 a y^3. The amount a = k * min(3, r) grows with the gain reduction r, counted
// in units of 6 dB, and stops growing at 18 dB.
inline float colourAmount(float k, float reductionSixDb) {
    return k * std::min(3.0f, reductionSixDb);
}

inline float colourTerm(float y, float amount) {
    const float y2 = y * y;
    return y + amount * y2 - 0.35f * amount * y2 * y;
}

} // namespace orv
