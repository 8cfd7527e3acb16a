/*
 * Converts text between Core Foundation strings and UTF-8, reading a string's own buffer where
 * Core Foundation offers one and copying otherwise.
 */
#include "framework/ui/CFText.h"

namespace orv::ui {

std::string cfText(CFStringRef s) {
    if (!s) return {};
    // Core Foundation may return null here for a valid string too, which then needs the copy
    // below.
    if (const char* p = CFStringGetCStringPtr(s, kCFStringEncodingUTF8)) return p;
    const CFIndex size =
        CFStringGetMaximumSizeForEncoding(CFStringGetLength(s), kCFStringEncodingUTF8) + 1;
    std::string out(static_cast<std::size_t>(size), '\0');
    if (!CFStringGetCString(s, out.data(), size, kCFStringEncodingUTF8)) return {};
    // The buffer was sized for the worst case, so the unused zeros are cut off at the terminator.
    out.resize(out.find('\0'));
    return out;
}

CFStringRef createCFString(std::string_view text) {
    return CFStringCreateWithBytes(nullptr, reinterpret_cast<const UInt8*>(text.data()),
                                   static_cast<CFIndex>(text.size()), kCFStringEncodingUTF8, false);
}

} // namespace orv::ui
