// Checks run on serialised property lists before the parser sees them, so that hostile
// input cannot exhaust the stack or memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace cfimpl {

// False (with a reason) when XML property-list text holds a NUL byte, an integer outside the
// 64-bit signed range, or containers nested deeper than maxDepth.
bool checkXmlPlist(const uint8_t* bytes, size_t length, int maxDepth, std::string& why);

// False (with a reason) when a binary property list is structurally broken: trailer, offset
// table or object references out of bounds, a reference cycle, nesting deeper than maxDepth,
// or more than maxNodes values once shared objects are expanded.
bool checkBinaryPlist(const uint8_t* bytes, size_t length, int maxDepth, uint64_t maxNodes,
                      std::string& why);

} // namespace cfimpl
