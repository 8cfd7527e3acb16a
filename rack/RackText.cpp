/*
 * Cuts and counts UTF-8 text by recognising continuation bytes, leaves validation to
 * CoreFoundation, and applies the cut to names converted from CFString.
 */
#include "rack/RackText.h"

#include "framework/ui/CFText.h"

namespace orv::rack {

std::string cutUtf8(std::string text, std::size_t maxBytes) {
    if (text.size() <= maxBytes) return text;
    // text[end] is the first byte to be dropped. Cutting "aé" (3 bytes) at 2 finds a continuation
    // byte there, steps back to 1 and returns "a".
    std::size_t end = maxBytes;
    // Back off over continuation bytes (10xxxxxx) to the start of the character that was cut.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    text.resize(end);
    return text;
}

bool isUtf8(std::string_view text) {
    CFStringRef s =
        CFStringCreateWithBytes(nullptr, reinterpret_cast<const UInt8*>(text.data()),
                                static_cast<CFIndex>(text.size()), kCFStringEncodingUTF8, false);
    if (!s) return false;
    CFRelease(s);
    return true;
}

std::size_t utf8Characters(std::string_view text) {
    std::size_t count = 0;
    for (char c : text)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++count;
    return count;
}

std::string nameText(CFStringRef s) {
    return cutUtf8(orv::ui::cfText(s));
}

} // namespace orv::rack
