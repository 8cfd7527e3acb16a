// UTF-8 validation and UTF-8 / UTF-16 conversion.
#include "CoreFoundation/CFInternal.h"

namespace cfimpl {

namespace {

// Decodes one code point at text[i]; returns its byte length, or 0 when the sequence is
// invalid (overlong, surrogate, beyond U+10FFFF, truncated).
size_t decodeUtf8(std::string_view text, size_t i, char32_t& cp) {
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char b0 = byte(i);
    if (b0 < 0x80) {
        cp = b0;
        return 1;
    }
    size_t len;
    // Smallest code point that needs this many bytes; anything lower is an overlong form, such as
    // C0 80 for zero.
    char32_t min;
    if ((b0 & 0xE0) == 0xC0) {
        len = 2, cp = b0 & 0x1F, min = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        len = 3, cp = b0 & 0x0F, min = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
        len = 4, cp = b0 & 0x07, min = 0x10000;
    } else {
        // A stray continuation byte, or a lead byte of F8 and above.
        return 0;
    }
    if (i + len > text.size()) return 0;
    for (size_t k = 1; k < len; ++k) {
        const unsigned char b = byte(i + k);
        if ((b & 0xC0) != 0x80) return 0;
        // Each byte adds six bits: E2 82 AC goes 0x2, 0x82, 0x20AC.
        cp = (cp << 6) | (b & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return len;
}

// Does not check cp, so the caller must keep out surrogates and values above 0x10FFFF; fromUtf16
// does so before calling.
void appendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

} // namespace

bool isValidUtf8(std::string_view text) {
    char32_t cp;
    // Empty text is valid.
    for (size_t i = 0; i < text.size();) {
        const size_t len = decodeUtf8(text, i, cp);
        if (len == 0) return false;
        i += len;
    }
    return true;
}

// Counts from lead bytes without decoding, so it matches the length of toUtf16 only when the text
// is valid UTF-8.
CFIndex utf16Length(std::string_view utf8) {
    CFIndex n = 0;
    for (unsigned char c : utf8) {
        if ((c & 0xC0) != 0x80) ++n; // one unit per code point...
        if ((c & 0xF8) == 0xF0) ++n; // ...two beyond the basic plane
    }
    return n;
}

std::u16string toUtf16(std::string_view utf8) {
    std::u16string out;
    // Enough for any input, since no byte sequence yields more units than it has bytes.
    out.reserve(utf8.size());
    char32_t cp;
    for (size_t i = 0; i < utf8.size();) {
        const size_t len = decodeUtf8(utf8, i, cp);
        if (len == 0) {
            out += u'\uFFFD';
            // Skips a single byte, so decoding picks up again at the next possible lead byte.
            ++i;
            continue;
        }
        i += len;
        if (cp >= 0x10000) {
            // U+1F600 leaves 0xF600, which splits into D83D and DE00.
            cp -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (cp >> 10));
            out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
        } else {
            out += static_cast<char16_t>(cp);
        }
    }
    return out;
}

std::string fromUtf16(const UniChar* chars, size_t count) {
    std::string out;
    // Only a starting size: a unit can need up to three bytes.
    out.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        char32_t cp = chars[i];
        // The bound on i + 1 keeps a high surrogate at the very end from reading past the array.
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < count && chars[i + 1] >= 0xDC00 &&
            chars[i + 1] <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (chars[i + 1] - 0xDC00);
            // The low surrogate has been used as well.
            ++i;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            // An unpaired surrogate has no valid UTF-8 form, so the replacement character stands
            // in for it.
            cp = 0xFFFD;
        }
        appendUtf8(out, cp);
    }
    return out;
}

} // namespace cfimpl
