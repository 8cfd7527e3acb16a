// Counts the locks taken on the calling thread between start() and stop(): mutexes, read-write
// locks, spin locks, semaphore waits and condition waits. The test program replaces those POSIX
// functions (and exports them), so that locks taken in loaded bundles count as well. Sanitizer
// builds keep their runtime's own versions and count nothing.
#pragma once

#include <cstddef>

namespace orvtest::locks {

// False when this build cannot count (sanitizer builds).
bool available();
// Starts counting on this thread from zero.
void start();
// Stops counting on this thread and returns the number counted.
std::size_t stop();

} // namespace orvtest::locks
