// A four-character code from its text, as the component descriptions of the tests spell them.
#pragma once

#include <CoreFoundation/CoreFoundation.h>

#include <cstdint>

namespace orvtest {

constexpr OSType fourCC(const char (&s)[5]) {
    return (OSType(std::uint8_t(s[0])) << 24) | (OSType(std::uint8_t(s[1])) << 16) |
           (OSType(std::uint8_t(s[2])) << 8) | OSType(std::uint8_t(s[3]));
}

} // namespace orvtest
