// Four-character codes as text.
#pragma once

#include <CoreFoundation/CoreFoundation.h>

#include <string>

namespace quorvel {

// 'aufx' for 0x61756678; bytes outside printable ASCII become '?'.
std::string fourCCString(OSType code);
// The code of exactly four characters; false for any other length.
bool parseFourCC(const std::string& text, OSType& code);

} // namespace quorvel
