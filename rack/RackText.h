// Text limits of the rack: names are UTF-8 strings of at most 511 bytes, cut on a character
// boundary.
#pragma once

#include <CoreFoundation/CoreFoundation.h>

#include <cstddef>
#include <string>

namespace orv::rack {

inline constexpr std::size_t kNameBytes = 511;

// The longest prefix of `text` of at most `maxBytes` bytes that ends on a character boundary.
std::string cutUtf8(std::string text, std::size_t maxBytes = kNameBytes);

// The UTF-8 text of a string, cut as cutUtf8 does; empty for null.
std::string nameText(CFStringRef s);

} // namespace orv::rack
