// Counts heap allocations made on the calling thread between start() and stop(). The
// executable replaces the allocator (malloc family and operator new), so allocations
// from loaded bundles count as well. Sanitizer builds keep their own allocator and
// count nothing.
#pragma once

#include <cstddef>

namespace quorvel::allocations {

// False when this build cannot count (sanitizer builds).
bool available();
// Starts counting on this thread from zero.
void start();
// Stops counting on this thread and returns the number counted.
std::size_t stop();

} // namespace quorvel::allocations
