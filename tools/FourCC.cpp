/*
 * Converts four-character codes to text and back, with the first character in the highest byte
 * both ways; a '?' put in for an unprintable byte cannot be turned back.
 */
#include "FourCC.h"

namespace quorvel {

std::string fourCCString(OSType code) {
    std::string s(4, '?');
    for (int i = 0; i < 4; ++i) {
        const char c = static_cast<char>((code >> (24 - 8 * i)) & 0xFF);
        if (c >= 0x20 && c < 0x7F) s[i] = c;
    }
    return s;
}

bool parseFourCC(const std::string& text, OSType& code) {
    if (text.size() != 4) return false;
    code = 0;
    for (unsigned char c : text)
        code = (code << 8) | c;
    return true;
}

} // namespace quorvel
