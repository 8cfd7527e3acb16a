/*
 * Converts between Core Foundation strings and UTF-8 text and loads whole files, signalling
 * failure by an empty result or false.
 */
#include "CFUtil.h"

#include <filesystem>
#include <fstream>
#include <iterator>

namespace quorvel {

std::string toString(CFStringRef s) {
    if (!s || CFGetTypeID(s) != CFStringGetTypeID()) return {};
    // This is the worst case for the encoding plus a terminator, so the text is cut at its real
    // end afterwards.
    const CFIndex size =
        CFStringGetMaximumSizeForEncoding(CFStringGetLength(s), kCFStringEncodingUTF8) + 1;
    std::string text(static_cast<size_t>(size), '\0');
    if (!CFStringGetCString(s, text.data(), size, kCFStringEncodingUTF8)) return {};
    text.resize(text.find('\0'));
    return text;
}

CFPtr<CFStringRef> makeCFString(const std::string& text) {
    return adopt(CFStringCreateWithCString(nullptr, text.c_str(), kCFStringEncodingUTF8));
}

bool readFileBytes(const std::string& path, std::vector<UInt8>& bytes) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return false;
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

} // namespace quorvel
