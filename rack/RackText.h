// Text limits of the rack: names are UTF-8 strings of at most 511 bytes, cut on a character
// boundary.
#pragma once

#include <CoreFoundation/CoreFoundation.h>

#include <cstddef>
#include <string>
#include <string_view>

namespace orv::rack {

inline constexpr std::size_t kNameBytes = 511;

// The longest prefix of `text` of at most `maxBytes` bytes that ends on a character boundary.
std::string cutUtf8(std::string text, std::size_t maxBytes = kNameBytes);

// True when `text` is well-formed UTF-8.
bool isUtf8(std::string_view text);
// The number of characters (code points) of well-formed UTF-8 text.
std::size_t utf8Characters(std::string_view text);

// The UTF-8 text of a string, cut as cutUtf8 does; empty for null.
std::string nameText(CFStringRef s);

} // namespace orv::rack
