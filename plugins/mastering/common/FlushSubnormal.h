// A state that settles on zero by a one-pole step ends as a subnormal number, whose arithmetic
// costs many times a normal one's on x86 processors unless the thread flushes them (the render
// path does; a caller outside it may not). Flushing such a state once per block keeps the
// arithmetic fast everywhere and gives what a flushing thread gives.
#pragma once

#include <cmath>
#include <limits>

namespace orv {

inline float flushSubnormal(float v) {
    return std::fabs(v) < std::numeric_limits<float>::min() ? 0.0f : v;
}

} // namespace orv
