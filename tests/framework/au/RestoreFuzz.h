// Restores a class-info state built from arbitrary bytes into a test unit and
// checks what must hold afterwards. Shared by the libFuzzer target and a
// seeded random test.
#pragma once

#include <cstddef>
#include <cstdint>

namespace orvtest {

// False when an invariant broke: a result other than 0 or -10851, a parameter
// outside its range or not finite, a refused state that changed something, the
// lock not held, a meter written, or a state the unit then fails to round-trip.
bool fuzzRestore(const std::uint8_t* data, std::size_t size);

} // namespace orvtest
